// The process-wide objects of the framework, built in this order when the library is loaded and
// destroyed in the reverse order.
#include <atomic>
#include <map>
#include <mutex>

#include "foundation/BaseException.h"
#include "foundation/Conversions.h"
#include "foundation/DefaultErrorTexts.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoaderImpl.h"

namespace {

// Language texts held in memory, as a language support without a language file loaded holds
// them. Reading language files joins with the XML loader.
class CMemoryLanguageSupport : public CLanguageSupport {
 public:
  bool HasText(const _bstr_t& key) override {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Texts.count(key.wstr()) != 0;
  }
  void SetLanguageFromFile(const _bstr_t&, const _bstr_t&, bool) override { Unsupported(L"CLanguageSupportImpl::SetLanguageFromFile"); }
  void SetLanguageFromBinaryFile(const _bstr_t&, bool) override { Unsupported(L"CLanguageSupportImpl::SetLanguageFromBinaryFile"); }
  void SetLanguageFromString(const _bstr_t&, const _bstr_t&, bool) override { Unsupported(L"CLanguageSupportImpl::SetLanguageFromString"); }
  _bstr_t GetText(const _bstr_t& key) override {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto it = m_Texts.find(key.wstr());
    return it != m_Texts.end() ? it->second : m_MissingTextPrefix + key;
  }
  _bstr_t GetErrorTextKey(WORD code) override { return _bstr_t(L"ERROR_TEXT_") + CConversions::to_uint_string(code); }
  _bstr_t GetLanguageCode() override {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_LanguageCode;
  }
  void Clear() override {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Texts.clear();
    m_LanguageCode = L"";
  }
  void SetMissingTextPrefix(const _bstr_t& prefix) override {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_MissingTextPrefix = prefix;
  }
  void SetText(const _bstr_t& key, const _bstr_t& text) override {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Texts[key.wstr()] = text;
  }

 private:
  [[noreturn]] static void Unsupported(const wchar_t* function) {
    throw CBaseException(FormatLocation(function, ".\\LanguageSupportImpl", __LINE__), WORD(0x213),
                         L"Language files cannot be read yet");
  }
  std::recursive_mutex m_Lock;
  std::map<std::wstring, _bstr_t> m_Texts;
  _bstr_t m_LanguageCode = L"";
  _bstr_t m_MissingTextPrefix = L"##";
};

// The logger before its configuration: every entry is dropped.
class CUnconfiguredLogger : public CLogger {
 public:
  bool Write(const _bstr_t&) override { return false; }
  bool Log(LONG, const _bstr_t&, const _bstr_t&, const _bstr_t&, const _bstr_t&) override { return false; }
  bool Configure(const _bstr_t&) override { return false; }
};

CXMLLoaderImpl g_XMLLoader;
CMemoryLanguageSupport g_LanguageSupport;
CNullNamespaceManager g_NullNamespaceManager;
CFdtCommonNamespaceManager g_FdtCommonNamespaceManager;
CUnconfiguredLogger g_Logger;
CDefaultErrorTextsImpl g_DefaultErrorTexts;

std::atomic<CLogger*> g_TestLogger{nullptr};
std::atomic<CLanguageSupport*> g_TestLanguageSupport{nullptr};

}  // namespace

CXMLLoader* GetXMLLoader() { return &g_XMLLoader; }

CNullNamespaceManager& GetNullNamespaceManager() { return g_NullNamespaceManager; }

CFdtCommonNamespaceManager& GetFdtCommonNamespaceManager() { return g_FdtCommonNamespaceManager; }

CLanguageSupport* GetLanguageSupport() {
  CLanguageSupport* test = g_TestLanguageSupport.load();
  return test ? test : &g_LanguageSupport;
}

CLanguageSupport* SetTestLanguageSupport(CLanguageSupport* languageSupport) {
  return g_TestLanguageSupport.exchange(languageSupport);
}

CLogger* GetLogger() {
  CLogger* test = g_TestLogger.load();
  return test ? test : &g_Logger;
}

CLogger* SetTestLogger(CLogger* logger) { return g_TestLogger.exchange(logger); }

CDefaultErrorTexts* GetDefaultErrorTexts() { return &g_DefaultErrorTexts; }
