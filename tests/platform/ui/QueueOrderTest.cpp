/*
 * Checks the order in which a thread's queue hands out different kinds of waiting messages, and
 * how PeekMessageW filters select among them. Each test makes several kinds wait at once, then
 * either pumps them into a log or peeks at them by range. A virtual clock decides when the timer
 * is due and what time a key message carries, so nothing depends on real time.
 */
#include "UiTestSupport.h"

#include <thread>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/VirtualClock.h"

namespace {

using platform::ui::test::KeyDown;
using platform::ui::test::KeyUp;
using platform::ui::test::MessageLog;
using platform::ui::test::PumpUntilIdle;
using platform::VirtualClock;
using uitest::UiTest;

class QueueOrderTest : public UiTest {
 protected:
  void SetUp() override {
    window_ = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    ASSERT_EQ(GetFocus(), window_) << "the window shown is active and has the focus";
    PumpUntilIdle();  // the first paint of the window shown
  }
  void TearDown() override {
    KillTimer(window_, 1);
    UiTest::TearDown();
  }
  // Time starts at 5000 and moves only through Advance, so a 100 ms timer set at once is due at
  // 5100.
  VirtualClock::Scope clock_{5000};
  HWND window_ = nullptr;
};

TEST_F(QueueOrderTest, SentPostedKeyPaintTimer) {
  ASSERT_EQ(SetTimer(window_, 1, 100, nullptr), 1u);
  VirtualClock::Advance(100);
  platform::win32::SetPaintPending(window_, true);
  KeyDown('A');
  PostMessageW(window_, WM_APP, 0, 0);
  // A message sent from another thread while all that waits.
  HWND window = window_;
  std::thread sender([window] { SendMessageW(window, WM_APP + 1, 0, 0); });
  // Waits until the other thread's message has arrived, otherwise the status check could run too
  // early.
  MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)),
            QS_SENDMESSAGE | QS_POSTMESSAGE | QS_KEY | QS_PAINT | QS_TIMER);

  MessageLog log;
  PumpUntilIdle();
  // The sender stays blocked in SendMessageW until this thread handles its message, so joining
  // before the pump would deadlock.
  sender.join();
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"W <- 0x8001", L"W <- 0x8000", L"W <- WM_KEYDOWN 'A'",
                                                    L"W <- WM_CHAR 'a'", L"W <- WM_PAINT", L"W <- WM_TIMER id=1"}))
      << "the character the key-down made is posted, so it comes before the paint";
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), 0u) << "DefWindowProc's WM_PAINT took the flag";
  KeyUp('A');
  PumpUntilIdle();
}

TEST_F(QueueOrderTest, FiltersReachEveryKindAndRetrievalIsRemembered) {
  SetTimer(window_, 1, 100, nullptr);
  VirtualClock::Advance(100);
  platform::win32::SetPaintPending(window_, true);
  // Sets the key press apart from the timer: 5000 + 100 + 7 = 5107, the time checked at the end.
  VirtualClock::Advance(7);
  KeyDown(VK_SPACE);
  PostMessageW(window_, WM_APP, 0, 0);
  struct Case {
    UINT first;
    UINT last;
    UINT found;
  };
  // A range of 0 to 0 means no filter, so the posted message wins. WM_NULL marks a range in which
  // nothing waits.
  const Case cases[] = {
      {WM_TIMER, WM_TIMER, WM_TIMER}, {WM_PAINT, WM_PAINT, WM_PAINT}, {WM_KEYFIRST, WM_KEYLAST, WM_KEYDOWN},
      {WM_APP, WM_APP, WM_APP},       {0, 0, WM_APP},                 {WM_MOUSEFIRST, WM_MOUSELAST, WM_NULL},
  };
  for (const Case& c : cases) {
    MSG msg{};
    // PM_NOREMOVE leaves the queue as it was, so each case sees the same waiting messages.
    const BOOL found = PeekMessageW(&msg, window_, c.first, c.last, PM_NOREMOVE);
    EXPECT_EQ(found != FALSE, c.found != WM_NULL) << std::hex << c.first;
    if (found) {
      EXPECT_EQ(msg.message, c.found) << std::hex << c.first;
    }
  }
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, window_) << "keys go to the focus";
  EXPECT_EQ(GetMessageTime(), 5107) << "the time the key was pressed";
  KeyUp(VK_SPACE);
  PumpUntilIdle();
}

}  // namespace
