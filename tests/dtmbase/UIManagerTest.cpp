/*
 * Checks how CUIManager keeps registered controls, delivers notifications to them from a thread of
 * its own, and asks the frame to open and close them. The manager runs against recording fakes:
 * FakeContainer notes the requests to the frame, FrameEvents notes what the frame is told, and the
 * NotifiedControl objects note code, data and thread of what arrives. Notifications count only
 * between Initialize and Shutdown, while controls can be registered outside that span too.
 * Controls are declared before the apartment and the manager, so they outlive both. Tests of
 * waiting times use the virtual clock, which makes the waits exact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dtmbase/FunctionBase.h"
#include "dtmbase/UIManager.h"
#include "platform/com/ComApi.h"
#include "platform/xml/MsXml.h"
#include "tests/dtmbase/NotifiedControl.h"
#include "tests/dtmbase/SilentFrameLink.h"
#include "tests/dtmbase/ThreadRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using platform::VirtualClock;
using Strings = std::vector<std::wstring>;

// COM on the calling thread for a scope.
class Apartment {
 public:
  // S_OK is demanded because CoInitializeEx returns S_FALSE when the thread already had COM, and
  // an error when it had the other model. Objects that use COM must be declared after the
  // Apartment, so that they are destroyed before CoUninitialize runs.
  explicit Apartment(DWORD model) { EXPECT_EQ(S_OK, CoInitializeEx(nullptr, model)); }
  ~Apartment() { CoUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

// The frame's container as far as the manager asks it.
class FakeContainer : public SilentContainerServices {
 public:
  bool OpenActiveXRequest(const _bstr_t& functionCall) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    opened.push_back(functionCall.wstr());
    return openAnswer;
  }
  bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) override {
    // Runs before the request is recorded and without m_Lock. A control that the callback
    // unregisters is therefore already gone when its id appears in Closed(), and the callback may
    // call Closed() without a deadlock.
    if (onClose) onClose(invokeId);
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      closed.push_back(invokeId.wstr() + (decoupled ? L" decoupled" : L""));
      closeThreads.push_back(GetCurrentThreadId());
      // Overwritten by each request, so it ends as the time of the last one, from which the
      // shut-down test measures.
      lastCloseTick = GetTickCount();
    }
    // Set after the record is complete and the lock released: a test that wakes from this event
    // finds the id in the list. The event is of the manual-reset kind and stays set after the
    // first request.
    closeRequested.Set();
    return true;
  }
  bool LockDataSet() override { return false; }
  bool UnlockDataSet() override { return false; }
  Strings Closed() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return closed;
  }

  bool openAnswer = true;
  std::function<void(const _bstr_t&)> onClose;  // the frame's close handling, before it answers
  Strings opened;
  Strings closed;
  std::vector<DWORD> closeThreads;
  DWORD lastCloseTick = 0;
  TestEvent closeRequested;

 private:
  std::mutex m_Lock;
};

// What the frame was told.
class FrameEvents : public SilentNotification {
 public:
  // Each call becomes one line of text, in order of arrival, so a test can compare names,
  // arguments and order in a single step. The flags of SignalFunctionFinished and SignalProgress
  // are not recorded.
  void SignalParameterChanged() override { Note(L"SignalParameterChanged"); }
  bool SignalSaveRequest() override {
    Note(L"SignalSaveRequest");
    return false;
  }
  void SignalFunctionChanged() override { Note(L"SignalFunctionChanged"); }
  void SignalFunctionFinished(_bstr_t invokeId, bool) override { Note(L"SignalFunctionFinished " + invokeId.wstr()); }
  void SingalApplicationClosed(_bstr_t invokeId) override { Note(L"SingalApplicationClosed " + invokeId.wstr()); }
  void SignalProgress(const _bstr_t& title, SHORT percent, bool) override {
    Note(L"SignalProgress " + title.wstr() + L" " + std::to_wstring(percent));
  }
  // Empties the record while reading it, so a check sees just the events since the previous Take.
  // Calling it without using the result discards what came so far.
  Strings Take() {
    std::lock_guard<std::mutex> lock(m_Lock);
    Strings taken;
    taken.swap(m_Events);
    return taken;
  }

 private:
  void Note(const std::wstring& event) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(event);
  }
  std::mutex m_Lock;
  Strings m_Events;
};

// A plain object: it has no IDtmActiveXControl to put into the global interface table.
class PlainObject : public IUnknown {
 public:
  // Grants IUnknown and nothing else; a request for another interface yields null and
  // E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  // The object lives on the test's stack, so the counts are fixed numbers and no Release can
  // delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

std::vector<std::wstring> Messages(const std::vector<LoggedEntry>& entries, LONG level) {
  std::vector<std::wstring> messages;
  for (const LoggedEntry& entry : entries)
    if (entry.level == level) messages.push_back(entry.message);
  return messages;
}

constexpr LONG kMark = 999;  // sent last, so that its arrival shows that what came before arrived

TEST(UIManager, NotificationsReachTheRegisteredControlsInPostingOrderOnTheManagersThread) {
  CapturingLogger log;
  NotifiedControl online, noUpdates(false), explorer, functionControl;
  PlainObject plain;
  Apartment apartment(COINIT_MULTITHREADED);
  {
    CUIManager ui;
    ui.RegisterControl(L"ValvePosDtm.Online.UICtrl", L"online", online.Unknown());
    ui.NotifyAll(1, L"before the thread runs");  // dropped
    ui.Initialize(nullptr, nullptr);
    ui.RegisterControl(L"Other.UICtrl", L"no-updates", noUpdates.Unknown());
    // Must cost one error line and nothing more; the controls registered after it still get their
    // notifications.
    ui.RegisterControl(L"Plain.UICtrl", L"plain", &plain);
    ui.RegisterControl(L"BrowsePanelUI.ExplorerView", L"explorer", explorer.Unknown());
    ui.RegisterControl(L"Function.UICtrl.3=FunctionId", L"function", functionControl.Unknown());
    EXPECT_EQ(Strings{L"Interface cannot be registered to the global interface table"},
              Messages(log.Entries(), LOG_LEVEL_ERROR))
        << "the plain object is not put into the table";

    ui.NotifyAll(1, L"<DTMInfo state='Online' />");
    ui.NotifyAll(503, L"Success");
    ui.NotifyControl(L"BrowsePanelUI.ExplorerView", 3, L"navigation");
    ui.NotifyControl(L"Function.UICtrl", 3, L"not for a function's control");
    ui.NotifyControl(L"Function.UICtrl.3=FunctionId", 3, L"nor by its whole key");
    ui.NotifyAll(kMark, L"");
    // Looks at the last update only. As deliveries keep the posting order, the mark in last place
    // means that whatever was posted earlier for this control has arrived.
    const auto marked = [](const std::vector<ControlUpdate>& updates) { return !updates.empty() && updates.back().code == kMark; };

    const auto updates = online.PumpUntil(marked);
    // Three are expected: 1, 503 and the mark. The notification sent before Initialize was
    // dropped, and the ones with code 3 were addressed to other controls.
    ASSERT_EQ(3u, updates.size());
    EXPECT_EQ(1, updates[0].code);
    EXPECT_EQ(L"<DTMInfo state='Online' />", updates[0].data);
    EXPECT_EQ(503, updates[1].code);
    EXPECT_EQ(L"Success", updates[1].data);
    for (const ControlUpdate& update : updates) {
      EXPECT_EQ(VT_BSTR, update.type);
      EXPECT_NE(GetCurrentThreadId(), update.thread);
      EXPECT_EQ(updates[0].thread, update.thread) << "one notification thread";
    }
    // The mark is delivered to each control separately, so its arrival at one says nothing about
    // the next; every list is awaited before it is checked.
    explorer.PumpUntil(marked);
    EXPECT_EQ(std::vector<LONG>({1, 503, 3, kMark}), explorer.Codes());
    EXPECT_EQ(L"navigation", explorer.Updates()[2].data);
    functionControl.PumpUntil(marked);
    // Neither NotifyControl call for this control shows up, with the short key or with the whole
    // one. A control whose key carries a function id is reached through NotifyAll alone.
    EXPECT_EQ(std::vector<LONG>({1, 503, kMark}), functionControl.Codes());
    // Absence cannot be awaited, so this is checked after the mark has reached the three other
    // controls.
    EXPECT_TRUE(noUpdates.Updates().empty());
    EXPECT_TRUE(ui.IsBusy());
    for (const wchar_t* invokeId : {L"online", L"no-updates", L"plain", L"explorer", L"function"})
      ui.UnregisterControl(invokeId);
    EXPECT_FALSE(ui.IsBusy());
  }
  // The manager is destroyed by now. A count of 1 is the reference each control started with; a
  // higher one would mean a leaked registration.
  for (NotifiedControl* control : {&online, &noUpdates, &explorer, &functionControl})
    EXPECT_EQ(1u, control->refs.load()) << "the table's references are gone";
}

TEST(UIManager, ControlRegisteredFromTheFrameThreadIsCalledOnThatThreadWhenItPumps) {
  NotifiedControl control;
  Apartment apartment(COINIT_APARTMENTTHREADED);
  CUIManager ui;
  ui.Initialize(nullptr, nullptr);
  ui.RegisterControl(L"ValvePosDtm.Online.UICtrl", L"online", control.Unknown());
  ui.NotifyAll(501, L"");
  // The call waits in this thread's queue until the thread looks at it.
  ASSERT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE));
  EXPECT_TRUE(control.Updates().empty());
  const auto updates = control.PumpUntilCount(1);
  EXPECT_EQ(501, updates[0].code);
  EXPECT_EQ(GetCurrentThreadId(), updates[0].thread);
  ui.UnregisterControl(L"online");
}

TEST(UIManager, RegistrationsTellTheFrameOfFunctionChangesAndClosedApplications) {
  CapturingLogger log;
  NotifiedControl first, second;
  Apartment apartment(COINIT_MULTITHREADED);
  FakeContainer container;
  FrameEvents frame;
  CUIManager ui;
  ui.Initialize(&container, &frame);
  ui.RegisterControl(L"A.UICtrl", L"{Invoke-A}", first.Unknown());
  ui.RegisterControl(L"B.UICtrl", L"{Invoke-B}", second.Unknown());
  EXPECT_EQ(Strings({L"SignalFunctionChanged", L"SignalFunctionChanged"}), frame.Take());

  // The invoke id is found in spite of the different case, and the frame is told the id as it was
  // registered, not as it was passed here.
  ui.UnregisterControl(L"{invoke-a}");
  EXPECT_EQ(Strings({L"SingalApplicationClosed {Invoke-A}", L"SignalFunctionChanged"}), frame.Take());
  ui.UnregisterControl(L"{Invoke-A}");
  EXPECT_EQ(Strings{}, frame.Take()) << "no control has that invoke id any more";
  EXPECT_TRUE(ui.IsBusy());
  bool released = false;
  for (const LoggedEntry& entry : log.Entries()) {
    if (entry.message != L"ActiveX is released") continue;
    released = true;
    EXPECT_EQ(LOG_LEVEL_LIBRARY_TRACE, entry.level);
    // Compares only the beginning of the location, so the source line number that follows may
    // change freely.
    EXPECT_EQ(0u, entry.location.rfind(L"CUIManager::DestroyControl (.\\UIManager:", 0)) << entry.location;
  }
  EXPECT_TRUE(released);

  // After the shut-down the frame hears of closed applications, but of no function change, and
  // nothing reaches the controls any more.
  container.onClose = [&](const _bstr_t& invokeId) { ui.UnregisterControl(invokeId); };
  ui.Shutdown();
  EXPECT_EQ(Strings({L"SingalApplicationClosed {Invoke-B}"}), frame.Take());
  EXPECT_FALSE(ui.IsBusy());
  ui.RegisterControl(L"A.UICtrl", L"{Invoke-A}", first.Unknown());
  // Discards whatever the late registration reported; the check further down is about the
  // unregistering alone.
  frame.Take();
  ui.NotifyAll(1, L"after the shut-down");
  ui.NotifyControl(L"A.UICtrl", 1, L"after the shut-down");
  ui.UnregisterControl(L"{Invoke-A}");
  EXPECT_EQ(Strings({L"SingalApplicationClosed {Invoke-A}"}), frame.Take());
  EXPECT_TRUE(first.Updates().empty());
  EXPECT_TRUE(second.Updates().empty());
}

TEST(UIManager, UnregisteringRemovesTheQueuedNotificationsOfThatControlOnly) {
  VirtualClock::Scope clock(500);
  NotifiedControl first, second;
  PlainObject plain;
  Apartment apartment(COINIT_MULTITHREADED);
  CUIManager ui;
  ui.Initialize(nullptr, nullptr);
  // The first delivery to the first control holds the notification thread until the gate opens.
  TestEvent delivering, gate;
  // Blocks on code 1 only, so later deliveries pass. The gate is a manual-reset event and stays
  // open once set.
  first.onUpdate = [&](LONG code) {
    if (code != 1) return;
    delivering.Set();
    gate.Wait();
  };
  ui.RegisterControl(L"A.UICtrl", L"a", first.Unknown());
  ui.RegisterControl(L"B.UICtrl", L"b", second.Unknown());
  ui.RegisterControl(L"Plain.UICtrl", L"plain", &plain);  // not in the table: it has no cookie
  for (LONG code : {1, 2, 3}) ui.NotifyAll(code, L"");
  // From here on the notification thread is known to be stuck inside the first control, so what
  // was posted for the second is still in the queue.
  delivering.Wait();

  // The busy thread does not pause: the removal waits for it 110 ms, then removes anyway.
  auto unregister = [&](const wchar_t* invokeId) {
    // The work runs on a thread of its own, which needs its own apartment, while this thread moves
    // the clock. The result is the virtual time that the removal took.
    return RunOnVirtualClock([&] {
      Apartment worker(COINIT_MULTITHREADED);
      ui.UnregisterControl(invokeId);
    });
  };
  EXPECT_EQ(0u, unregister(L"plain")) << "nothing of a control without a cookie is queued";
  // With steps of 10 ms the clock is moved eleven times before the removal gives up waiting and
  // goes ahead.
  EXPECT_EQ(110u, unregister(L"b"));
  gate.Set();
  ui.NotifyAll(kMark, L"");
  // Four deliveries are 1, 2, 3 and the mark: removing the second control's entries took none of
  // the first one's. The second control gets nothing at all, not even code 1.
  first.PumpUntilCount(4);
  EXPECT_EQ(std::vector<LONG>({1, 2, 3, kMark}), first.Codes());
  EXPECT_TRUE(second.Updates().empty());
  unregister(L"a");
}

TEST(UIManager, RequestFunctionCallAsksTheFrameWithTheFunctionsCallDocument) {
  const struct {
    const char* name;
    bool withContainer;
    bool frameAnswer;
    bool result;
  } cases[] = {
      {"before Initialize", false, true, false},
      {"the frame refuses", true, false, false},
      {"the frame agrees", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Apartment apartment(COINIT_APARTMENTTHREADED);
    FakeContainer container;
    container.openAnswer = c.frameAnswer;
    CUIManager ui;
    if (c.withContainer) ui.Initialize(&container, nullptr);
    CFunctionBase function(7);
    EXPECT_EQ(c.result, ui.RequestFunctionCall(function));
    if (!c.withContainer) {
      EXPECT_TRUE(container.opened.empty());
      continue;
    }
    ASSERT_EQ(1u, container.opened.size());
    IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
    ASSERT_EQ(VARIANT_TRUE, document->loadXML(_bstr_t(container.opened[0].c_str())));
    // Takes the first element below the root whatever its name is; base name and namespace are
    // checked separately, so the prefix used in the document does not matter.
    IXMLDOMElementPtr call = document->selectSingleNode(L"/*/*");
    ASSERT_TRUE(call != nullptr);
    EXPECT_EQ(_bstr_t(L"FDTFunctionCall"), call->GetbaseName());
    EXPECT_EQ(_bstr_t(L"x-schema:DTMFunctionCallSchema.xml"), call->GetnamespaceURI());
    IXMLDOMNamedNodeMapPtr attributes = call->Getattributes();
    ASSERT_EQ(1, attributes->Getlength()) << "no operation phase";
    // The attribute is looked up by namespace, which is the functions schema and not the one of
    // the element that carries it.
    IXMLDOMNodePtr id = attributes->getQualifiedItem(L"functionId", L"x-schema:DTMFunctionsSchema.xml");
    ASSERT_TRUE(id != nullptr);
    EXPECT_EQ(_bstr_t(L"7"), id->Gettext());
  }
}

TEST(UIManager, CloseUserInterfaceAsksTheFrameFromAThreadOfItsOwn) {
  Apartment apartment(COINIT_APARTMENTTHREADED);
  FakeContainer container;
  {
    CUIManager ui;
    EXPECT_FALSE(ui.CloseUserInterface(L"{invoke}")) << "no container services yet";
    ui.Initialize(&container, nullptr);
    EXPECT_TRUE(ui.CloseUserInterface(L"{invoke}"));
    // A plain wait that pumps no messages. It can end because the request comes from another
    // thread and does not need this one.
    container.closeRequested.Wait();
  }
  // FakeContainer adds " decoupled" to the id when that flag is set, so the bare id proves that it
  // was not.
  EXPECT_EQ(Strings{L"{invoke}"}, container.Closed()) << "asked not decoupled";
  EXPECT_NE(GetCurrentThreadId(), container.closeThreads[0]);
}

TEST(UIManager, ShutdownAsksTheFrameToCloseEveryControlAndWaitsAtMost100Milliseconds) {
  const struct {
    const char* name;
    int controls;
    bool frameCloses;
    ULONGLONG waitedAfterTheLastRequest;
  } cases[] = {
      {"the frame closes the controls", 2, true, 0},
      {"the frame keeps a control open", 2, false, 110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock::Scope clock(0);
    NotifiedControl first, second;
    Apartment apartment(COINIT_MULTITHREADED);
    FakeContainer container;
    CUIManager ui;
    ui.Initialize(&container, nullptr);
    ui.RegisterControl(L"A.UICtrl", L"a", first.Unknown());
    ui.RegisterControl(L"B.UICtrl", L"b", second.Unknown());
    if (c.frameCloses) container.onClose = [&](const _bstr_t& invokeId) { ui.UnregisterControl(invokeId); };
    DWORD shutDownAt = 0;
    // The idle notification worker pauses at once, and the wait for that ends on its signal: the
    // clock moves only once the close requests went out and the shut-down waits for time again or
    // is over (a real-time spin without bound), so the steps fall on the wait for the frame alone.
    std::atomic<bool> finished{false};
    auto settled = [&] {
      return container.Closed().size() >= 2 && (finished || VirtualClock::TimedWaiterCount() > 0);
    };
    RunOnVirtualClock(
        [&] {
          Apartment worker(COINIT_MULTITHREADED);
          ui.Shutdown();
          shutDownAt = GetTickCount();
          finished = true;
          // Runs after shutDownAt was taken, so it cannot distort the measured time. Were it to
          // act, Closed() would list more than a and b.
          ui.Shutdown();  // only the first call acts
        },
        10,
        [&](ULONGLONG) {
          while (!settled()) std::this_thread::yield();
        });
    EXPECT_EQ(Strings({L"a", L"b"}), container.Closed());
    // Counted from the last close request to the return of the first Shutdown, both read from the
    // same tick count: 0 when the frame closed the controls, 110 when it did not.
    EXPECT_EQ(c.waitedAfterTheLastRequest, shutDownAt - container.lastCloseTick);
    EXPECT_EQ(!c.frameCloses, ui.IsBusy());
    ui.NotifyAll(1, L"after the shut-down");
    // Controls that the frame kept open are still registered after Shutdown, so the test removes
    // them itself before the manager is destroyed.
    if (!c.frameCloses) {
      ui.UnregisterControl(L"a");
      ui.UnregisterControl(L"b");
    }
    EXPECT_TRUE(first.Updates().empty());
  }
}

TEST(UIManager, ShutdownWithoutControlsLogsThatNoneIsLeftOpen) {
  CapturingLogger log;
  Apartment apartment(COINIT_APARTMENTTHREADED);
  FakeContainer container;
  CUIManager ui;
  ui.Initialize(&container, nullptr);
  ui.Shutdown();
  EXPECT_TRUE(container.Closed().empty());
  const auto entries = log.Entries();
  // Exactly one line in the whole log, so neither Initialize nor Shutdown wrote anything else.
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(LOG_LEVEL_LIBRARY_TRACE, entries[0].level);
  EXPECT_EQ(L"No ActiveX control is left open!", entries[0].message);
  EXPECT_EQ(0u, entries[0].location.rfind(L"CUIManager::CloseAll (.\\UIManager:", 0)) << entries[0].location;
}

// A notification whose call waits in the frame thread's queue when that thread shuts the manager
// down, or destroys it, is delivered there, and the shut-down ends.
TEST(UIManager, ShutdownAndDestructionEndWhileANotificationWaitsForTheFrameThread) {
  for (bool shutDown : {true, false}) {
    SCOPED_TRACE(shutDown ? "Shutdown" : "destructor");
    NotifiedControl control;
    Apartment apartment(COINIT_APARTMENTTHREADED);
    {
      FakeContainer container;
      CUIManager ui;
      container.onClose = [&](const _bstr_t& invokeId) { ui.UnregisterControl(invokeId); };
      ui.Initialize(&container, nullptr);
      ui.RegisterControl(L"ValvePosDtm.Online.UICtrl", L"online", control.Unknown());
      ui.NotifyAll(1, L"in flight");
      // Makes sure that the call is already waiting in this thread's queue, so that the shut-down
      // or the destructor really meets a notification in flight.
      ASSERT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE));
      EXPECT_TRUE(control.Updates().empty());
      // In the second round nothing is called here; the end of the block destroys the manager with
      // the control still registered.
      if (shutDown) ui.Shutdown();
    }
    // Read without pumping first: the one update must have been delivered while Shutdown or the
    // destructor ran, on this very thread.
    const auto updates = control.Updates();
    ASSERT_EQ(1u, updates.size());
    EXPECT_EQ(GetCurrentThreadId(), updates[0].thread);
  }
}

}  // namespace
