// What the control classes share: the state table (by value, shared and unique entries), the
// answer to the paint messages and the class registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/controls/CommCtrl.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/win32/Utf16.h"

namespace {

using platform::ui::StateTable;

// Makes up a handle from a number. No window stands behind it, which is enough because these tests
// use the handle only as a key of the table.
HWND Handle(int n) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(n)); }

// The default of 0 is what tells a newly made entry from one that has been counted in.
struct Counter {
  int value = 0;
};

// constinit makes the build fail if a table would need code to run at startup. The tables live as
// long as the process and are shared by the tests, so each test uses handles of its own and
// removes its entries at the end.
constinit StateTable<Counter> g_values;
constinit StateTable<std::shared_ptr<Counter>> g_shared;
constinit StateTable<std::unique_ptr<Counter>> g_unique;

TEST(ControlStateTable, ValueEntriesAreMadeByWithOnlyAndGoWithTheirWindow) {
  const HWND a = Handle(0x101), b = Handle(0x102);
  // Visit and Contains make nothing.
  EXPECT_FALSE(g_values.Visit(a, [](Counter* c) { return c != nullptr; }));
  EXPECT_FALSE(g_values.Contains(a));
  g_values.With(a, [](Counter& c) { c.value = 7; });
  g_values.With(b, [](Counter& c) { c.value = 9; });
  EXPECT_TRUE(g_values.Contains(a));
  EXPECT_EQ(g_values.With(a, [](Counter& c) { return c.value; }), 7);
  // Visit calls the function for a missing entry too, with a null pointer, so the function has to
  // check. With hands over a reference and makes the entry first if there is none.
  EXPECT_EQ(g_values.Visit(b, [](Counter* c) { return c ? c->value : -1; }), 9);

  // Take moves the state out and removes the entry in one step, so a second Take comes back empty.
  const std::optional<Counter> taken = g_values.Take(a);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->value, 7);
  EXPECT_FALSE(g_values.Contains(a));
  EXPECT_FALSE(g_values.Take(a).has_value());
  g_values.Erase(a);  // nothing left to erase: harmless
  // A window made again under the same handle starts from a default state.
  EXPECT_EQ(g_values.With(a, [](Counter& c) { return c.value; }), 0);
  // The read just above has made an entry for this handle again, so it has to be erased again. The
  // entry of b must come through all of this with its 9.
  g_values.Erase(a);
  EXPECT_EQ(g_values.With(b, [](Counter& c) { return c.value; }), 9);
  g_values.Erase(b);
  EXPECT_FALSE(g_values.Contains(b));
}

TEST(ControlStateTable, SharedStateOutlivesItsEraseWhileHeld) {
  const HWND a = Handle(0x201);
  // The table holds one reference and this variable the other. That is why use_count is 1 after
  // the Erase.
  const std::shared_ptr<Counter> first = g_shared.Share(a);
  ASSERT_TRUE(first);
  EXPECT_EQ(g_shared.Share(a), first);  // made once
  first->value = 5;
  g_shared.Erase(a);
  EXPECT_EQ(first->value, 5);  // still ours
  EXPECT_EQ(first.use_count(), 1);
  const std::shared_ptr<Counter> second = g_shared.Share(a);
  // The first object is still held here, so its address cannot be used again and the comparison
  // really proves that there is a new object.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->value, 0);
  g_shared.Erase(a);
}

TEST(ControlStateTable, UniqueStateIsFoundOnlyAfterPutAndReplacedByPut) {
  const HWND a = Handle(0x301);
  EXPECT_EQ(g_unique.Get(a), nullptr);
  EXPECT_FALSE(g_unique.Contains(a));  // Get makes nothing
  g_unique.Put(a, std::make_unique<Counter>(Counter{3}));
  // A borrowed pointer: the table still owns the object. The second Put below replaces that
  // object, so the test calls Get again and does not touch this pointer any more.
  Counter* state = g_unique.Get(a);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->value, 3);
  g_unique.Put(a, std::make_unique<Counter>(Counter{4}));
  ASSERT_NE(g_unique.Get(a), nullptr);
  EXPECT_EQ(g_unique.Get(a)->value, 4);
  std::optional<std::unique_ptr<Counter>> taken = g_unique.Take(a);
  // Two separate questions: the optional says whether there was an entry, and the unique_ptr
  // inside says whether that entry held an object.
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ((*taken)->value, 4);
  EXPECT_EQ(g_unique.Get(a), nullptr);
}

// Many threads on one table, each with windows of its own.
TEST(ControlStateTable, ThreadsShareOneTable) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Thread t uses ten handles from 0x1000 + t * 1000 on, for example 4096 to 4105 for thread
        // 0 and 5096 to 5105 for thread 1. The ranges do not meet, so the threads share the table
        // but no entry.
        const HWND hwnd = Handle(0x1000 + t * 1000 + i % 10);
        // The increment happens after Share has returned the pointer. It relies on one thread per
        // handle, as the counter itself has no lock.
        g_shared.Share(hwnd)->value += 1;
        g_values.With(hwnd, [](Counter& c) { ++c.value; });
        if (i >= 190) {  // the last round: each window has counted 20
          EXPECT_EQ(g_shared.Share(hwnd)->value, 20);
          EXPECT_EQ(g_values.With(hwnd, [](Counter& c) { return c.value; }), 20);
          g_shared.Erase(hwnd);
          g_values.Erase(hwnd);
        }
      }
    });
  // The checks below must wait for the join, as until then a thread could still be adding or
  // erasing entries.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i) {
      EXPECT_FALSE(g_values.Contains(Handle(0x1000 + t * 1000 + i)));
      EXPECT_FALSE(g_shared.Contains(Handle(0x1000 + t * 1000 + i)));
    }
}

TEST(ControlClassRegistration, RegistersOnceWithWhatItIsGiven) {
  // Static like the class it guards: if the test is run again in the same process, the flag is
  // already set and the class is not registered twice.
  static std::once_flag once;
  HBRUSH background = GetSysColorBrush(COLOR_BTNFACE);
  // The fields get values that differ from plain defaults, so one that is dropped on the way to
  // the window class shows up in the comparisons below.
  platform::ui::RegisterControlClass(once, {.name = L"SupportProbe",
                                            .proc = DefWindowProcW,
                                            .style = CS_DBLCLKS | CS_SAVEBITS,
                                            .cursor = IDC_IBEAM,
                                            .background = background,
                                            .classExtra = 8,
                                            .windowExtra = 24});
  // A second call with the same flag registers nothing, not even under another name.
  platform::ui::RegisterControlClass(once, {.name = L"SupportProbeAgain", .proc = DefWindowProcW});
  WNDCLASSEXW wc{};
  // GetClassInfoExW expects the size of the structure to be filled in before the call.
  wc.cbSize = sizeof wc;
  ASSERT_TRUE(GetClassInfoExW(nullptr, L"SupportProbe", &wc));
  EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS | CS_SAVEBITS));
  EXPECT_EQ(wc.lpfnWndProc, &DefWindowProcW);
  // LoadCursorW gives the same shared handle for a system cursor on every call, so comparing
  // handles is enough.
  EXPECT_EQ(wc.hCursor, LoadCursorW(nullptr, IDC_IBEAM));
  EXPECT_EQ(wc.hbrBackground, background);
  EXPECT_EQ(wc.cbClsExtra, 8);
  EXPECT_EQ(wc.cbWndExtra, 24);
  WNDCLASSEXW again{};
  again.cbSize = sizeof again;
  EXPECT_FALSE(GetClassInfoExW(nullptr, L"SupportProbeAgain", &again));
}

// One entry per call of the paint function, in order. The DC of a WM_PRINTCLIENT or WM_PAINT is
// kept only to be compared, not to be drawn on later.
std::vector<std::pair<HWND, HDC>> g_painted;
void RecordPaint(HWND hwnd, HDC hdc) { g_painted.emplace_back(hwnd, hdc); }

// Puts AnswerPaint behind the window's paint messages, with RecordPaint in place of real drawing,
// so the tests can see how often it paints and on which DC.
class AnswerPaintTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_painted.clear();
    const auto answer = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      return platform::ui::AnswerPaint(hwnd, message, wParam, RecordPaint);
    };
    // The handlers are set before the window is made, so that even its first paint goes through
    // AnswerPaint.
    On(WM_PAINT, answer);
    On(WM_PRINTCLIENT, answer);
    window_ = Top(L"PAINTED", WS_POPUP | WS_VISIBLE, RECT{20, 20, 120, 80});
  }
  HWND window_ = nullptr;
};

TEST_F(AnswerPaintTest, PaintPaintsOnceBetweenBeginAndEndAndValidates) {
  InvalidateRect(window_, nullptr, TRUE);
  // Drops whatever was painted while the window was being created and shown, so the count of 1
  // below belongs to UpdateWindow alone.
  g_painted.clear();
  // UpdateWindow sends WM_PAINT straight to the window procedure if there is an update region, so
  // no message loop is needed here.
  UpdateWindow(window_);
  ASSERT_EQ(g_painted.size(), 1u);
  EXPECT_EQ(g_painted[0].first, window_);
  EXPECT_NE(g_painted[0].second, nullptr);
  RECT update{};
  // FALSE means there is no update region left. If one remained, Windows would go on producing
  // WM_PAINT for the window.
  EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE));  // the update region was taken
}

TEST_F(AnswerPaintTest, PrintClientPaintsOnTheGivenDc) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  g_painted.clear();
  // The DC travels in wParam. Finding the same handle in the record shows that the painter drew on
  // the caller's DC and did not open one of its own.
  EXPECT_EQ(SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT), 0);
  ASSERT_EQ(g_painted.size(), 1u);
  EXPECT_EQ(g_painted[0].first, window_);
  EXPECT_EQ(g_painted[0].second, memory);
  DeleteDC(memory);
}

}  // namespace

// The controls that make their own tooltip take it down with them.
class OwnedTooltipTest : public uitest::UiTest {
 protected:
  // Tooltips are top-level windows, so they are found by walking the top-level windows and
  // comparing the owner, not among the children. The callback captures nothing, because it has to
  // convert to a plain function pointer; the owner and the result list reach it through lParam.
  static std::vector<HWND> OwnedTooltips(HWND owner) {
    struct Search {
      HWND owner;
      std::vector<HWND> found;
    } search{owner, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lParam);
          if (GetWindow(hwnd, GW_OWNER) == s->owner && uitest::ClassOf(hwnd) == TOOLTIPS_CLASSW) s->found.push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
};

TEST_F(OwnedTooltipTest, StatusBarAndToolbarDestroyTheirTooltip) {

  struct Case {
    const wchar_t* className;
    DWORD tooltipStyle;
  };
  const Case cases[] = {{STATUSCLASSNAMEW, SBARS_TOOLTIPS}, {TOOLBARCLASSNAMEW, TBSTYLE_TOOLTIPS}};
  HWND top = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200});
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.className));
    // A popup's owner is a top-level window: the bar's tooltip is the one that comes with it.
    const std::vector<HWND> before = OwnedTooltips(top);
    HWND bar = Child(top, 1, WS_VISIBLE | c.tooltipStyle, RECT{0, 0, 300, 24}, 0, L"", c.className);
    std::vector<HWND> tips = OwnedTooltips(top);
    // What remains is the difference between the two lists. The frame owns the tooltip of each
    // bar, so a tooltip that was there before would otherwise be mistaken for the new one.
    std::erase_if(tips, [&](HWND tip) { return std::find(before.begin(), before.end(), tip) != before.end(); });
    ASSERT_EQ(tips.size(), 1u);
    DestroyWindow(bar);
    EXPECT_FALSE(IsWindow(tips[0]));
  }
  // The helper itself: the handle is cleared, and a second call finds nothing to do.
  HWND tooltip = platform::ui::CreateOwnedTooltip(top);
  // A copy of the handle is needed because DestroyOwnedTooltip sets the variable it is given to
  // null, and the test still has to ask whether the window is gone.
  HWND made = tooltip;
  ASSERT_NE(made, nullptr);
  platform::ui::DestroyOwnedTooltip(tooltip);
  EXPECT_EQ(tooltip, nullptr);
  EXPECT_FALSE(IsWindow(made));
  platform::ui::DestroyOwnedTooltip(tooltip);
}
