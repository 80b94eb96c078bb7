// Language texts for tests, held in memory and installed in place of the process-wide language
// support for the lifetime of the object.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "foundation/LanguageSupport.h"

// Keeps key and text pairs in a map and puts itself in charge of language texts when constructed,
// holding on to the pointer that SetTestLanguageSupport returned so the destructor can hand it
// back. Each object restores what it found, so nested objects must end in reverse order of their
// creation. Tests fill the map through SetText, and the three loading methods throw, so no text
// can come from outside the test.
class StandInLanguageSupport : public CLanguageSupport {
 public:
  StandInLanguageSupport() : m_Previous(SetTestLanguageSupport(this)) {}
  ~StandInLanguageSupport() override { SetTestLanguageSupport(m_Previous); }
  StandInLanguageSupport(const StandInLanguageSupport&) = delete;
  StandInLanguageSupport& operator=(const StandInLanguageSupport&) = delete;

  bool HasText(const _bstr_t& key) override { return m_Texts.count(key.wstr()) != 0; }
  void SetLanguageFromFile(const _bstr_t&, const _bstr_t&, bool) override { throw std::logic_error("no files in tests"); }
  void SetLanguageFromBinaryFile(const _bstr_t&, bool) override { throw std::logic_error("no files in tests"); }
  void SetLanguageFromString(const _bstr_t&, const _bstr_t&, bool) override { throw std::logic_error("no files in tests"); }
  _bstr_t GetText(const _bstr_t& key) override {
    auto it = m_Texts.find(key.wstr());
    // With the default prefix, asking for a key Title that has no entry gives ##Title. FindText
    // reports the same miss by returning false and leaves its output untouched.
    return it != m_Texts.end() ? _bstr_t(it->second.c_str()) : _bstr_t(m_Prefix.c_str()) + key;
  }
  _bstr_t GetErrorTextKey(WORD code) override {
    return _bstr_t((L"ERROR_TEXT_" + std::to_wstring(code)).c_str());
  }
  _bstr_t GetLanguageCode() override { return L"1033"; }
  // Drops the texts only; a prefix set earlier stays in force.
  void Clear() override { m_Texts.clear(); }
  void SetMissingTextPrefix(const _bstr_t& prefix) override { m_Prefix = prefix.wstr(); }
  void SetText(const _bstr_t& key, const _bstr_t& text) override { m_Texts[key.wstr()] = text.wstr(); }
  bool FindText(const _bstr_t& key, _bstr_t& text) override {
    auto it = m_Texts.find(key.wstr());
    if (it == m_Texts.end()) return false;
    text = it->second.c_str();
    return true;
  }

 private:
  CLanguageSupport* m_Previous;
  std::map<std::wstring, std::wstring> m_Texts;
  std::wstring m_Prefix = L"##";
};
