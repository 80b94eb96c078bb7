// The frame link in its setting: a DTM object of the tests that holds one CDTMBaseImpl and does
// for it what the DTM object does (its start-up in the COM object's construction, on the thread
// that creates it; Environment, SetCommunication, ReleaseCommunication; the message window whose
// decoupled calls close user interfaces and whose last message completes the release), created
// and driven by the stand-in frame on its frame thread. Also the pieces the start-up tests use on
// their own: a core, a private system folder, temporary folders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/dtmbase/SilentCallback.h"
#include "dtmbase/DTMBaseImpl.h"
#include "dtmbase/DecoupledMessages.h"
#include "dtmbase/MessageDecoupler.h"
#include "foundation/CatchCascade.h"
#include "foundation/XMLLoader.h"
#include "frame/DispatchWithoutTypeInfo.h"
#include "frame/StandInFrame.h"
#include "platform/com/Activation.h"
#include "platform/com/AtlCom.h"
#include "platform/com/ComApi.h"
#include "platform/com/Persist.h"
#include "platform/win32/Module.h"
#include "platform/win32/Utf16.h"
#include "tests/platform/com/PrivateRegistry.h"
#include "tests/support/CapturingLogger.h"

namespace framelink {

inline constexpr wchar_t kDeviceTag[] = L"PV-101";

// The device-specific core as far as the frame link asks it.
class LinkCore : public SilentCallback {
 public:
  bool Callback_IsDeviceTypeSupported(CDeviceType*) override { return false; }
  _bstr_t Callback_GetVersionInfo() override { return L"2.1.0"; }
  void Callback_SetDeviceType(CDeviceType*) override {}
  _bstr_t Callback_GetTag() override { return kDeviceTag; }
  bool Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
  void Callback_OnStatusKind(LONG) override {}
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr, LONG) override {}
};

// A folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/valvepos-framelink-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // A copy of the file in the folder (below the sub-folder when one is named); its path.
  std::filesystem::path Copy(const std::filesystem::path& file, const std::filesystem::path& below = {}) const {
    std::filesystem::path folder = path_ / below;
    std::filesystem::create_directories(folder);
    std::filesystem::path target = folder / file.filename();
    std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing);
    return target;
  }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the life of the object. Set while no other thread of the test
// reads the environment.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old, hadPrevious_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (hadPrevious_) setenv(name_, previous_.c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// The paths the build gives the tests.
inline std::filesystem::path SupportLibraryFile() { return SUPPORT_LIBRARY_PATH; }
inline std::filesystem::path DtmModuleFile() { return DTM_MODULE_PATH; }
inline std::filesystem::path SchemaFolder(const char* set) {
  return std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / set;
}

// The frame link's location chain as text.
inline std::wstring LocationOf(const CBaseException& error) { return error.GetLocation().wstr(); }

inline constexpr CLSID CLSID_FrameLinkDtm = MakeGuid("5D0B6C2E-7A4F-4E19-B3C8-9F1E2D3A4B5C");

class CFrameLinkDtm : public CComObjectRootEx<CComMultiThreadModel>,
                      public frame::DispatchWithoutTypeInfo<IDtm>,
                      public IPersistStreamInit,
                      public LinkCore,
                      public IDecoupledMessages {
 public:
  BEGIN_COM_MAP(CFrameLinkDtm)
  COM_INTERFACE_ENTRY(IDtm)
  COM_INTERFACE_ENTRY2(IDispatch, IDtm)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  END_COM_MAP()

  static void Register() {
    platform::RegisterBuiltinClass(CLSID_FrameLinkDtm, L"FrameLink.Dtm.1", L"FrameLink.Dtm", &Create);
  }
  static void Unregister() { platform::UnregisterBuiltinClass(CLSID_FrameLinkDtm); }
  // The DTM object created last while it lives (the frame holds it).
  static CFrameLinkDtm* Latest() { return latest_.load(); }

  // The start-up of the DTM object, on the thread that creates it.
  HRESULT FinalConstruct() {
    window_ = new CMessageDecoupler();
    if (!window_->Create(this)) return E_FAIL;
    link = std::make_unique<CDTMBaseImpl>();
    CBaseException error = TryAndTranslate([&] { link->Initialize(this, platform::ThisModule(), window_); });
    if (error.IsSet()) return FrameworkErrorToHResult(error.GetErrorCode());
    creatorThread = GetCurrentThreadId();
    latest_ = this;
    return S_OK;
  }
  void FinalRelease() {
    if (latest_.load() == this) latest_ = nullptr;
    EndLink(false);
    if (window_) window_->Discard();
    window_ = nullptr;
  }

  // IPersistStreamInit
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_FrameLinkDtm;
    return S_OK;
  }
  STDMETHOD(IsDirty)() override { return S_FALSE; }
  STDMETHOD(Load)(LPSTREAM) override { return S_OK; }
  STDMETHOD(Save)(LPSTREAM, BOOL) override { return S_OK; }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    size->QuadPart = 0;
    return S_OK;
  }
  STDMETHOD(InitNew)() override { return S_OK; }

  // IDtm
  STDMETHOD(Environment)(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    link->SetSystemTag(_bstr_t(systemTag));
    link->SetFrameContainer(container);
    // As the DTM object loads the frame's schemas.
    if (link->GetSchemaPath().length() > 0) GetXMLLoader()->LoadSchemasFromFolder(link->GetSchemaPath(), true);
    *result = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(InitNew)(FdtXmlDocument, VARIANT_BOOL* result) override { return Accept(result); }
  STDMETHOD(Config)(FdtXmlDocument, VARIANT_BOOL* result) override { return Accept(result); }
  STDMETHOD(SetCommunication)(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    link->SetCommunication(communication);
    *result = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    // The window's last message completes the release.
    window_->PostClose();
    *result = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(PrepareToReleaseCommunication)(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    link->SignalPreparedToReleaseCommunication();
    *result = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(ReleaseCommunication)(VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    link->SetCommunication(nullptr);
    *result = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(PrepareToDelete)(VARIANT_BOOL* result) override { return Accept(result); }
  STDMETHOD(SetLanguage)(LONG, VARIANT_BOOL* result) override { return Accept(result); }
  STDMETHOD(GetFunctions)(FdtXmlDocument, FdtXmlDocument* result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    return S_OK;
  }
  STDMETHOD(InvokeFunctionRequest)(FdtUUIDString, FdtXmlDocument, VARIANT_BOOL* result) override { return Accept(result); }
  STDMETHOD(PrivateDialogEnabled)(VARIANT_BOOL, VARIANT_BOOL* result) override { return Accept(result); }

  // IDecoupledMessages
  void OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    if (message != WM_DECOUPLED_CALL) return;
    const _bstr_t invokeId = TakeDecoupledText(wParam);
    if (link) link->CloseActiveXRequest(invokeId, false);
  }
  void AsynchronousReleaseDTM() override {
    window_ = nullptr;  // it deletes itself after this message
    EndLink(true);
  }

  // The frame link; empty once the DTM is released.
  std::unique_ptr<CDTMBaseImpl> link;
  DWORD creatorThread = 0;

 private:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    CComObject<CFrameLinkDtm>* dtm = nullptr;
    HRESULT hr = CComObject<CFrameLinkDtm>::CreateInstance(&dtm);
    if (FAILED(hr)) return hr;
    dtm->AddRef();
    hr = dtm->QueryInterface(iid, ppv);
    dtm->Release();
    return hr;
  }
  static HRESULT Accept(VARIANT_BOOL* result) {
    if (!result) return E_POINTER;
    *result = VARIANT_TRUE;
    return S_OK;
  }
  // Ends the frame link once: tells the frame first when the frame released the DTM.
  void EndLink(bool signal) {
    if (!link) return;
    if (signal) link->SignalPreparedToRelease();
    link->Terminate();
    link.reset();
  }

  CMessageDecoupler* window_ = nullptr;
  static inline std::atomic<CFrameLinkDtm*> latest_{nullptr};
};

// A stand-in frame with the frame link's DTM registered; the test thread is in the multithreaded
// apartment, so what it asks of the frame link reaches the frame through the interface table's
// proxies, as from any worker thread of the DTM.
class FrameLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CFrameLinkDtm::Register();
    frame_ = std::make_unique<frame::StandInFrame>(Settings());
  }
  void TearDown() override {
    frame_.reset();
    CFrameLinkDtm::Unregister();
    GetXMLLoader()->ReleaseSchemaCache();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  virtual frame::FrameSettings Settings() { return {}; }

  // A DTM in the project under the tag that the frame has introduced (Environment); its link.
  CDTMBaseImpl& AddDtm(const std::wstring& tag = L"Positioner_1") {
    frame::DtmStart start;
    start.last = frame::LifeCycleStep::Environment;
    EXPECT_EQ(frame_->CreateDtm(CLSID_FrameLinkDtm, tag, start), S_OK);
    dtm_ = CFrameLinkDtm::Latest();
    return *dtm_->link;
  }

  PrivateRegistry registry_;
  std::unique_ptr<frame::StandInFrame> frame_;
  CFrameLinkDtm* dtm_ = nullptr;
};

}  // namespace framelink
