/*
 * Implements Win32 file, search and path calls on top of POSIX system calls. Path texts are turned
 * into native bytes, and failures are reported through SetLastError after errno has been mapped to
 * a Win32 code. An open file or a running search lives in a kernel object held by WaitEngine;
 * later calls look the object up by handle and check its type before using it. Share modes, which
 * POSIX lacks, are kept in one process-wide table that CreateFileW fills, DeleteFileW consults and
 * the destructor of the file object clears. A search collects and sorts its results up front, so
 * stepping through it only advances an index.
 */
#include "platform/win32/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/Utf16.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Time.h"
#include "platform/win32/WaitEngine.h"

using platform::win32::KernelObject;
using platform::win32::WaitEngine;

namespace {

// ---- text ----

bool HasDrivePrefix(std::wstring_view path) {
  // Setting bit 0x20 folds an ASCII capital to lower case, so "C" (0x43) is tested as "c" (0x63).
  // An empty path uses a zero character instead, which keeps path[0] from being read.
  const wchar_t drive = path.empty() ? L'\0' : static_cast<wchar_t>(path[0] | 0x20);
  return path.size() >= 2 && path[1] == L':' && drive >= L'a' && drive <= L'z' &&
         (path.size() == 2 || path[2] == L'/' || path[2] == L'\\');
}

// ---- errors ----

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are dropped first, so "a/b/" gives "a" just as "a/b" does. A bare name gives
// "." and an entry directly below the root gives "/", so the result is never empty and can be
// passed to stat.
std::string ParentOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

// Works in whole milliseconds; the finer part of the nanoseconds is cut off.
FILETIME ToFileTime(const struct timespec& time) {
  return platform::FileTimeFromUnixMilliseconds(static_cast<LONGLONG>(time.tv_sec) * 1000 + time.tv_nsec / 1000000);
}

// Read-only means that none of the three write bits (owner, group, others) is set, not that this
// process lacks the right to write. FILE_ATTRIBUTE_NORMAL is only given alone, while a folder can
// carry the read-only bit as well.
DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    DWORD attributes = FILE_ATTRIBUTE_DIRECTORY;
    if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
  }
  return (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

// ---- open files and their share modes ----

struct OpenEntry {
  DWORD access;
  DWORD share;
};

bool WantsRead(DWORD access) { return access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA); }
bool WantsWrite(DWORD access) {
  return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
}
bool WantsDelete(DWORD access) { return access & (DELETE | GENERIC_ALL); }

// The check runs both ways, because the newcomer's share mode must also tolerate the access
// already granted. For example, an open for reading that shares only reading conflicts with a
// later open for writing, even if the later one shares everything.
bool Conflicts(const OpenEntry& a, const OpenEntry& b) {
  auto forbids = [](const OpenEntry& existing, const OpenEntry& next) {
    return (WantsRead(next.access) && !(existing.share & FILE_SHARE_READ)) ||
           (WantsWrite(next.access) && !(existing.share & FILE_SHARE_WRITE)) ||
           (WantsDelete(next.access) && !(existing.share & FILE_SHARE_DELETE));
  };
  return forbids(a, b) || forbids(b, a);
}

// The opens of this process, keyed by device and inode rather than by path, so different spellings
// of a path and hard links to one file meet under the same key. A multimap is needed because one
// file can have several compatible opens at once.
class ShareTable {
 public:
  static ShareTable& Instance() {
    // Allocated once and never deleted, so file objects destroyed during static destruction at
    // process exit can still call Remove.
    static ShareTable* table = new ShareTable;
    return *table;
  }
  typedef std::pair<dev_t, ino_t> Key;

  // Registers an open; false when another open's share modes forbid it.
  bool Add(Key key, OpenEntry entry, const void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The check and the insertion happen under one lock; otherwise two conflicting opens could
    // both pass the check before either was recorded.
    auto range = opens_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
      if (Conflicts(it->second.second, entry)) return false;
    opens_.emplace(key, std::make_pair(owner, entry));
    return true;
  }
  // Removes the single entry whose owner pointer matches, leaving other opens of the same file in
  // place. The pointer is only compared, never followed. An owner that is not in the table is
  // accepted silently, which CreateFileW relies on after a refused open.
  void Remove(Key key, const void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = opens_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second.first == owner) {
        opens_.erase(it);
        return;
      }
  }
  // Whether every open of the file lets others delete it.
  bool AllowsDelete(Key key) {
    // A file without registered opens yields true, since the loop then has nothing to object to.
    std::lock_guard<std::mutex> lock(mutex_);
    auto range = opens_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
      if (!(it->second.second.share & FILE_SHARE_DELETE)) return false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::multimap<Key, std::pair<const void*, OpenEntry>> opens_;
};

// Owns the descriptor and the entry in the share table; both are given up when the last shared
// pointer goes. The access mask is kept because ReadFile and WriteFile check it themselves.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, DWORD access, ShareTable::Key key, std::string path)
      : KernelObject(Type::File), fd(fd), access(access), key_(key), path_(std::move(path)) {}
  ~FileObject() override {
    if (deleteOnClose) unlink(path_.c_str());
    close(fd);
    ShareTable::Instance().Remove(key_, this);
  }
  bool IsWaitable() const override { return false; }
  bool IsSignaledFor(DWORD) const override { return true; }

  const int fd;
  const DWORD access;
  bool deleteOnClose = false;  // set once the open is registered

 private:
  ShareTable::Key key_;
  std::string path_;
};

// Gives null for an unknown handle and for a handle of another kind of object; the type check is
// what makes the static cast valid. Callers hold the returned pointer for the whole call, so the
// descriptor stays open even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> FileOf(HANDLE handle) {
  auto object = WaitEngine::Instance().Lookup(handle);
  if (!object || object->GetType() != KernelObject::Type::File) return nullptr;
  return std::static_pointer_cast<FileObject>(object);
}

// ---- searches ----

struct FoundEntry {
  std::wstring name;
  DWORD attributes;
  FILETIME created, accessed, written;
  ULONGLONG size;
};

// A finished result list plus a position in it. Changes made to the folder after FindFirstFileW do
// not show up in the search.
class SearchObject : public KernelObject {
 public:
  explicit SearchObject(std::vector<FoundEntry> entries) : KernelObject(Type::Search), entries(std::move(entries)) {}
  bool IsWaitable() const override { return false; }
  bool IsSignaledFor(DWORD) const override { return false; }
  std::vector<FoundEntry> entries;
  size_t next = 0;  // guarded by the engine lock
};

// Only the latest "*" has to be remembered: on a mismatch it takes one more character and matching
// resumes behind it. With "a*bc" and "abbc", the star first takes nothing, "b" matches and "c"
// fails against the second "b"; the star then takes the first "b" and the remaining "bc" matches.
bool MatchWildcard(std::wstring_view pattern, std::wstring_view name) {
  // Iterative match with backtracking to the last "*".
  size_t p = 0, n = 0, star = std::wstring_view::npos, mark = 0;
  auto same = [](wchar_t a, wchar_t b) { return platform::UpperChar(a) == platform::UpperChar(b); };
  while (n < name.size()) {
    // A "*" in the pattern is excluded from the literal comparison, because a file name may itself
    // contain "*" and would otherwise use up the wildcard as a plain character.
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && same(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Leftover stars match nothing and were skipped; any other leftover pattern character means the
  // name was too short.
  return p == pattern.size();
}

// The last comparison separates names that differ only in case, such as "a" and "A". Without it
// they would count as equal and their order would depend on the order in which readdir returned
// them.
bool NameLess(const FoundEntry& a, const FoundEntry& b) {
  auto rank = [](const std::wstring& name) { return name == L"." ? 0 : name == L".." ? 1 : 2; };
  int ra = rank(a.name), rb = rank(b.name);
  if (ra != rb) return ra < rb;
  if (int order = platform::CompareNoCase(a.name, b.name)) return order < 0;
  return platform::CompareUtf16(a.name, b.name) < 0;
}

// Clearing the whole structure first leaves the reserved fields and the alternate name zero. The
// size is split into halves: 0x100000005 becomes high 1 and low 5. A name longer than MAX_PATH - 1
// characters is cut to leave room for the terminator.
void FillFindData(const FoundEntry& entry, LPWIN32_FIND_DATAW data) {
  std::memset(data, 0, sizeof(*data));
  data->dwFileAttributes = entry.attributes;
  data->ftCreationTime = entry.created;
  data->ftLastAccessTime = entry.accessed;
  data->ftLastWriteTime = entry.written;
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size);
  size_t length = std::min(entry.name.size(), static_cast<size_t>(MAX_PATH - 1));
  std::wmemcpy(data->cFileName, entry.name.data(), length);
  data->cFileName[length] = L'\0';
}

bool StatEntry(const std::string& path, const std::wstring& name, FoundEntry& entry) {
  struct stat st;
  // stat follows symbolic links; the fallback to lstat keeps a link with a missing target in the
  // listing, described by the link itself. When both fail, errno is left for the caller to map.
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
  entry.name = name;
  entry.attributes = AttributesOf(st);
  entry.written = ToFileTime(st.st_mtim);
  entry.accessed = ToFileTime(st.st_atim);
  // No birth time in struct stat: the earlier of change and modification time stands in.
  entry.created = ToFileTime(st.st_ctim.tv_sec < st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim);
  entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
  return true;
}

// The folder part from FindFirstFileW already ends in "/" unless it is ".", so the separator is
// added only where it is missing.
std::string JoinNative(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

namespace platform {

// Only the separators are changed: a drive prefix such as "C:" gets no special treatment and stays
// an ordinary part of the name.
std::string NativePath(std::wstring_view path) {
  std::wstring slashed(path);
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  return ToNativeBytes(slashed);
}

std::wstring WidePath(std::string_view nativePath) { return FromNativeBytes(nativePath); }

DWORD Win32ErrorForPath(int error, const std::string& nativePath) {
  switch (error) {
    // ENOENT does not tell which part of the path is missing, so the parent is examined
    // afterwards. That check calls stat and can overwrite errno, which is why the original value
    // comes in as a parameter.
    case ENOENT: return IsDirectory(ParentOf(nativePath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    default: return Win32ErrorFromErrno(error);
  }
}

}  // namespace platform

// ---- files ----

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = platform::NativePath(fileName);
  const bool read = WantsRead(desiredAccess);
  const bool write = WantsWrite(desiredAccess);

  struct stat st;
  // Remembered from before the open, because afterwards a file that was just created can't be told
  // from one that was already there.
  const bool existed = stat(path.c_str(), &st) == 0;
  // Has to be checked explicitly, since a read-only POSIX open of a folder would succeed.
  if (existed && S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  int flags = O_CLOEXEC;
  flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  // With append access alone, O_APPEND makes the system place each write at the end of the file,
  // whatever the current position is.
  if (write && !(desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) flags |= O_APPEND;
  // Truncation is postponed instead of using O_TRUNC, which would destroy the contents before the
  // share modes have been checked.
  bool truncate = false;
  switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT; truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncate = true;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // POSIX refuses to open a folder for writing, so the flags built above are replaced as a whole
  // for an existing folder.
  if (existed && S_ISDIR(st.st_mode)) flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // Takes effect only when the open creates the file, and the process umask still removes bits
  // from it.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0) {
    int error = errno;
    SetLastError(platform::Win32ErrorForPath(error, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat opened;
  // The key comes from the opened descriptor: the earlier stat was not filled in for a new file,
  // and the path could have come to name another file since.
  fstat(fd, &opened);
  ShareTable::Key key{opened.st_dev, opened.st_ino};
  // Created before registration because its address serves as the owner in the table. From here on
  // it also owns the descriptor, so the error returns below need no close of their own.
  auto file = std::make_shared<FileObject>(fd, desiredAccess, key, path);
  if (!ShareTable::Instance().Add(key, OpenEntry{desiredAccess, shareMode}, file.get())) {
    // Not registered: the object's removal from the table finds nothing and changes nothing.
    file.reset();
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Set only after the open was accepted; otherwise destroying the object of a refused open would
  // unlink a file that someone else is using.
  file->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // Reached only once no other open objects. A file created by this call is already empty and is
  // left alone.
  if (truncate && existed && S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
    SetLastError(platform::Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = WaitEngine::Instance().AddHandle(file);
  // Only these two dispositions can succeed both on an existing and on a missing file, so the last
  // error tells the caller which case occurred.
  bool reportsExisting = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto file = FileOf(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!WantsRead(file->access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The two halves form one 64-bit offset: OffsetHigh 1 with Offset 0 means 4294967296. The seek
  // moves the position shared by later calls on this handle, so a following read without
  // OVERLAPPED continues behind the data read here.
  if (overlapped) {
    off_t offset = static_cast<off_t>((static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    if (lseek(file->fd, offset, SEEK_SET) < 0) {
      SetLastError(platform::Win32ErrorFromErrno(errno));
      return FALSE;
    }
  }
  DWORD total = 0;
  char* out = static_cast<char*>(buffer);
  // A single read may return fewer bytes than asked for, so the loop goes on until the request is
  // met or the file ends. A signal only causes a retry, and a real error still reports the bytes
  // that had arrived by then.
  while (total < bytesToRead) {
    ssize_t got = read(file->fd, out + total, bytesToRead - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastError(errno == EISDIR ? ERROR_INVALID_FUNCTION : platform::Win32ErrorFromErrno(errno));
      if (bytesRead) *bytesRead = total;
      return FALSE;
    }
    if (got == 0) break;  // end of file: success with fewer bytes
    total += static_cast<DWORD>(got);
  }
  if (bytesRead) *bytesRead = total;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  auto file = FileOf(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!WantsWrite(file->access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Moves the handle's position as in ReadFile. On a handle opened with append access only, the
  // data still goes to the end of the file because of O_APPEND.
  if (overlapped) {
    off_t offset = static_cast<off_t>((static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    if (lseek(file->fd, offset, SEEK_SET) < 0) {
      SetLastError(platform::Win32ErrorFromErrno(errno));
      return FALSE;
    }
  }
  DWORD total = 0;
  const char* in = static_cast<const char*>(buffer);
  // A short write is continued from where it stopped. If a later part fails, the call returns
  // FALSE but bytesWritten tells how much was already written.
  while (total < bytesToWrite) {
    ssize_t put = write(file->fd, in + total, bytesToWrite - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      SetLastError(platform::Win32ErrorFromErrno(errno));
      if (bytesWritten) *bytesWritten = total;
      return FALSE;
    }
    total += static_cast<DWORD>(put);
  }
  if (bytesWritten) *bytesWritten = total;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER fileSize) {
  auto file = FileOf(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  struct stat st;
  if (fstat(file->fd, &st) != 0) {
    SetLastError(platform::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  // st_size of a folder is a detail of the file system, so folders report 0, as they do in search
  // results.
  if (fileSize) fileSize->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  return TRUE;
}

// Splits the 64-bit size: 5368709120 bytes (0x140000000) gives high 1 and a result of 1073741824.
// Without fileSizeHigh the upper half is lost to the caller.
DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
  // A low part of 0xFFFFFFFF is a real size then; GetLastError tells it from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size.QuadPart);
}

// Every move method is first reduced to an absolute target, so a negative one can be refused
// before the position changes. From FILE_END on a 100-byte file, -10 leads to 90, while -200 would
// lead to -100 and fails with ERROR_NEGATIVE_SEEK. A target beyond the end is allowed and doesn't
// change the file's size.
BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD moveMethod) {
  auto file = FileOf(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  off_t base;
  switch (moveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = lseek(file->fd, 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st;
      fstat(file->fd, &st);
      base = st.st_size;
      break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  LONGLONG target = static_cast<LONGLONG>(base) + distance.QuadPart;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(platform::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  if (newPointer) newPointer->QuadPart = target;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  LARGE_INTEGER move;
  // With a high part, the low part is an unsigned half, and the cast to DWORD keeps its sign from
  // spreading into the upper bits. So distance -1 with a high part of 0 moves 4294967295 bytes
  // forward, whereas without a high part it moves one byte back.
  if (distanceHigh)
    move.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                          static_cast<DWORD>(distance));
  else
    move.QuadPart = distance;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle, move, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<ULONGLONG>(position.QuadPart) >> 32);
  // A valid position can have the same low half as INVALID_SET_FILE_POINTER; the cleared last
  // error is how a caller recognises success then.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position.QuadPart);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = FileOf(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The current position becomes the new length, so callers seek first. A position beyond the old
  // end extends the file with zero bytes, and the position itself doesn't move.
  off_t position = lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd, position) != 0) {
    SetLastError(platform::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = FileOf(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  fsync(file->fd);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = platform::NativePath(fileName);
  struct stat st;
  // stat follows symbolic links, so a link shows the attributes of its target, and a link without
  // a target counts as missing here although a search lists it.
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(platform::Win32ErrorForPath(errno, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

// ---- searches ----

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (!fileName || !*fileName || !findData) {
    SetLastError(fileName && *fileName ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring pattern(fileName);
  for (wchar_t& c : pattern)
    if (c == L'\\') c = L'/';
  size_t slash = pattern.rfind(L'/');
  std::wstring folderPart = slash == std::wstring::npos ? L"" : pattern.substr(0, slash + 1);
  std::wstring namePattern = slash == std::wstring::npos ? pattern : pattern.substr(slash + 1);
  std::string folder = folderPart.empty() ? "." : platform::NativePath(folderPart);
  if (namePattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Taken literally, "*.*" would demand a dot and miss names without an extension.
  if (namePattern == L"*.*") namePattern = L"*";

  std::vector<FoundEntry> entries;
  // Without wildcards the folder is not read at all: the one entry is looked up directly and
  // reported under the name as the caller spelled it, not as it is stored.
  if (namePattern.find_first_of(L"*?") == std::wstring::npos) {
    FoundEntry entry;
    std::string path = JoinNative(folder, platform::NativePath(namePattern));
    if (!StatEntry(path, namePattern, entry)) {
      SetLastError(platform::Win32ErrorForPath(errno, path));
      return INVALID_HANDLE_VALUE;
    }
    entries.push_back(std::move(entry));
  } else {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
      int error = errno;
      SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : platform::Win32ErrorFromErrno(error));
      return INVALID_HANDLE_VALUE;
    }
    while (struct dirent* item = readdir(dir)) {
      std::wstring name = platform::WidePath(item->d_name);
      if (!MatchWildcard(namePattern, name)) continue;
      FoundEntry entry;
      // An entry that vanishes between readdir and this lookup is left out, and the search carries
      // on.
      if (StatEntry(JoinNative(folder, item->d_name), name, entry)) entries.push_back(std::move(entry));
    }
    closedir(dir);
    if (entries.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    std::sort(entries.begin(), entries.end(), NameLess);
  }
  // Must come before the list is moved into the search object, which leaves the local vector
  // without its entries.
  FillFindData(entries.front(), findData);
  auto search = std::make_shared<SearchObject>(std::move(entries));
  // Entry 0 has just been handed out, so FindNextFileW starts with the second.
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return WaitEngine::Instance().AddHandle(search);
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData) {
  WaitEngine& engine = WaitEngine::Instance();
  // Held over both the lookup and the step of the index, so two threads sharing a handle get
  // different entries and the object can't be closed in between.
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto object = engine.LookupLocked(findFile);
  if (!object || object->GetType() != KernelObject::Type::Search || !findData) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& search = static_cast<SearchObject&>(*object);
  if (search.next >= search.entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  FillFindData(search.entries[search.next++], findData);
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  WaitEngine& engine = WaitEngine::Instance();
  // Declared before the lock so that it is destroyed after the lock is released. It keeps the
  // object alive until then, so the object's destructor doesn't run under the engine lock.
  std::shared_ptr<KernelObject> removed;
  std::lock_guard<std::mutex> lock(engine.Lock());
  auto object = engine.LookupLocked(findFile);
  if (!object || object->GetType() != KernelObject::Type::Search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  removed = engine.RemoveHandleLocked(findFile);
  return TRUE;
}

// ---- paths and folders ----

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  char native[PATH_MAX];
  if (!getcwd(native, sizeof native)) {
    SetLastError(platform::Win32ErrorFromErrno(errno));
    return 0;
  }
  std::wstring current = platform::WidePath(native);
  // The two results count differently: for "/home" a buffer of 6 is filled and 5 is returned,
  // while a buffer of 5 stays untouched and 6 is returned.
  if (current.size() + 1 > bufferLength || !buffer) return static_cast<DWORD>(current.size() + 1);
  std::wmemcpy(buffer, current.c_str(), current.size() + 1);
  return static_cast<DWORD>(current.size());
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::wstring path(fileName);
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';

  std::wstring root;
  std::wstring rest;
  // The path is split into a root that ".." can't remove and a rest that is resolved part by part.
  // A drive root is kept, so "C:" becomes "C:/"; a form such as "C:x" has no separator after the
  // colon and is handled as a relative path.
  if (HasDrivePrefix(path)) {
    root = path.substr(0, 2) + L"/";
    rest = path.size() > 3 ? path.substr(3) : L"";
  } else if (path[0] == L'/') {
    root = L"/";
    rest = path.substr(1);
  } else {
    char native[PATH_MAX];
    if (!getcwd(native, sizeof native)) {
      SetLastError(platform::Win32ErrorFromErrno(errno));
      return 0;
    }
    root = L"/";
    // The leading "/" of the current directory is skipped because the root supplies it. In "/srv",
    // "logs/../a.txt" becomes "srv/logs/../a.txt" and ends up as "/srv/a.txt".
    rest = platform::WidePath(native + 1) + L"/" + path;
  }

  std::vector<std::wstring> parts;
  size_t start = 0;
  // Empty parts from doubled or trailing slashes are dropped along with ".", and a ".." with
  // nothing left to remove stays at the root.
  while (start <= rest.size()) {
    size_t end = rest.find(L'/', start);
    if (end == std::wstring::npos) end = rest.size();
    std::wstring part = rest.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  const bool trailing = path.back() == L'/';
  std::wstring full = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) full += L'/';
    full += parts[i];
  }
  // A trailing separator is kept, except for a bare root, which already ends in one.
  if (trailing && !parts.empty()) full += L'/';

  if (!buffer || full.size() + 1 > bufferLength) return static_cast<DWORD>(full.size() + 1);
  std::wmemcpy(buffer, full.c_str(), full.size() + 1);
  // Set only when the path was actually written, since it points into the caller's buffer. It is
  // null when the result ends in "/" and so has no last name.
  if (filePart) {
    size_t slash = full.find_last_of(L'/');
    *filePart = (slash + 1 < full.size()) ? buffer + slash + 1 : nullptr;
  }
  return static_cast<DWORD>(full.size());
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  if (!pathName || !*pathName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string path = platform::NativePath(pathName);
  if (mkdir(path.c_str(), 0777) != 0) {
    int error = errno;
    // Mapped here instead of through Win32ErrorForPath, which would turn EEXIST into
    // ERROR_FILE_EXISTS. For mkdir, ENOENT concerns the way to the new folder, so it always means
    // a missing path.
    SetLastError(error == EEXIST ? ERROR_ALREADY_EXISTS
                 : error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : platform::Win32ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  std::string path = platform::NativePath(pathName ? pathName : L"");
  if (rmdir(path.c_str()) != 0) {
    int error = errno;
    // POSIX lets rmdir report a folder that still has entries with either EEXIST or ENOTEMPTY, so
    // both are accepted.
    SetLastError(error == ENOTDIR ? ERROR_DIRECTORY
                 : error == EEXIST || error == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY
                                                         : platform::Win32ErrorForPath(error, path));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  std::string path = platform::NativePath(fileName ? fileName : L"");
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(platform::Win32ErrorForPath(errno, path));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // unlink would succeed even while the file is open, so the refusal has to come from the share
  // table. One open without FILE_SHARE_DELETE is enough to block the deletion; opens in other
  // processes are not in the table.
  if (!ShareTable::Instance().AllowsDelete({st.st_dev, st.st_ino})) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetLastError(platform::Win32ErrorForPath(errno, path));
    return FALSE;
  }
  return TRUE;
}
