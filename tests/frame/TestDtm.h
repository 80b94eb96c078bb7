// A small DTM of the tests: a COM class the stand-in frame creates through the COM layer. It keeps
// a text as its data set (IPersistStreamInit), remembers how the frame introduced it and on which
// threads the frame's calls came, takes the frame's IFdtEvents, and names a user interface for its
// functions (IDtmActiveXInformation).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/Activation.h"
#include "platform/com/AtlCom.h"
#include "platform/com/Persist.h"
#include "platform/fdt/Fdt.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Window.h"

inline constexpr CLSID CLSID_TestDtm = MakeGuid("DBFBC3E8-16E4-415F-BBBC-E50BABA5DD40");

class CTestDtm : public CComObjectRootEx<CComMultiThreadModel>,
                 public IDtm,
                 public IPersistStreamInit,
                 public IFdtEvents,
                 public IDtmActiveXInformation {
 public:
  BEGIN_COM_MAP(CTestDtm)
  COM_INTERFACE_ENTRY(IDtm)
  COM_INTERFACE_ENTRY2(IDispatch, IDtm)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  COM_INTERFACE_ENTRY(IFdtEvents)
  COM_INTERFACE_ENTRY(IDtmActiveXInformation)
  END_COM_MAP()

  // Every instance the tests made, newest last (kept alive by the list).
  static std::vector<CComPtr<IDtm>>& Instances() {
    static std::vector<CComPtr<IDtm>> instances;
    return instances;
  }
  static CTestDtm* Latest() { return Instances().empty() ? nullptr : static_cast<CTestDtm*>(Instances().back().p); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    CComObject<CTestDtm>* dtm = nullptr;
    HRESULT hr = CComObject<CTestDtm>::CreateInstance(&dtm);
    if (FAILED(hr)) return hr;
    Instances().push_back(CComPtr<IDtm>(static_cast<IDtm*>(dtm)));
    return dtm->QueryInterface(iid, ppv);
  }
  static void Register() { platform::RegisterBuiltinClass(CLSID_TestDtm, L"Test.Dtm.1", L"Test.Dtm", &Create); }

  // What the frame did to it.
  std::mutex mutex;
  std::vector<std::wstring> calls;   // in order: "InitNew", "Load", "Environment", "Save", ...
  std::vector<DWORD> callThreads;
  std::wstring systemTag;
  std::wstring schemaPath;           // asked of the container at Environment, as a DTM does
  CComPtr<IFdtContainer> container;  // valid on the frame thread
  DWORD containerCookie = 0;         // the container in the global interface table, as a DTM keeps it
  std::wstring data;                 // the data set
  HRESULT saveResult = S_OK;         // what Save answers
  std::wstring activeXProgId;        // the user interface of every function
  VARIANT_BOOL unlockAnswer = VARIANT_FALSE;
  // Like a DTM with a hidden message window: PrepareToRelease posts to the window, whose message
  // later tells the frame OnPreparedToRelease and lets go of the container.
  bool releasesLater = false;
  HWND window = nullptr;

  void Note(const wchar_t* call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
    callThreads.push_back(GetCurrentThreadId());
  }
  DWORD ThreadOf(const std::wstring& call) {
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(call, 0) == 0) return callThreads[i];
    return 0;
  }
  std::vector<std::wstring> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  // IDispatch
  STDMETHOD(GetTypeInfoCount)(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  // IDtm
  STDMETHOD(Environment)(BSTR tag, IFdtContainer* frameContainer, VARIANT_BOOL* result) override {
    Note(L"Environment");
    systemTag = platform::BstrToWString(tag);
    container = frameContainer;
    // A DTM's threads reach the frame through the global interface table.
    CComPtr<IGlobalInterfaceTable> git;
    if (frameContainer && SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git))))
      git->RegisterInterfaceInGlobal(frameContainer, IID_IFdtContainer, &containerCookie);
    BSTR path = nullptr;
    if (frameContainer && SUCCEEDED(frameContainer->GetXmlSchemaPath(&path))) schemaPath = platform::BstrToWString(path);
    SysFreeString(path);
    *result = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(InitNew)(FdtXmlDocument, VARIANT_BOOL* result) override { return Answer(L"IDtm::InitNew", result); }
  STDMETHOD(Config)(FdtXmlDocument, VARIANT_BOOL* result) override { return Answer(L"Config", result); }
  STDMETHOD(SetCommunication)(IFdtCommunication*, VARIANT_BOOL* result) override { return Answer(L"SetCommunication", result); }
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override {
    HRESULT hr = Answer(L"PrepareToRelease", result);
    if (containerCookie) {
      CComPtr<IGlobalInterfaceTable> git;
      if (SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                                     reinterpret_cast<void**>(&git))))
        git->RevokeInterfaceFromGlobal(containerCookie);
      containerCookie = 0;
    }
    if (!releasesLater) {
      container = nullptr;
      return hr;
    }
    static const ATOM windowClass = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &ReleaseProc;
      wc.lpszClassName = L"TestDtmWindow";
      return RegisterClassW(&wc);
    }();
    (void)windowClass;
    window = CreateWindowExW(0, L"TestDtmWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The DTM keeps itself until the window has done its work.
    AddRef();
    PostMessageW(window, kReleaseMessage, 0, 0);
    return hr;
  }
  static constexpr UINT kReleaseMessage = WM_APP + 0x63;
  static LRESULT CALLBACK ReleaseProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kReleaseMessage) return DefWindowProcW(hwnd, message, wParam, lParam);
    auto* self = reinterpret_cast<CTestDtm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    self->Note(L"Released");
    if (CComQIPtr<IDtmEvents> events = self->container.p) events->OnPreparedToRelease(_bstr_t(self->systemTag.c_str()));
    self->container = nullptr;
    DestroyWindow(hwnd);
    self->window = nullptr;
    self->Release();
    return 0;
  }
  STDMETHOD(PrepareToReleaseCommunication)(VARIANT_BOOL* result) override { return Answer(L"PrepareToReleaseCommunication", result); }
  STDMETHOD(ReleaseCommunication)(VARIANT_BOOL* result) override { return Answer(L"ReleaseCommunication", result); }
  STDMETHOD(PrepareToDelete)(VARIANT_BOOL* result) override { return Answer(L"PrepareToDelete", result); }
  STDMETHOD(SetLanguage)(LONG, VARIANT_BOOL* result) override { return Answer(L"SetLanguage", result); }
  STDMETHOD(GetFunctions)(FdtXmlDocument, FdtXmlDocument* result) override {
    *result = nullptr;
    return S_OK;
  }
  STDMETHOD(InvokeFunctionRequest)(FdtUUIDString, FdtXmlDocument, VARIANT_BOOL* result) override {
    return Answer(L"InvokeFunctionRequest", result);
  }
  STDMETHOD(PrivateDialogEnabled)(VARIANT_BOOL, VARIANT_BOOL* result) override { return Answer(L"PrivateDialogEnabled", result); }

  // IPersist, IPersistStreamInit: the data set is the text, UTF-32 code units behind a count.
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    *clsid = CLSID_TestDtm;
    return S_OK;
  }
  STDMETHOD(IsDirty)() override { return S_OK; }
  STDMETHOD(Load)(LPSTREAM stream) override {
    Note(L"Load");
    ULONG count = 0, read = 0;
    if (FAILED(stream->Read(&count, sizeof count, &read)) || read != sizeof count) return E_FAIL;
    std::wstring text(count, L'\0');
    if (count && (FAILED(stream->Read(text.data(), count * sizeof(wchar_t), &read)) || read != count * sizeof(wchar_t)))
      return E_FAIL;
    data = text;
    return S_OK;
  }
  STDMETHOD(Save)(LPSTREAM stream, BOOL) override {
    Note(L"Save");
    if (FAILED(saveResult)) return saveResult;
    ULONG count = static_cast<ULONG>(data.size());
    stream->Write(&count, sizeof count, nullptr);
    stream->Write(data.data(), count * sizeof(wchar_t), nullptr);
    return S_OK;
  }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override {
    size->QuadPart = sizeof(ULONG) + data.size() * sizeof(wchar_t);
    return S_OK;
  }
  STDMETHOD(InitNew)() override {
    Note(L"IPersistStreamInit::InitNew");
    return S_OK;
  }

  // IFdtEvents: the texts are noted with the call.
  STDMETHOD(OnChildParameterChanged)(BSTR tag) override { return NoteEvent(L"OnChildParameterChanged", tag, nullptr); }
  STDMETHOD(OnParameterChanged)(BSTR tag, FdtXmlDocument parameter) override {
    return NoteEvent(L"OnParameterChanged", tag, parameter);
  }
  STDMETHOD(OnLockDataSet)(BSTR tag, BSTR user) override { return NoteEvent(L"OnLockDataSet", tag, user); }
  STDMETHOD(OnUnlockDataSet)(BSTR tag, BSTR user, VARIANT_BOOL* result) override {
    *result = unlockAnswer;
    return NoteEvent(L"OnUnlockDataSet", tag, user);
  }

  // IDtmActiveXInformation
  STDMETHOD(GetActiveXGuid)(FdtXmlDocument, FdtUUIDString* result) override {
    *result = nullptr;
    return S_OK;
  }
  STDMETHOD(GetActiveXProgId)(FdtXmlDocument, BSTR* result) override {
    *result = activeXProgId.empty() ? nullptr : SysAllocString(activeXProgId.c_str());
    return S_OK;
  }

 private:
  HRESULT Answer(const wchar_t* call, VARIANT_BOOL* result) {
    Note(call);
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT NoteEvent(const wchar_t* call, BSTR a, BSTR b) {
    std::wstring text = std::wstring(call) + L"(" + platform::BstrToWString(a);
    if (b) text += L"," + platform::BstrToWString(b);
    text += L")";
    Note(text.c_str());
    return S_OK;
  }
};
