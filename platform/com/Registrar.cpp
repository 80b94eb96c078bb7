/*
 * Turns registration scripts into registry changes in two phases. Tokenize splits the text into
 * words and Parser builds a tree of RootDef, KeyDef and ValueDef from them, expanding replacements
 * on the way; RegisterBody or UnregisterBody then walks that tree against the registry. The phases
 * stay apart so that a syntax error, thrown as ScriptError, surfaces before the first write.
 * Registry errors travel as Failure, and Apply turns both kinds into an HRESULT and the text for
 * LastError. Replacements must be added before the script that uses them is run.
 */
#include "platform/com/Registrar.h"

#include <cwchar>
#include <functional>
#include <memory>
#include <vector>

#include "platform/com/Registry.h"

namespace platform {
namespace {

// One word of the script. The quoted mark outlives the quotes themselves because a bare {, =, val
// or Delete is syntax, while the same text in quotes is a plain name.
struct Token {
  std::wstring text;
  bool quoted = false;
  // The line on which the word starts, even when quoted text runs over several lines.
  int line = 1;
};

struct ValueDef {
  std::wstring name;
  DWORD type = REG_SZ;
  // The bytes exactly as RegSetValueExW takes them, terminators included.
  std::vector<BYTE> data;
};

enum class Flag { None, ForceRemove, NoRemove, Delete };

struct KeyDef {
  Flag flag = Flag::None;
  std::wstring name;
  // Without a default in the script, registration leaves the default value of an existing key as
  // it is.
  bool hasDefault = false;
  ValueDef defaultValue;
  std::vector<ValueDef> values;
  // A vector of the type still being defined; this needs C++17 or later.
  std::vector<KeyDef> keys;
};

// For a root only the values and keys of the body count; its flag and name stay unset, since a
// predefined root is neither created nor deleted.
struct RootDef {
  HKEY root;
  KeyDef body;
};

class ScriptError {
 public:
  ScriptError(int line, std::wstring what) : text(L"line " + std::to_wstring(line) + L": " + std::move(what)) {}
  std::wstring text;
};

// Quotes open quoted text only at the start of a word, and a bare word ends only at white space.
// So "CLSID{" is a single word, and a brace must stand apart to be seen as one.
std::vector<Token> Tokenize(const wchar_t* s) {
  std::vector<Token> out;
  int line = 1;
  size_t i = 0, n = std::wcslen(s);
  while (i < n) {
    wchar_t c = s[i];
    // Tested before the general white space check, which would swallow the newline without
    // counting it.
    if (c == L'\n') {
      ++line;
      ++i;
      continue;
    }
    if (std::iswspace(c)) {
      ++i;
      continue;
    }
    Token t;
    t.line = line;
    if (c == L'\'') {
      t.quoted = true;
      ++i;
      for (;;) {
        if (i >= n) throw ScriptError(t.line, L"unterminated quoted text");
        if (s[i] == L'\'') {
          // A doubled quote is looked for before the quote is taken as the end: 'o''k' gives the
          // one word o'k.
          if (i + 1 < n && s[i + 1] == L'\'') {
            t.text += L'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (s[i] == L'\n') ++line;
        t.text += s[i++];
      }
    } else {
      while (i < n && !std::iswspace(s[i])) t.text += s[i++];
    }
    out.push_back(std::move(t));
  }
  return out;
}

class Parser {
 public:
  Parser(std::vector<Token> tokens, std::function<std::wstring(const Token&)> expand)
      : tokens_(std::move(tokens)), expand_(std::move(expand)) {}

  std::vector<RootDef> Script() {
    std::vector<RootDef> roots;
    while (pos_ < tokens_.size()) {
      const Token& t = Next();
      RootDef r{RootOf(t), {}};
      Expect(L"{");
      Body(&r.body);
      roots.push_back(std::move(r));
    }
    return roots;
  }

 private:
  std::vector<Token> tokens_;
  std::function<std::wstring(const Token&)> expand_;
  size_t pos_ = 0;
  size_t depth_ = 0;  // the level of the key whose block is read (a root's is 0)

  // The registry holds keys at most 512 levels below a root: a script nesting deeper fails here,
  // before anything is written (and before reading it runs out of stack).
  static constexpr size_t kMaxDepth = 512;

  // The reference stays valid while parsing goes on, because tokens_ is not changed after
  // construction. Callers hold several at once.
  const Token& Next() {
    if (pos_ >= tokens_.size())
      throw ScriptError(tokens_.empty() ? 1 : tokens_.back().line, L"the script ends too early");
    return tokens_[pos_++];
  }
  // Looks without consuming and is false at the end of the script, so an optional part can be
  // absent there.
  bool PeekIs(const wchar_t* word) const {
    return pos_ < tokens_.size() && !tokens_[pos_].quoted && tokens_[pos_].text == word;
  }
  void Expect(const wchar_t* word) {
    const Token& t = Next();
    if (t.quoted || t.text != word) throw ScriptError(t.line, std::wstring(L"'") + word + L"' expected");
  }

  static HKEY RootOf(const Token& t) {
    struct {
      const wchar_t* a;
      const wchar_t* b;
      HKEY key;
    } const roots[] = {{L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                       {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                       {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                       {L"HKU", L"HKEY_USERS", HKEY_USERS}};
    if (!t.quoted)
      for (const auto& r : roots)
        if (EqualNoCase(t.text, r.a) || EqualNoCase(t.text, r.b)) return r.key;
    throw ScriptError(t.line, L"unknown root key '" + t.text + L"'");
  }

  // The syntax check looks at the word as written, the naming rules at the expanded text, since a
  // replacement may be empty or bring in a backslash.
  std::wstring Name(const Token& t) {
    if (!t.quoted && (t.text == L"{" || t.text == L"}" || t.text == L"="))
      throw ScriptError(t.line, L"a name expected, found '" + t.text + L"'");
    std::wstring name = expand_(t);
    // The registry takes no key name with a separator or a control character: such a name fails
    // here, before anything is written, rather than half way through the script.
    bool valid = !name.empty() && name.find(L'\\') == std::wstring::npos;
    for (wchar_t c : name)
      if (c < 0x20 || c == 0x7F) valid = false;
    if (!valid) throw ScriptError(t.line, L"'" + name + L"' is not a key name");
    return name;
  }

  // Reads a type word and a value word. Replacements are expanded before the value is converted,
  // so a number or hex digits may come from one too.
  ValueDef Value() {
    ValueDef v;
    const Token& type = Next();
    const Token& value = Next();
    std::wstring text = expand_(value);
    auto putWide = [&](const std::wstring& s) {
      // The extra character is the terminating null that data() guarantees behind the text;
      // registry strings are stored with it.
      v.data.assign(reinterpret_cast<const BYTE*>(s.data()),
                    reinterpret_cast<const BYTE*>(s.data()) + (s.size() + 1) * sizeof(wchar_t));
    };
    if (!type.quoted && EqualNoCase(type.text, L"s")) {
      v.type = REG_SZ;
      putWide(text);
    } else if (!type.quoted && EqualNoCase(type.text, L"e")) {
      v.type = REG_EXPAND_SZ;
      putWide(text);
    } else if (!type.quoted && EqualNoCase(type.text, L"m")) {
      v.type = REG_MULTI_SZ;
      std::wstring joined;
      // The two characters \0 become one null. For a\0b the data is a, null, b, null from the line
      // after the loop, and a last null from putWide that closes the list.
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'0') {
          joined += L'\0';
          ++i;
        } else {
          joined += text[i];
        }
      }
      joined += L'\0';  // the list ends with an empty part
      putWide(joined);
    } else if (!type.quoted && EqualNoCase(type.text, L"d")) {
      v.type = REG_DWORD;
      wchar_t* end = nullptr;
      // The prefix needs a digit behind it: 0x1F is read as 1F in base 16, giving 31, while a lone
      // 0x is read as decimal and fails at the x.
      bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
      unsigned long long n = std::wcstoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
      // Text left over after the digits fails here, and so does overflow, for which wcstoull
      // returns its largest value.
      if (text.empty() || *end || n > 0xFFFFFFFFull) throw ScriptError(value.line, L"'" + text + L"' is not a number");
      DWORD d = static_cast<DWORD>(n);
      v.data.assign(reinterpret_cast<const BYTE*>(&d), reinterpret_cast<const BYTE*>(&d) + 4);
    } else if (!type.quoted && EqualNoCase(type.text, L"b")) {
      v.type = REG_BINARY;
      if (text.size() % 2) throw ScriptError(value.line, L"binary value with an odd count of digits");
      // Two digits make a byte: 0aFF gives 0x0A, 0xFF.
      for (size_t i = 0; i < text.size(); i += 2) {
        if (!std::iswxdigit(text[i]) || !std::iswxdigit(text[i + 1]))
          throw ScriptError(value.line, L"'" + text + L"' is not hexadecimal");
        v.data.push_back(static_cast<BYTE>(std::wcstoul(text.substr(i, 2).c_str(), nullptr, 16)));
      }
    } else {
      throw ScriptError(type.line, L"unknown value type '" + type.text + L"'");
    }
    return v;
  }

  // The entries of a {...} block; the opening brace is read already.
  void Body(KeyDef* key) {
    for (;;) {
      const Token& t = Next();
      if (!t.quoted && t.text == L"}") return;
      if (!t.quoted && EqualNoCase(t.text, L"val")) {
        std::wstring name = expand_(Next());
        Expect(L"=");
        ValueDef v = Value();
        v.name = name;
        key->values.push_back(std::move(v));
        continue;
      }
      KeyDef sub;
      const Token* nameToken = &t;
      // Only bare words can be flags; a key that is itself called Delete or val has to be quoted.
      if (!t.quoted) {
        if (EqualNoCase(t.text, L"ForceRemove")) sub.flag = Flag::ForceRemove;
        else if (EqualNoCase(t.text, L"NoRemove")) sub.flag = Flag::NoRemove;
        else if (EqualNoCase(t.text, L"Delete")) sub.flag = Flag::Delete;
        if (sub.flag != Flag::None) nameToken = &Next();
      }
      // A key read here lies at level depth_ + 1, so 511 still passes and gives level 512. The
      // check covers keys without a block as well.
      if (depth_ >= kMaxDepth) throw ScriptError(nameToken->line, L"keys nested deeper than 512 levels");
      sub.name = Name(*nameToken);
      if (PeekIs(L"=")) {
        ++pos_;
        sub.hasDefault = true;
        sub.defaultValue = Value();
      }
      if (PeekIs(L"{")) {
        ++pos_;
        // Raised only around the nested block, so keys side by side share a level. A throw leaves
        // it raised, which does no harm as the parser is then dropped.
        ++depth_;
        Body(&sub);
        --depth_;
      }
      key->keys.push_back(std::move(sub));
    }
  }
};

// Carries a registry error code out of the recursion to Apply.
class Failure {
 public:
  explicit Failure(LONG code) : code(code) {}
  LONG code;
};

void Check(LONG r) {
  if (r != ERROR_SUCCESS) throw Failure(r);
}

void SetValue(HKEY key, const ValueDef& v) {
  Check(RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())));
}

// Writes the values of a key before its subkeys, then recurses with each new key as the parent.
// Existing keys are opened by the create call and keep whatever the script does not mention,
// unless ForceRemove cleared them.
void RegisterBody(HKEY parent, const KeyDef& body) {
  for (const ValueDef& v : body.values) SetValue(parent, v);
  for (const KeyDef& k : body.keys) {
    if (k.flag == Flag::Delete || k.flag == Flag::ForceRemove) {
      LONG r = RegDeleteTreeW(parent, k.name.c_str());
      // A key that is not there is already in the wanted state, as on a first registration.
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) throw Failure(r);
      if (k.flag == Flag::Delete) continue;
    }
    HKEY key = nullptr;
    Check(RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // Every level closes its own handle before passing the exception on, so a failure deep in the
    // tree leaves no key open.
    try {
      if (k.hasDefault) SetValue(key, k.defaultValue);
      RegisterBody(key, k);
    } catch (...) {
      RegCloseKey(key);
      throw;
    }
    RegCloseKey(key);
  }
}

// Counts subkeys only; values left in a key do not keep it from being deleted.
bool HasSubkeys(HKEY key) {
  DWORD count = 0;
  Check(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr));
  return count > 0;
}

// Works from the leaves up: the subkeys of a key are handled before the key itself is judged, so a
// parent whose script subkeys are gone can go too. Missing keys and values are passed over, which
// lets a script be unregistered twice.
void UnregisterBody(HKEY parent, const KeyDef& body, bool removeValues) {
  if (removeValues) {
    for (const ValueDef& v : body.values) {
      LONG r = RegDeleteValueW(parent, v.name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) throw Failure(r);
    }
  }
  for (const KeyDef& k : body.keys) {
    if (k.flag == Flag::Delete) continue;
    if (k.flag == Flag::ForceRemove) {
      LONG r = RegDeleteTreeW(parent, k.name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) throw Failure(r);
      continue;
    }
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (r == ERROR_FILE_NOT_FOUND) continue;
    Check(r);
    bool keep;
    try {
      UnregisterBody(key, k, true);
      // Must be asked after the recursion, when the remaining subkeys are those the script kept or
      // does not know. A key kept here also keeps its default value, since only named values are
      // deleted one by one.
      keep = k.flag == Flag::NoRemove || HasSubkeys(key);
    } catch (...) {
      RegCloseKey(key);
      throw;
    }
    // Closed before the deletion below, which goes through the parent and the name.
    RegCloseKey(key);
    if (!keep) {
      r = RegDeleteTreeW(parent, k.name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) throw Failure(r);
    }
  }
}

}  // namespace

// A second call with the same name replaces the value, and an empty value is accepted. An empty
// name is refused because %% already stands for a percent sign.
HRESULT Registrar::AddReplacement(const wchar_t* key, const wchar_t* item) {
  if (!key || !*key || !item) return E_INVALIDARG;
  replacements_[key] = item;
  return S_OK;
}

HRESULT Registrar::ClearReplacements() {
  replacements_.clear();
  return S_OK;
}

HRESULT Registrar::StringRegister(const wchar_t* script) { return Apply(script, true); }
HRESULT Registrar::StringUnregister(const wchar_t* script) { return Apply(script, false); }

// The common path of both directions. The error text is cleared first, so it describes this call
// alone; a null script leaves it empty.
HRESULT Registrar::Apply(const wchar_t* script, bool doRegister) {
  lastError_.clear();
  if (!script) return E_INVALIDARG;
  // Runs inside the parser, once for each name or value, so its ScriptError is caught with the
  // syntax errors below.
  auto expand = [this](const Token& t) {
    std::wstring out;
    const std::wstring& s = t.text;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != L'%') {
        out += s[i];
        continue;
      }
      size_t close = s.find(L'%', i + 1);
      if (close == std::wstring::npos) throw ScriptError(t.line, L"'%' without its closing '%'");
      std::wstring name = s.substr(i + 1, close - i - 1);
      if (name.empty()) {
        out += L'%';
      } else {
        auto it = replacements_.find(name);
        if (it == replacements_.end()) throw ScriptError(t.line, L"no replacement for %" + name + L"%");
        out += it->second;
      }
      // Continues behind the closing percent sign, so inserted text is not searched for further
      // replacements. In a%%b the pair at 1 and 2 adds one percent sign and the loop goes on at b.
      i = close;
    }
    return out;
  };
  std::vector<RootDef> roots;
  try {
    roots = Parser(Tokenize(script), expand).Script();
  } catch (const ScriptError& e) {
    lastError_ = e.text;
    return DISP_E_EXCEPTION;
  }
  try {
    // Lives only inside this try block, so the batch has ended by the time its write result is
    // read below.
    RegistryBatch batch;
    for (const RootDef& r : roots) {
      if (doRegister) RegisterBody(r.root, r.body);
      else UnregisterBody(r.root, r.body, true);
    }
  } catch (const Failure& f) {
    lastError_ = L"registry error " + std::to_wstring(f.code);
    return HRESULT_FROM_WIN32(static_cast<uint32_t>(f.code));
  }
  // The registry calls can all succeed and the write to the file still fail, so that result is
  // asked for separately.
  LONG w = RegistryBatch::LastWriteResult();
  if (w != ERROR_SUCCESS) {
    lastError_ = L"the registry file could not be written";
    return HRESULT_FROM_WIN32(static_cast<uint32_t>(w));
  }
  return S_OK;
}

}  // namespace platform
