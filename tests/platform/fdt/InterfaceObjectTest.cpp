// Objects that implement several of the declared interfaces: QueryInterface by each id, the
// smart pointers, calls made through the raw vtable at the documented slots, and the configured
// ids of the two frame extensions.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/fdt/Fdt.h"
#include "tests/platform/fdt/VtableSlot.h"

using fdt_test::CallSlot;

namespace {

// Records each call as its method name and arguments; fills the out-parameters.
class Recorder {
 public:
  std::vector<std::wstring> calls;

  template <class... A>
  HRESULT Note(const wchar_t* method, A... args) {
    std::wstring line = method;
    ((line += L" ", line += Format(method, args)), ...);
    calls.push_back(line);
    return S_OK;
  }

 private:
  static std::wstring Format(const wchar_t*, BSTR text) { return text ? std::wstring(text) : L"(null)"; }
  static std::wstring Format(const wchar_t*, LONG value) { return std::to_wstring(value); }
  static std::wstring Format(const wchar_t*, SHORT value) { return std::to_wstring(value); }
  static std::wstring Format(const wchar_t*, VARIANT data) {
    return data.vt == VT_BSTR ? std::wstring(data.bstrVal) : L"vt" + std::to_wstring(data.vt);
  }
  static std::wstring Format(const wchar_t*, IUnknown* itf) { return itf ? L"itf" : L"null"; }
  static std::wstring Format(const wchar_t*, VARIANT_BOOL* out) {
    *out = VARIANT_TRUE;
    return L"out";
  }
  static std::wstring Format(const wchar_t*, LONG* out) {
    *out = 42;
    return L"out";
  }
  static std::wstring Format(const wchar_t* method, BSTR* out) {
    *out = SysAllocString((std::wstring(method) + L" result").c_str());
    return L"out";
  }
};

// Reference counting and QueryInterface by a list of (id, face) pairs; IDispatch and IUnknown
// give the first face.
class TestObject {
 public:
  virtual ~TestObject() = default;
  Recorder recorder;
  std::atomic<ULONG> refs{1};

 protected:
  struct Face {
    const IID* iid;
    IUnknown* face;
  };
  HRESULT Query(REFIID riid, void** ppv, std::initializer_list<Face> faces) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch) *ppv = faces.begin()->face;
    for (const Face& f : faces)
      if (riid == *f.iid) *ppv = f.face;
    if (!*ppv) return E_NOINTERFACE;
    ++refs;
    return S_OK;
  }
};

#define TEST_OBJECT_BASE                                                                              \
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }                                        \
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }                                       \
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {                                               \
    *count = 0;                                                                                       \
    return S_OK;                                                                                      \
  }                                                                                                   \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                    \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }  \
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                                 \
  }

#define NOTE(Method, ...) return recorder.Note(L## #Method, __VA_ARGS__)

// The frame's side: its container with the interfaces queried on it.
class Frame final : public TestObject,
                    public IFdtContainer,
                    public IFdtDialog,
                    public IDtmEvents,
                    public IDtmAuditTrailEvents,
                    public IFrameScanEvents,
                    public IFrameNavigation {
 public:
  TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, ppv,
                 {{&IID_IFdtContainer, static_cast<IFdtContainer*>(this)},
                  {&IID_IFdtDialog, static_cast<IFdtDialog*>(this)},
                  {&IID_IDtmEvents, static_cast<IDtmEvents*>(this)},
                  {&IID_IDtmAuditTrailEvents, static_cast<IDtmAuditTrailEvents*>(this)},
                  {&IID_IFrameScanEvents, static_cast<IFrameScanEvents*>(this)},
                  {&IID_IFrameNavigation, static_cast<IFrameNavigation*>(this)}});
  }
  using IFdtContainer::QueryInterface;

  STDMETHODIMP SaveRequest(BSTR systemTag, VARIANT_BOOL* result) override { NOTE(SaveRequest, systemTag, result); }
  STDMETHODIMP LockDataSet(BSTR systemTag, VARIANT_BOOL* result) override { NOTE(LockDataSet, systemTag, result); }
  STDMETHODIMP UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) override {
    NOTE(UnlockDataSet, systemTag, result);
  }
  STDMETHODIMP GetXmlSchemaPath(BSTR* result) override { NOTE(GetXmlSchemaPath, result); }

  STDMETHODIMP UserDialog(BSTR systemTag, FdtXmlDocument userMessage, FdtXmlDocument* result) override {
    NOTE(UserDialog, systemTag, userMessage, result);
  }

  STDMETHODIMP OnParameterChanged(BSTR systemTag, FdtXmlDocument parameter) override {
    NOTE(OnParameterChanged, systemTag, parameter);
  }
  STDMETHODIMP OnErrorMessage(BSTR systemTag, BSTR errorMessage) override {
    NOTE(OnErrorMessage, systemTag, errorMessage);
  }
  STDMETHODIMP OnProgress(BSTR systemTag, BSTR title, SHORT percent, VARIANT_BOOL show) override {
    NOTE(OnProgress, systemTag, title, percent, show);
  }
  STDMETHODIMP OnUploadFinished(FdtUUIDString invokeId, VARIANT_BOOL success) override {
    NOTE(OnUploadFinished, invokeId, success);
  }
  STDMETHODIMP OnDownloadFinished(FdtUUIDString invokeId, VARIANT_BOOL success) override {
    NOTE(OnDownloadFinished, invokeId, success);
  }
  STDMETHODIMP OnApplicationClosed(FdtUUIDString invokeId) override { NOTE(OnApplicationClosed, invokeId); }
  STDMETHODIMP OnFunctionChanged(BSTR systemTag) override { NOTE(OnFunctionChanged, systemTag); }
  STDMETHODIMP OnChannelFunctionChanged(BSTR systemTag, FdtXPath channelPath) override {
    NOTE(OnChannelFunctionChanged, systemTag, channelPath);
  }
  STDMETHODIMP OnPrint(BSTR systemTag, FdtXmlDocument functionCall) override { NOTE(OnPrint, systemTag, functionCall); }
  STDMETHODIMP OnNavigation(BSTR systemTag) override { NOTE(OnNavigation, systemTag); }
  STDMETHODIMP OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL onlineState) override {
    NOTE(OnOnlineStateChanged, systemTag, onlineState);
  }
  STDMETHODIMP OnPreparedToRelease(BSTR systemTag) override { NOTE(OnPreparedToRelease, systemTag); }
  STDMETHODIMP OnPreparedToReleaseCommunication(BSTR systemTag) override {
    NOTE(OnPreparedToReleaseCommunication, systemTag);
  }
  STDMETHODIMP OnInvokedFunctionFinished(FdtUUIDString invokeId, VARIANT_BOOL success) override {
    NOTE(OnInvokedFunctionFinished, invokeId, success);
  }
  // The same method name and signature in IDtmEvents and IFrameScanEvents: one implementation.
  STDMETHODIMP OnScanResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    NOTE(OnScanResponse, invokeId, response);
  }

  STDMETHODIMP OnStartTransaction(BSTR systemTag, VARIANT_BOOL* result) override {
    NOTE(OnStartTransaction, systemTag, result);
  }
  STDMETHODIMP OnAuditTrailEvent(BSTR systemTag, FdtXmlDocument logEntry) override {
    NOTE(OnAuditTrailEvent, systemTag, logEntry);
  }
  STDMETHODIMP OnEndTransaction(BSTR systemTag, VARIANT_BOOL* result) override {
    NOTE(OnEndTransaction, systemTag, result);
  }

  STDMETHODIMP OnScanHardwareResponse(FdtUUIDString invokeId, FdtXmlDocument response) override {
    NOTE(OnScanHardwareResponse, invokeId, response);
  }

  STDMETHODIMP NavigationA(BSTR first, BSTR second) override { NOTE(NavigationA, first, second); }
  STDMETHODIMP NavigationD(BSTR first, BSTR second) override { NOTE(NavigationD, first, second); }
  STDMETHODIMP NavigationC(BSTR first, BSTR second) override { NOTE(NavigationC, first, second); }
  STDMETHODIMP NavigationB(BSTR first, BSTR second) override { NOTE(NavigationB, first, second); }
};

// The DTM's side: the FDT main interface and two shared interfaces of the user interfaces.
class Dtm final : public TestObject,
                  public IDtm,
                  public IDtmParameter,
                  public IParameterAccess,
                  public IMethodInteraction,
                  public IUpdateUI {
 public:
  TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, ppv,
                 {{&IID_IDtm, static_cast<IDtm*>(this)},
                  {&IID_IDtmParameter, static_cast<IDtmParameter*>(this)},
                  {&IID_IParameterAccess, static_cast<IParameterAccess*>(this)},
                  {&IID_IMethodInteraction, static_cast<IMethodInteraction*>(this)},
                  {&IID_IUpdateUI, static_cast<IUpdateUI*>(this)}});
  }
  using IDtm::QueryInterface;

  STDMETHODIMP Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    NOTE(Environment, systemTag, static_cast<IUnknown*>(container), result);
  }
  STDMETHODIMP InitNew(FdtXmlDocument deviceType, VARIANT_BOOL* result) override { NOTE(InitNew, deviceType, result); }
  STDMETHODIMP Config(FdtXmlDocument userInfo, VARIANT_BOOL* result) override { NOTE(Config, userInfo, result); }
  STDMETHODIMP SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    NOTE(SetCommunication, static_cast<IUnknown*>(communication), result);
  }
  STDMETHODIMP PrepareToRelease(VARIANT_BOOL* result) override { NOTE(PrepareToRelease, result); }
  STDMETHODIMP PrepareToReleaseCommunication(VARIANT_BOOL* result) override {
    NOTE(PrepareToReleaseCommunication, result);
  }
  STDMETHODIMP ReleaseCommunication(VARIANT_BOOL* result) override { NOTE(ReleaseCommunication, result); }
  STDMETHODIMP PrepareToDelete(VARIANT_BOOL* result) override { NOTE(PrepareToDelete, result); }
  STDMETHODIMP SetLanguage(LONG languageId, VARIANT_BOOL* result) override { NOTE(SetLanguage, languageId, result); }
  STDMETHODIMP GetFunctions(FdtXmlDocument operationState, FdtXmlDocument* result) override {
    NOTE(GetFunctions, operationState, result);
  }
  STDMETHODIMP InvokeFunctionRequest(FdtUUIDString invokeId, FdtXmlDocument functionCall,
                                     VARIANT_BOOL* result) override {
    NOTE(InvokeFunctionRequest, invokeId, functionCall, result);
  }
  STDMETHODIMP PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override {
    NOTE(PrivateDialogEnabled, enabled, result);
  }

  STDMETHODIMP GetParameters(FdtXPath parameterPath, FdtXmlDocument* result) override {
    NOTE(GetParameters, parameterPath, result);
  }
  STDMETHODIMP SetParameters(FdtXPath parameterPath, FdtXmlDocument xmlDocument, VARIANT_BOOL* result) override {
    NOTE(SetParameters, parameterPath, xmlDocument, result);
  }

  STDMETHODIMP GetLayoutDescription(BSTR progId, LONG memoryId, BSTR* layout) override {
    NOTE(GetLayoutDescription, progId, memoryId, layout);
  }
  STDMETHODIMP GetViewDataOfView(BSTR progId, LONG memoryId, LONG viewId, BSTR* viewData) override {
    NOTE(GetViewDataOfView, progId, memoryId, viewId, viewData);
  }
  STDMETHODIMP GetViewData(LONG memoryId, BSTR listOfControls, BSTR* viewData) override {
    NOTE(GetViewData, memoryId, listOfControls, viewData);
  }
  STDMETHODIMP GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType,
                                       BSTR* controlData) override {
    NOTE(GetParameterDescription, memoryId, parameterId, parameterType, controlData);
  }
  STDMETHODIMP SetEngineeringValue(LONG memoryId, LONG parameterId, BSTR value, BSTR* result) override {
    NOTE(SetEngineeringValue, memoryId, parameterId, value, result);
  }
  STDMETHODIMP ReadParameter(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                             VARIANT_BOOL* queued) override {
    NOTE(ReadParameter, memoryId, progId, parameterId, atHead, queued);
  }
  STDMETHODIMP PostEditAction(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                              VARIANT_BOOL* queued) override {
    NOTE(PostEditAction, memoryId, progId, parameterId, atHead, queued);
  }
  STDMETHODIMP CancelEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) override {
    NOTE(CancelEditRequests, progId, all, result);
  }
  STDMETHODIMP CancelPostEditRequests(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) override {
    NOTE(CancelPostEditRequests, progId, all, result);
  }
  STDMETHODIMP ManageEditSession(LONG memoryId, LONG kind, BSTR text, VARIANT_BOOL* accepted) override {
    NOTE(ManageEditSession, memoryId, kind, text, accepted);
  }
  STDMETHODIMP MapFunctionId(BSTR functionCall, LONG* value) override { NOTE(MapFunctionId, functionCall, value); }
  STDMETHODIMP GetViewLayoutDescription(BSTR progId, LONG memoryId, LONG viewId, BSTR* layout) override {
    NOTE(GetViewLayoutDescription, progId, memoryId, viewId, layout);
  }

  STDMETHODIMP ExecuteMethod(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted) override {
    NOTE(ExecuteMethod, callerProgId, methodName, accepted);
  }
  STDMETHODIMP CancelMethod(BSTR text, VARIANT_BOOL* result) override { NOTE(CancelMethod, text, result); }
  STDMETHODIMP SetMethodResponse(BSTR response, VARIANT_BOOL* result) override {
    NOTE(SetMethodResponse, response, result);
  }

  STDMETHODIMP UpdateUI(LONG code, VARIANT data) override { NOTE(UpdateUI, code, data); }
};

// The face of an object for an interface id, fetched by QueryInterface (and released again: the
// test objects outlive every use).
void* Face(IUnknown* object, REFIID iid) {
  void* face = nullptr;
  if (FAILED(object->QueryInterface(iid, &face))) return nullptr;
  static_cast<IUnknown*>(face)->Release();
  return face;
}

TEST(InterfaceObjectTest, EachInterfaceAnswersForItsId) {
  Frame frame;
  Dtm dtm;
  IUnknown* frameUnknown = static_cast<IFdtContainer*>(&frame);
  IUnknown* dtmUnknown = static_cast<IDtm*>(&dtm);
  const struct {
    IUnknown* object;
    const IID* iid;
    void* expected;
  } rows[] = {
      {frameUnknown, &IID_IFdtContainer, static_cast<IFdtContainer*>(&frame)},
      {frameUnknown, &IID_IFdtDialog, static_cast<IFdtDialog*>(&frame)},
      {frameUnknown, &IID_IDtmEvents, static_cast<IDtmEvents*>(&frame)},
      {frameUnknown, &IID_IDtmAuditTrailEvents, static_cast<IDtmAuditTrailEvents*>(&frame)},
      {frameUnknown, &IID_IFrameScanEvents, static_cast<IFrameScanEvents*>(&frame)},
      {frameUnknown, &IID_IFrameNavigation, static_cast<IFrameNavigation*>(&frame)},
      {frameUnknown, &IID_IDispatch, static_cast<IFdtContainer*>(&frame)},
      {frameUnknown, &IID_IDtmEvents2, nullptr},
      {frameUnknown, &IID_IFdtTopology, nullptr},
      {dtmUnknown, &IID_IDtm, static_cast<IDtm*>(&dtm)},
      {dtmUnknown, &IID_IDtmParameter, static_cast<IDtmParameter*>(&dtm)},
      {dtmUnknown, &IID_IParameterAccess, static_cast<IParameterAccess*>(&dtm)},
      {dtmUnknown, &IID_IMethodInteraction, static_cast<IMethodInteraction*>(&dtm)},
      {dtmUnknown, &IID_IUpdateUI, static_cast<IUpdateUI*>(&dtm)},
      {dtmUnknown, &IID_IDispatch, static_cast<IDtm*>(&dtm)},
      {dtmUnknown, &IID_IFdtContainer, nullptr},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Face(row.object, *row.iid), row.expected) << platform::GuidToUuidString(*row.iid).c_str();
  EXPECT_EQ(frame.refs, 1u);
  EXPECT_EQ(dtm.refs, 1u);
}

// A typed smart pointer made from the object's IUnknown must hold exactly that interface's face.
template <class Ptr>
void* FaceThrough(IUnknown* object) {
  Ptr p(object);
  return p.GetInterfacePtr();
}

TEST(InterfaceObjectTest, SmartPointersQueryTheirOwnIds) {
  Frame frame;
  Dtm dtm;
  IUnknown* f = static_cast<IFdtContainer*>(&frame);
  IUnknown* d = static_cast<IDtm*>(&dtm);
  EXPECT_EQ(FaceThrough<IFdtContainerPtr>(f), static_cast<IFdtContainer*>(&frame));
  EXPECT_EQ(FaceThrough<IFdtDialogPtr>(f), static_cast<IFdtDialog*>(&frame));
  EXPECT_EQ(FaceThrough<IDtmEventsPtr>(f), static_cast<IDtmEvents*>(&frame));
  EXPECT_EQ(FaceThrough<IDtmAuditTrailEventsPtr>(f), static_cast<IDtmAuditTrailEvents*>(&frame));
  EXPECT_EQ(FaceThrough<IFrameScanEventsPtr>(f), static_cast<IFrameScanEvents*>(&frame));
  EXPECT_EQ(FaceThrough<IFrameNavigationPtr>(f), static_cast<IFrameNavigation*>(&frame));
  EXPECT_EQ(FaceThrough<IDtmEvents2Ptr>(f), nullptr);
  EXPECT_EQ(FaceThrough<IDtmPtr>(d), static_cast<IDtm*>(&dtm));
  EXPECT_EQ(FaceThrough<IDtmParameterPtr>(d), static_cast<IDtmParameter*>(&dtm));
  EXPECT_EQ(FaceThrough<IParameterAccessPtr>(d), static_cast<IParameterAccess*>(&dtm));
  EXPECT_EQ(FaceThrough<IMethodInteractionPtr>(d), static_cast<IMethodInteraction*>(&dtm));
  EXPECT_EQ(FaceThrough<IUpdateUIPtr>(d), static_cast<IUpdateUI*>(&dtm));
  EXPECT_EQ(FaceThrough<IUserInteractionPtr>(d), nullptr);
  EXPECT_EQ(frame.refs, 1u);
  EXPECT_EQ(dtm.refs, 1u);
}

// A caller that knows only the documented slot numbers reaches the right method, with its
// arguments and out-values intact.
TEST(InterfaceObjectTest, CallsThroughTheRawVtableReachTheDocumentedMethods) {
  Frame frame;
  Dtm dtm;
  IUnknown* f = static_cast<IFdtContainer*>(&frame);
  IUnknown* d = static_cast<IDtm*>(&dtm);
  BSTR tag = SysAllocString(L"TAG-1");
  BSTR doc = SysAllocString(L"<FDT/>");
  VARIANT_BOOL flag = VARIANT_FALSE;
  LONG number = 0;
  BSTR text = nullptr;
  VARIANT data;
  data.vt = VT_BSTR;
  data.bstrVal = doc;

  const struct {
    IUnknown* object;
    const IID* iid;
    std::function<HRESULT(void*)> call;
    Recorder* recorder;
    const wchar_t* expected;
  } cases[] = {
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 7, tag, static_cast<IFdtContainer*>(&frame), &flag); },
       &dtm.recorder, L"Environment TAG-1 itf out"},
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 15, LONG(1031), &flag); }, &dtm.recorder,
       L"SetLanguage 1031 out"},
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 16, doc, &text); }, &dtm.recorder, L"GetFunctions <FDT/> out"},
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 18, VARIANT_TRUE, &flag); }, &dtm.recorder,
       L"PrivateDialogEnabled -1 out"},
      {d, &IID_IDtmParameter, [&](void* p) { return CallSlot(p, 8, tag, doc, &flag); }, &dtm.recorder,
       L"SetParameters TAG-1 <FDT/> out"},
      {d, &IID_IParameterAccess, [&](void* p) { return CallSlot(p, 10, LONG(2), LONG(87), &number, &text); },
       &dtm.recorder, L"GetParameterDescription 2 87 out out"},
      {d, &IID_IParameterAccess, [&](void* p) { return CallSlot(p, 16, LONG(2), LONG(12), doc, &flag); },
       &dtm.recorder, L"ManageEditSession 2 12 <FDT/> out"},
      {d, &IID_IParameterAccess, [&](void* p) { return CallSlot(p, 18, tag, LONG(0), LONG(5), &text); },
       &dtm.recorder, L"GetViewLayoutDescription TAG-1 0 5 out"},
      {d, &IID_IMethodInteraction, [&](void* p) { return CallSlot(p, 9, doc, &flag); }, &dtm.recorder,
       L"SetMethodResponse <FDT/> out"},
      {d, &IID_IUpdateUI, [&](void* p) { return CallSlot(p, 7, LONG(5000), data); }, &dtm.recorder,
       L"UpdateUI 5000 <FDT/>"},
      {f, &IID_IFdtContainer, [&](void* p) { return CallSlot(p, 10, &text); }, &frame.recorder,
       L"GetXmlSchemaPath out"},
      {f, &IID_IFdtDialog, [&](void* p) { return CallSlot(p, 7, tag, doc, &text); }, &frame.recorder,
       L"UserDialog TAG-1 <FDT/> out"},
      {f, &IID_IDtmEvents, [&](void* p) { return CallSlot(p, 9, tag, doc, SHORT(50), VARIANT_FALSE); },
       &frame.recorder, L"OnProgress TAG-1 <FDT/> 50 0"},
      // After the missing dispatch id 7 the slots go on without a gap.
      {f, &IID_IDtmEvents, [&](void* p) { return CallSlot(p, 13, tag); }, &frame.recorder, L"OnFunctionChanged TAG-1"},
      {f, &IID_IDtmEvents, [&](void* p) { return CallSlot(p, 21, tag, doc); }, &frame.recorder,
       L"OnScanResponse TAG-1 <FDT/>"},
      {f, &IID_IDtmAuditTrailEvents, [&](void* p) { return CallSlot(p, 8, tag, doc); }, &frame.recorder,
       L"OnAuditTrailEvent TAG-1 <FDT/>"},
      {f, &IID_IFrameScanEvents, [&](void* p) { return CallSlot(p, 8, tag, doc); }, &frame.recorder,
       L"OnScanHardwareResponse TAG-1 <FDT/>"},
      {f, &IID_IFrameNavigation, [&](void* p) { return CallSlot(p, 9, tag, doc); }, &frame.recorder,
       L"NavigationC TAG-1 <FDT/>"},
      {f, &IID_IFrameNavigation, [&](void* p) { return CallSlot(p, 10, tag, doc); }, &frame.recorder,
       L"NavigationB TAG-1 <FDT/>"},
  };
  for (const auto& c : cases) {
    void* face = Face(c.object, *c.iid);
    ASSERT_NE(face, nullptr);
    c.recorder->calls.clear();
    EXPECT_EQ(c.call(face), S_OK);
    ASSERT_EQ(c.recorder->calls.size(), 1u) << c.expected;
    EXPECT_EQ(c.recorder->calls[0], c.expected);
    SysFreeString(text);
    text = nullptr;
  }
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(number, 42);
  SysFreeString(tag);
  SysFreeString(doc);
}

TEST(InterfaceObjectTest, MethodInteractionAnswersToTheUserInterfacesNames) {
  Dtm dtm;
  IMethodInteractionPtr methods(static_cast<IDtm*>(&dtm));
  VARIANT_BOOL result = VARIANT_FALSE;
  BSTR name = SysAllocString(L"MethodX");
  EXPECT_EQ(methods->StartMethod(name, name, &result), S_OK);
  EXPECT_EQ(methods->SendMethodPage(name, &result), S_OK);
  SysFreeString(name);
  EXPECT_EQ(dtm.recorder.calls, (std::vector<std::wstring>{L"ExecuteMethod MethodX MethodX out",
                                                           L"SetMethodResponse MethodX out"}));
}

// Restores the default ids whatever a test configured.
class FrameExtensionIdTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::fdt::SetFrameScanEventsIid(GUID_NULL);
    platform::fdt::SetFrameNavigationIid(GUID_NULL);
  }
};

TEST_F(FrameExtensionIdTest, ConfiguredIdsReplaceTheDefaultsEverywhere) {
  EXPECT_EQ(IID_IFrameScanEvents, platform::fdt::kDefaultFrameScanEventsIid);
  EXPECT_EQ(__uuidof(IFrameNavigation), platform::fdt::kDefaultFrameNavigationIid);

  const GUID configured = MakeGuid("0B1E6E5A-3C1D-4F0E-9A77-5D2C8E1F4A10");
  platform::fdt::SetFrameScanEventsIid(configured);
  EXPECT_EQ(__uuidof(IFrameScanEvents), configured);
  EXPECT_EQ(IFrameScanEventsPtr::GetIID(), configured);
  const auto* described = platform::fdt::FindInterfaceDescription(configured);
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(std::wstring(described->name), L"IFrameScanEvents");
  EXPECT_EQ(platform::fdt::FindInterfaceDescription(platform::fdt::kDefaultFrameScanEventsIid), nullptr);

  // A frame that answers the configured id is found through it, and no longer by the default.
  Frame frame;
  IUnknown* f = static_cast<IFdtContainer*>(&frame);
  EXPECT_EQ(FaceThrough<IFrameScanEventsPtr>(f), static_cast<IFrameScanEvents*>(&frame));
  EXPECT_EQ(Face(f, platform::fdt::kDefaultFrameScanEventsIid), nullptr);
  // The other extension keeps its id.
  EXPECT_EQ(IID_IFrameNavigation, platform::fdt::kDefaultFrameNavigationIid);

  platform::fdt::SetFrameScanEventsIid(GUID_NULL);
  EXPECT_EQ(IID_IFrameScanEvents, platform::fdt::kDefaultFrameScanEventsIid);
}

TEST_F(FrameExtensionIdTest, IdsAreReadFromTheirTextForms) {
  const GUID configured = MakeGuid("6D8A2C44-1B3E-4F59-8C21-7E0A9B3D5F62");
  EXPECT_TRUE(platform::fdt::SetFrameNavigationIid(std::wstring(L"{6d8a2c44-1b3e-4f59-8c21-7e0a9b3d5f62}")));
  EXPECT_EQ(IID_IFrameNavigation, configured);
  // Text that is no GUID changes nothing.
  EXPECT_FALSE(platform::fdt::SetFrameNavigationIid(std::wstring(L"IFrameNavigation")));
  EXPECT_FALSE(platform::fdt::SetFrameNavigationIid(std::wstring(L"")));
  EXPECT_EQ(IID_IFrameNavigation, configured);
  EXPECT_TRUE(platform::fdt::SetFrameScanEventsIid(std::wstring(L"6D8A2C44-1B3E-4F59-8C21-7E0A9B3D5F63")));
  EXPECT_NE(IID_IFrameScanEvents, platform::fdt::kDefaultFrameScanEventsIid);
}

}  // namespace
