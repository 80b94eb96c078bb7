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

#include "foundation/BusInformationRegistry.h"
#include "foundation/DefaultErrorTexts.h"
#include "foundation/DefaultLogger.h"
#include "foundation/GIT.h"
#include "foundation/LanguageSupportImpl.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoaderImpl.h"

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
CProcessObject<CXMLLoaderImpl> g_XMLLoader("XMLLoader");
CProcessObject<CLanguageSupportImpl> g_LanguageSupport("LanguageSupport");
CProcessObject<CNullNamespaceManager> g_NullNamespaceManager("NullNamespaceManager");
CProcessObject<CFdtCommonNamespaceManager> g_FdtCommonNamespaceManager("FdtCommonNamespaceManager");
CProcessObject<CDefaultLogger> g_Logger("Logger");
CProcessObject<CDefaultErrorTextsImpl> g_DefaultErrorTexts("DefaultErrorTexts");
CProcessObject<CGIT> g_GIT("GIT");
CProcessObject<CBusInformationPrototypes> g_BusInformationRegistry("BusInformationRegistry");

std::atomic<CLogger*> g_TestLogger{nullptr};
std::atomic<CLanguageSupport*> g_TestLanguageSupport{nullptr};

}  // namespace

CXMLLoader* GetXMLLoader() { return g_XMLLoader.Get(); }

CNullNamespaceManager& GetNullNamespaceManager() { return *g_NullNamespaceManager.Get(); }

CFdtCommonNamespaceManager& GetFdtCommonNamespaceManager() { return *g_FdtCommonNamespaceManager.Get(); }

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

CGIT* GetGIT() { return g_GIT.Get(); }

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
