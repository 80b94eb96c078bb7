// The process-wide objects of the framework. They live in this one translation unit so that they
// are built, when the library is loaded, in the order of their definitions below, and destroyed
// in the reverse order at unload: the logger outlives the interface table wrapper and the
// bus-information registry, and the XML loader and the language support outlive the logger.
#include "foundation/ProcessObjects.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "foundation/BaseException.h"
#include "foundation/BusInformationRegistry.h"
#include "foundation/Conversions.h"
#include "foundation/DefaultErrorTexts.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"

namespace {

// Construction record: constant-initialized, so it is usable before any constructor here runs.
constexpr int kMaxObjects = 16;
const char* g_Constructed[kMaxObjects] = {};
std::atomic<int> g_ConstructedCount{0};
std::atomic<bool> g_TraceDestruction{false};

// One process-wide object with its name in the construction record.
template <class T>
class CProcessObject {
 public:
  template <class... Args>
  explicit CProcessObject(const char* name, Args&&... args) : m_Object(std::forward<Args>(args)...), m_Name(name) {
    int index = g_ConstructedCount.fetch_add(1);
    if (index < kMaxObjects) g_Constructed[index] = name;
  }
  ~CProcessObject() {
    if (!g_TraceDestruction.load()) return;
    std::string line = std::string("~") + m_Name + "\n";
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
  }
  CProcessObject(const CProcessObject&) = delete;
  CProcessObject& operator=(const CProcessObject&) = delete;

  T* Get() { return &m_Object; }

 private:
  T m_Object;
  const char* m_Name;
};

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

// The prototypes by protocol id.
class CBusInformationPrototypes {
 public:
  void Register(const _bstr_t& protocolId, std::shared_ptr<CBusInformation> prototype) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Prototypes[protocolId.wstr()] = std::move(prototype);
  }
  std::shared_ptr<CBusInformation> Find(const _bstr_t& protocolId) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Prototypes.find(protocolId.wstr());
    return it != m_Prototypes.end() ? it->second : nullptr;
  }
  void Clear() {
    std::map<std::wstring, std::shared_ptr<CBusInformation>> prototypes;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      prototypes.swap(m_Prototypes);
    }
  }

 private:
  std::mutex m_Lock;
  std::map<std::wstring, std::shared_ptr<CBusInformation>> m_Prototypes;
};

// In the order of construction. The DLL's module object (the DTM core's module class) takes its
// place before the XML loader once that class exists.
CProcessObject<CMemoryLanguageSupport> g_LanguageSupport("LanguageSupport");
CProcessObject<CUnconfiguredLogger> g_Logger("Logger");
CProcessObject<CDefaultErrorTextsImpl> g_DefaultErrorTexts("DefaultErrorTexts");
CProcessObject<CBusInformationPrototypes> g_BusInformationRegistry("BusInformationRegistry");

std::atomic<CLogger*> g_TestLogger{nullptr};
std::atomic<CLanguageSupport*> g_TestLanguageSupport{nullptr};

}  // namespace

CLanguageSupport* GetLanguageSupport() {
  CLanguageSupport* test = g_TestLanguageSupport.load();
  return test ? test : g_LanguageSupport.Get();
}

CLanguageSupport* SetTestLanguageSupport(CLanguageSupport* languageSupport) {
  return g_TestLanguageSupport.exchange(languageSupport);
}

CLogger* GetLogger() {
  CLogger* test = g_TestLogger.load();
  return test ? test : g_Logger.Get();
}

CLogger* SetTestLogger(CLogger* logger) { return g_TestLogger.exchange(logger); }

CDefaultErrorTexts* GetDefaultErrorTexts() { return g_DefaultErrorTexts.Get(); }

void BusInformationRegistry::Register(const _bstr_t& protocolId, std::shared_ptr<CBusInformation> prototype) {
  g_BusInformationRegistry.Get()->Register(protocolId, std::move(prototype));
}

std::shared_ptr<CBusInformation> BusInformationRegistry::Find(const _bstr_t& protocolId) {
  return g_BusInformationRegistry.Get()->Find(protocolId);
}

void BusInformationRegistry::Clear() { g_BusInformationRegistry.Get()->Clear(); }

std::vector<std::string> ProcessObjects::ConstructionOrder() {
  std::vector<std::string> names;
  int count = std::min(g_ConstructedCount.load(), kMaxObjects);
  for (int i = 0; i < count; ++i) names.emplace_back(g_Constructed[i]);
  return names;
}

void ProcessObjects::TraceDestructionToStandardError() { g_TraceDestruction = true; }
