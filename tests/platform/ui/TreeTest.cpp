/*
 * Checks how windows are ordered, related, destroyed and dumped, on one small tree that SetUp
 * builds anew for each test. A visible popup holds an address control, which holds four fields,
 * and the second field holds a hidden part, so there are four levels to walk. The expected lists
 * rest on creation order: a later child lies below its earlier siblings, while a later top-level
 * window lies above the earlier ones. Some tests destroy or reorder windows halfway, and the
 * expectations after that point describe the changed tree.
 */
#include "UiTestSupport.h"

namespace {

using platform::ui::test::DumpWindowTree;
using platform::ui::test::MessageLog;
using platform::ui::test::SetLogName;
using uitest::UiTest;

// An address field as the IP-address control has it: four fields, the second holding a part of
// its own.
class TreeTest : public UiTest {
 protected:
  void SetUp() override {
    top_ = Top(L"TOP", WS_POPUP | WS_VISIBLE, {0, 0, 400, 300});
    address_ = Child(top_, 100, WS_VISIBLE | WS_TABSTOP, {10, 10, 170, 34}, WS_EX_CLIENTEDGE, L"0.0.0.0");
    // Ids run from 1 to 4, so id n is fields_[n - 1]. The rectangles hold edges, not sizes: the
    // last field spans 120 to 150 and is dumped as 120,0 30x20.
    for (int i = 0; i < 4; ++i) fields_.push_back(Child(address_, 1 + i, WS_VISIBLE, {i * 40, 0, i * 40 + 30, 20}));
    // Created without WS_VISIBLE, so the part stays hidden; enumeration must list it all the same.
    part_ = Child(fields_[1], 50, 0, {0, 0, 5, 5});
  }

  // Collects the windows in the order the callback gets them. The count is tested after the push,
  // so stopAfter = 2 yields exactly two windows, and the callback's FALSE ends the walk.
  std::vector<HWND> Enumerated(HWND parent, size_t stopAfter = 100, HWND destroyOnFirst = nullptr) {
    struct State {
      std::vector<HWND> seen;
      size_t stopAfter;
      HWND destroyOnFirst;
    } state{{}, stopAfter, destroyOnFirst};
    // The enumeration finishes before the call returns, so a pointer to the local state is good
    // for all callbacks.
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM lParam) -> BOOL {
          auto* s = reinterpret_cast<State*>(lParam);
          // An empty list marks the first callback, so the window is destroyed once, while the
          // walk is under way and before the first entry is stored.
          if (s->seen.empty() && s->destroyOnFirst) DestroyWindow(s->destroyOnFirst);
          s->seen.push_back(hwnd);
          return s->seen.size() < s->stopAfter;
        },
        reinterpret_cast<LPARAM>(&state));
    return state.seen;
  }

  HWND top_, address_, part_;
  std::vector<HWND> fields_;
};

TEST_F(TreeTest, EnumChildWindowsGoesDepthFirstInZOrder) {
  EXPECT_EQ(Enumerated(address_), (std::vector<HWND>{fields_[0], fields_[1], part_, fields_[2], fields_[3]}));
  EXPECT_EQ(Enumerated(top_), (std::vector<HWND>{address_, fields_[0], fields_[1], part_, fields_[2], fields_[3]}));
  EXPECT_EQ(Enumerated(address_, 2), (std::vector<HWND>{fields_[0], fields_[1]})) << "FALSE stops it";
  EXPECT_EQ(Enumerated(address_, 100, fields_[2]), (std::vector<HWND>{fields_[0], fields_[1], part_, fields_[3]}))
      << "a window destroyed meanwhile is passed over";
  // Only the Z order changes here. fields_[2] was destroyed by the enumeration above, so the next
  // list has three fields and the part.
  SetWindowPos(fields_[3], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Enumerated(address_), (std::vector<HWND>{fields_[3], fields_[0], fields_[1], part_}));
  EXPECT_TRUE(Enumerated(part_).empty());
}

TEST_F(TreeTest, RelationsAndIds) {
  EXPECT_EQ(GetDlgItem(address_, 3), fields_[2]);
  EXPECT_EQ(GetDlgCtrlID(fields_[2]), 3);
  EXPECT_EQ(GetDlgItem(top_, 3), nullptr) << "only direct children";
  // Reads the error of the lookup just above, so no other call may come between the two.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  EXPECT_EQ(GetDlgItem(address_, 99), nullptr);

  // The owner passed is a child window. The checks below expect its top-level window, top_, to be
  // recorded instead.
  HWND owned = Top(L"OWNED", WS_POPUP, {0, 0, 10, 10}, 0, part_);
  HWND ownedOverlapped = Top(L"OVER", 0, {0, 0, 200, 100}, 0, owned);
  struct Case {
    HWND window;
    UINT flags;
    HWND ancestor;
  };
  const Case ancestors[] = {
      {part_, GA_PARENT, fields_[1]},
      {part_, GA_ROOT, top_},
      {part_, GA_ROOTOWNER, top_},
      {top_, GA_PARENT, GetDesktopWindow()},
      {top_, GA_ROOT, top_},
      {owned, GA_ROOT, owned},
      {owned, GA_ROOTOWNER, top_},
      {ownedOverlapped, GA_ROOTOWNER, ownedOverlapped},  // GetParent gives no owner of an overlapped window
  };
  for (const Case& c : ancestors) EXPECT_EQ(GetAncestor(c.window, c.flags), c.ancestor) << c.flags;

  EXPECT_EQ(GetWindow(owned, GW_OWNER), top_) << "the owner is the top-level window of the one given";
  EXPECT_EQ(GetParent(owned), top_) << "a popup's parent is its owner";
  EXPECT_EQ(GetParent(ownedOverlapped), nullptr);
  EXPECT_EQ(GetWindow(ownedOverlapped, GW_OWNER), owned);
  EXPECT_EQ(GetWindowLongPtrW(part_, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(fields_[1]));
  EXPECT_FALSE(IsChild(top_, owned));
  EXPECT_TRUE(IsChild(top_, part_));
  EXPECT_EQ(GetWindow(address_, GW_CHILD), fields_[0]);
  EXPECT_EQ(GetWindow(part_, GW_CHILD), nullptr);
  EXPECT_EQ(GetWindow(top_, GW_HWNDFIRST), ownedOverlapped) << "the newest top-level window is on top";
}

TEST_F(TreeTest, OwnedWindowsGoFirstAndOnlyTheDestroyedChildTellsItsParent) {
  HWND owned = Top(L"OWNED", WS_POPUP, {0, 0, 10, 10}, 0, top_);
  SetLogName(address_, L"ADDRESS");
  MessageLog log;
  log.Range(WM_DESTROY, WM_DESTROY).Range(WM_PARENTNOTIFY, WM_PARENTNOTIFY);
  // Destroying a child directly tells its parent and then the grandparent, both with the child's
  // id 1, before the child gets its own WM_DESTROY.
  DestroyWindow(fields_[0]);
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"ADDRESS <- WM_PARENTNOTIFY WM_DESTROY id=1",
                                                    L"TOP <- WM_PARENTNOTIFY WM_DESTROY id=1",
                                                    L"Pane#1 <- WM_DESTROY"}));
  log.Clear();
  // The owned window goes first, then the tree from the top down. Pane#1 is absent because it is
  // already gone, and the children that go with their parent send no WM_PARENTNOTIFY.
  DestroyWindow(top_);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"OWNED <- WM_DESTROY", L"TOP <- WM_DESTROY",
                                                    L"ADDRESS <- WM_DESTROY", L"Pane#2 <- WM_DESTROY",
                                                    L"Pane#50 <- WM_DESTROY", L"Pane#3 <- WM_DESTROY",
                                                    L"Pane#4 <- WM_DESTROY"}));
}

TEST_F(TreeTest, DumpWindowTreeShowsEachWindowOnALine) {
  SetLogName(address_, L"ADDRESS");
  // Disabling adds WS_DISABLED, 0x08000000, which turns the field's 0x50000000 into the 0x58000000
  // of the last line.
  EnableWindow(fields_[3], FALSE);
  SetWindowTextW(fields_[0], L"192");
  EXPECT_EQ(DumpWindowTree(top_),
            L"TOP (0,0 400x300) style=0x90000000 \"TOP\" visible enabled\n"
            L"  ADDRESS (10,10 160x24) style=0x50010000 ex=0x00000200 \"0.0.0.0\" visible enabled\n"
            L"    Pane#1 (0,0 30x20) style=0x50000000 \"192\" visible enabled\n"
            L"    Pane#2 (40,0 30x20) style=0x50000000 \"\" visible enabled\n"
            L"      Pane#50 (0,0 5x5) style=0x40000000 \"\" hidden enabled\n"
            L"    Pane#3 (80,0 30x20) style=0x50000000 \"\" visible enabled\n"
            L"    Pane#4 (120,0 30x20) style=0x58000000 \"\" visible disabled\n");
}

}  // namespace
