// The dialog manager: dialogs made from templates (sizes, the order of the creation messages,
// answers through DWLP_MSGRESULT), the item helpers, and keyboard navigation through
// IsDialogMessageW (Tab, Shift+Tab, arrows in a radio group, Enter, Escape).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/dialogs/Dialogs.h"

namespace {

using platform::ui::test::MessageLog;

// What the dialog procedure of the tests saw and answers.
struct ProcRecord {
  std::vector<WORD> commands;     // WM_COMMAND ids
  HWND initFocusParam = nullptr;  // WM_INITDIALOG's wParam
  LPARAM initParam = 0;
  INT_PTR initAnswer = TRUE;
  std::vector<HELPINFO> help;  // WM_HELP that reached the dialog
  bool takeSetFont = false;    // the procedure handles WM_SETFONT itself
};
ProcRecord& Record() {
  static ProcRecord record;
  return record;
}

constexpr UINT kAskAnswer = WM_APP + 1;

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Record().initFocusParam = reinterpret_cast<HWND>(wParam);
      Record().initParam = lParam;
      return Record().initAnswer;
    case WM_COMMAND:
      Record().commands.push_back(LOWORD(wParam));
      return TRUE;
    case WM_SETFONT:
      return Record().takeSetFont ? TRUE : FALSE;
    case WM_HELP:
      Record().help.push_back(*reinterpret_cast<const HELPINFO*>(lParam));
      return TRUE;
    case kAskAnswer:
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(wParam) * 2);
      return TRUE;
    default:
      return FALSE;
  }
}

class DialogTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    Record() = ProcRecord{};
    codes_.clear();
    clicks_.clear();
    keysSeen_.clear();
    // The items are panes that answer WM_GETDLGCODE from codes_ and record BM_CLICK and keys.
    uitest::PaneClass();
    On(WM_GETDLGCODE, [this](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
      auto it = codes_.find(hwnd);
      return it == codes_.end() ? 0 : it->second;
    });
    On(BM_CLICK, [this](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
      clicks_.push_back(hwnd);
      return 0;
    });
    On(WM_KEYDOWN, [this](HWND hwnd, UINT, WPARAM key, LPARAM) -> std::optional<LRESULT> {
      keysSeen_.push_back({hwnd, static_cast<UINT>(key)});
      return 0;
    });
  }
  void TearDown() override {
    for (HWND dialog : dialogs_)
      if (IsWindow(dialog)) DestroyWindow(dialog);
    uitest::UiTest::TearDown();
  }

  HWND Make(const DialogTemplate& t, HWND parent = nullptr, LPARAM init = 0) {
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, parent, TestDialogProc, init);
    if (dialog) dialogs_.push_back(dialog);
    return dialog;
  }

  // Runs the thread's messages through the dialog manager, as a modeless dialog's loop does.
  static void PumpDialog(HWND dialog) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }

  std::map<HWND, LRESULT> codes_;
  std::vector<HWND> clicks_;
  std::vector<std::pair<HWND, UINT>> keysSeen_;
  std::vector<HWND> dialogs_;
};

DialogTemplate Template(DWORD style, short cx, short cy, const DialogItemTemplate* items = nullptr, int count = 0,
                        const wchar_t* face = L"MS Shell Dlg") {
  DialogTemplate t{};
  t.style = style;
  t.cx = cx;
  t.cy = cy;
  t.face = face;
  t.pointSize = 8;
  t.itemCount = count;
  t.items = items;
  return t;
}

TEST_F(DialogTest, ClientSizesAndVisibilityFollowTheTemplate) {
  HWND owner = Top(L"OWNER", WS_OVERLAPPEDWINDOW, RECT{0, 0, 1200, 900});
  struct Case {
    DWORD style;
    short cx, cy;
    const wchar_t* face;
    SIZE client;
    bool visible;
  };
  const Case cases[] = {
      {DS_SETFONT | WS_POPUP | WS_VISIBLE, 681, 453, L"MS Shell Dlg", {1022, 736}, true},
      {DS_SETFONT | WS_POPUP | WS_CAPTION | DS_MODALFRAME, 249, 28, L"MS Shell Dlg", {374, 46}, false},
      {0x46000040u, 230, 131, L"MS Shell Dlg", {345, 213}, false},
      {0x40000040u | WS_VISIBLE, 230, 131, L"MS Shell Dlg", {345, 213}, true},
      {DS_SETFONT | WS_POPUP, 351, 43, L"MS Sans Serif", {527, 70}, false},
      {0x44080048u, 187, 91, L"MS Shell Dlg", {281, 148}, false},
  };
  for (const Case& c : cases) {
    const DialogTemplate t = Template(c.style, c.cx, c.cy, nullptr, 0, c.face);
    HWND dialog = Make(t, owner);
    ASSERT_NE(dialog, nullptr) << c.cx << " x " << c.cy;
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, c.client.cx) << c.cx << " x " << c.cy;
    EXPECT_EQ(client.bottom, c.client.cy) << c.cx << " x " << c.cy;
    EXPECT_EQ((GetWindowLongW(dialog, GWL_STYLE) & WS_VISIBLE) != 0, c.visible) << c.cx << " x " << c.cy;
    // The dialog's own units convert as its font's.
    RECT units{0, 0, c.cx, c.cy};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    EXPECT_EQ(units.right, c.client.cx);
    EXPECT_EQ(units.bottom, c.client.cy);
    if (c.style & DS_MODALFRAME) {
      EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    }
  }
  RECT r{};
  EXPECT_FALSE(MapDialogRect(owner, &r)) << "not a dialog";
}

TEST_F(DialogTest, CreationSendsTheFontsInTemplateOrderThenInitDialog) {
  const DialogItemTemplate items[] = {
      {L"Pane", 10, WS_VISIBLE, 0, 4, 4, 40, 10, L"first"},
      {L"Pane", 11, WS_VISIBLE | WS_TABSTOP, 0, 4, 20, 40, 10, L"second"},
  };
  const DialogTemplate t = Template(DS_SETFONT | WS_POPUP | WS_VISIBLE, 100, 40, items, 2);
  MessageLog log;
  log.Range(WM_SETFONT, WM_SETFONT).Range(WM_INITDIALOG, WM_INITDIALOG);
  HWND dialog = Make(t, nullptr, 1234);
  ASSERT_NE(dialog, nullptr);
  HWND first = GetDlgItem(dialog, 10);
  HWND second = GetDlgItem(dialog, 11);
  std::vector<std::pair<HWND, UINT>> seen;
  for (const auto& e : log.Entries()) seen.push_back({e.hwnd, e.message});
  const std::vector<std::pair<HWND, UINT>> expected = {
      {dialog, WM_SETFONT}, {first, WM_SETFONT}, {second, WM_SETFONT}, {dialog, WM_INITDIALOG}};
  EXPECT_EQ(seen, expected) << log.Text();
  // The items are placed in dialog units: 4 x 20 units are 6 x 33 pixels.
  EXPECT_EQ(RectInParent(second), (RECT{6, 33, 66, 49}));
  // WM_INITDIALOG named the first tab stop, which got the focus; the font is the dialog's.
  EXPECT_EQ(Record().initFocusParam, second);
  EXPECT_EQ(Record().initParam, 1234);
  EXPECT_EQ(GetFocus(), second);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  // A handled message answers through DWLP_MSGRESULT; the dialog background is the button face.
  EXPECT_EQ(SendMessageW(dialog, kAskAnswer, 21, 0), 42);
  EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORDLG, 0, reinterpret_cast<LPARAM>(dialog)),
            reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  SetWindowLongPtrW(dialog, DWLP_USER, 77);
  EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_USER), 77);

  // Item helpers.
  EXPECT_TRUE(SetDlgItemTextW(dialog, 10, L"changed"));
  wchar_t text[32];
  EXPECT_EQ(GetDlgItemTextW(dialog, 10, text, 32), 7u);
  EXPECT_EQ(std::wstring(text), L"changed");
  EXPECT_EQ(GetDlgItemTextW(dialog, 99, text, 32), 0u);
  EXPECT_EQ(text[0], 0);
  EXPECT_FALSE(SetDlgItemTextW(dialog, 99, L"x"));

  // EndDialog hides and keeps the result; WM_CLOSE clicks IDCANCEL.
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  platform::ui::test::PumpUntilIdle();
  EXPECT_EQ(Record().commands, (std::vector<WORD>{IDCANCEL}));
  EXPECT_TRUE(EndDialog(dialog, 5));
  INT_PTR result = 0;
  EXPECT_TRUE(platform::ui::DialogEnded(dialog, &result));
  EXPECT_EQ(result, 5);
  EXPECT_FALSE(IsWindowVisible(dialog));
}

constexpr UINT kEndLater = WM_APP + 2;

INT_PTR CALLBACK ModalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Ends from inside its loop, after Enter reached the dialog.
    platform::ui::test::Key(VK_RETURN);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    Record().commands.push_back(LOWORD(wParam));
    EXPECT_FALSE(IsWindowEnabled(GetWindow(dialog, GW_OWNER))) << "the owner is disabled while it runs";
    PostMessageW(dialog, kEndLater, 0, 0);
    return TRUE;
  }
  if (message == kEndLater) {
    EndDialog(dialog, 7);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogTest, AModalDialogRunsUntilEndDialogAndGivesTheOwnerBack) {
  HWND owner = Top(L"OWNER", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200});
  const DialogItemTemplate items[] = {{L"Pane", 10, WS_VISIBLE | WS_TABSTOP, 0, 4, 4, 40, 10, L""}};
  const DialogTemplate t = Template(DS_SETFONT | WS_POPUP, 60, 20, items, 1);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, ModalDialogProc, 0), 7);
  // The loop ended on the key-down; the key-up is still queued and must not reach later tests.
  platform::ui::test::PumpUntilIdle();
  EXPECT_EQ(Record().commands, (std::vector<WORD>{IDOK}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  const DialogItemTemplate bad[] = {{L"NoSuchClass", 10, WS_VISIBLE, 0, 0, 0, 4, 4, L""}};
  const DialogTemplate failing = Template(DS_SETFONT | WS_POPUP, 60, 20, bad, 1);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &failing, owner, ModalDialogProc, 0), -1);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, AProcedureThatTakesWmSetFontLeavesTheItemsAUsableFont) {
  Record().takeSetFont = true;
  const DialogItemTemplate items[] = {{L"BUTTON", 10, WS_VISIBLE | BS_PUSHBUTTON, 0, 4, 4, 40, 12, L"OK"}};
  HWND dialog = Make(Template(DS_SETFONT | WS_POPUP, 80, 20, items, 1));
  ASSERT_NE(dialog, nullptr);
  // The dialog kept its template font: the item's is still a font object, and the dialog's units
  // are still the template font's.
  auto font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, 10, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW logFont{};
  EXPECT_EQ(GetObjectW(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
  EXPECT_EQ(std::wstring(logFont.lfFaceName), L"MS Shell Dlg");
  RECT units{0, 0, 80, 20};
  ASSERT_TRUE(MapDialogRect(dialog, &units));
  EXPECT_EQ(units, (RECT{0, 0, 120, 33}));
}

TEST_F(DialogTest, InitDialogAnsweringFalseKeepsTheFocusWhereItWas) {
  const DialogItemTemplate items[] = {{L"Pane", 10, WS_VISIBLE | WS_TABSTOP, 0, 4, 4, 40, 10, L""}};
  HWND other = Top(L"OTHER", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 100, 100});
  SetFocus(other);
  Record().initAnswer = FALSE;
  HWND dialog = Make(Template(DS_SETFONT | WS_POPUP, 60, 20, items, 1));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetFocus(), other);
  // A missing class fails the dialog, unless DS_NOFAILCREATE.
  const DialogItemTemplate bad[] = {{L"NoSuchClass", 10, WS_VISIBLE, 0, 0, 0, 4, 4, L""}};
  EXPECT_EQ(Make(Template(DS_SETFONT | WS_POPUP, 60, 20, bad, 1)), nullptr);
  HWND tolerant = Make(Template(DS_SETFONT | DS_NOFAILCREATE | WS_POPUP, 60, 20, bad, 1));
  ASSERT_NE(tolerant, nullptr);
  EXPECT_EQ(GetDlgItem(tolerant, 10), nullptr);
}

// A dialog for navigation: A, a disabled B, a hidden C, a control-parent panel holding P1 and P2,
// a radio group R1-R3 (WS_GROUP on R1), D starting a group of its own, and a button item E.
class NavigationTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    static const DialogItemTemplate items[] = {
        {L"Pane", 1001, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 2, 2, 20, 8, L"A"},
        {L"Pane", 1002, WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, 2, 12, 20, 8, L"B"},
        {L"Pane", 1003, WS_TABSTOP, 0, 2, 22, 20, 8, L"C"},
        {L"Pane", 1004, WS_VISIBLE, WS_EX_CONTROLPARENT, 30, 2, 40, 30, L"panel"},
        {L"Pane", 1011, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 80, 2, 20, 8, L"R1"},
        {L"Pane", 1012, WS_VISIBLE, 0, 80, 12, 20, 8, L"R2"},
        {L"Pane", 1013, WS_VISIBLE, 0, 80, 22, 20, 8, L"R3"},
        {L"Pane", 1021, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 110, 2, 20, 8, L"D"},
        {L"Pane", 1022, WS_VISIBLE | WS_TABSTOP, 0, 110, 12, 20, 8, L"E"},
    };
    dialog_ = Make(Template(DS_SETFONT | WS_POPUP | WS_VISIBLE, 140, 40, items, 9));
    ASSERT_NE(dialog_, nullptr);
    HWND panel = GetDlgItem(dialog_, 1004);
    for (int i = 0; i < 2; ++i) {
      HWND p = Child(panel, 1005 + i, WS_VISIBLE | WS_TABSTOP, RECT{2, 2 + 12 * i, 40, 12 + 12 * i});
      platform::ui::test::SetLogName(p, i == 0 ? L"P1" : L"P2");
    }
    for (int id : {1011, 1012, 1013}) codes_[GetDlgItem(dialog_, id)] = DLGC_RADIOBUTTON;
    codes_[GetDlgItem(dialog_, 1022)] = DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON;
  }
  HWND Item(int id) const {
    if (id == 1005 || id == 1006) return GetDlgItem(GetDlgItem(dialog_, 1004), id);
    return GetDlgItem(dialog_, id);
  }
  void Press(UINT key, unsigned modifiers = 0) {
    platform::ui::test::Key(key, modifiers);
    PumpDialog(dialog_);
  }
  HWND dialog_ = nullptr;
};

TEST_F(NavigationTest, TabAndShiftTabVisitTheStopsAndWrap) {
  EXPECT_EQ(GetFocus(), Item(1001));
  struct Step {
    unsigned modifiers;
    int focus;
  };
  const Step steps[] = {
      {0, 1005}, {0, 1006}, {0, 1011}, {0, 1021}, {0, 1022}, {0, 1001},  // forward, wrapping
      {platform::ui::test::kShift, 1022}, {platform::ui::test::kShift, 1021}, {platform::ui::test::kShift, 1011},
      {platform::ui::test::kShift, 1006}, {platform::ui::test::kShift, 1005}, {platform::ui::test::kShift, 1001},
  };
  for (const Step& s : steps) {
    Press(VK_TAB, s.modifiers);
    EXPECT_EQ(GetFocus(), Item(s.focus)) << "expected " << s.focus;
  }
  // The first and last stops as GetNextDlgTabItem answers them without an item.
  EXPECT_EQ(GetNextDlgTabItem(dialog_, nullptr, FALSE), Item(1001));
  EXPECT_EQ(GetNextDlgTabItem(dialog_, nullptr, TRUE), Item(1022));
  // An item that wants Tab gets the key and keeps the focus.
  codes_[Item(1001)] = DLGC_WANTTAB;
  keysSeen_.clear();
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(1001));
  EXPECT_EQ(keysSeen_, (std::vector<std::pair<HWND, UINT>>{{Item(1001), VK_TAB}}));
  // WM_NEXTDLGCTL moves as Tab does, or to the window given.
  SendMessageW(dialog_, WM_NEXTDLGCTL, 0, FALSE);
  EXPECT_EQ(GetFocus(), Item(1005));
  SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(1021)), TRUE);
  EXPECT_EQ(GetFocus(), Item(1021));
}

TEST_F(NavigationTest, ArrowsMoveInsideTheGroupAndClickTheRadioButtons) {
  SetFocus(Item(1011));
  struct Step {
    UINT key;
    int focus;
  };
  const Step steps[] = {{VK_DOWN, 1012}, {VK_RIGHT, 1013}, {VK_DOWN, 1011}, {VK_UP, 1013}, {VK_LEFT, 1012}};
  std::vector<HWND> expectedClicks;
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_EQ(GetFocus(), Item(s.focus)) << "expected " << s.focus;
    expectedClicks.push_back(Item(s.focus));
  }
  EXPECT_EQ(clicks_, expectedClicks);
  // D and E form a group of two items that are not radio buttons: no click.
  SetFocus(Item(1021));
  clicks_.clear();
  Press(VK_DOWN);
  EXPECT_EQ(GetFocus(), Item(1022));
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(NavigationTest, EnterAndEscapeSendTheButtonsCommands) {
  struct Case {
    int focus;
    WORD defaultId;  // 0: none set
    UINT key;
    WORD command;
  };
  const Case cases[] = {
      {1001, 0, VK_RETURN, IDOK},       // no default: IDOK
      {1001, 1021, VK_RETURN, 1021},    // the default id
      {1022, 1021, VK_RETURN, 1022},    // the focused push button
      {1001, 0, VK_ESCAPE, IDCANCEL},
  };
  for (const Case& c : cases) {
    Record().commands.clear();
    SendMessageW(dialog_, DM_SETDEFID, c.defaultId, 0);
    EXPECT_EQ(SendMessageW(dialog_, DM_GETDEFID, 0, 0), c.defaultId ? MAKELONG(c.defaultId, DC_HASDEFID) : 0);
    SetFocus(Item(c.focus));
    Press(c.key);
    EXPECT_EQ(Record().commands, (std::vector<WORD>{c.command})) << c.focus << " key " << c.key;
  }
  // A message of another window is not the dialog's.
  HWND other = Top(L"OTHER", WS_OVERLAPPEDWINDOW, RECT{0, 0, 50, 50});
  MSG msg{other, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_FALSE(IsDialogMessageW(dialog_, &msg));
}

TEST_F(NavigationTest, F1OnAnItemGivesTheDialogHelpWithTheItemsContext) {
  ASSERT_TRUE(SetWindowContextHelpId(Item(1021), 555));
  SetFocus(Item(1021));
  Press(VK_F1);
  // Also from inside the control-parent panel: the panel passes it on to the dialog.
  SetWindowContextHelpId(Item(1006), 556);
  SetFocus(Item(1006));
  Press(VK_F1);
  ASSERT_EQ(Record().help.size(), 2u);
  EXPECT_EQ(Record().help[0].iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(Record().help[0].iCtrlId, 1021);
  EXPECT_EQ(Record().help[0].hItemHandle, Item(1021));
  EXPECT_EQ(Record().help[0].dwContextId, 555u);
  EXPECT_EQ(Record().help[1].iCtrlId, 1006);
  EXPECT_EQ(Record().help[1].dwContextId, 556u);
}

TEST_F(NavigationTest, ActivationGivesTheFocusBackToTheLastItem) {
  SetFocus(Item(1021));
  HWND other = Top(L"OTHER", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 50, 50});
  SetActiveWindow(other);
  EXPECT_EQ(GetFocus(), other);
  SetActiveWindow(dialog_);
  EXPECT_EQ(GetFocus(), Item(1021));
}

}  // namespace
