// A small DTM of the tests: a COM class the stand-in frame creates through the COM layer. It keeps
// the states of a DTM and refuses the frame's calls outside them (VARIANT_FALSE, E_FAIL for the
// persistence calls), keeps a text as its data set (IPersistStreamInit, dirty when changed),
// remembers how the frame introduced it and on which threads the frame's calls came, takes the
// frame's IFdtEvents, names a device type (IDtmInformation) and a user interface for its
// functions (IDtmActiveXInformation), and talks to the channel the frame gives it as a DTM does:
// connect, transactions, disconnect, each answered to its own sink.
#pragma once

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HartTestSupport.h"
#include "platform/com/Activation.h"
#include "platform/com/AtlCom.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/com/Persist.h"
#include "platform/fdt/Fdt.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Window.h"

inline constexpr CLSID CLSID_TestDtm = MakeGuid("DBFBC3E8-16E4-415F-BBBC-E50BABA5DD40");

// The device type the test DTM's information names.
inline constexpr wchar_t kTestDeviceTypeName[] = L"TV-100 <Rev1>";

class CTestDtm : public CComObjectRootEx<CComMultiThreadModel>,
                 public IDtm,
                 public IPersistStreamInit,
                 public IFdtEvents,
                 public IDtmActiveXInformation,
                 public IDtmInformation {
 public:
  BEGIN_COM_MAP(CTestDtm)
  COM_INTERFACE_ENTRY(IDtm)
  COM_INTERFACE_ENTRY2(IDispatch, IDtm)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  COM_INTERFACE_ENTRY(IFdtEvents)
  COM_INTERFACE_ENTRY(IDtmActiveXInformation)
  COM_INTERFACE_ENTRY(IDtmInformation)
  END_COM_MAP()

  // The states of a DTM.
  enum class State { Up, NewCreated, NewEnabled, ExistingCreated, Running, Configured, GoingOffline, Online, GoingOnline, Destroyed, CommunicationSet, Zombie };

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
    if (Prepare()) Prepare()(*dtm);
    return dtm->QueryInterface(iid, ppv);
  }
  // Runs on every new instance before the frame gets it (a test scripts its answers there).
  static std::function<void(CTestDtm&)>& Prepare() {
    static std::function<void(CTestDtm&)> prepare;
    return prepare;
  }
  static void Register() { platform::RegisterBuiltinClass(CLSID_TestDtm, L"Test.Dtm.1", L"Test.Dtm", &Create); }

  // What the frame did to it.
  std::mutex mutex;
  std::vector<std::wstring> calls;   // in order: "IPersistStreamInit::InitNew", "Environment", "Save", ...
  std::vector<DWORD> callThreads;
  std::wstring systemTag;
  std::wstring schemaPath;           // asked of the container at Environment, as a DTM does
  CComPtr<IFdtContainer> container;  // valid on the frame thread
  DWORD containerCookie = 0;         // the container in the global interface table, as a DTM keeps it
  std::wstring deviceType, userInformation;
  LONG language = 0;
  VARIANT_BOOL privateDialogs = VARIANT_FALSE;
  std::atomic<State> state{State::Up};

  // The data set, dirty from InitNew until a Save that clears it, clean after Load.
  std::wstring data;
  bool dirty = false;
  HRESULT saveResult = S_OK;         // what Save answers
  ULONG sizeMaxShortBy = 0;          // GetSizeMax answers this many bytes too few
  void SetData(const std::wstring& text) {
    data = text;
    dirty = true;
  }

  std::wstring activeXProgId;        // the user interface of every function
  VARIANT_BOOL unlockAnswer = VARIANT_FALSE;
  // Answers of calls (by the name they are noted under) in place of the DTM's own: the call is
  // noted and answered so, and nothing else happens.
  std::map<std::wstring, std::pair<HRESULT, VARIANT_BOOL>> scripted;
  // Like a DTM with a hidden message window: PrepareToRelease posts to the window, whose message
  // later tells the frame OnPreparedToRelease and lets go of the container. Otherwise the DTM
  // tells it before PrepareToRelease returns.
  bool releasesLater = false;
  // The same for PrepareToReleaseCommunication while no connection is open; with a connection
  // open the DTM disconnects and tells the frame once the disconnect answer has come.
  bool releasesCommunicationLater = false;
  HWND window = nullptr;

  // The channel the frame gave it, its sink and the connection's reference (on the frame thread).
  CComPtr<IFdtCommunication> channel;
  CComPtr<harttest::RecordingSink> sink;
  std::wstring reference;
  int nextInvokeId = 1;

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

  // --- the DTM's communication, called on the frame thread ---------------------------------------
  std::wstring NewInvokeId() {
    wchar_t id[40];
    swprintf(id, 40, L"3C8E51A0-1D2B-4E3F-8A4B-%012d", nextInvokeId++);
    return id;
  }
  HRESULT Connect(VARIANT_BOOL* accepted) {
    if (!channel) return E_UNEXPECTED;
    if (!sink) {
      sink = new harttest::RecordingSink(true);
      sink->onCall = [this](const harttest::SinkCall& call) { Answered(call); };
    }
    state = State::GoingOnline;
    HRESULT hr = channel->ConnectRequest(sink, _bstr_t(NewInvokeId().c_str()), _bstr_t(FdtHartProtocolId),
                                         _bstr_t(harttest::ConnectDocument(systemTag, L"0").c_str()), accepted);
    if (FAILED(hr) || *accepted != VARIANT_TRUE) state = State::CommunicationSet;
    return hr;
  }
  HRESULT Transaction(const std::wstring& command, VARIANT_BOOL* accepted, std::wstring* invokeId = nullptr) {
    if (!channel) return E_UNEXPECTED;
    const std::wstring id = NewInvokeId();
    if (invokeId) *invokeId = id;
    return channel->TransactionRequest(_bstr_t(id.c_str()), _bstr_t(harttest::ExchangeDocument(command, reference).c_str()),
                                       accepted);
  }
  HRESULT Disconnect(VARIANT_BOOL* accepted) {
    if (!channel) return E_UNEXPECTED;
    state = State::GoingOffline;
    HRESULT hr = channel->DisconnectRequest(_bstr_t(NewInvokeId().c_str()),
                                            _bstr_t(harttest::DisconnectDocument(reference).c_str()), accepted);
    if (FAILED(hr) || *accepted != VARIANT_TRUE) state = State::Online;
    return hr;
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
    HRESULT hr = S_OK;
    if (Refused(L"Environment", {State::NewCreated, State::ExistingCreated}, result, hr)) return hr;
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
    state = state == State::NewCreated ? State::NewEnabled : State::Running;
    return S_OK;
  }
  STDMETHOD(InitNew)(FdtXmlDocument type, VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"IDtm::InitNew", {State::NewEnabled}, result, hr)) return hr;
    deviceType = platform::BstrToWString(type);
    state = State::Running;
    return S_OK;
  }
  STDMETHOD(Config)(FdtXmlDocument userInfo, VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"Config", {State::Running}, result, hr)) return hr;
    userInformation = platform::BstrToWString(userInfo);
    state = State::Configured;
    return S_OK;
  }
  STDMETHOD(SetCommunication)(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"SetCommunication", {State::Configured}, result, hr)) return hr;
    channel = communication;
    state = State::CommunicationSet;
    return S_OK;
  }
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"PrepareToRelease", {State::NewEnabled, State::Configured, State::Destroyed}, result, hr)) return hr;
    state = State::Zombie;
    if (containerCookie) {
      CComPtr<IGlobalInterfaceTable> git;
      if (SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                                     reinterpret_cast<void**>(&git))))
        git->RevokeInterfaceFromGlobal(containerCookie);
      containerCookie = 0;
    }
    if (!releasesLater) {
      Released();
      return S_OK;
    }
    // The DTM keeps itself until the window has done its work.
    AddRef();
    PostLater(kReleaseMessage);
    return S_OK;
  }
  STDMETHOD(PrepareToReleaseCommunication)(VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"PrepareToReleaseCommunication",
                {State::CommunicationSet, State::GoingOnline, State::Online, State::GoingOffline}, result, hr))
      return hr;
    if (state == State::Online) {
      communicationReleasePending = true;
      VARIANT_BOOL accepted = VARIANT_FALSE;
      if (FAILED(Disconnect(&accepted)) || accepted != VARIANT_TRUE) {
        communicationReleasePending = false;
        *result = VARIANT_FALSE;
      }
      return S_OK;
    }
    if (releasesCommunicationLater) {
      AddRef();
      PostLater(kCommunicationMessage);
    } else {
      PreparedToReleaseCommunication();
    }
    return S_OK;
  }
  STDMETHOD(ReleaseCommunication)(VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"ReleaseCommunication", {State::CommunicationSet}, result, hr)) return hr;
    channel = nullptr;
    state = State::Configured;
    return S_OK;
  }
  STDMETHOD(PrepareToDelete)(VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"PrepareToDelete", {State::Configured}, result, hr)) return hr;
    state = State::Destroyed;
    return S_OK;
  }
  STDMETHOD(SetLanguage)(LONG id, VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"SetLanguage",
                {State::NewEnabled, State::Running, State::Configured, State::CommunicationSet, State::GoingOffline,
                 State::Online, State::GoingOnline},
                result, hr))
      return hr;
    language = id;
    return S_OK;
  }
  STDMETHOD(GetFunctions)(FdtXmlDocument, FdtXmlDocument* result) override {
    *result = nullptr;
    return S_OK;
  }
  STDMETHOD(InvokeFunctionRequest)(FdtUUIDString, FdtXmlDocument, VARIANT_BOOL* result) override {
    Note(L"InvokeFunctionRequest");
    *result = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(PrivateDialogEnabled)(VARIANT_BOOL enabled, VARIANT_BOOL* result) override {
    HRESULT hr = S_OK;
    if (Refused(L"PrivateDialogEnabled",
                {State::Configured, State::CommunicationSet, State::GoingOffline, State::Online, State::GoingOnline}, result,
                hr))
      return hr;
    privateDialogs = enabled;
    return S_OK;
  }

  // IPersist, IPersistStreamInit: the data set is the text, UTF-32 code units behind a count.
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    *clsid = CLSID_TestDtm;
    return S_OK;
  }
  STDMETHOD(IsDirty)() override {
    Note(L"IsDirty");
    return dirty ? S_OK : S_FALSE;
  }
  STDMETHOD(Load)(LPSTREAM stream) override {
    HRESULT hr = S_OK;
    if (PersistenceRefused(L"Load", {State::Up, State::Zombie}, hr)) return hr;
    ULONG count = 0, read = 0;
    if (FAILED(stream->Read(&count, sizeof count, &read)) || read != sizeof count) return E_FAIL;
    std::wstring text(count, L'\0');
    if (count && (FAILED(stream->Read(text.data(), count * sizeof(wchar_t), &read)) || read != count * sizeof(wchar_t)))
      return E_FAIL;
    data = text;
    dirty = false;
    state = State::ExistingCreated;
    return S_OK;
  }
  STDMETHOD(Save)(LPSTREAM stream, BOOL clearDirty) override {
    HRESULT hr = S_OK;
    if (PersistenceRefused(L"Save", {State::Configured, State::CommunicationSet, State::GoingOffline, State::Online,
                                     State::GoingOnline},
                           hr))
      return hr;
    if (FAILED(saveResult)) return saveResult;
    ULONG count = static_cast<ULONG>(data.size());
    stream->Write(&count, sizeof count, nullptr);
    stream->Write(data.data(), count * sizeof(wchar_t), nullptr);
    if (clearDirty) dirty = false;
    return S_OK;
  }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override {
    Note(L"GetSizeMax");
    size->QuadPart = sizeof(ULONG) + data.size() * sizeof(wchar_t) - sizeMaxShortBy;
    return S_OK;
  }
  STDMETHOD(InitNew)() override {
    HRESULT hr = S_OK;
    if (PersistenceRefused(L"IPersistStreamInit::InitNew", {State::Up, State::Zombie}, hr)) return hr;
    dirty = true;
    state = State::NewCreated;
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

  // IDtmInformation: one device type.
  STDMETHOD(GetInformation)(FdtXmlDocument* result) override {
    const std::wstring information =
        L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<DtmInfo><DtmDeviceTypes><fdt:DtmDeviceType manufacturerId='55' deviceTypeId='100'>"
        L"<fdt:VersionInformation name='TV-100 &lt;Rev1&gt;' vendor='Test' version='1.0' date='2026-01-01'/>"
        L"</fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo></FDT>";
    *result = SysAllocString(information.c_str());
    return S_OK;
  }

 private:
  static constexpr UINT kReleaseMessage = WM_APP + 0x63;
  static constexpr UINT kCommunicationMessage = WM_APP + 0x64;
  bool communicationReleasePending = false;

  // A call of the frame: noted, answered as scripted, or refused outside the states that take it.
  bool Refused(const wchar_t* call, std::initializer_list<State> states, VARIANT_BOOL* result, HRESULT& hr) {
    Note(call);
    *result = VARIANT_FALSE;
    if (auto it = scripted.find(call); it != scripted.end()) {
      hr = it->second.first;
      *result = it->second.second;
      return true;
    }
    if (std::find(states.begin(), states.end(), state.load()) == states.end()) return true;
    *result = VARIANT_TRUE;
    return false;
  }
  bool PersistenceRefused(const wchar_t* call, std::initializer_list<State> states, HRESULT& hr) {
    Note(call);
    if (auto it = scripted.find(call); it != scripted.end()) {
      hr = it->second.first;
      return true;
    }
    if (std::find(states.begin(), states.end(), state.load()) != states.end()) return false;
    hr = E_FAIL;
    return true;
  }
  HRESULT NoteEvent(const wchar_t* call, BSTR a, BSTR b) {
    std::wstring text = std::wstring(call) + L"(" + platform::BstrToWString(a);
    if (b) text += L"," + platform::BstrToWString(b);
    text += L")";
    Note(text.c_str());
    return S_OK;
  }

  // The DTM is ready to go: it tells the frame and lets go of the container.
  void Released() {
    if (CComQIPtr<IDtmEvents> events = container.p) events->OnPreparedToRelease(_bstr_t(systemTag.c_str()));
    container = nullptr;
  }
  void PreparedToReleaseCommunication() {
    if (CComQIPtr<IDtmEvents> events = container.p) events->OnPreparedToReleaseCommunication(_bstr_t(systemTag.c_str()));
  }
  // What the sink received, as the DTM's communication keeps track of its connection.
  void Answered(const harttest::SinkCall& call) {
    if (call.method == L"OnConnectResponse" || call.method == L"OnConnectResponse2") {
      reference = harttest::Value(call.response, L"//hart:ConnectResponse/@communicationReference");
      state = reference == L"<none>" ? State::CommunicationSet : State::Online;
      if (state == State::CommunicationSet) reference.clear();
    } else if (call.method == L"OnDisconnectResponse" &&
               harttest::Value(call.response, L"//fdt:CommunicationError/@communicationError") != L"<none>") {
      state = State::Online;  // the disconnect failed; the connection stays
    } else if (call.method == L"OnDisconnectResponse" || call.method == L"OnAbort") {
      reference.clear();
      state = State::CommunicationSet;
      if (communicationReleasePending) {
        communicationReleasePending = false;
        PreparedToReleaseCommunication();
      }
    }
  }

  // Posts to the DTM's hidden window (made on the calling thread, the frame thread).
  void PostLater(UINT message) {
    static const ATOM windowClass = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &WindowProc;
      wc.lpszClassName = L"TestDtmWindow";
      return RegisterClassW(&wc);
    }();
    (void)windowClass;
    if (!window) {
      window = CreateWindowExW(0, L"TestDtmWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    PostMessageW(window, message, 0, 0);
  }
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CTestDtm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kCommunicationMessage) {
      self->Note(L"CommunicationReleased");
      self->PreparedToReleaseCommunication();
      self->Release();
      return 0;
    }
    if (message != kReleaseMessage) return DefWindowProcW(hwnd, message, wParam, lParam);
    self->Note(L"Released");
    self->Released();
    DestroyWindow(hwnd);
    self->window = nullptr;
    self->Release();
    return 0;
  }
};
