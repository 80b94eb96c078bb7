// CLanguageSupport: the process-wide provider of language texts by key, and its accessor.
#pragma once

#include "platform/com/Bstr.h"

class CLanguageSupport {
 public:
  virtual ~CLanguageSupport() = default;
  // True when a text is held under the key.
  virtual bool HasText(const _bstr_t& key) = 0;
  // Loads the texts of a language (its id as decimal text) from an XML language file; with keep
  // false the texts held before are dropped first.
  virtual void SetLanguageFromFile(const _bstr_t& path, const _bstr_t& languageId, bool keep) = 0;
  // The same load under the name the DTM core uses for it.
  void SetLanguage(const _bstr_t& path, const _bstr_t& languageId, bool keep) {
    SetLanguageFromFile(path, languageId, keep);
  }
  virtual void SetLanguageFromBinaryFile(const _bstr_t& path, bool keep) = 0;
  virtual void SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool keep) = 0;
  // The text of the key, or the missing-text prefix followed by the key.
  virtual _bstr_t GetText(const _bstr_t& key) = 0;
  // "ERROR_TEXT_" followed by the code in decimal.
  virtual _bstr_t GetErrorTextKey(WORD code) = 0;
  virtual _bstr_t GetLanguageCode() = 0;
  virtual void Clear() = 0;
  virtual void SetMissingTextPrefix(const _bstr_t& prefix) = 0;
  virtual void SetText(const _bstr_t& key, const _bstr_t& text) = 0;
  // True, with the text, when one is held under the key. One look-up: a language loaded meanwhile
  // cannot come between the test and the read, as it can between HasText and GetText.
  virtual bool FindText(const _bstr_t& key, _bstr_t& text) = 0;
};

// The process-wide language support; never null.
CLanguageSupport* GetLanguageSupport();

// The text of the key from the process-wide language support ("##" and the key when it has none).
_bstr_t GetText(const _bstr_t& key);
// GetText(key) with its first "{0}" replaced by the argument; a second "{0}" stays.
_bstr_t GetFormattedText(const _bstr_t& key, const _bstr_t& argument);

// Test seam: while a language support is installed here, GetLanguageSupport returns it instead of
// the process-wide one. Null restores the process-wide object. Returns the one installed before.
CLanguageSupport* SetTestLanguageSupport(CLanguageSupport* languageSupport);
