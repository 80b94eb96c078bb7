// CLanguageSupportImpl: language texts by key from an XML language file (by language id), from
// the same XML in a string, or from a binary language text file.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "foundation/LanguageSupport.h"

class CLanguageSupportImpl : public CLanguageSupport {
 public:
  CLanguageSupportImpl();
  ~CLanguageSupportImpl() override;
  CLanguageSupportImpl(const CLanguageSupportImpl&) = delete;
  CLanguageSupportImpl& operator=(const CLanguageSupportImpl&) = delete;

  bool HasText(const _bstr_t& key) override;
  // Reads nothing when the path and the language id are the current ones. The file's
  // "//languages/language[@lcid='id']/@code" names the language's code; every
  // "//locale[@code='code']" element then gives one text under its parent's "key" attribute.
  // A file that does not load throws the loader's CBaseException (0x20E) or 0x207; a language
  // the file does not list throws 0x208 and keeps the texts held before.
  void SetLanguageFromFile(const _bstr_t& path, const _bstr_t& languageId, bool keep) override;
  // Binary language text file (little-endian, UTF-16LE): the 32-bit language id, then entries of
  // {32-bit key length n, n key units, 0, 32-bit text length m, m text units, 0} up to the end.
  // Reading stops quietly at the first entry that does not fit in the file. Nothing is read when
  // the path is the current file. A file that cannot be opened throws its system error code; a
  // file of 4 GiB or more throws 0x203.
  void SetLanguageFromBinaryFile(const _bstr_t& path, bool keep) override;
  // As SetLanguageFromFile, on XML held in a string; the current file becomes empty.
  void SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool keep) override;
  _bstr_t GetText(const _bstr_t& key) override;
  _bstr_t GetErrorTextKey(WORD code) override;
  _bstr_t GetLanguageCode() override;
  void Clear() override;
  void SetMissingTextPrefix(const _bstr_t& prefix) override;
  void SetText(const _bstr_t& key, const _bstr_t& text) override;
  bool FindText(const _bstr_t& key, _bstr_t& text) override;

 private:
  _bstr_t m_CurrentFile = L"";
  _bstr_t m_CurrentLanguageCode = L"";
  std::map<std::wstring, _bstr_t> m_Texts;
  std::recursive_mutex m_Lock;
  _bstr_t m_MissingTextPrefix = L"##";
};
