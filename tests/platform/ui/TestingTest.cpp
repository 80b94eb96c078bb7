/*
 * Checks the UI test helpers themselves: the text that a message log gives for each message, its
 * nesting depth, its filters and thread scope, and when the pump stops. Each test starts from a
 * visible top-level window and a child of it, sends or posts messages to them, and compares the
 * log's lines or the pump's count with exact values. A log sees only what arrives while it exists,
 * so it is created before the messages it should hold. Handlers registered with On run inside
 * those messages and produce the nested or follow-up traffic.
 */
#include "UiTestSupport.h"

#include <thread>

#include "platform/win32/AtlWindow.h"
#include "platform/win32/MessageQueue.h"

namespace {

using platform::ui::test::LogName;
using platform::ui::test::MessageLog;
using platform::ui::test::PumpUntilIdle;
using platform::ui::test::SetLogName;
using uitest::UiTest;

class TestingTest : public UiTest {
 protected:
  void SetUp() override {
    view_ = Top(L"VIEW", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
    edit_ = Child(view_, 20001, WS_VISIBLE, {0, 0, 100, 20});
    // Left in the queue, these paints would be handled by a later pump and upset the exact counts
    // and lines expected below.
    PumpUntilIdle();  // the first paint of the windows shown
  }
  HWND view_, edit_;
};

TEST_F(TestingTest, LinesNameTheWindowTheMessageAndItsNotification) {
  // Notification codes are negative numbers held in an unsigned field, hence the casts: -2 is
  // NM_CLICK and -530 is TTN_GETDISPINFOW. The -999 below has no name in the log and is printed as
  // a signed number.
  NMHDR click{edit_, 20002, static_cast<UINT>(-2)};
  NMHDR tip{edit_, 7, static_cast<UINT>(-530)};
  NMHDR unknown{edit_, 7, static_cast<UINT>(-999)};
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::wstring line;
  };
  const LPARAM sender = reinterpret_cast<LPARAM>(edit_);
  // For WM_COMMAND the high word of wParam is the code and the low word the id: 0x200 with a
  // sender is EN_KILLFOCUS. With a zero lParam there is no control, and the high word tells a menu
  // (0) from an accelerator (1).
  const Case cases[] = {
      {WM_COMMAND, MAKEWPARAM(20001, 0x200), sender, L"VIEW <- WM_COMMAND EN_KILLFOCUS id=20001"},
      {WM_COMMAND, MAKEWPARAM(20001, 7), sender, L"VIEW <- WM_COMMAND code=0x7 id=20001"},
      {WM_COMMAND, MAKEWPARAM(5, 0), 0, L"VIEW <- WM_COMMAND menu id=5"},
      {WM_COMMAND, MAKEWPARAM(5, 1), 0, L"VIEW <- WM_COMMAND accelerator id=5"},
      {WM_NOTIFY, 20002, reinterpret_cast<LPARAM>(&click), L"VIEW <- WM_NOTIFY NM_CLICK id=20002"},
      {WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&tip), L"VIEW <- WM_NOTIFY TTN_GETDISPINFOW id=7"},
      {WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&unknown), L"VIEW <- WM_NOTIFY code=-999 id=7"},
      {WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0), MAKELPARAM(3, 4), L"VIEW <- WM_PARENTNOTIFY WM_LBUTTONDOWN (3,4)"},
      {WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"), L"VIEW <- WM_SETTEXT"},
      {0x901F, 0, 0, L"VIEW <- 0x901F"},
      {WM_USER + 5, 0, 0, L"VIEW <- 0x0405"},
  };
  for (const Case& c : cases) {
    // A new log for each case, so that its lines hold this one message and nothing from the case
    // before.
    MessageLog log;
    SendMessageW(view_, c.message, c.wParam, c.lParam);
    EXPECT_EQ(log.Lines(), std::vector<std::wstring>{c.line});
  }
  // Without a name of its own a window shows as class and control id. An empty name brings that
  // form back, and a handle that is no window gives "?".
  EXPECT_EQ(LogName(edit_), L"Pane#20001");
  SetLogName(edit_, L"EDIT");
  EXPECT_EQ(LogName(edit_), L"EDIT");
  SetLogName(edit_, L"");
  EXPECT_EQ(LogName(edit_), L"Pane#20001");
  EXPECT_EQ(LogName(reinterpret_cast<HWND>(0x7FFF0)), L"?");
}

// A window class of its own over the Pane class, as the system's controls superclass the system
// classes.
class SuperPane : public ATL::CWindowImpl<SuperPane> {
 public:
  DECLARE_WND_SUPERCLASS(nullptr, L"Pane")
  BEGIN_MSG_MAP(SuperPane)
  END_MSG_MAP()
};

TEST_F(TestingTest, ASuperclassWithoutANameShowsTheClassItSuperclasses) {
  SuperPane pane;
  RECT rect{0, 0, 10, 10};
  ASSERT_NE(pane.Create(view_, rect, L"", WS_CHILD, 0, 8U), nullptr);
  EXPECT_EQ(LogName(pane.m_hWnd), L"Pane#8");
  // The window's messages are routed to the local object, so the window has to go before the
  // object does.
  pane.DestroyWindow();
}

TEST_F(TestingTest, NestedMessagesAreIndentedAndPostedOnesMarked) {
  // The posted WM_APP reaches the view, which sends it on to the child, which sends itself WM_APP
  // + 1. No handler is registered for that one, so the chain ends at depth 2, shown as four
  // spaces.
  On(WM_APP, [&](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == view_) SendMessageW(edit_, WM_APP, 0, 0);
    else SendMessageW(edit_, WM_APP + 1, 0, 0);
    return 0;
  });
  MessageLog log;
  PostMessageW(view_, WM_APP, 0, 0);
  // Only the posted message counts; the two sent while it runs do not.
  EXPECT_EQ(PumpUntilIdle(), 1u);
  SendMessageW(view_, WM_NULL, 0, 0);
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"VIEW <- 0x8000", L"  Pane#20001 <- 0x8000",
                                                    L"    Pane#20001 <- 0x8001", L"VIEW <- WM_NULL"}));
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(entries[0].posted);
  EXPECT_FALSE(entries[1].posted);
  EXPECT_EQ(entries[2].depth, 2);

  // A log started inside a message counts depth from there.
  std::vector<std::wstring> inner;
  On(WM_APP + 2, [&](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    MessageLog nested;
    SendMessageW(edit_, WM_NULL, 0, 0);
    inner = nested.Lines();
    return 0;
  });
  SendMessageW(view_, WM_APP + 2, 0, 0);
  EXPECT_EQ(inner, std::vector<std::wstring>{L"Pane#20001 <- WM_NULL"});
}

TEST_F(TestingTest, FiltersKeepTheWindowsSubtreesAndRangesAsked) {
  HWND other = Top(L"OTHER", WS_POPUP, {0, 0, 10, 10});
  auto sendAll = [&] {
    for (HWND hwnd : {view_, edit_, other}) {
      SendMessageW(hwnd, WM_NULL, 0, 0);
      SendMessageW(hwnd, WM_APP, 0, 0);
    }
  };
  struct Case {
    const char* what;
    std::function<void(MessageLog&)> filter;
    std::vector<std::wstring> lines;
  };
  // Windows named together widen the filter, while a subtree and a range narrow each other: the
  // subtree of the child alone would give two lines, and the range leaves one. Both ends of a
  // range are included.
  const Case cases[] = {
      {"nothing", [](MessageLog&) {},
       {L"VIEW <- WM_NULL", L"VIEW <- 0x8000", L"Pane#20001 <- WM_NULL", L"Pane#20001 <- 0x8000",
        L"OTHER <- WM_NULL", L"OTHER <- 0x8000"}},
      {"a window", [&](MessageLog& log) { log.Window(view_); }, {L"VIEW <- WM_NULL", L"VIEW <- 0x8000"}},
      {"two windows", [&](MessageLog& log) { log.Window(edit_).Window(other); },
       {L"Pane#20001 <- WM_NULL", L"Pane#20001 <- 0x8000", L"OTHER <- WM_NULL", L"OTHER <- 0x8000"}},
      {"a subtree", [&](MessageLog& log) { log.Subtree(view_); },
       {L"VIEW <- WM_NULL", L"VIEW <- 0x8000", L"Pane#20001 <- WM_NULL", L"Pane#20001 <- 0x8000"}},
      {"a range", [&](MessageLog& log) { log.Range(WM_APP, WM_APP + 10); },
       {L"VIEW <- 0x8000", L"Pane#20001 <- 0x8000", L"OTHER <- 0x8000"}},
      {"a subtree and a range", [&](MessageLog& log) { log.Subtree(edit_).Range(WM_NULL, WM_NULL); },
       {L"Pane#20001 <- WM_NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageLog log;
    c.filter(log);
    sendAll();
    EXPECT_EQ(log.Lines(), c.lines);
  }
}

TEST_F(TestingTest, OtherThreadsAreRecordedOnlyWhenAsked) {
  MessageLog mine;
  MessageLog every;
  every.AllThreads();
  // The window belongs to the thread that creates it, so its messages run there and only the log
  // for all threads may show them. Joining at once puts them ahead of the view's message, which
  // the last check relies on.
  std::thread([] {
    HWND own = CreateWindowExW(0, uitest::PaneClass(), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetLogName(own, L"OWN");
    SendMessageW(own, WM_APP, 0, 0);
    DestroyWindow(own);
  }).join();
  // A message sent from another thread runs on the window's thread, and is logged there.
  HWND view = view_;
  std::thread sender([view] { SendMessageW(view, WM_APP + 3, 0, 0); });
  // The sender is blocked until this thread handles its message, so joining first would deadlock.
  // PeekMessageW delivers waiting sent messages even when it removes nothing from the queue.
  while (mine.Messages().empty()) {
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  sender.join();
  EXPECT_EQ(mine.Lines(), std::vector<std::wstring>{L"VIEW <- 0x8003"});
  const auto lines = every.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), L"OWN <- 0x8000"), lines.end());
  EXPECT_EQ(lines.back(), L"VIEW <- 0x8003");
}

TEST_F(TestingTest, PumpUntilIdleRunsEverythingQueuedAndWhatThatQueues) {
  std::vector<std::wstring> ran;
  // Message 1 posts 2, and 2 posts 3, which posts nothing. The call was queued before message 1
  // ran, so it comes ahead of message 2.
  On(WM_APP, [&](HWND, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    ran.push_back(L"message " + std::to_wstring(wParam));
    if (wParam < 3) PostMessageW(view_, WM_APP, wParam + 1, 0);
    return 0;
  });
  PostMessageW(view_, WM_APP, 1, 0);
  platform::win32::PostCallToThread(
      GetCurrentThreadId(), [&] { ran.push_back(L"call"); }, nullptr);
  EXPECT_EQ(PumpUntilIdle(), 3u) << "calls run, they are not counted";
  EXPECT_EQ(ran, (std::vector<std::wstring>{L"message 1", L"call", L"message 2", L"message 3"}));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));

  // WM_QUIT ends the pump and stays for the thread's own loop.
  PostMessageW(view_, WM_APP, 3, 0);
  PostQuitMessage(4);
  EXPECT_EQ(PumpUntilIdle(), 1u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(TestingTest, PumpUntilIdleStopsAMessageThatPostsItselfForever) {
  On(WM_APP, [&](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    PostMessageW(hwnd, WM_APP, 0, 0);
    return 0;
  });
  PostMessageW(view_, WM_APP, 0, 0);
  EXPECT_EQ(PumpUntilIdle(500), 500u);
  // One message is still queued when the limit stops the pump. With the handler gone, the last
  // pump takes it without a new one being posted.
  uitest::Handlers().clear();
  PumpUntilIdle();
}

}  // namespace
