/*
 * Holds the texts of the current language in a map by key and fills it from an XML file, an XML
 * string or a binary file. The two XML paths share StoreLanguage, which finds the language's code
 * by its id and stores the matching locale texts; the binary path decodes length-prefixed entries
 * itself. Each load ends in SetText, and the look-ups read the same map. One recursive lock guards
 * the map, the missing-text prefix and the record of the current file and language, which lets the
 * file loads skip a repeated request.
 */
#include "foundation/LanguageSupportImpl.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/NamespaceManager.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoaderImpl.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Windows.h"

namespace {

const char kFile[] = ".\\LanguageSupportImpl";

// The lowest byte comes first: 07 04 00 00 gives 0x0407, which is 1031. Each byte is widened to
// unsigned before the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t ReadUInt32LE(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// count UTF-16LE units at bytes, up to the first 0 unit among them.
std::wstring ReadUnits(const uint8_t* bytes, uint64_t count) {
  // A unit ends the text only when both its bytes are 0. With count 4, the bytes 41 00 42 00 00 00
  // 43 00 give length 2 and the text "AB". The caller must have checked that 2 * count bytes are
  // readable.
  uint64_t length = 0;
  while (length < count && (bytes[2 * length] != 0 || bytes[2 * length + 1] != 0)) ++length;
  return platform::DecodeUtf16LE(bytes, static_cast<size_t>(2 * length));
}

// Reads the whole file; false when a read fails.
bool ReadWholeFile(HANDLE file, std::vector<uint8_t>& buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    // The cap of 0x10000000 bytes (256 MiB) keeps each request within a DWORD; a file of 600 MiB
    // needs at least three reads.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(buffer.size() - done, 0x10000000u));
    DWORD read = 0;
    if (!ReadFile(file, buffer.data() + done, chunk, &read, nullptr)) return false;
    // A successful read of 0 bytes means the file ended early; without this check the loop would
    // never finish.
    if (read == 0) return false;
    done += read;
  }
  return true;
}

// Stores the texts of the language whose id the document lists; throws 0x208 (located at the
// function) when it lists none. With keep false the texts held before go first.
void StoreLanguage(CLanguageSupport& texts, IXMLDOMDocument2* document, const _bstr_t& languageId, bool keep,
                   const wchar_t* function) {
  IXMLDOMNodePtr code =
      document->selectSingleNode(_bstr_t(L"//languages/language[@lcid='") + languageId + L"']/@code");
  // Thrown before Clear, so an unlisted language leaves the held texts and the current file and
  // language untouched.
  if (!code) throw CBaseException(FormatLocation(function, kFile, __LINE__), DTM_E_LANGUAGE_NOT_SUPPORTED, languageId);
  _bstr_t codeText = code->Gettext();
  if (!keep) texts.Clear();
  IXMLDOMNodeListPtr locales = document->selectNodes(_bstr_t(L"//locale[@code='") + codeText + L"']");
  for (IXMLDOMNodePtr locale = locales->nextNode(); locale; locale = locales->nextNode()) {
    // The key is an attribute of the locale's parent element, so one parent can hold the same text
    // in several languages. A locale whose parent has no key is skipped, and of two with the same
    // key the later one stays.
    IXMLDOMNodePtr key = locale->selectSingleNode(L"../@key");
    if (key) texts.SetText(key->Gettext(), locale->Gettext());
  }
}

}  // namespace

CLanguageSupportImpl::CLanguageSupportImpl() {
  Clear();
  m_MissingTextPrefix = L"##";
}

// During destruction the virtual call resolves to this class's own Clear.
CLanguageSupportImpl::~CLanguageSupportImpl() { Clear(); }

bool CLanguageSupportImpl::HasText(const _bstr_t& key) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return m_Texts.count(key.wstr()) != 0;
}

_bstr_t CLanguageSupportImpl::GetText(const _bstr_t& key) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  auto it = m_Texts.find(key.wstr());
  return it != m_Texts.end() ? it->second : m_MissingTextPrefix + key;
}

bool CLanguageSupportImpl::FindText(const _bstr_t& key, _bstr_t& text) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  auto it = m_Texts.find(key.wstr());
  // The caller's text is left unchanged when the key is unknown.
  if (it == m_Texts.end()) return false;
  text = it->second;
  return true;
}

_bstr_t CLanguageSupportImpl::GetErrorTextKey(WORD code) {
  // Code 0x208, for example, gives "ERROR_TEXT_520".
  return _bstr_t(L"ERROR_TEXT_") + CConversions::to_uint_string(code);
}

_bstr_t CLanguageSupportImpl::GetLanguageCode() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return m_CurrentLanguageCode;
}

void CLanguageSupportImpl::Clear() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Texts.clear();
  m_CurrentFile = L"";
  m_CurrentLanguageCode = L"";
}

void CLanguageSupportImpl::SetMissingTextPrefix(const _bstr_t& prefix) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_MissingTextPrefix = prefix;
}

void CLanguageSupportImpl::SetText(const _bstr_t& key, const _bstr_t& text) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Texts[key.wstr()] = text;
}

void CLanguageSupportImpl::SetLanguageFromFile(const _bstr_t& path, const _bstr_t& languageId, bool keep) {
  // Held for the whole load, so look-ups on other threads wait instead of seeing a half-filled
  // map. The lock must be recursive, because Clear and SetText take it again on this thread.
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  TryAndRethrow(CODE_LOCATION(L"CLanguageSupportImpl::SetLanguageFromFile", kFile), [&] {
    if (path == m_CurrentFile && languageId == m_CurrentLanguageCode) return;
    CXMLLoaderImpl loader;
    loader.SetResolveExternals(true);
    CNullNamespaceManager noNamespaces;
    IXMLDOMDocument2Ptr document = loader.LoadFromFile(path, false, noNamespaces);
    if (!document)
      throw CBaseException(FormatLocation(L"CLanguageSupportImpl::SetLanguage", kFile, __LINE__),
                           DTM_E_MISSING_RESOURCE, loader.GetLastErrorText());
    StoreLanguage(*this, document, languageId, keep, L"CLanguageSupportImpl::SetLanguage");
    // Set after StoreLanguage, because its Clear resets both members when keep is false.
    m_CurrentFile = path;
    m_CurrentLanguageCode = languageId;
  });
}

void CLanguageSupportImpl::SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool keep) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  TryAndRethrow(CODE_LOCATION(L"CLanguageSupportImpl::SetLanguageFromString", kFile), [&] {
    CXMLLoaderImpl loader;
    CNullNamespaceManager noNamespaces;
    IXMLDOMDocument2Ptr document = loader.LoadFromString(xml, false, noNamespaces);
    StoreLanguage(*this, document, languageId, keep, L"CLanguageSupportImpl::SetLanguageFromString");
    m_CurrentFile = L"";
    m_CurrentLanguageCode = languageId;
  });
}

void CLanguageSupportImpl::SetLanguageFromBinaryFile(const _bstr_t& path, bool keep) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  TryAndRethrow(CODE_LOCATION(L"CLanguageSupportImpl::SetLanguageFromBinaryFile", kFile), [&] {
    // Only the path is compared, since the language id comes from the file itself.
    if (path == m_CurrentFile) return;
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      throw CBaseException(FormatLocation(L"CLanguageSupportImpl::SetLanguage", kFile, __LINE__),
                           static_cast<WORD>(GetLastError()), L"");
    // Closes the handle on every way out of the lambda, exceptions included.
    struct Closer {
      HANDLE handle;
      ~Closer() { CloseHandle(handle); }
    } closer{file};

    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > LONGLONG(0xFFFFFFFFu))
      throw CBaseException(FormatLocation(L"CLanguageSupportImpl::SetLanguage", kFile, __LINE__), DTM_E_OUT_OF_MEMORY,
                           L"");
    // Has to run before the language code and file are set below, because Clear resets them too.
    if (!keep) Clear();

    std::vector<uint8_t> buffer(static_cast<size_t>(size.QuadPart));
    if (ReadWholeFile(file, buffer) && buffer.size() > 4) {
      m_CurrentLanguageCode = CConversions::to_ulong_string(ReadUInt32LE(buffer.data()));
      // All offsets in 64 bits and every count checked against the bytes that remain, so that no
      // count in a corrupt file can lead the reader past the buffer. An entry is taken only when
      // it lies in the file whole, terminators included.
      const uint64_t end = buffer.size();
      // Entries follow the 4-byte language id. Each is a key and then a text, both stored as a
      // 4-byte unit count, the units and a 2-byte terminator that the count leaves out.
      uint64_t offset = 4;
      while (offset < end) {
        if (end - offset < 4) break;
        const uint64_t keyUnits = ReadUInt32LE(&buffer[offset]);
        offset += 4;
        if ((end - offset) / 2 < keyUnits + 1) break;
        const uint64_t keyOffset = offset;
        offset += 2 * keyUnits + 2;
        if (end - offset < 4) break;
        const uint64_t textUnits = ReadUInt32LE(&buffer[offset]);
        offset += 4;
        // With key "OK" and text "Ja" the file has 24 bytes: the key starts at 8, the text count
        // at 14 and the text at 18. The 6 bytes left make 3 units, just enough for 2 and the
        // terminator. In a file of 23 bytes only 2 whole units remain, so the entry is dropped and
        // reading stops; entries stored earlier stay.
        if ((end - offset) / 2 < textUnits + 1) break;
        const uint64_t textOffset = offset;
        offset += 2 * textUnits + 2;
        std::wstring key = ReadUnits(&buffer[keyOffset], keyUnits);
        std::wstring text = ReadUnits(&buffer[textOffset], textUnits);
        SetText(CStringUtilities::MakeBstr(key), CStringUtilities::MakeBstr(text));
      }
    }
    m_CurrentFile = path;
  });
}
