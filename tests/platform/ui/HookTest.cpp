/*
 * Puts WH_GETMESSAGE hooks on the test's thread, posts keys and messages, and checks what the
 * hooks saw and what still reached the window. The hook procedures append to one global list, each
 * under its own number, so the list shows both the order of the calls and whether a message was
 * looked at or removed. The fixture empties that list before a test installs its hooks, and
 * unhooks them before the window goes. Since a hook runs when a message is retrieved, the expected
 * counts follow from the peeks and pumps in each test.
 */
#include "UiTestSupport.h"

#include <thread>

namespace {

using platform::ui::test::KeyDown;
using platform::ui::test::KeyUp;
using platform::ui::test::MessageLog;
using platform::ui::test::PumpUntilIdle;
using uitest::UiTest;

// One hook call: the number of the procedure, the PM_REMOVE or PM_NOREMOVE it was given, and the
// message as it stood on entry.
struct Seen {
  int hook;
  WPARAM removal;
  UINT message;
};
// Hook procedures are plain functions without a context argument, so their record has to be
// global.
std::vector<Seen> g_seen;
HHOOK g_self = nullptr;

// The focus navigation's way: Tab key-downs being removed become WM_NULL.
LRESULT CALLBACK SwallowTab(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  // The record is made before the rewrite below, so it keeps WM_KEYDOWN rather than WM_NULL.
  g_seen.push_back({1, wParam, msg->message});
  // The older hooks are called first and see the key as it was posted.
  LRESULT result = CallNextHookEx(nullptr, code, wParam, lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
    msg->message = WM_NULL;
    msg->hwnd = nullptr;
    msg->wParam = 0;
    msg->lParam = 0;
  }
  return result;
}

LRESULT CALLBACK Older(int code, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({2, wParam, reinterpret_cast<MSG*>(lParam)->message});
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK Newer(int code, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({3, wParam, reinterpret_cast<MSG*>(lParam)->message});
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK RemovesItself(int code, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({4, wParam, reinterpret_cast<MSG*>(lParam)->message});
  UnhookWindowsHookEx(g_self);
  // The handle handed on has just been unhooked, and the older hook must be reached all the same.
  return CallNextHookEx(g_self, code, wParam, lParam);
}

class HookTest : public UiTest {
 protected:
  void SetUp() override {
    window_ = Top(L"W", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    PumpUntilIdle();  // the first paint of the window shown
    // Drops the records of the test before, as the list outlives the fixture.
    g_seen.clear();
  }
  void TearDown() override {
    // A hook that a test has already removed is in this list too; its second unhooking just fails
    // and the result is ignored.
    for (HHOOK hook : hooks_) UnhookWindowsHookEx(hook);
    UiTest::TearDown();
  }
  HHOOK Hook(HOOKPROC proc) {
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, proc, nullptr, GetCurrentThreadId());
    EXPECT_NE(hook, nullptr);
    hooks_.push_back(hook);
    return hook;
  }
  HWND window_ = nullptr;
  std::vector<HHOOK> hooks_;
};

TEST_F(HookTest, ARewriteWhenRemovingKeepsTheKeyFromTheWindowButNotFromALook) {
  Hook(SwallowTab);
  KeyDown(VK_TAB);
  MSG msg;
  // The look leaves the key in the queue, so the pump below retrieves the same key again and the
  // hook runs twice for it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN) << "a look sees the key";
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_TAB));
  MessageLog log;
  log.Window(window_).Range(WM_KEYFIRST, WM_KEYLAST);
  PumpUntilIdle();
  EXPECT_TRUE(log.Lines().empty()) << "the window never gets the Tab";
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].removal, static_cast<WPARAM>(PM_NOREMOVE));
  EXPECT_EQ(g_seen[1].removal, static_cast<WPARAM>(PM_REMOVE));
  // Other keys pass untouched.
  KeyUp(VK_TAB);
  KeyDown('X');
  KeyUp('X');
  PumpUntilIdle();
  // SwallowTab tests for key-downs, so the Tab's key-up arrives. The X gives three lines because
  // its key-down is also translated into a WM_CHAR.
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"W <- WM_KEYUP VK_TAB", L"W <- WM_KEYDOWN 'X'",
                                                    L"W <- WM_CHAR 'x'", L"W <- WM_KEYUP 'X'"}));
}

TEST_F(HookTest, TheNewestRunsFirstAndCallNextHookExReachesTheOlder) {
  Hook(Older);
  HHOOK newer = Hook(Newer);
  PostMessageW(window_, WM_APP, 0, 0);
  PumpUntilIdle();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].hook, 3);
  EXPECT_EQ(g_seen[1].hook, 2);
  EXPECT_EQ(g_seen[1].message, WM_APP);

  g_seen.clear();
  UnhookWindowsHookEx(newer);
  // Older is still installed. The first message gives 4 then 2, the second gives 2 alone, three
  // records in all.
  g_self = Hook(RemovesItself);
  PostMessageW(window_, WM_APP, 0, 0);
  PostMessageW(window_, WM_APP, 1, 0);
  PumpUntilIdle();
  ASSERT_EQ(g_seen.size(), 3u) << "a hook removed while it runs still hands on, and is not called again";
  EXPECT_EQ(g_seen[0].hook, 4);
  EXPECT_EQ(g_seen[1].hook, 2);
  EXPECT_EQ(g_seen[2].hook, 2);
  EXPECT_FALSE(UnhookWindowsHookEx(g_self)) << "already gone";
}

TEST_F(HookTest, HooksBelongToTheirThread) {
  Hook(Older);
  EXPECT_EQ(SetWindowsHookExW(WH_GETMESSAGE, Older, nullptr, GetCurrentThreadId() + 4), nullptr);
  EXPECT_EQ(SetWindowsHookExW(4, Older, nullptr, 0), nullptr) << "only WH_GETMESSAGE";
  // A null window posts to the calling thread's own queue. The join comes before the check, so the
  // list is not read while the other thread may still run.
  std::thread([] {
    MSG msg;
    PostMessageW(nullptr, WM_APP, 0, 0);
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  }).join();
  EXPECT_TRUE(g_seen.empty()) << "another thread's messages pass no hook of this one";
  MSG msg;
  PostMessageW(nullptr, WM_APP, 0, 0);
  PostQuitMessage(0);
  EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  ASSERT_EQ(g_seen.size(), 2u) << "every message returned, WM_QUIT too";
  EXPECT_EQ(g_seen[1].message, WM_QUIT);
}

}  // namespace
