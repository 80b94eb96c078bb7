// The ActiveX host window: creating, querying and taking down hosted controls, with a recording
// control of the test and the round LED lamp from its library, registered in a private registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/com/Activation.h"
#include "platform/com/ComInitialization.h"
#include "platform/com/ComPtr.h"
#include "platform/ui/atl/AtlDialog.h"
#include "platform/ui/atl/AtlHost.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/win32/Utf16.h"
#include "support/LedLamp/LedLamp.h"
#include "tests/platform/com/PrivateRegistry.h"

namespace {

// --- a control that records what its container does with it --------------------------------

struct RecorderSetup {
  bool oleObject = true;     // answers IOleObject
  DWORD misc = 0;            // its OLEMISC_ flags
  HRESULT verb = S_OK;       // what in-place activation answers
  bool activateTwice = false;  // tells its site twice that it is active in place
};
// The class factory takes no test data, so a test talks to the recorder through these globals.
// Fill g_setup before the control is created; SetUp resets all three for each test.
RecorderSetup g_setup;
// Calls in the order they arrive. Tests compare the whole vector, so one extra, missing or swapped
// call fails them.
std::vector<std::string> g_log;
// Raised by the constructor and lowered by the last Release. TearDown expects 0, so a leaked
// reference fails the test that leaked it.
int g_liveRecorders = 0;

constexpr CLSID kRecorderClass = MakeGuid("5C0E7A51-2D43-4B7B-9B59-3A8E0F6D1C27");

// In these tests CreateRecorder makes the object, the host initializes it and hands it a site, and
// DoVerb opens its window through that site. InPlaceDeactivate undoes DoVerb,
// SetClientSite(nullptr) drops the site, and the last Release deletes the object. The three
// interfaces share one reference count.
class Recorder final : public IOleObject, public IOleInPlaceObject, public IPersistStreamInit {
 public:
  Recorder() { ++g_liveRecorders; }

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown must give the same pointer at each query, because COM compares objects by it. The
    // cast names one base since all three derive from IUnknown and a direct conversion would be
    // ambiguous. With g_setup.oleObject false, a query for IOleObject falls through to
    // E_NOINTERFACE.
    if (riid == IID_IUnknown) *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleObject && g_setup.oleObject) *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleInPlaceObject || riid == IID_IOleWindow) *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IPersistStreamInit) *ppv = static_cast<IPersistStreamInit*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  // The count is copied to a local because refs_ is gone after delete this. The log entry and the
  // live count are written first, while the object still exists.
  STDMETHOD_(ULONG, Release)() override {
    const ULONG left = --refs_;
    if (left == 0) {
      g_log.push_back("destroyed");
      --g_liveRecorders;
      delete this;
    }
    return left;
  }

  // IOleObject
  STDMETHOD(SetClientSite)(IOleClientSite* site) override {
    g_log.push_back(site ? "SetClientSite" : "SetClientSite null");
    // The smart pointer takes a reference to the new site and gives back the old one, so a null
    // site ends the recorder's hold on its container.
    site_ = site;
    return S_OK;
  }
  STDMETHOD(GetClientSite)(IOleClientSite** pp) override {
    *pp = site_;
    // The caller gets a reference of its own and must release it.
    if (*pp) (*pp)->AddRef();
    return S_OK;
  }
  STDMETHOD(SetHostNames)(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHOD(Close)(DWORD) override {
    g_log.push_back("Close");
    return S_OK;
  }
  STDMETHOD(SetMoniker)(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHOD(InitFromData)(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetClipboardData)(DWORD, IDataObject**) override { return E_NOTIMPL; }
  // Plays the control's side of in-place activation whatever the verb is; the number is only
  // logged. It asks the site for IOleInPlaceSite, reports the activation, checks the window and
  // rectangles the site answers, and creates its child window there.
  STDMETHOD(DoVerb)(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override {
    g_log.push_back("DoVerb " + std::to_string(verb));
    // A refusal returns before the site is touched, so there is no window and no site reference to
    // undo.
    if (FAILED(g_setup.verb)) return g_setup.verb;
    // The query stores a counted reference in the raw member inPlace_. It outlives this call, and
    // InPlaceDeactivate gives it back.
    if (!site || !SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace_))))
      return E_UNEXPECTED;
    EXPECT_EQ(inPlace_->CanInPlaceActivate(), S_OK);
    inPlace_->OnInPlaceActivate();
    // InPlaceDeactivate still reports only once, so the site hears two activations and one
    // deactivation.
    if (g_setup.activateTwice) inPlace_->OnInPlaceActivate();
    HWND siteWindow = nullptr;
    EXPECT_EQ(inPlace_->GetWindow(&siteWindow), S_OK);
    EXPECT_EQ(siteWindow, parent);
    // Both smart pointers take over the references that GetWindowContext hands out and release
    // them when DoVerb returns.
    _com_ptr_t<IOleInPlaceFrame> frame;
    _com_ptr_t<IOleInPlaceUIWindow> document;
    RECT pos{}, clip{};
    // The caller has to fill in the structure's size, its first field, before passing it to the
    // site.
    OLEINPLACEFRAMEINFO info{sizeof(OLEINPLACEFRAMEINFO), FALSE, nullptr, nullptr, 0};
    EXPECT_EQ(inPlace_->GetWindowContext(&frame, &document, &pos, &clip, &info), S_OK);
    // The rectangle passed with the verb and the one the site reports must agree, since the window
    // is placed by the site's.
    EXPECT_TRUE(rect && EqualRect(rect, &pos));
    window_ = CreateWindowExW(0, uitest::PaneClass(), L"recorder", WS_CHILD | WS_VISIBLE, pos.left, pos.top,
                              pos.right - pos.left, pos.bottom - pos.top, siteWindow, nullptr, nullptr, nullptr);
    return window_ ? S_OK : E_FAIL;
  }
  STDMETHOD(EnumVerbs)(IEnumOLEVERB**) override { return E_NOTIMPL; }
  STDMETHOD(Update)() override { return S_OK; }
  STDMETHOD(IsUpToDate)() override { return S_OK; }
  STDMETHOD(GetUserClassID)(CLSID* clsid) override {
    *clsid = kRecorderClass;
    return S_OK;
  }
  STDMETHOD(GetUserType)(DWORD, LPOLESTR*) override { return OLE_S_USEREG; }
  // The size arrives in HIMETRIC, hundredths of a millimetre. At 96 dpi a host of 30 x 20 pixels
  // gives 30 * 2540 / 96 = 793.75 and 20 * 2540 / 96 = 529.17, logged as 794x529.
  STDMETHOD(SetExtent)(DWORD, SIZEL* size) override {
    g_log.push_back("SetExtent " + std::to_string(size->cx) + "x" + std::to_string(size->cy));
    return S_OK;
  }
  STDMETHOD(GetExtent)(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHOD(Advise)(IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHOD(Unadvise)(DWORD) override { return OLE_E_NOCONNECTION; }
  STDMETHOD(EnumAdvise)(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHOD(GetMiscStatus)(DWORD, DWORD* status) override {
    *status = g_setup.misc;
    return S_OK;
  }
  STDMETHOD(SetColorScheme)(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleInPlaceObject
  STDMETHOD(GetWindow)(HWND* hwnd) override {
    *hwnd = window_;
    // There is a window only between a successful DoVerb and InPlaceDeactivate; outside that span
    // the answer is a null handle and E_FAIL.
    return window_ ? S_OK : E_FAIL;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  // Undoes DoVerb: the window goes first, then the site is told, then its reference is given back.
  // Both members end up null, so a further call does nothing but log.
  STDMETHOD(InPlaceDeactivate)() override {
    g_log.push_back("InPlaceDeactivate");
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    if (inPlace_) {
      inPlace_->OnInPlaceDeactivate();
      inPlace_->Release();
      inPlace_ = nullptr;
    }
    return S_OK;
  }
  STDMETHOD(UIDeactivate)() override { return S_OK; }
  // Logs the size alone, so a test does not see the position or the clip rectangle. Before
  // activation there is no window to move and the call is only logged.
  STDMETHOD(SetObjectRects)(LPCRECT pos, LPCRECT) override {
    g_log.push_back("SetObjectRects " + std::to_string(pos->right - pos->left) + "x" +
                    std::to_string(pos->bottom - pos->top));
    if (window_) MoveWindow(window_, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
    return S_OK;
  }
  STDMETHOD(ReactivateAndUndo)() override { return E_NOTIMPL; }

  // IPersistStreamInit
  STDMETHOD(GetClassID)(CLSID* clsid) override { return GetUserClassID(clsid); }
  // S_FALSE means unchanged here; S_OK would tell the container that there is something to save.
  STDMETHOD(IsDirty)() override { return S_FALSE; }
  STDMETHOD(Load)(LPSTREAM) override { return E_NOTIMPL; }
  STDMETHOD(Save)(LPSTREAM, BOOL) override { return E_NOTIMPL; }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHOD(InitNew)() override {
    g_log.push_back("InitNew");
    return S_OK;
  }

 private:
  // Private, so that only Release can end a recorder; one on the stack or a delete from outside
  // does not compile.
  ~Recorder() = default;
  ULONG refs_ = 0;
  _com_ptr_t<IOleClientSite> site_;
  // Raw and counted by hand: taken in DoVerb, released in InPlaceDeactivate.
  IOleInPlaceSite* inPlace_ = nullptr;
  HWND window_ = nullptr;
};

HRESULT CreateRecorder(IUnknown* outer, REFIID iid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* recorder = new Recorder;
  // A new recorder starts at a count of 0, so this reference keeps it alive during the query. On
  // success the count goes 1, 2, 1 and the caller owns the rest; if the query fails it goes 1, 0
  // and the Release below deletes the object.
  recorder->AddRef();
  const HRESULT hr = recorder->QueryInterface(iid, ppv);
  recorder->Release();
  return hr;
}

typedef HRESULT (*EntryPoint)();

// Calls an entry point of the lamp library (loaded for the call).
HRESULT CallLampLibrary(const char* name) {
  // The path is a narrow literal, widened character by character; the - 1 leaves out its
  // terminating zero.
  HMODULE module = LoadLibraryW(std::wstring(LEDLAMP_PATH, LEDLAMP_PATH + sizeof(LEDLAMP_PATH) - 1).c_str());
  if (!module) return E_FAIL;
  auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(module, name));
  // A library that does not load answers E_FAIL and one without the entry point E_NOTIMPL, so
  // neither passes for the S_OK or S_FALSE the tests expect.
  const HRESULT hr = entry ? entry() : E_NOTIMPL;
  // Gives back only the reference taken above. While COM keeps the library loaded for living
  // lamps, the call reaches that same module and its object count.
  FreeLibrary(module);
  return hr;
}

constexpr DWORD kLampStyle = 0x52000100;  // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_NOTIFY

class AxHostTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    // S_OK is required, not mere success: S_FALSE would mean that COM was already initialized on
    // this thread, for instance left over from an earlier test.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CallLampLibrary("DllRegisterServer"), S_OK);
    platform::RegisterBuiltinClass(kRecorderClass, L"AxHostTest.Recorder", nullptr, CreateRecorder);
    g_setup = {};
    g_log.clear();
    g_liveRecorders = 0;
  }
  void TearDown() override {
    // The base class goes first, so that recorders released by its clean-up are already off the
    // count checked next. Unregistering and freeing libraries follow while COM is still
    // initialized.
    UiTest::TearDown();
    EXPECT_EQ(g_liveRecorders, 0);
    platform::UnregisterBuiltinClass(kRecorderClass);
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // Makes an empty host window and returns its bare handle. The local wrapper does not own the
  // window, so the window lives on until it or its parent is destroyed. The rectangle is in the
  // parent's client coordinates.
  HWND Host(HWND parent, RECT rect, DWORD style = kLampStyle) {
    ATL::CAxWindow host;
    host.Create(parent, rect, nullptr, style);
    EXPECT_NE(host.m_hWnd, nullptr);
    return host;
  }

  // The lamp's colour at the middle of its host.
  static COLORREF Middle(HWND host) {
    // Pending paint messages must be handled first, or the capture could show the state before the
    // last property change.
    platform::ui::test::PumpUntilIdle();
    RECT client{};
    GetClientRect(host, &client);
    return platform::ui::CaptureWindow(host).Pixel(client.right / 2, client.bottom / 2);
  }

  // As a member it is constructed before SetUp registers the classes and destroyed after TearDown
  // has finished.
  PrivateRegistry registry_;
};

// --- hosting -----------------------------------------------------------------------------------

TEST_F(AxHostTest, LampsInADialogAnswerTheirPropertiesAndGoWithIt) {
  const DialogItemTemplate items[] = {{L"STATIC", 100, WS_VISIBLE, 0, 4, 40, 80, 10, L"Status"}};
  HWND dialog = uitest::CreateTestDialog(items, 140, 60, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; });
  ASSERT_NE(dialog, nullptr);
  platform::ui::test::PumpUntilIdle();  // the dialog is painted before its lamps come
  HWND hosts[3];
  for (int k = 0; k < 3; ++k) {
    // The hosts are 20 x 20 pixels with gaps of 10: from x = 10, 40 and 70 for k = 0, 1 and 2.
    hosts[k] = Host(dialog, RECT{10 + 30 * k, 10, 30 + 30 * k, 30});
    ATL::CAxWindow host(hosts[k]);
    ASSERT_EQ(host.CreateControlEx(LEDLAMP_PROGID, nullptr, nullptr, nullptr), S_OK);
    // The control's window is the host's child with the host's client size.
    HWND window = GetWindow(hosts[k], GW_CHILD);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), hosts[k]);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 20);
    EXPECT_EQ(client.bottom, 20);
    // Scoped to one round of the loop. A lamp reference that outlived it would make the
    // DllCanUnloadNow check at the end fail.
    _com_ptr_t<ILedRound> lamp;
    ASSERT_EQ(host.QueryControl(&lamp), S_OK);
    // As a view sets a lamp up: unlit, green, unlit shown dark.
    EXPECT_EQ(lamp->put_Lit(VARIANT_FALSE), S_OK);
    EXPECT_EQ(lamp->put_Color(RGB(0, 255, 0)), S_OK);
    EXPECT_EQ(lamp->put_DimWhenOff(VARIANT_TRUE), S_OK);
  }

  struct Step {
    const char* what;
    VARIANT_BOOL lit;
    OLE_COLOR color;
    COLORREF middle;
  };
  // The steps run in order on one lamp. Shown dark, a full channel of 255 appears as 89, about 35
  // percent of it.
  const Step steps[] = {
      {"unlit green, shown dark", VARIANT_FALSE, RGB(0, 255, 0), RGB(0, 89, 0)},
      {"lit green", VARIANT_TRUE, RGB(0, 255, 0), RGB(0, 255, 0)},
      {"lit red", VARIANT_TRUE, RGB(255, 0, 0), RGB(255, 0, 0)},
      {"unlit red, shown dark", VARIANT_FALSE, RGB(255, 0, 0), RGB(89, 0, 0)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ATL::CAxWindow host(hosts[1]);
    _com_ptr_t<ILedRound> lamp;
    ASSERT_EQ(host.QueryControl(&lamp), S_OK);
    // DimWhenOff is not set again: the unlit steps rely on the value from the set-up above.
    lamp->put_Color(step.color);
    lamp->put_Lit(step.lit);
    EXPECT_EQ(Middle(hosts[1]), step.middle);
    EXPECT_EQ(Middle(hosts[0]), RGB(0, 89, 0)) << "a lamp changes only its own pixels";
  }

  // A resized host resizes its control.
  MoveWindow(hosts[2], 90, 10, 30, 26, TRUE);
  RECT client{};
  GetClientRect(GetWindow(hosts[2], GW_CHILD), &client);
  EXPECT_EQ(client.right, 30);
  EXPECT_EQ(client.bottom, 26);

  // The answer depends on the objects still alive in the library: S_FALSE with three lamps hosted,
  // S_OK once destroying the dialog has taken hosts and controls with it.
  EXPECT_EQ(CallLampLibrary("DllCanUnloadNow"), S_FALSE) << "the lamps are alive";
  DestroyWindow(dialog);
  EXPECT_EQ(CallLampLibrary("DllCanUnloadNow"), S_OK) << "every lamp was released";
}

// Runs the recorder through its whole life twice. OLEMISC_SETCLIENTSITEFIRST swaps only the first
// two steps: without it the control is initialized before it gets its site, with it afterwards.
// Verb -5 is OLEIVERB_INPLACEACTIVATE.
TEST_F(AxHostTest, AControlIsSetUpActivatedAndTakenDownInOrder) {
  struct Case {
    const char* what;
    DWORD misc;
    std::vector<std::string> setUp;
  };
  const Case cases[] = {
      {"site after initialization", 0, {"InitNew", "SetClientSite", "SetExtent 794x529", "DoVerb -5"}},
      {"site first", OLEMISC_SETCLIENTSITEFIRST, {"SetClientSite", "InitNew", "SetExtent 794x529", "DoVerb -5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_setup.misc = c.misc;
    g_log.clear();
    HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 200, 120});
    HWND host = Host(top, RECT{5, 5, 35, 25});  // 30 x 20 pixels: 794 x 529 HIMETRIC
    ATL::CAxWindow wrapper(host);
    IUnknown* container = nullptr;
    ASSERT_EQ(wrapper.CreateControl(L"AxHostTest.Recorder", nullptr, &container), S_OK);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(g_log, c.setUp);
    // The host is the site it handed out, and answers the site interfaces.
    _com_ptr_t<IOleInPlaceSite> site;
    EXPECT_EQ(wrapper.QueryHost(&site), S_OK);
    // Two interface pointers to one object may differ in value, so the identities are compared and
    // not the pointers.
    EXPECT_EQ(platform::detail::Identity(site), platform::detail::Identity(container));
    // This reference, and the one in site below, must be given back before the window is
    // destroyed; a reference still held could keep the host object alive beyond its window.
    container->Release();
    HWND window = GetWindow(host, GW_CHILD);
    ASSERT_NE(window, nullptr);

    g_log.clear();
    MoveWindow(host, 5, 5, 50, 40, TRUE);
    // MoveWindow sends WM_SIZE before it returns, so the log can be checked without pumping
    // messages.
    EXPECT_EQ(g_log, std::vector<std::string>{"SetObjectRects 50x40"});

    g_log.clear();
    site = nullptr;
    DestroyWindow(top);
    // The control has to leave its window before it is closed, and lose its site before the last
    // release. "destroyed" at the end shows that the host kept no reference.
    EXPECT_EQ(g_log, (std::vector<std::string>{"InPlaceDeactivate", "Close", "SetClientSite null", "destroyed"}));
    EXPECT_FALSE(IsWindow(window));
  }
}

TEST_F(AxHostTest, AControlThatReportsItsActivationTwiceIsStillReleased) {
  // Must be set before CreateControl, which activates the control. If the host took a reference
  // for each report but gave back one, the count would never reach 0 and "destroyed" would be
  // missing from the log.
  g_setup.activateTwice = true;
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 200, 120});
  HWND host = Host(top, RECT{5, 5, 35, 25});
  ATL::CAxWindow wrapper(host);
  ASSERT_EQ(wrapper.CreateControl(L"AxHostTest.Recorder", nullptr, nullptr), S_OK);
  g_log.clear();
  DestroyWindow(top);
  // The site holds the control's in-place interface once, however often it heard of the activation.
  EXPECT_EQ(g_log, (std::vector<std::string>{"InPlaceDeactivate", "Close", "SetClientSite null", "destroyed"}));
  EXPECT_EQ(g_liveRecorders, 0);
}

// Each row fails at a different point: finding the class id, creating the object, asking for
// IOleObject, activating, or connecting the sink. Whatever was made up to then must be undone,
// leaving the host window empty but usable for the queries below.
TEST_F(AxHostTest, AFailedCreationOrQueryLeavesNothingBehind) {
  struct Case {
    const char* what;
    const wchar_t* name;
    RecorderSetup setup;
    HRESULT expected;
  };
  // An empty setup is a recorder that cooperates. The rows that list three values leave
  // activateTwice at its default, false.
  const Case cases[] = {
      {"unknown ProgID", L"NoSuch.Control", {}, CO_E_CLASSSTRING},
      {"class id of no class", L"{0B5D4C0A-1111-4222-8333-944445555666}", {}, REGDB_E_CLASSNOTREG},
      {"no IOleObject", L"AxHostTest.Recorder", {false, 0, S_OK}, E_NOINTERFACE},
      {"activation refused", L"AxHostTest.Recorder", {true, 0, E_ACCESSDENIED}, E_ACCESSDENIED},
      {"a sink, with no connection points", L"AxHostTest.Recorder", {}, E_NOTIMPL},
  };
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 200, 120});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_setup = c.setup;
    ATL::CAxWindow host(Host(top, RECT{5, 5, 25, 25}));
    // The out pointers start as a non-null value, so finding null afterwards proves that the
    // failed call wrote it.
    IUnknown* container = reinterpret_cast<IUnknown*>(1);
    IUnknown* control = reinterpret_cast<IUnknown*>(1);
    // The row is recognized by the word "sink" in its description, so rewording the descriptions
    // can change what is tested.
    const bool withSink = std::string(c.what).find("sink") != std::string::npos;
    _com_ptr_t<IUnknown> sink;
    if (withSink) {
      // Any object will do as the sink: the lamp of another host.
      sink = nullptr;
      // Only the wrapper ends with this block. The second host window stays as a child of top, and
      // sink holds its own reference to the lamp.
      ATL::CAxWindow other(Host(top, RECT{40, 5, 60, 25}));
      ASSERT_EQ(other.CreateControlEx(LEDLAMP_PROGID, nullptr, nullptr, &sink), S_OK);
    }
    EXPECT_EQ(host.CreateControlEx(c.name, nullptr, &container, &control, IID_IDispatch, sink), c.expected);
    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr) << "no control window is left";
    IUnknown* held = reinterpret_cast<IUnknown*>(1);
    // E_FAIL is the answer of a host without a control. A window that is no host at all, such as
    // top below, answers E_INVALIDARG.
    EXPECT_EQ(AtlAxGetControl(host, &held), E_FAIL) << "the host holds no control";
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(g_liveRecorders, 0) << "the object was released";
    // The wrapper does not destroy its window when it goes out of scope, so each row removes its
    // host before the next one is made in the same place.
    host.DestroyWindow();
  }

  // A query for an interface the control does not have.
  ATL::CAxWindow host(Host(top, RECT{5, 5, 25, 25}));
  ASSERT_EQ(host.CreateControl(LEDLAMP_PROGID), S_OK);
  IDataObject* data = reinterpret_cast<IDataObject*>(1);
  EXPECT_EQ(host.QueryControl(&data), E_NOINTERFACE);
  EXPECT_EQ(data, nullptr);
  // And queries of a window that hosts nothing.
  IUnknown* unknown = nullptr;
  EXPECT_EQ(AtlAxGetHost(top, &unknown), E_INVALIDARG);
  EXPECT_EQ(ATL::CAxWindow(top).QueryControl(&unknown), E_INVALIDARG);
}


// --- the lamp ------------------------------------------------------------------------------

TEST_F(AxHostTest, TheLampAnswersItsPropertiesByNameAndDispatchId) {
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 100, 80});
  ATL::CAxWindow host(Host(top, RECT{5, 5, 25, 25}));
  ASSERT_EQ(host.CreateControl(LEDLAMP_PROGID), S_OK);
  _com_ptr_t<IDispatch> lamp;
  ASSERT_EQ(host.QueryControl(&lamp), S_OK);

  struct Name {
    const wchar_t* name;
    HRESULT hr;
    DISPID id;
  };
  // Names match in any case but only as a whole: "COLOR" is found, "Li" is not taken as the start
  // of "Lit". A name that is not found sets the id to DISPID_UNKNOWN.
  const Name names[] = {{L"Lit", S_OK, DISPID_LEDROUND_LIT},
                        {L"COLOR", S_OK, DISPID_LEDROUND_COLOR},
                        {L"dimwhenoff", S_OK, DISPID_LEDROUND_DIMWHENOFF},
                        {L"Blink", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
                        {L"Li", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
  for (const Name& n : names) {
    SCOPED_TRACE(platform::ToUtf8(n.name));
    LPOLESTR name = const_cast<LPOLESTR>(n.name);
    DISPID id = 12345;
    EXPECT_EQ(lamp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), n.hr);
    EXPECT_EQ(id, n.id);
  }

  // Automation passes a property's new value as an argument named DISPID_PROPERTYPUT, hence one
  // argument and one named id. arg is a plain copy of the variant's bits; value still owns any
  // string in it and outlives the call.
  auto put = [&](DISPID id, const _variant_t& value) {
    VARIANT arg = value;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    UINT argError = 99;
    return lamp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, &argError);
  };
  auto get = [&](DISPID id, _variant_t* value) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return lamp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
  };
  struct Write {
    const char* what;
    DISPID id;
    _variant_t value;
    HRESULT hr;
  };
  // The rows run in order on one lamp and the checks below rely on what they leave: the system
  // colour from the third row and Lit from the first. The three refused writes must change
  // nothing.
  const Write writes[] = {
      {"lit from a number", DISPID_LEDROUND_LIT, _variant_t(1L), S_OK},
      {"colour from a 32-bit number", DISPID_LEDROUND_COLOR, _variant_t(static_cast<long>(RGB(0, 0, 255))), S_OK},
      {"colour as a system colour", DISPID_LEDROUND_COLOR, _variant_t(static_cast<long>(0x80000000 | COLOR_WINDOW)),
       S_OK},
      {"colour that is none", DISPID_LEDROUND_COLOR, _variant_t(0x12000000L), E_INVALIDARG},
      {"lit from a text that is no boolean", DISPID_LEDROUND_LIT, _variant_t(L"bright"), DISP_E_TYPEMISMATCH},
      {"unknown member", 44, _variant_t(1L), DISP_E_MEMBERNOTFOUND},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    EXPECT_EQ(put(w.id, w.value), w.hr);
  }
  _variant_t value;
  ASSERT_EQ(get(DISPID_LEDROUND_COLOR, &value), S_OK);
  // The colour was written as a signed VT_I4 and is read back as the unsigned VT_UI4. The high bit
  // marks a system colour index, so with COLOR_WINDOW = 5 the value is 0x80000005.
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 0x80000000u | COLOR_WINDOW) << "the refused colour did not replace the last one";
  EXPECT_EQ(Middle(host), GetSysColor(COLOR_WINDOW));
  ASSERT_EQ(get(DISPID_LEDROUND_LIT, &value), S_OK);
  EXPECT_EQ(value.vt, VT_BOOL);
  // VARIANT_TRUE is -1, so the number 1 written above was converted to a proper boolean and not
  // just stored.
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);

  // A put without its named argument is no put.
  VARIANT arg = _variant_t(0L);
  // The same value as a plain positional argument, with no DISPID_PROPERTYPUT to name it.
  DISPPARAMS unnamed{&arg, nullptr, 1, 0};
  EXPECT_EQ(lamp->Invoke(DISPID_LEDROUND_LIT, IID_NULL, 0, DISPATCH_PROPERTYPUT, &unnamed, nullptr, nullptr, nullptr),
            DISP_E_PARAMNOTOPTIONAL);
}

TEST_F(AxHostTest, TheLampDrawsOverTheAmbientBackColour) {
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 100, 80});
  ATL::CAxWindow host(Host(top, RECT{5, 5, 35, 25}));  // wider than high: the sides show the background
  ASSERT_EQ(host.CreateControl(LEDLAMP_PROGID), S_OK);
  // In a host of 30 x 20 pixels a centred round lamp is at most 20 wide and covers x = 5 to 25, so
  // the pixel at (1, 10) shows background.
  auto corner = [&] {
    platform::ui::test::PumpUntilIdle();
    return platform::ui::CaptureWindow(host).Pixel(1, 10);
  };
  EXPECT_EQ(corner(), GetSysColor(COLOR_BTNFACE));
  // The second colour is a system colour index, which must be turned into the actual colour before
  // drawing.
  const struct {
    OLE_COLOR ambient;
    COLORREF seen;
  } colours[] = {{RGB(0, 0, 128), RGB(0, 0, 128)}, {0x80000000u | COLOR_WINDOW, GetSysColor(COLOR_WINDOW)}};
  for (const auto& c : colours) {
    // The lamp is already active here, so the new colour has to reach a living control and make it
    // repaint.
    EXPECT_EQ(host.SetAmbientBackColor(c.ambient), S_OK);
    EXPECT_EQ(corner(), c.seen);
  }
  EXPECT_EQ(ATL::CAxWindow(top).SetAmbientBackColor(RGB(1, 2, 3)), E_INVALIDARG);
}

TEST_F(AxHostTest, TheLampKeepsItsPropertiesInAStream) {
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 100, 80});
  ATL::CAxWindow first(Host(top, RECT{5, 5, 25, 25}));
  ASSERT_EQ(first.CreateControl(LEDLAMP_PROGID), S_OK);
  _com_ptr_t<ILedRound> lamp;
  ASSERT_EQ(first.QueryControl(&lamp), S_OK);
  lamp->put_Lit(VARIANT_TRUE);
  lamp->put_Color(RGB(255, 128, 0));
  lamp->put_DimWhenOff(VARIANT_TRUE);
  _com_ptr_t<IPersistStreamInit> persist;
  ASSERT_EQ(first.QueryControl(&persist), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  IStream* stream = nullptr;
  // TRUE lets the stream own its memory, which is freed with the last Release of the stream.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // TRUE asks the lamp to clear its changed state, which the next check reads.
  ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  // A second host made from the stream.
  LARGE_INTEGER start{};
  // Saving left the position behind the data; without going back, the second lamp would start
  // reading at the end.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  ATL::CAxWindow second(Host(top, RECT{40, 5, 60, 25}));
  ASSERT_EQ(second.CreateControl(LEDLAMP_PROGID, stream), S_OK);
  _com_ptr_t<ILedRound> copy;
  ASSERT_EQ(second.QueryControl(&copy), S_OK);
  // The variables start with values other than the expected ones, so a getter that writes nothing
  // is noticed.
  VARIANT_BOOL lit = VARIANT_FALSE, dim = VARIANT_FALSE;
  OLE_COLOR color = 0;
  copy->get_Lit(&lit);
  copy->get_Color(&color);
  copy->get_DimWhenOff(&dim);
  EXPECT_EQ(lit, VARIANT_TRUE);
  EXPECT_EQ(color, RGB(255, 128, 0));
  EXPECT_EQ(dim, VARIANT_TRUE);
  EXPECT_EQ(Middle(second), RGB(255, 128, 0));
  _com_ptr_t<IPersistStreamInit> loaded;
  ASSERT_EQ(second.QueryControl(&loaded), S_OK);
  EXPECT_EQ(loaded->IsDirty(), S_FALSE) << "a lamp just loaded has nothing to save";

  // A stream that ends early fails the creation.
  ULARGE_INTEGER four{};
  // Four bytes are less than the lamp reads, so loading runs out of data and the read error
  // becomes the result of the creation. The position is set back again because the second lamp has
  // moved it.
  four.QuadPart = 4;
  stream->SetSize(four);
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  ATL::CAxWindow third(Host(top, RECT{70, 5, 90, 25}));
  EXPECT_EQ(third.CreateControl(LEDLAMP_PROGID, stream), STG_E_READFAULT);
  EXPECT_EQ(GetWindow(third, GW_CHILD), nullptr);
  stream->Release();
}

TEST_F(AxHostTest, AHiddenLampIsShownAgainWhenActivatedAgain) {
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 100, 80});
  ATL::CAxWindow host(Host(top, RECT{5, 5, 25, 25}));
  ASSERT_EQ(host.CreateControl(LEDLAMP_PROGID), S_OK);
  HWND window = GetWindow(host, GW_CHILD);
  ASSERT_NE(window, nullptr);
  _com_ptr_t<IOleObject> lamp;
  ASSERT_EQ(host.QueryControl(&lamp), S_OK);
  _com_ptr_t<IOleClientSite> site;
  // The verbs below are given the site that the host itself set on the lamp, just as the host
  // would pass it.
  ASSERT_EQ(lamp->GetClientSite(&site), S_OK);
  RECT place{0, 0, 20, 20};
  // Hiding must keep the window: the next verb is expected to show the same handle again.
  EXPECT_EQ(lamp->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, host, &place), S_OK);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(lamp->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host, &place), S_OK);
  EXPECT_EQ(GetWindow(host, GW_CHILD), window) << "the same window, not a second one";
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(AxHostTest, ALampReleasedWhileActiveTakesItsWindowWithIt) {
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 100, 80});
  ATL::CAxWindow host(Host(top, RECT{5, 5, 25, 25}));  // a host with no control of its own
  _com_ptr_t<IOleClientSite> site;
  ASSERT_EQ(host.QueryHost(&site), S_OK);
  // A lamp activated in its site, then let go of without being closed.
  IOleObject* lamp = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_LedRound, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                             reinterpret_cast<void**>(&lamp)),
            S_OK);
  ASSERT_EQ(lamp->SetClientSite(site), S_OK);
  RECT place{0, 0, 20, 20};
  ASSERT_EQ(lamp->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host, &place), S_OK);
  HWND window = nullptr;
  _com_ptr_t<IOleWindow> oleWindow;
  // The address of the inner pointer is passed, so the query's reference goes straight into the
  // smart pointer without a second AddRef.
  ASSERT_EQ(lamp->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow.GetInterfacePtr())), S_OK);
  ASSERT_EQ(oleWindow->GetWindow(&window), S_OK);
  // Has to go before the Release below, which would otherwise not return 0. That 0 also shows that
  // the site keeps no reference to a lamp its host did not create.
  oleWindow = nullptr;
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(lamp->Release(), 0u);
  EXPECT_FALSE(IsWindow(window)) << "no window is left to call the object that is gone";
}

TEST_F(AxHostTest, FourLampsLitAndUnlitMatchTheGoldenImage) {
  // The popup has no frame, so client and capture coordinates agree. It holds 4 x 2 cells of 40
  // pixels, each with a lamp of 32 and a margin of 4; the cell at column 3, row 1 has its host
  // from (124, 44) to (156, 76).
  HWND panel = Top(L"lamps", WS_POPUP | WS_VISIBLE, RECT{0, 0, 4 * 40, 2 * 40});
  const COLORREF colours[] = {RGB(0, 255, 0), RGB(255, 255, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 4; ++column) {
      ATL::CAxWindow host(Host(panel, RECT{4 + 40 * column, 4 + 40 * row, 36 + 40 * column, 36 + 40 * row}));
      ASSERT_EQ(host.CreateControl(LEDLAMP_PROGID), S_OK);
      _com_ptr_t<ILedRound> lamp;
      ASSERT_EQ(host.QueryControl(&lamp), S_OK);
      lamp->put_DimWhenOff(column % 2 ? VARIANT_TRUE : VARIANT_FALSE);
      lamp->put_Color(colours[column]);
      lamp->put_Lit(row == 0 ? VARIANT_TRUE : VARIANT_FALSE);
    }
  const platform::ui::Capture image = platform::ui::CaptureWindow(panel);
  uitest::SaveScreenshot(panel, "led-lamps");
  // The pixels checked below come from the image this call returns, not from the capture, so a
  // golden image recorded with wrong lamps fails as well.
  const platform::ui::Capture expected = uitest::ExpectMatchesGolden(image, "led-lamps");
  // What the golden image shows: the lit lamps in their colours at the middle, the unlit ones grey
  // (even columns) or dark (odd columns), and the background at the corners.
  EXPECT_EQ(expected.Pixel(20, 20), RGB(0, 255, 0));
  // The middle of column c and row r is (20 + 40c, 20 + 40r): this is column 3 of the lit row, and
  // (60, 60) is column 1 of the unlit one.
  EXPECT_EQ(expected.Pixel(140, 20), RGB(0, 0, 255));
  EXPECT_EQ(expected.Pixel(20, 60), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(expected.Pixel(60, 60), RGB(89, 89, 0));
  // Inside the first host, which starts at (4, 4), but about 21 pixels from its middle and so
  // outside a lamp with a radius of 16.
  EXPECT_EQ(expected.Pixel(5, 5), GetSysColor(COLOR_BTNFACE));
}


// --- dialogs with host items ---------------------------------------------------------------

const DialogTemplate* g_viewTemplate = nullptr;

// A dialog whose template is picked at run time: FindTemplate is static and takes no argument, so
// the test sets g_viewTemplate before each Create. The two flags record whether the init handler
// ran and whether item 20 already had its control by then.
class HostingView : public ATL::CAxDialogImpl<HostingView> {
 public:
  enum { IDD = 106 };
  static const DialogTemplate* FindTemplate() { return g_viewTemplate; }
  bool initialized = false;

  BEGIN_MSG_MAP(HostingView)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    initialized = true;
    // The template's controls exist when the class's own handler runs.
    IUnknown* control = nullptr;
    // The reference is given back at once; afterwards the pointer is only compared with null and
    // never used. A template without item 20 leaves it null.
    if (HWND host = ::GetDlgItem(m_hWnd, 20); host && SUCCEEDED(AtlAxGetControl(host, &control))) control->Release();
    controlAtInit = control != nullptr;
    return TRUE;
  }
  bool controlAtInit = false;
};

TEST_F(AxHostTest, ADialogCreatesItsHostItemsOnInitOrIsNotMade) {
  const DialogItemTemplate plain[] = {{L"EDIT", 10, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 4, 4, 60, 12, L""}};
  const DialogItemTemplate withLamp[] = {{L"EDIT", 10, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 4, 4, 60, 12, L""},
                                         {L"AtlAxWin", 20, WS_VISIBLE, 0, 70, 4, 14, 14, LEDLAMP_PROGID}};
  // The lamp stands first, so one control has already been made when the second item fails.
  const DialogItemTemplate withUnknown[] = {{L"AtlAxWin", 20, WS_VISIBLE, 0, 70, 4, 14, 14, LEDLAMP_PROGID},
                                            {L"AtlAxWin", 21, WS_VISIBLE, 0, 90, 4, 14, 14, L"NoSuch.Control"}};
  // The template keeps the pointer to the items, not a copy, so the arrays above must outlive
  // every dialog made from it.
  auto make = [](const DialogItemTemplate* items, int count) {
    return DialogTemplate{DS_SETFONT | WS_CHILD | WS_VISIBLE, 0, 0, 0, 120, 30, L"MS Shell Dlg", 8, 0, 0, nullptr, count, items};
  };
  const DialogTemplate plainTemplate = make(plain, 1), lampTemplate = make(withLamp, 2),
                       unknownTemplate = make(withUnknown, 2);
  struct Case {
    const char* what;
    const DialogTemplate* dialogTemplate;
    bool made;
    bool lamp;
    DWORD lastError;
  };
  const Case cases[] = {
      {"no host items", &plainTemplate, true, false, 0},
      {"a lamp", &lampTemplate, true, true, 0},
      {"an unknown control", &unknownTemplate, false, false, static_cast<DWORD>(CO_E_CLASSSTRING)},
  };
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_viewTemplate = c.dialogTemplate;
    HostingView view;
    // Cleared so that the value read after a failed Create comes from that call. The failure's
    // HRESULT arrives there as the last error.
    SetLastError(0);
    HWND hwnd = view.Create(top);
    EXPECT_EQ(hwnd != nullptr, c.made);
    EXPECT_EQ(view.initialized, c.made) << "the class's handler runs only after its controls were made";
    if (!c.made) {
      EXPECT_EQ(GetLastError(), c.lastError);
      EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr) << "no window is left";
      EXPECT_EQ(CallLampLibrary("DllCanUnloadNow"), S_OK) << "the lamp made before the failure went too";
      continue;
    }
    EXPECT_EQ(view.controlAtInit, c.lamp);
    if (c.lamp) {
      ATL::CAxWindow host(GetDlgItem(hwnd, 20));
      _com_ptr_t<ILedRound> lamp;
      EXPECT_EQ(host.QueryControl(&lamp), S_OK);
    }
    // Removes the dialog and its lamp before the next row; a lamp left alive would fail that row's
    // DllCanUnloadNow check.
    view.DestroyWindow();
  }
}

}  // namespace
