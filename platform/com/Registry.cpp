/*
 * Implements the Win32 registry calls over an in-memory tree of keys that mirrors one text file. A
 * call that touches keys passes a lambda to Store::Run, which takes the process mutex and the file
 * lock, reloads the tree if the file differs from what was last read, runs the lambda, and saves
 * if it marked the store dirty. Handles hold a root index and a path of names, not a pointer into
 * the tree, so they survive a reload and are walked again on use. A batch holds both locks over
 * many calls and puts off the save until it ends.
 */
#include "platform/com/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/win32/TextCase.h"
#include "platform/win32/Utf16.h"

using platform::EqualNoCase;
using platform::NoCaseLess;

namespace {

// Decides which member of Value holds the data: text for these three types, bytes for the rest.
// Data, Size, the parser and RegSetValueExW must all agree on this split.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  std::wstring text;         // text types, without the terminating null
  std::vector<BYTE> bytes;  // every other type

  // The buffer is zero-filled and one character longer than the text, so the terminating null is
  // there without being written.
  std::vector<BYTE> Data() const {
    if (!IsText(type)) return bytes;
    std::vector<BYTE> out((text.size() + 1) * sizeof(wchar_t), 0);
    std::memcpy(out.data(), text.data(), text.size() * sizeof(wchar_t));
    return out;
  }
  // Must equal Data().size(), because CopyData checks the caller's buffer against Size and then
  // copies that many bytes out of Data. With a 4-byte wchar_t, "abc" gives (3 + 1) * 4 = 16.
  DWORD Size() const {
    return static_cast<DWORD>(IsText(type) ? (text.size() + 1) * sizeof(wchar_t) : bytes.size());
  }
};

struct Key {
  std::wstring name;
  // The comparator ignores case, so "Clsid" and "CLSID" are one entry, and the map order is also
  // the order in which RegEnumKeyExW counts and WriteKey saves. The unique_ptr keeps a child's
  // address stable while siblings come and go.
  std::map<std::wstring, std::unique_ptr<Key>, NoCaseLess> subkeys;
  std::vector<Value> values;

  // The pointer goes into the vector, so it is good only until a value is added or erased. An
  // empty name finds the default value.
  Value* FindValue(const std::wstring& n) {
    for (Value& v : values)
      if (EqualNoCase(v.name, n)) return &v;
    return nullptr;
  }
  Key* Child(const std::wstring& n) {
    auto it = subkeys.find(n);
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  // Returns the existing child if there is one, with its first spelling untouched; a new child
  // takes its name from n. Callers must have checked n with IsKeyName, since nothing is refused
  // here.
  Key* AddChild(const std::wstring& n) {
    auto& slot = subkeys[n];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = n;
    }
    return slot.get();
  }
};

constexpr int kRootCount = 4;
// A registry tree is at most 512 levels deep below its root, as on Windows (which documents the
// depth, not the error; deeper keys are refused here with ERROR_INVALID_PARAMETER).
constexpr size_t kMaxKeyDepth = 512;
// Same order as the array in RootIndex: the index found there picks the name written to the file,
// and the index found from a name picks the tree in Store.
const wchar_t* const kRootNames[kRootCount] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE",
                                               L"HKEY_USERS"};

// Gives -1 for a handle that is not one of the predefined roots. Those are fixed numbers, not
// pointers, so this test has to come before any cast to OpenKey.
int RootIndex(HKEY h) {
  const HKEY roots[kRootCount] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
  for (int r = 0; r < kRootCount; ++r)
    if (h == roots[r]) return r;
  return -1;
}

constexpr uint32_t kHandleMagic = 0x52454748;  // "REGH"
// What an HKEY from NewHandle points to. The path holds the key names below the root and is empty
// for the root itself; access is the mask asked for at opening, tested later by the calls that use
// the handle.
struct OpenKey {
  uint32_t magic = kHandleMagic;
  int root = 0;
  std::vector<std::wstring> path;
  REGSAM access = 0;
};

// Tells whether the file is still the one last read. Save replaces the file by rename, so a change
// can show as another inode even when size and time agree.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long mtimeSec = 0, mtimeNsec = 0;
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec &&
           mtimeNsec == o.mtimeNsec;
  }
};

FileIdentity Identify(const std::string& path) {
  FileIdentity id;
  struct stat st;
  // A file that cannot be examined keeps the default identity, so two looks at a missing file
  // compare equal and Refresh does not clear the tree again.
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeSec = st.st_mtim.tv_sec;
  id.mtimeNsec = st.st_mtim.tv_nsec;
  return id;
}

// Creates each missing folder above the file, outermost first: for "/a/b/f.txt" it makes "/a",
// then "/a/b". Results are ignored because a folder usually exists already; a real failure shows
// up when the file is opened.
void MakeFolders(const std::string& filePath) {
  size_t slash = filePath.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string dir = filePath.substr(0, slash);
  for (size_t p = 1; p <= dir.size(); ++p) {
    if (p == dir.size() || dir[p] == '/') ::mkdir(dir.substr(0, p).c_str(), 0755);
  }
}

// --- text form of the file ---------------------------------------------------------------
//
//   ; comment
//   [HKEY_CLASSES_ROOT\CLSID\{F5078F32-C551-11D3-89B9-0000F81FE221}]
//   @=sz:"DOM Document"                      the default value
//   "ThreadingModel"=sz:"Apartment"
//   "Path"=expand_sz:"%ROOT%\\x"            escapes: \\ \" \0 \n \r \t \u{hex}
//   "List"=multi_sz:"a\0b\0"
//   "Count"=dword:0000000a                   "Big"=qword:...
//   "Blob"=hex:01,ff                          REG_BINARY; other types: hex(<type>):...
//
// Every key has its own line (so empty keys survive); text is UTF-8.

void AppendQuoted(std::string& out, const std::wstring& s) {
  // Escaping line breaks keeps a value on one line, which the line-by-line reader depends on.
  // Nulls are escaped too, as REG_MULTI_SZ text holds them between its strings.
  out += '"';
  for (wchar_t c : s) {
    switch (c) {
      case L'\\': out += "\\\\"; break;
      case L'"': out += "\\\""; break;
      case L'\0': out += "\\0"; break;
      case L'\n': out += "\\n"; break;
      case L'\r': out += "\\r"; break;
      case L'\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += platform::ToUtf8(std::wstring(1, c));
        }
    }
  }
  out += '"';
}

void AppendHex(std::string& out, const std::vector<BYTE>& bytes) {
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    if (i) out += ',';
    out += buf;
  }
}

// Writes a key before its subkeys, depth first. Since the whole text is rebuilt from memory,
// comments and unreadable lines of the old file do not survive a save.
void WriteKey(std::string& out, const std::wstring& path, const Key& key, bool isRoot) {
  // A root without values gets no line of its own, because roots exist whether the file names them
  // or not.
  if (!isRoot || !key.values.empty()) {
    // The path is written without escapes. This works because IsKeyName keeps control characters,
    // line breaks among them, out of key names.
    out += '[' + platform::ToUtf8(path) + "]\n";
    for (const Value& v : key.values) {
      if (v.name.empty()) out += '@';
      else AppendQuoted(out, v.name);
      out += '=';
      char buf[32];
      // The number forms below are used only when the length fits the type. A REG_DWORD of 3 bytes
      // falls through to hex(4): and so keeps its exact length and type.
      if (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) {
        out += v.type == REG_SZ ? "sz:" : v.type == REG_EXPAND_SZ ? "expand_sz:" : "multi_sz:";
        AppendQuoted(out, v.text);
      } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
        uint32_t d;
        std::memcpy(&d, v.bytes.data(), 4);
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
      } else if (v.type == REG_QWORD && v.bytes.size() == 8) {
        uint64_t q;
        std::memcpy(&q, v.bytes.data(), 8);
        std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(q));
        out += buf;
      } else {
        if (v.type == REG_BINARY) {
          out += "hex:";
        } else {
          std::snprintf(buf, sizeof buf, "hex(%u):", v.type);
          out += buf;
        }
        AppendHex(out, v.bytes);
      }
      out += '\n';
    }
  }
  for (const auto& [name, child] : key.subkeys) WriteKey(out, path + L"\\" + child->name, *child, false);
}

// Reads a quoted text at s[i] (on the opening quote); i ends after the closing quote.
bool ReadQuoted(const std::string& s, size_t& i, std::wstring* out) {
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  std::string raw;  // UTF-8 bytes between escapes
  std::wstring result;
  // Collects plain bytes and converts them in one go, so that a UTF-8 sequence of several bytes is
  // not cut apart. It must run before an escaped character is appended, or the characters would
  // change order.
  auto flush = [&] {
    result += platform::FromUtf8(raw);
    raw.clear();
  };
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') {
      flush();
      *out = result;
      return true;
    }
    if (c != '\\') {
      raw += c;
      continue;
    }
    if (i >= s.size()) return false;
    char e = s[i++];
    flush();
    switch (e) {
      case '\\': result += L'\\'; break;
      case '"': result += L'"'; break;
      case '0': result += L'\0'; break;
      case 'n': result += L'\n'; break;
      case 'r': result += L'\r'; break;
      case 't': result += L'\t'; break;
      case 'u': {
        if (i >= s.size() || s[i] != '{') return false;
        size_t close = s.find('}', i);
        if (close == std::string::npos) return false;
        result += static_cast<wchar_t>(std::strtoul(s.substr(i + 1, close - i - 1).c_str(), nullptr, 16));
        i = close + 1;
        break;
      }
      default: return false;
    }
  }
  // The text ended without a closing quote. As with every other failure here, *out has not been
  // touched.
  return false;
}

// Reads pairs of hex digits with commas or spaces between them: "01,ff" gives the two bytes 0x01
// and 0xFF. Empty input succeeds with no bytes, which is how an empty value comes back; a lone
// digit fails.
bool ReadHexBytes(const std::string& s, std::vector<BYTE>* out) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ',' || s[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
      return false;
    out->push_back(static_cast<BYTE>(std::strtoul(s.substr(i, 2).c_str(), nullptr, 16)));
    i += 2;
  }
  return true;
}

// Splits a line into name, '=', type tag, ':' and data. The line must not be empty, which Refresh
// makes sure of. On false the value may be half filled, so the caller has to drop it.
bool ParseValueLine(const std::string& line, Value* v) {
  size_t i = 0;
  if (line[0] == '@') {
    v->name.clear();
    i = 1;
  } else if (!ReadQuoted(line, i, &v->name)) {
    return false;
  }
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  // The search starts after the '=', so a colon inside the quoted name is not taken for the end of
  // the tag.
  size_t colon = line.find(':', i);
  if (colon == std::string::npos) return false;
  std::string tag = line.substr(i, colon - i);
  std::string rest = line.substr(colon + 1);
  size_t j = 0;
  if (tag == "sz" || tag == "expand_sz" || tag == "multi_sz") {
    v->type = tag == "sz" ? REG_SZ : tag == "expand_sz" ? REG_EXPAND_SZ : REG_MULTI_SZ;
    return ReadQuoted(rest, j, &v->text);
  }
  if (tag == "dword" || tag == "qword") {
    unsigned long long n = std::strtoull(rest.c_str(), nullptr, 16);
    v->type = tag == "dword" ? REG_DWORD : REG_QWORD;
    v->bytes.resize(tag == "dword" ? 4 : 8);
    if (tag == "dword") {
      uint32_t d = static_cast<uint32_t>(n);
      // The number is copied in the machine's own byte order, the reverse of what WriteKey does,
      // so the stored bytes come back unchanged.
      std::memcpy(v->bytes.data(), &d, 4);
    } else {
      uint64_t q = n;
      std::memcpy(v->bytes.data(), &q, 8);
    }
    return true;
  }
  if (tag == "hex") {
    v->type = REG_BINARY;
    return ReadHexBytes(rest, &v->bytes);
  }
  // The type number is decimal: "hex(5)" has 6 characters, so substr(4, 1) yields "5". The size
  // test refuses "hex()", which has no number.
  if (tag.size() > 5 && tag.compare(0, 4, "hex(") == 0 && tag.back() == ')') {
    v->type = static_cast<DWORD>(std::strtoul(tag.substr(4, tag.size() - 5).c_str(), nullptr, 10));
    // Text types keep their data in text, not bytes, so a hex form of them would load as an empty
    // string. The line is refused instead.
    if (IsText(v->type)) return false;
    return ReadHexBytes(rest, &v->bytes);
  }
  return false;
}

// A name a key may have: not empty, no control character (the separator never reaches here).
bool IsKeyName(const std::wstring& name) {
  if (name.empty()) return false;
  for (wchar_t c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Splits at each backslash and keeps empty parts, so callers can detect them: "a\\b" gives {"a",
// "", "b"}. The result has at least one part, even for an empty path, which lets Refresh read
// parts[0] without a test.
std::vector<std::wstring> SplitPath(const std::wstring& path) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t p = path.find(L'\\', start);
    if (p == std::wstring::npos) p = path.size();
    parts.push_back(path.substr(start, p - start));
    start = p + 1;
  }
  return parts;
}

// --- the store ---------------------------------------------------------------------------

class Store {
 public:
  // Guards the tree, the handle set and the batch state. It is recursive because a batch keeps it
  // locked while Run locks it again on the same thread.
  std::recursive_mutex mutex;

  // Runs fn(roots) with the file read and locked; writes the file afterwards when fn changed it.
  template <class Fn>
  LONG Run(bool write, Fn&& fn) {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Inside a batch the file is already locked and read, so a nested call does neither and leaves
    // the save to EndBatch.
    bool outer = batchDepth_ == 0;
    int fd = -1;
    if (outer) {
      fd = LockFile(write);
      // Comes after the lock, so that no other process using the lock can replace the file between
      // the check and the end of the call.
      Refresh();
    }
    // fn calls MarkDirty when it has changed the tree, and should return an error before changing
    // anything. The save below depends on the dirty mark, not on r.
    LONG r = fn();
    if (outer) {
      if (dirty_) r = Finish(r);
      UnlockFile(fd);
    }
    return r;
  }

  // Keeps the mutex locked until the matching EndBatch, which must run on the same thread. The
  // lock is exclusive from the start, since it is not yet known whether a call in the batch will
  // write.
  void BeginBatch() {
    mutex.lock();
    if (batchDepth_++ == 0) {
      batchFd_ = LockFile(true);
      Refresh();
      lastWrite_ = ERROR_SUCCESS;
    }
  }
  void EndBatch() {
    if (--batchDepth_ == 0) {
      // A batch ends in a destructor and cannot return a result, so a failed save is kept in
      // lastWrite_ for LastWrite to report.
      if (dirty_) Finish(ERROR_SUCCESS);
      UnlockFile(batchFd_);
      batchFd_ = -1;
    }
    mutex.unlock();
  }
  // A failure stays readable after the batch has ended, until the next outermost batch resets it.
  // A failed save by a single call outside a batch is recorded here as well.
  LONG LastWrite() {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return lastWrite_;
  }

  // Call it with the store locked, from inside Run; otherwise the next Refresh that reloads would
  // discard both the mark and the change.
  void MarkDirty() { dirty_ = true; }
  Key& Root(int i) { return roots_[i]; }

  // The handles now open. A pointer from a caller is looked up here before it is dereferenced, so
  // an unknown value gives ERROR_INVALID_HANDLE.
  std::set<OpenKey*> handles;

 private:
  // The file the tree was read from, and the one Save writes. Within a batch it does not change,
  // even if the environment variable does.
  std::string path_;
  FileIdentity identity_;
  bool loaded_ = false;
  bool dirty_ = false;
  int batchDepth_ = 0;
  int batchFd_ = -1;
  LONG lastWrite_ = ERROR_SUCCESS;
  Key roots_[kRootCount];

  // The lock sits on a separate file because Save replaces the registry file itself: a lock on the
  // old inode would not hold back a process that opens the new one. Returns -1 when the lock file
  // cannot be opened, which UnlockFile accepts.
  int LockFile(bool exclusive) {
    std::string path = platform::RegistryFilePath();
    MakeFolders(path);
    int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    // A signal can interrupt the wait for the lock, so that case is tried again.
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
    return fd;
  }
  static void UnlockFile(int fd) {
    if (fd >= 0) ::close(fd);  // closing releases the lock
  }

  LONG Finish(LONG r) {
    // Cleared before the save and whatever its result, so a failed change is dropped, not tried
    // again by a later call.
    dirty_ = false;
    LONG w = Save();
    if (w != ERROR_SUCCESS) {
      lastWrite_ = w;
      loaded_ = false;  // the file did not take the change: read it again next time
      // An error that fn itself returned takes precedence over the write error.
      if (r == ERROR_SUCCESS) r = w;
    }
    return r;
  }

  // Empties the roots but leaves the Key objects in place, since Root hands out references to
  // them.
  void Clear() {
    for (Key& k : roots_) {
      k.subkeys.clear();
      k.values.clear();
    }
  }

  void Refresh() {
    std::string path = platform::RegistryFilePath();
    FileIdentity id = Identify(path);
    // Unchanged path and identity mean that the tree in memory still matches the file, which
    // spares most calls a full parse.
    if (loaded_ && path == path_ && id == identity_) return;
    Clear();
    path_ = path;
    identity_ = id;
    loaded_ = true;
    dirty_ = false;
    // A missing file counts as an empty registry.
    if (!id.exists) return;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    Key* current = nullptr;
    // Lines that cannot be read are skipped; the rest of the file still counts.
    while (std::getline(in, line)) {
      // Accepts files saved with Windows line ends, since getline leaves the '\r' in place.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        // Searching from the end lets a key name contain ']' itself.
        size_t close = line.rfind(']');
        // Reset first, so that values below an unusable key line are skipped and do not land in
        // the key before it.
        current = nullptr;
        if (close == std::string::npos || close < 1) continue;
        std::vector<std::wstring> parts = SplitPath(platform::FromUtf8(line.substr(1, close - 1)));
        int root = -1;
        for (int r = 0; r < kRootCount; ++r)
          if (EqualNoCase(parts[0], kRootNames[r])) root = r;
        if (root < 0) continue;
        // A key that no registry function could create or open (an empty name, a control
        // character in a name, a path too deep) is skipped with its values, as a line that
        // cannot be read.
        bool valid = parts.size() - 1 <= kMaxKeyDepth;
        for (size_t k = 1; k < parts.size() && valid; ++k) valid = IsKeyName(parts[k]);
        if (!valid) continue;
        current = &roots_[root];
        // Adds missing parents on the way, so a file may name a deep key without lines for those
        // above it. A key named twice is merged into one.
        for (size_t k = 1; k < parts.size(); ++k) current = current->AddChild(parts[k]);
        continue;
      }
      Value v;
      if (!current || !ParseValueLine(line, &v)) continue;
      // If a name occurs twice in a key, the later line wins but keeps the earlier one's place in
      // the order.
      if (Value* old = current->FindValue(v.name)) *old = v;
      else current->values.push_back(v);
    }
  }

  LONG Save() {
    std::string text = "; registry of the valvepos platform layer (UTF-8)\n";
    for (int r = 0; r < kRootCount; ++r) WriteKey(text, kRootNames[r], roots_[r], true);
    MakeFolders(path_);
    std::ostringstream tmpName;
    // Process and thread are part of the name, which keeps concurrent writers from sharing a
    // temporary file. It lies in the same folder as the target because rename cannot cross file
    // systems.
    tmpName << path_ << ".tmp." << ::getpid() << '.' << std::hash<std::thread::id>()(std::this_thread::get_id());
    std::string tmp = tmpName.str();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return ERROR_CANTWRITE;
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from where it stopped.
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return ERROR_CANTWRITE;
      }
      done += static_cast<size_t>(n);
    }
    // The old file stays whole until the rename swaps in the new one. If close fails, the rename
    // is not attempted.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path_.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return ERROR_CANTWRITE;
    }
    // Remembers the file just written as the one in memory, so the next call does not read our own
    // change back.
    identity_ = Identify(path_);
    return ERROR_SUCCESS;
  }
};

Store& TheStore() {
  static Store* store = new Store;  // never destroyed: registry calls may come from static destructors
  return *store;
}

// Resolves a handle to its root index and path; false for an unknown handle.
bool Resolve(HKEY h, int* root, std::vector<std::wstring>* path, REGSAM* access) {
  int r = RootIndex(h);
  if (r >= 0) {
    *root = r;
    path->clear();
    *access = KEY_ALL_ACCESS;
    return true;
  }
  auto* k = reinterpret_cast<OpenKey*>(h);
  if (!h || !TheStore().handles.count(k)) return false;
  *root = k->root;
  *path = k->path;
  *access = k->access;
  return true;
}

// Returns the start key itself for an empty path, which is how a null or empty subkey comes to
// mean the handle's own key.
Key* Walk(Key* key, const std::vector<std::wstring>& path) {
  for (const std::wstring& p : path) {
    key = key->Child(p);
    if (!key) return nullptr;
  }
  return key;
}

// Splits a subkey text: "a\b\" -> {a, b}. A leading separator or an empty part is a bad path.
LONG ParseSubKey(LPCWSTR sub, std::vector<std::wstring>* parts) {
  parts->clear();
  if (!sub || !*sub) return ERROR_SUCCESS;
  std::wstring s(sub);
  // Drops a single trailing separator. A lone "\" becomes empty here and is refused on the next
  // line.
  if (s.back() == L'\\') s.pop_back();
  if (s.empty() || s[0] == L'\\') return ERROR_BAD_PATHNAME;
  *parts = SplitPath(s);
  for (const std::wstring& p : *parts) {
    if (p.empty()) return ERROR_BAD_PATHNAME;
    if (!IsKeyName(p)) return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

struct KeyRef {
  int root = 0;
  std::vector<std::wstring> path;
  REGSAM access = 0;
  Key* key = nullptr;
};

// The key of a handle inside the store (the store must be locked).
LONG Lookup(HKEY h, KeyRef* ref) {
  if (!Resolve(h, &ref->root, &ref->path, &ref->access)) return ERROR_INVALID_HANDLE;
  ref->key = Walk(&TheStore().Root(ref->root), ref->path);
  // The handle is valid but its path no longer leads to a key, because the key was deleted here or
  // by another process. If a key is created again at that path, the handle works again.
  return ref->key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The caller owns the result until RegCloseKey. Must run with the store locked, as it adds to the
// handle set.
HKEY NewHandle(int root, std::vector<std::wstring> path, REGSAM access) {
  auto* k = new OpenKey;
  k->root = root;
  k->path = std::move(path);
  k->access = access;
  TheStore().handles.insert(k);
  return reinterpret_cast<HKEY>(k);
}

LONG CopyName(const std::wstring& name, LPWSTR buf, LPDWORD cch) {
  if (!buf || !cch) return ERROR_INVALID_PARAMETER;
  // *cch counts the null on the way in but not on the way out: "CLSID" needs 6 and reports 5. When
  // the buffer is too small, *cch is left as it was.
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::wmemcpy(buf, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// With no data buffer it reports the size needed; with one too small it reports the size and
// copies nothing. The type is stored first, so the caller gets it even with ERROR_MORE_DATA.
LONG CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cb) {
  if (type) *type = v.type;
  if (data && !cb) return ERROR_INVALID_PARAMETER;
  if (!cb) return ERROR_SUCCESS;
  DWORD size = v.Size();
  if (!data) {
    *cb = size;
    return ERROR_SUCCESS;
  }
  if (*cb < size) {
    *cb = size;
    return ERROR_MORE_DATA;
  }
  std::vector<BYTE> bytes = v.Data();
  if (size) std::memcpy(data, bytes.data(), size);
  *cb = size;
  return ERROR_SUCCESS;
}

}  // namespace

namespace platform {

std::string RegistryFilePath() {
  // A non-empty variable is used as the file path just as it is, with no folder or file name
  // added.
  if (const char* env = std::getenv("VALVEPOS_REGISTRY"); env && *env) return env;
  std::string base;
  // A relative XDG_DATA_HOME is ignored, since the file would then depend on the current folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  return base + "/valvepos/registry.txt";
}

RegistryBatch::RegistryBatch() { TheStore().BeginBatch(); }
RegistryBatch::~RegistryBatch() { TheStore().EndBatch(); }
LONG RegistryBatch::LastWriteResult() { return TheStore().LastWrite(); }

// Asks for the size first and then for the data, as two separate calls. If the value grows in
// between beyond the spare character, the second call fails and the result is false. *out changes
// only on success.
bool RegistryReadString(HKEY root, const std::wstring& subKey, const wchar_t* valueName, std::wstring* out) {
  HKEY key;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The extra zero character guarantees a terminator. The text is then taken up to its first
    // null, so anything after an embedded null is left out.
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, 0);
    DWORD cb = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &cb) ==
        ERROR_SUCCESS) {
      *out = std::wstring(buf.data());
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

bool RegistryKeyExists(HKEY root, const std::wstring& subKey) {
  HKEY key;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace platform

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::wstring> parts;
  if (LONG r = ParseSubKey(lpSubKey, &parts); r != ERROR_SUCCESS) return r;
  // Opening stores samDesired without checking it against anything. The mask takes effect later,
  // when a call through the new handle tests its bit.
  return TheStore().Run(false, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    Key* k = Walk(ref.key, parts);
    if (!k) return ERROR_FILE_NOT_FOUND;
    std::vector<std::wstring> path = ref.path;
    // Keep the stored spelling of each name.
    Key* walk = ref.key;
    // The walk above has shown that each part exists, so Child cannot return null here.
    for (const std::wstring& p : parts) {
      walk = walk->Child(p);
      path.push_back(walk->name);
    }
    *phkResult = NewHandle(ref.root, std::move(path), samDesired);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::wstring> parts;
  if (LONG r = ParseSubKey(lpSubKey, &parts); r != ERROR_SUCCESS) return r;
  return TheStore().Run(true, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    // Must be known before AddChild runs, because afterwards every part exists. It decides the
    // access check, the disposition and whether a save is needed.
    bool exists = Walk(ref.key, parts) != nullptr;
    if (!exists && !(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // Checked before the first AddChild, so a path that is too deep leaves no partial chain of
    // keys behind.
    if (ref.path.size() + parts.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> path = ref.path;
    Key* walk = ref.key;
    for (const std::wstring& p : parts) {
      walk = walk->AddChild(p);
      path.push_back(walk->name);
    }
    if (!exists) TheStore().MarkDirty();
    if (lpdwDisposition) *lpdwDisposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *phkResult = NewHandle(ref.root, std::move(path), samDesired);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY hKey) {
  // Closing a predefined root succeeds and does nothing, as there is no OpenKey to free.
  if (RootIndex(hKey) >= 0) return ERROR_SUCCESS;
  Store& s = TheStore();
  // Takes the mutex alone and not the file lock: the handle set belongs to this process and is not
  // part of the file.
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  auto* k = reinterpret_cast<OpenKey*>(hKey);
  if (!hKey || !s.handles.erase(k)) return ERROR_INVALID_HANDLE;
  delete k;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  std::wstring name = lpValueName ? lpValueName : L"";
  return TheStore().Run(false, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    // KEY_READ (0x20019) contains this bit, KEY_WRITE (0x20006) does not, so a handle opened just
    // for writing cannot read values.
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Value* v = ref.key->FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, lpType, lpData, lpcbData);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  Value nv;
  nv.name = lpValueName ? lpValueName : L"";
  nv.type = dwType;
  if (IsText(dwType)) {
    // cbData is in bytes, and a trailing part of a character is dropped by the division.
    size_t n = cbData / sizeof(wchar_t);
    nv.text.assign(reinterpret_cast<const wchar_t*>(lpData), n);
    // Removes one null at most. REG_MULTI_SZ data "a\0b\0\0" is kept as "a\0b\0", and Data adds
    // the last null again. Text passed without a terminator is stored whole.
    if (!nv.text.empty() && nv.text.back() == L'\0') nv.text.pop_back();
  } else if (cbData) {
    nv.bytes.assign(lpData, lpData + cbData);
  }
  return TheStore().Run(true, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (Value* old = ref.key->FindValue(nv.name)) {
      // Overwriting takes the new type and data but keeps the spelling the value was created with,
      // and its place in the order.
      std::wstring keptName = old->name;
      *old = nv;
      old->name = keptName;
    } else {
      ref.key->values.push_back(nv);
    }
    TheStore().MarkDirty();
    return ERROR_SUCCESS;
  });
}

namespace {
// Shared by both delete calls; tree says whether subkeys may go too. Open handles to a deleted key
// are left in the set and get ERROR_KEY_DELETED from Lookup.
LONG DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool tree) {
  std::vector<std::wstring> parts;
  if (LONG r = ParseSubKey(lpSubKey, &parts); r != ERROR_SUCCESS) return r;
  return TheStore().Run(true, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    Key* target = Walk(ref.key, parts);
    if (!target) return ERROR_FILE_NOT_FOUND;
    std::vector<std::wstring> full = ref.path;
    full.insert(full.end(), parts.begin(), parts.end());
    // An empty full path means the root itself. Once this and the next test are passed, full has
    // at least one part, so end() - 1 and back() below are valid.
    if (full.empty() && !tree) return ERROR_ACCESS_DENIED;  // a root cannot go
    if (tree && parts.empty()) {
      // RegDeleteTree(key, NULL) empties the key and keeps it, a root as any other.
      target->subkeys.clear();
      target->values.clear();
      TheStore().MarkDirty();
      return ERROR_SUCCESS;
    }
    if (!tree && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
    // The parent is found again from the root because parts may be empty, in which case the
    // handle's own key is the one to remove.
    Key* parent = Walk(&TheStore().Root(ref.root), std::vector<std::wstring>(full.begin(), full.end() - 1));
    // Erasing the map entry frees the key with everything below it, so target must not be used
    // after this. The map ignores case, so the caller's spelling will do.
    parent->subkeys.erase(full.back());
    TheStore().MarkDirty();
    return ERROR_SUCCESS;
  });
}
}  // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, true); }

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::wstring name = lpValueName ? lpValueName : L"";
  return TheStore().Run(true, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    auto& vals = ref.key->values;
    for (auto it = vals.begin(); it != vals.end(); ++it) {
      if (EqualNoCase(it->name, name)) {
        // Later values move up by one index, so a caller that deletes while counting up through
        // RegEnumValueW would skip some.
        vals.erase(it);
        TheStore().MarkDirty();
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  return TheStore().Run(false, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (dwIndex >= ref.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = ref.key->subkeys.begin();
    // A map has no index access, so each call steps from the first subkey. An index is meaningful
    // only while the set of subkeys stays the same.
    std::advance(it, dwIndex);
    if (LONG r = CopyName(it->second->name, lpName, lpcchName); r != ERROR_SUCCESS) return r;
    // Keys carry no class and no write time, so the class is returned empty and the time as zero.
    if (lpClass && lpcchClass && *lpcchClass) {
      lpClass[0] = 0;
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  return TheStore().Run(false, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (dwIndex >= ref.key->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = ref.key->values[dwIndex];
    // Name and length are written before the data is looked at. If the data then gives
    // ERROR_MORE_DATA, the caller must set the name buffer size again before retrying.
    if (LONG r = CopyName(v.name, lpValueName, lpcchValueName); r != ERROR_SUCCESS) return r;
    return CopyData(v, lpType, lpData, lpcbData);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         FILETIME* lpftLastWriteTime) {
  return TheStore().Run(false, [&]() -> LONG {
    KeyRef ref;
    if (LONG r = Lookup(hKey, &ref); r != ERROR_SUCCESS) return r;
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    // Name lengths are in characters without the null, so a buffer needs one more. The data length
    // is in bytes and, for text, already includes the null. All of them stay 0 for an empty key.
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    for (const auto& [n, k] : ref.key->subkeys) maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(k->name.size()));
    for (const Value& v : ref.key->values) {
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
      maxData = std::max<DWORD>(maxData, v.Size());
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(ref.key->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxKey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(ref.key->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}
