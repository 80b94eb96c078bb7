// Calls through the cross-thread proxies of the FDT and shared interfaces: each runs on the
// thread that owns the object, with its arguments and results intact, and interface arguments
// arrive wrapped for the apartment they travel to.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/ComApi.h"
#include "platform/fdt/Fdt.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/win32/Windows.h"
#include "tests/platform/fdt/RecordingObjects.h"

using fdt_test::ChannelObject;
using fdt_test::ControlObject;
using fdt_test::DtmObject;
using fdt_test::FrameObject;
using fdt_test::Recorder;
using fdt_test::SinkObject;

namespace {

// A thread in a single-threaded apartment that serves its message queue until it is stopped.
// Run executes a function on it and waits for the function to finish.
class ApartmentThread {
 public:
  // Construction blocks until the thread has entered its apartment, owns a message queue and has
  // reported its id, so Run may post to it as soon as the object exists.
  ApartmentThread() {
    std::promise<DWORD> started;
    auto id = started.get_future();
    thread_ = std::thread([this, &started] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      MSG msg;
      // PostThreadMessage fails for a thread that has no message queue, and a thread gets one with
      // its first message call. Peeking before the id is published means nobody can post too
      // early.
      PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here
      started.set_value(GetCurrentThreadId());
      while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        // The message carries a pointer to a std::function on the stack of the thread inside Run,
        // which waits there until the task signals. DispatchMessage then handles what COM posts to
        // deliver calls into this apartment; without it, callers holding a proxy would wait
        // forever.
        if (msg.message == WM_APP) (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
        DispatchMessage(&msg);
      }
      // Reached when WM_QUIT makes GetMessage return 0. It has to run on this thread, because it
      // balances the CoInitializeEx above.
      CoUninitialize();
    });
    threadId_ = id.get();
    // The same thread is known by two ids: the Win32 one addresses posted messages, and this one
    // is compared with the thread that the recorders note for a call.
    stdId_ = thread_.get_id();
  }
  ~ApartmentThread() {
    // The join that follows serves no messages, so the ending thread must not need a call into the
    // joining one. In the fixture, TearDown has already cleared the recorders and revoked the
    // cookies by then.
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  std::thread::id Id() const { return stdId_; }

  // An ASSERT that fails inside fn leaves only fn, so the task still signals and Run still
  // returns. Writes made by fn are visible to the caller afterwards, which lets the tests fill
  // captured variables without a lock.
  void Run(std::function<void()> fn) {
    // Manual reset and initially unsignalled: once the task has set it, it stays set, even if the
    // caller is busy dispatching a message at that moment.
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The task captures fn and the event by reference and is itself passed by address, so this
    // stack frame has to stay alive until the event is set.
    std::function<void()> task = [&] {
      fn();
      SetEvent(done);
    };
    ASSERT_TRUE(PostThreadMessage(threadId_, WM_APP, 0, reinterpret_cast<LPARAM>(&task)));
    // The caller's apartment keeps serving its own calls while it waits.
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      // The queue is drained completely before waiting again, because MsgWaitForMultipleObjects
      // does not wake for messages that an earlier peek has already seen and left behind.
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    CloseHandle(done);
  }

 private:
  std::thread thread_;
  DWORD threadId_ = 0;
  std::thread::id stdId_;
};

// The table is a single object per process, so cookies registered through one pointer are valid
// through another obtained on a different thread. The calling thread must have initialised COM. A
// failure is reported as a test failure and yields a null pointer.
CComPtr<IGlobalInterfaceTable> Git() {
  CComPtr<IGlobalInterfaceTable> git;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&git)),
            S_OK);
  return git;
}

// The objects of the frame (container, parent channel, a child DTM) live on the frame's thread,
// the sink on a communication events thread, the control on a user interface's thread; the test
// thread is a worker of the DTM that reaches them only through the interface table.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK, unlike S_FALSE, also shows that COM was not yet initialised on the test thread. The
    // three apartment threads are already running here, since they are members of the fixture.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // The objects are built on the test thread, but that does not decide where they live for COM.
    // The apartment that registers an interface becomes the one its calls run in, which is why the
    // registrations below go through Run.
    frame_ = std::make_unique<FrameObject>();
    channel_ = std::make_unique<ChannelObject>();
    child_ = std::make_unique<DtmObject>();
    sink_ = std::make_unique<SinkObject>();
    control_ = std::make_unique<ControlObject>();
    // The child is what the frame hands out when a method returns an interface; the topology test
    // relies on this and finds its calls in the child's recorder.
    frame_->recorder.SetOutInterface(static_cast<IDtm*>(child_.get()));
    // Frame, channel and child share one apartment. The test that passes their interfaces back
    // home depends on that.
    frameThread_.Run([&] {
      containerCookie_ = Register(static_cast<IFdtContainer*>(frame_.get()), IID_IFdtContainer);
      channelCookie_ = Register(static_cast<IFdtCommunication*>(channel_.get()), IID_IFdtCommunication);
      childCookie_ = Register(static_cast<IDtm*>(child_.get()), IID_IDtm);
    });
    sinkThread_.Run([&] {
      sinkCookie_ = Register(static_cast<IFdtCommunicationEvents*>(sink_.get()), IID_IFdtCommunicationEvents);
    });
    uiThread_.Run(
        [&] { controlCookie_ = Register(static_cast<IDtmActiveXControl*>(control_.get()), IID_IDtmActiveXControl); });
  }
  void TearDown() override {
    // Each owner lets go of the interfaces it received, on its own thread, while all still live.
    frameThread_.Run([&] {
      frame_->recorder.Clear();
      channel_->recorder.Clear();
      child_->recorder.Clear();
    });
    sinkThread_.Run([&] { sink_->recorder.Clear(); });
    uiThread_.Run([&] { control_->recorder.Clear(); });
    // The cookies are revoked while the owning threads still serve messages; they stop only when
    // the fixture is destroyed, after TearDown. Revoking is not tied to the registering apartment,
    // so the test thread can do it for all five.
    auto git = Git();
    for (DWORD cookie : {containerCookie_, channelCookie_, childCookie_, sinkCookie_, controlCookie_})
      git->RevokeInterfaceFromGlobal(cookie);
    CoUninitialize();
  }

  // Must run on the thread that is to own the object, because the table records the calling
  // apartment as the interface's home. On failure the test is marked as failed and the cookie
  // stays 0.
  static DWORD Register(IUnknown* itf, REFIID iid) {
    DWORD cookie = 0;
    EXPECT_EQ(Git()->RegisterInterfaceInGlobal(itf, iid, &cookie), S_OK);
    return cookie;
  }
  // Fetches a registered interface on the calling thread and queries it for another one.
  static CComPtr<IUnknown> Fetch(DWORD cookie, REFIID registered, REFIID wanted) {
    // Both pointers are typed IUnknown but hold exactly the interface that was asked for. Callers
    // may therefore static_cast the result to the interface named by wanted, and to no other.
    CComPtr<IUnknown> fetched;
    EXPECT_EQ(Git()->GetInterfaceFromGlobal(cookie, registered, reinterpret_cast<void**>(&fetched)), S_OK);
    // Stays null if the table lookup or the query fails, so callers check the result before they
    // use it. The query goes through the fetched proxy, which also tests that further interfaces
    // of the object can be reached from another apartment.
    CComPtr<IUnknown> result;
    if (fetched) {
      EXPECT_EQ(fetched->QueryInterface(wanted, reinterpret_cast<void**>(&result)), S_OK)
          << platform::GuidToUuidString(wanted).c_str();
    }
    return result;
  }

  // The objects outlive the apartment threads, which let go of their references as they end.
  std::unique_ptr<FrameObject> frame_;
  std::unique_ptr<ChannelObject> channel_;
  std::unique_ptr<DtmObject> child_;
  std::unique_ptr<SinkObject> sink_;
  std::unique_ptr<ControlObject> control_;
  // Members are destroyed in reverse order, so declaring the threads after the objects makes them
  // quit and join before the unique_ptrs delete what those apartments may still reference. Moving
  // this line up would break that.
  ApartmentThread frameThread_, sinkThread_, uiThread_;
  DWORD containerCookie_ = 0, channelCookie_ = 0, childCookie_ = 0, sinkCookie_ = 0, controlCookie_ = 0;
};

// One call through a proxy: which registered object to start from, the interface to query on it,
// the call, and the line the owner must record.
struct ProxyCase {
  // Shown in the trace of a failing row. Method names that occur in two interfaces, such as
  // OnScanResponse, are qualified here, while the expected line has the bare name.
  const char* label;
  // Used directly as an index into the sources array of the test that runs the cases, so the two
  // orders have to match.
  int source;  // 0 container, 1 parent channel, 2 child DTM, 3 sink, 4 control
  const IID* iid;
  // Takes a void pointer that must be the interface named by iid, since the cast back from void
  // makes no adjustment.
  std::function<HRESULT(void*)> call;
  // Method name, then the arguments separated by spaces. Numbers are decimal, so VARIANT_TRUE
  // reads -1, a null string reads (null), and a trailing "out" marks a result parameter.
  // OnProgress with SHORT(-7) and VARIANT_TRUE thus ends in "-7 -1".
  const wchar_t* expected;
};

struct Values {
  // The three input strings differ, so swapped arguments show up in the recorded line: CreateChild
  // passes doc before tag and must read "<FDT a='1'/> TAG-1". They are real BSTRs because
  // marshalling reads the length stored in front of the text.
  BSTR tag = SysAllocString(L"TAG-1");
  BSTR doc = SysAllocString(L"<FDT a='1'/>");
  BSTR id = SysAllocString(L"c2137dd1-7842-11d4-a3c9-005004dc410f");
  // The result slots flag and text are shared by all rows, so whoever runs the cases has to reset
  // them between calls.
  VARIANT_BOOL flag = VARIANT_FALSE;
  LONG number = 0;
  // Filled by the called method and owned by the caller, who frees it before reuse. SysFreeString
  // accepts null, so the destructor needs no check.
  BSTR text = nullptr;
  ~Values() {
    SysFreeString(tag);
    SysFreeString(doc);
    SysFreeString(id);
    SysFreeString(text);
  }
};

// The lambda captures v by reference and evaluates the arguments only when the row is called.
// Addresses such as &v.text therefore point into the caller's Values, which must outlive the
// returned rows.
#define CALL(Itf, expr)               \
  [&v](void* p) {                     \
    auto* itf = static_cast<Itf*>(p); \
    return itf->expr;                 \
  }

// Builds the table without calling anything. A new row needs a source whose object answers for the
// given interface, and an expected line ending in "out" exactly when the method returns a flag or
// a text.
std::vector<ProxyCase> Cases(Values& v) {
  return {
      // The frame's container and what the DTM queries on it.
      {"SaveRequest", 0, &IID_IFdtContainer, CALL(IFdtContainer, SaveRequest(v.tag, &v.flag)),
       L"SaveRequest TAG-1 out"},
      {"LockDataSet", 0, &IID_IFdtContainer, CALL(IFdtContainer, LockDataSet(v.tag, &v.flag)),
       L"LockDataSet TAG-1 out"},
      {"UnlockDataSet", 0, &IID_IFdtContainer, CALL(IFdtContainer, UnlockDataSet(v.tag, &v.flag)),
       L"UnlockDataSet TAG-1 out"},
      {"GetXmlSchemaPath", 0, &IID_IFdtContainer, CALL(IFdtContainer, GetXmlSchemaPath(&v.text)),
       L"GetXmlSchemaPath out"},
      {"UserDialog", 0, &IID_IFdtDialog, CALL(IFdtDialog, UserDialog(v.tag, v.doc, &v.text)),
       L"UserDialog TAG-1 <FDT a='1'/> out"},
      {"OnParameterChanged", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnParameterChanged(v.tag, nullptr)),
       L"OnParameterChanged TAG-1 (null)"},
      {"OnErrorMessage", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnErrorMessage(v.tag, v.doc)),
       L"OnErrorMessage TAG-1 <FDT a='1'/>"},
      {"OnProgress", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnProgress(v.tag, v.doc, SHORT(-7), VARIANT_TRUE)),
       L"OnProgress TAG-1 <FDT a='1'/> -7 -1"},
      {"OnUploadFinished", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnUploadFinished(v.id, VARIANT_TRUE)),
       L"OnUploadFinished c2137dd1-7842-11d4-a3c9-005004dc410f -1"},
      {"OnDownloadFinished", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnDownloadFinished(v.id, VARIANT_FALSE)),
       L"OnDownloadFinished c2137dd1-7842-11d4-a3c9-005004dc410f 0"},
      {"OnApplicationClosed", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnApplicationClosed(v.id)),
       L"OnApplicationClosed c2137dd1-7842-11d4-a3c9-005004dc410f"},
      {"OnFunctionChanged", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnFunctionChanged(v.tag)), L"OnFunctionChanged TAG-1"},
      {"OnChannelFunctionChanged", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnChannelFunctionChanged(v.tag, v.doc)),
       L"OnChannelFunctionChanged TAG-1 <FDT a='1'/>"},
      {"OnPrint", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnPrint(v.tag, v.doc)), L"OnPrint TAG-1 <FDT a='1'/>"},
      {"OnNavigation", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnNavigation(v.tag)), L"OnNavigation TAG-1"},
      {"OnOnlineStateChanged", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnOnlineStateChanged(v.tag, VARIANT_TRUE)),
       L"OnOnlineStateChanged TAG-1 -1"},
      {"OnPreparedToRelease", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnPreparedToRelease(v.tag)),
       L"OnPreparedToRelease TAG-1"},
      {"OnPreparedToReleaseCommunication", 0, &IID_IDtmEvents,
       CALL(IDtmEvents, OnPreparedToReleaseCommunication(v.tag)), L"OnPreparedToReleaseCommunication TAG-1"},
      {"OnInvokedFunctionFinished", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnInvokedFunctionFinished(v.id, VARIANT_TRUE)),
       L"OnInvokedFunctionFinished c2137dd1-7842-11d4-a3c9-005004dc410f -1"},
      {"IDtmEvents::OnScanResponse", 0, &IID_IDtmEvents, CALL(IDtmEvents, OnScanResponse(v.id, v.doc)),
       L"OnScanResponse c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/>"},
      {"OnStateChanged", 0, &IID_IDtmEvents2, CALL(IDtmEvents2, OnStateChanged(v.tag, v.doc)),
       L"OnStateChanged TAG-1 <FDT a='1'/>"},
      {"OnStartTransaction", 0, &IID_IDtmAuditTrailEvents,
       CALL(IDtmAuditTrailEvents, OnStartTransaction(v.tag, &v.flag)), L"OnStartTransaction TAG-1 out"},
      {"OnAuditTrailEvent", 0, &IID_IDtmAuditTrailEvents, CALL(IDtmAuditTrailEvents, OnAuditTrailEvent(v.tag, v.doc)),
       L"OnAuditTrailEvent TAG-1 <FDT a='1'/>"},
      {"OnEndTransaction", 0, &IID_IDtmAuditTrailEvents, CALL(IDtmAuditTrailEvents, OnEndTransaction(v.tag, &v.flag)),
       L"OnEndTransaction TAG-1 out"},
      {"OpenActiveXControlRequest", 0, &IID_IFdtActiveX,
       CALL(IFdtActiveX, OpenActiveXControlRequest(v.tag, v.doc, &v.flag)),
       L"OpenActiveXControlRequest TAG-1 <FDT a='1'/> out"},
      {"CloseActiveXControlRequest", 0, &IID_IFdtActiveX, CALL(IFdtActiveX, CloseActiveXControlRequest(v.id, &v.flag)),
       L"CloseActiveXControlRequest c2137dd1-7842-11d4-a3c9-005004dc410f out"},
      {"GetParentNodes", 0, &IID_IFdtTopology, CALL(IFdtTopology, GetParentNodes(v.tag, &v.text)),
       L"GetParentNodes TAG-1 out"},
      {"GetChildNodes", 0, &IID_IFdtTopology, CALL(IFdtTopology, GetChildNodes(v.tag, v.doc, &v.text)),
       L"GetChildNodes TAG-1 <FDT a='1'/> out"},
      {"CreateChild", 0, &IID_IFdtTopology, CALL(IFdtTopology, CreateChild(v.doc, v.tag, &v.text)),
       L"CreateChild <FDT a='1'/> TAG-1 out"},
      {"DeleteChild", 0, &IID_IFdtTopology, CALL(IFdtTopology, DeleteChild(v.tag, v.doc, &v.flag)),
       L"DeleteChild TAG-1 <FDT a='1'/> out"},
      {"GetDtmInfoList", 0, &IID_IFdtTopology, CALL(IFdtTopology, GetDtmInfoList(&v.text)), L"GetDtmInfoList out"},
      {"MoveChild", 0, &IID_IFdtTopology, CALL(IFdtTopology, MoveChild(v.tag, v.doc, &v.flag)),
       L"MoveChild TAG-1 <FDT a='1'/> out"},
      {"ReleaseDtmForSystemTag", 0, &IID_IFdtTopology, CALL(IFdtTopology, ReleaseDtmForSystemTag(v.tag, &v.flag)),
       L"ReleaseDtmForSystemTag TAG-1 out"},
      {"IFrameScanEvents::OnScanResponse", 0, &IID_IFrameScanEvents,
       CALL(IFrameScanEvents, OnScanResponse(v.id, v.doc)),
       L"OnScanResponse c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/>"},
      {"OnScanHardwareResponse", 0, &IID_IFrameScanEvents, CALL(IFrameScanEvents, OnScanHardwareResponse(v.id, v.doc)),
       L"OnScanHardwareResponse c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/>"},
      {"NavigationA", 0, &IID_IFrameNavigation, CALL(IFrameNavigation, NavigationA(v.tag, v.doc)),
       L"NavigationA TAG-1 <FDT a='1'/>"},
      {"NavigationD", 0, &IID_IFrameNavigation, CALL(IFrameNavigation, NavigationD(v.tag, nullptr)),
       L"NavigationD TAG-1 (null)"},
      {"NavigationC", 0, &IID_IFrameNavigation, CALL(IFrameNavigation, NavigationC(v.doc, v.tag)),
       L"NavigationC <FDT a='1'/> TAG-1"},
      {"NavigationB", 0, &IID_IFrameNavigation, CALL(IFrameNavigation, NavigationB(v.tag, v.id)),
       L"NavigationB TAG-1 c2137dd1-7842-11d4-a3c9-005004dc410f"},
      // The parent channel.
      {"Abort", 1, &IID_IFdtCommunication, CALL(IFdtCommunication, Abort(v.doc)), L"Abort <FDT a='1'/>"},
      {"DisconnectRequest", 1, &IID_IFdtCommunication, CALL(IFdtCommunication, DisconnectRequest(v.id, v.doc, &v.flag)),
       L"DisconnectRequest c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/> out"},
      {"TransactionRequest", 1, &IID_IFdtCommunication,
       CALL(IFdtCommunication, TransactionRequest(v.id, v.doc, &v.flag)),
       L"TransactionRequest c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/> out"},
      {"GetSupportedProtocols", 1, &IID_IFdtCommunication, CALL(IFdtCommunication, GetSupportedProtocols(&v.text)),
       L"GetSupportedProtocols out"},
      {"SequenceBegin", 1, &IID_IFdtCommunication, CALL(IFdtCommunication, SequenceBegin(v.doc, &v.flag)),
       L"SequenceBegin <FDT a='1'/> out"},
      {"SequenceStart", 1, &IID_IFdtCommunication, CALL(IFdtCommunication, SequenceStart(v.doc, &v.flag)),
       L"SequenceStart <FDT a='1'/> out"},
      {"SequenceEnd", 1, &IID_IFdtCommunication, CALL(IFdtCommunication, SequenceEnd(v.doc, &v.flag)),
       L"SequenceEnd <FDT a='1'/> out"},
      // A child DTM of the frame's project.
      {"InitNew", 2, &IID_IDtm, CALL(IDtm, InitNew(v.doc, &v.flag)), L"InitNew <FDT a='1'/> out"},
      {"Config", 2, &IID_IDtm, CALL(IDtm, Config(v.doc, &v.flag)), L"Config <FDT a='1'/> out"},
      {"IDtm::PrepareToRelease", 2, &IID_IDtm, CALL(IDtm, PrepareToRelease(&v.flag)), L"PrepareToRelease out"},
      {"PrepareToReleaseCommunication", 2, &IID_IDtm, CALL(IDtm, PrepareToReleaseCommunication(&v.flag)),
       L"PrepareToReleaseCommunication out"},
      {"ReleaseCommunication", 2, &IID_IDtm, CALL(IDtm, ReleaseCommunication(&v.flag)), L"ReleaseCommunication out"},
      {"PrepareToDelete", 2, &IID_IDtm, CALL(IDtm, PrepareToDelete(&v.flag)), L"PrepareToDelete out"},
      {"SetLanguage", 2, &IID_IDtm, CALL(IDtm, SetLanguage(LONG(-1031), &v.flag)), L"SetLanguage -1031 out"},
      {"GetFunctions", 2, &IID_IDtm, CALL(IDtm, GetFunctions(v.doc, &v.text)), L"GetFunctions <FDT a='1'/> out"},
      {"InvokeFunctionRequest", 2, &IID_IDtm, CALL(IDtm, InvokeFunctionRequest(v.id, v.doc, &v.flag)),
       L"InvokeFunctionRequest c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/> out"},
      {"PrivateDialogEnabled", 2, &IID_IDtm, CALL(IDtm, PrivateDialogEnabled(VARIANT_TRUE, &v.flag)),
       L"PrivateDialogEnabled -1 out"},
      {"GetParameters", 2, &IID_IDtmParameter, CALL(IDtmParameter, GetParameters(v.tag, &v.text)),
       L"GetParameters TAG-1 out"},
      {"SetParameters", 2, &IID_IDtmParameter, CALL(IDtmParameter, SetParameters(v.tag, v.doc, &v.flag)),
       L"SetParameters TAG-1 <FDT a='1'/> out"},
      // The communication client's sink.
      {"OnAbort", 3, &IID_IFdtCommunicationEvents, CALL(IFdtCommunicationEvents, OnAbort(v.id)),
       L"OnAbort c2137dd1-7842-11d4-a3c9-005004dc410f"},
      {"OnConnectResponse", 3, &IID_IFdtCommunicationEvents,
       CALL(IFdtCommunicationEvents, OnConnectResponse(v.id, v.doc)),
       L"OnConnectResponse c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/>"},
      {"OnDisconnectResponse", 3, &IID_IFdtCommunicationEvents,
       CALL(IFdtCommunicationEvents, OnDisconnectResponse(v.id, v.doc)),
       L"OnDisconnectResponse c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/>"},
      {"OnTransactionResponse", 3, &IID_IFdtCommunicationEvents,
       CALL(IFdtCommunicationEvents, OnTransactionResponse(v.id, v.doc)),
       L"OnTransactionResponse c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/>"},
      {"OnConnectResponse2", 3, &IID_IFdtCommunicationEvents2,
       CALL(IFdtCommunicationEvents2, OnConnectResponse2(v.id, v.tag, v.doc)),
       L"OnConnectResponse2 c2137dd1-7842-11d4-a3c9-005004dc410f TAG-1 <FDT a='1'/>"},
      // A user interface control.
      {"IDtmActiveXControl::PrepareToRelease", 4, &IID_IDtmActiveXControl,
       CALL(IDtmActiveXControl, PrepareToRelease(&v.flag)), L"PrepareToRelease out"},
  };
}
#undef CALL

// COM identity is defined on IUnknown alone: one object may expose different addresses for its
// other interfaces, but repeated queries for IUnknown give the same pointer. A proxy has an
// IUnknown of its own, so it compares unequal to the object behind it. Both arguments must be
// non-null.
bool SameObject(IUnknown* a, IUnknown* b) {
  CComPtr<IUnknown> ua, ub;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
  return ua.p == ub.p;
}

TEST_F(ProxyTest, EachCallRunsOnTheOwningThreadWithItsArgumentsAndResults) {
  // Indexed by ProxyCase::source. The registered interface is kept apart from the row's own iid,
  // because the table is asked for the former and the proxy is then queried for the latter.
  const struct {
    DWORD cookie;
    const IID* registered;
    Recorder* recorder;
    IUnknown* object;
    std::thread::id thread;
  } sources[] = {
      {containerCookie_, &IID_IFdtContainer, &frame_->recorder, static_cast<IFdtContainer*>(frame_.get()),
       frameThread_.Id()},
      {channelCookie_, &IID_IFdtCommunication, &channel_->recorder, static_cast<IFdtCommunication*>(channel_.get()),
       frameThread_.Id()},
      {childCookie_, &IID_IDtm, &child_->recorder, static_cast<IDtm*>(child_.get()), frameThread_.Id()},
      {sinkCookie_, &IID_IFdtCommunicationEvents, &sink_->recorder, static_cast<IFdtCommunicationEvents*>(sink_.get()),
       sinkThread_.Id()},
      {controlCookie_, &IID_IDtmActiveXControl, &control_->recorder, static_cast<IDtmActiveXControl*>(control_.get()),
       uiThread_.Id()},
  };
  // Declared before the loop so that it outlives the rows, whose lambdas refer to it.
  Values v;
  for (const ProxyCase& c : Cases(v)) {
    SCOPED_TRACE(c.label);
    const auto& source = sources[c.source];
    CComPtr<IUnknown> proxy = Fetch(source.cookie, *source.registered, *c.iid);
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(proxy.p == source.object) << "the object itself instead of a proxy";
    // Leaves only the call of this row in the recorder, so the count of one below also catches a
    // call delivered twice.
    source.recorder->Clear();
    // Values left from the previous row could satisfy the checks below: an old text would be taken
    // for this row's result, and an old VARIANT_TRUE would hide a flag that never came back.
    v.flag = VARIANT_FALSE;
    SysFreeString(v.text);
    v.text = nullptr;

    // The call is synchronous: it returns after the owner's thread has finished the method, so the
    // recorder can be read right away.
    EXPECT_EQ(c.call(proxy.p), S_OK);

    const auto calls = source.recorder->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].line, c.expected);
    EXPECT_EQ(calls[0].thread, source.thread);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    // Out-values come back: a text result names its method, a flag is VARIANT_TRUE.
    const std::wstring expected = c.expected;
    if (expected.ends_with(L" out")) {
      // The method name is taken from the expected line, not from the label, which may be
      // qualified. "UserDialog TAG-1 <FDT a='1'/> out" has its first space at index 10, which
      // gives "UserDialog" and the expected text "UserDialog result".
      const std::wstring method = expected.substr(0, expected.find(L' '));
      // A text method that returned nothing ends up in the flag branch and fails there, because
      // the flag was reset to VARIANT_FALSE before the call.
      if (v.text)
        EXPECT_EQ(std::wstring(v.text), method + L" result");
      else
        EXPECT_EQ(v.flag, VARIANT_TRUE);
    }
  }
}

TEST_F(ProxyTest, TheUpdateOfAControlKeepsItsVariant) {
  CComPtr<IUnknown> update = Fetch(controlCookie_, IID_IDtmActiveXControl, IID_IUpdateUI);
  ASSERT_TRUE(update);
  // A wide string makes this a VT_BSTR variant. It is passed by value, so both its type and its
  // text have to survive the trip for the recorded line to match.
  _variant_t data(L"<MethodPage id='7'/>");
  EXPECT_EQ(static_cast<IUpdateUI*>(update.p)->UpdateUI(5000, data), S_OK);
  const auto calls = control_->recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].line, L"UpdateUI 5000 <MethodPage id='7'/>");
  EXPECT_EQ(calls[0].thread, uiThread_.Id());
}

// The sink travels from its events thread through a worker to the frame's channel; the frame
// calls it back on its own thread, and the calls run on the events thread.
TEST_F(ProxyTest, ASinkPassedToTheChannelCallsBackOnItsOwnThread) {
  Values v;
  // On this thread the sink is already a proxy. Passing it on marshals a proxy, and the channel
  // must end up with a reference that leads to the sink's own apartment.
  CComPtr<IUnknown> sinkProxy = Fetch(sinkCookie_, IID_IFdtCommunicationEvents, IID_IFdtCommunicationEvents);
  CComPtr<IUnknown> channelProxy = Fetch(channelCookie_, IID_IFdtCommunication, IID_IFdtCommunication);
  ASSERT_TRUE(sinkProxy && channelProxy);
  // The parameter is a BSTR, so the constant is copied into one for the call and freed afterwards.
  // The recorded line contains its text.
  BSTR hart = SysAllocString(FdtHartProtocolId);
  EXPECT_EQ(static_cast<IFdtCommunication*>(channelProxy.p)
                ->ConnectRequest(static_cast<IFdtCommunicationEvents*>(sinkProxy.p), v.id, hart, v.doc, &v.flag),
            S_OK);
  SysFreeString(hart);
  EXPECT_EQ(v.flag, VARIANT_TRUE);
  auto calls = channel_->recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].line,
            L"ConnectRequest itf c2137dd1-7842-11d4-a3c9-005004dc410f 036D1498-387B-11D4-86E1-00E0987270B9 "
            L"<FDT a='1'/> out");
  // The recorder keeps the interface arguments it was given; in the recorded line they appear only
  // as "itf".
  const auto received = channel_->recorder.Received();
  ASSERT_EQ(received.size(), 1u);

  // The pointer was unmarshalled for the frame's apartment and is valid only there, so the calls
  // back are made on that thread.
  frameThread_.Run([&] {
    CComQIPtr<IFdtCommunicationEvents> events(received[0].p);
    ASSERT_TRUE(events);
    // Getting the sink itself here would mean that it had crossed apartments unwrapped, and its
    // methods would run on the frame's thread.
    EXPECT_FALSE(SameObject(events, static_cast<IFdtCommunicationEvents*>(sink_.get())));
    EXPECT_EQ(events->OnConnectResponse(v.id, v.doc), S_OK);
    // The second events interface was never passed itself; it is obtained by querying the received
    // one, which has to work through the proxy as well.
    CComQIPtr<IFdtCommunicationEvents2> events2(received[0].p);
    ASSERT_TRUE(events2);
    EXPECT_EQ(events2->OnConnectResponse2(v.id, v.tag, v.doc), S_OK);
  });
  calls = sink_->recorder.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].line, L"OnConnectResponse c2137dd1-7842-11d4-a3c9-005004dc410f <FDT a='1'/>");
  EXPECT_EQ(calls[1].line, L"OnConnectResponse2 c2137dd1-7842-11d4-a3c9-005004dc410f TAG-1 <FDT a='1'/>");
  EXPECT_EQ(calls[0].thread, sinkThread_.Id());
  EXPECT_EQ(calls[1].thread, sinkThread_.Id());
}

// A sink of the worker's own apartment: the frame's call back reaches the worker while the worker
// waits for the frame.
TEST_F(ProxyTest, ACallBackIntoTheWaitingCallerIsServed) {
  Values v;
  // Not registered in the table: passing it to ConnectRequest marshals it from the test thread,
  // which makes this apartment its home.
  SinkObject local;
  CComPtr<IUnknown> channelProxy = Fetch(channelCookie_, IID_IFdtCommunication, IID_IFdtCommunication);
  ASSERT_TRUE(channelProxy);
  // The id also stands in for the protocol here, as this test does not look at the recorded
  // arguments.
  EXPECT_EQ(static_cast<IFdtCommunication*>(channelProxy.p)
                ->ConnectRequest(static_cast<IFdtCommunicationEvents*>(&local), v.id, v.id, v.doc, &v.flag),
            S_OK);
  const auto received = channel_->recorder.Received();
  ASSERT_EQ(received.size(), 1u);
  // The frame's thread blocks in OnTransactionResponse until this thread runs it, while this
  // thread waits for the frame. The message loop inside Run breaks that circle; a plain wait on
  // the event would deadlock.
  frameThread_.Run([&] {
    CComQIPtr<IFdtCommunicationEvents> events(received[0].p);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->OnTransactionResponse(v.id, v.doc), S_OK);
  });
  const auto calls = local.recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  // The channel's recorder still refers to local, which is destroyed at the end of this test. The
  // clearing in TearDown would come too late.
  channel_->recorder.Clear();
}

// A DTM returned by the frame's topology is usable on the worker, and calls on it run on the
// frame's thread; handed on to a control, it is usable there too.
TEST_F(ProxyTest, ADtmReturnedByTheTopologyIsWrappedForEachThread) {
  Values v;
  CComPtr<IUnknown> topology = Fetch(containerCookie_, IID_IFdtContainer, IID_IFdtTopology);
  ASSERT_TRUE(topology);
  // An interface returned through an out parameter is unmarshalled for the calling thread, so this
  // is a proxy for the test thread, and the CComPtr releases it there.
  CComPtr<IDtm> dtm;
  EXPECT_EQ(static_cast<IFdtTopology*>(topology.p)->GetDtmForSystemTag(v.tag, &dtm), S_OK);
  ASSERT_TRUE(dtm);
  EXPECT_FALSE(SameObject(dtm, static_cast<IDtm*>(child_.get())));

  CComQIPtr<IDtmParameter> parameters(dtm.p);
  ASSERT_TRUE(parameters);
  EXPECT_EQ(parameters->GetParameters(v.tag, &v.text), S_OK);
  ASSERT_TRUE(v.text);
  EXPECT_EQ(std::wstring(v.text), L"GetParameters result");
  auto calls = child_->recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].thread, frameThread_.Id());

  CComPtr<IUnknown> control = Fetch(controlCookie_, IID_IDtmActiveXControl, IID_IDtmActiveXControl);
  ASSERT_TRUE(control);
  // The worker's proxy is marshalled once more, from the worker to the user interface's thread.
  // What the control receives must still lead to the child on the frame's thread.
  EXPECT_EQ(static_cast<IDtmActiveXControl*>(control.p)->Init(v.id, v.doc, dtm, &v.flag), S_OK);
  const auto received = control_->recorder.Received();
  ASSERT_EQ(received.size(), 1u);
  uiThread_.Run([&] {
    CComQIPtr<IDtm> onUi(received[0].p);
    ASSERT_TRUE(onUi);
    // A fresh variable, because v.flag has already been handed to Init and could hold VARIANT_TRUE
    // from there.
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ(onUi->PrepareToDelete(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
  });
  // The recorder was not cleared in between, so the count includes the earlier GetParameters and
  // the new call is the second entry.
  calls = child_->recorder.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].line, L"PrepareToDelete out");
  EXPECT_EQ(calls[1].thread, frameThread_.Id());
}

// Interfaces of the frame that come back to the frame's own apartment arrive as the objects
// themselves.
TEST_F(ProxyTest, InterfacesPassedBackHomeArriveUnwrapped) {
  Values v;
  CComPtr<IUnknown> container = Fetch(containerCookie_, IID_IFdtContainer, IID_IFdtContainer);
  CComPtr<IUnknown> channel = Fetch(channelCookie_, IID_IFdtCommunication, IID_IFdtCommunication);
  CComPtr<IUnknown> dtm = Fetch(childCookie_, IID_IDtm, IID_IDtm);
  ASSERT_TRUE(container && channel && dtm);
  // Container, channel and DTM are all owned by the frame's thread. The arguments leave here as
  // proxies and are unmarshalled in the apartment of their own objects, where COM yields the
  // direct pointer.
  EXPECT_EQ(static_cast<IDtm*>(dtm.p)->Environment(v.tag, static_cast<IFdtContainer*>(container.p), &v.flag), S_OK);
  EXPECT_EQ(static_cast<IDtm*>(dtm.p)->SetCommunication(static_cast<IFdtCommunication*>(channel.p), &v.flag), S_OK);
  // A null interface is a legal argument and must arrive as null. It adds a third recorded call
  // but no received interface, hence three calls and two entries below.
  EXPECT_EQ(static_cast<IDtm*>(dtm.p)->SetCommunication(nullptr, &v.flag), S_OK);
  const auto calls = child_->recorder.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].line, L"Environment TAG-1 itf out");
  EXPECT_EQ(calls[2].line, L"SetCommunication null out");
  const auto received = child_->recorder.Received();
  ASSERT_EQ(received.size(), 2u);
  // Raw addresses are compared on purpose, with each object cast to the interface that was passed,
  // since the same object may have another address for another interface.
  EXPECT_EQ(static_cast<void*>(received[0].p), static_cast<void*>(static_cast<IFdtContainer*>(frame_.get())));
  EXPECT_EQ(static_cast<void*>(received[1].p), static_cast<void*>(static_cast<IFdtCommunication*>(channel_.get())));
}

TEST_F(ProxyTest, TheFrameExtensionsTravelUnderTheirConfiguredIds) {
  const GUID configured = MakeGuid("0B1E6E5A-3C1D-4F0E-9A77-5D2C8E1F4A10");
  // The setting is shared state outside the fixture, so it is in force only around the fetch, in
  // which the object is queried for the configured id.
  platform::fdt::SetFrameScanEventsIid(configured);
  Values v;
  CComPtr<IUnknown> scan = Fetch(containerCookie_, IID_IFdtContainer, configured);
  // Set back before the assertion, which can leave the test early; later tests would otherwise run
  // with this id. The pointer already fetched is still used for the call below.
  platform::fdt::SetFrameScanEventsIid(GUID_NULL);
  ASSERT_TRUE(scan);
  EXPECT_EQ(static_cast<IFrameScanEvents*>(scan.p)->OnScanHardwareResponse(v.id, v.doc), S_OK);
  const auto calls = frame_->recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].thread, frameThread_.Id());
}

}  // namespace
