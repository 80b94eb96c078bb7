// ATL-like dialogs: a CDialogImpl's message map answers through DWLP_MSGRESULT, chains to a base
// map, and reflects a child's notifications to a CContainedWindow's alternate map; what the
// child leaves unanswered gets the default handling.
#include <gtest/gtest.h>

#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/atl/AtlDialog.h"
#include "platform/ui/controls/Button.h"

namespace {

// Exercises ATL-style dialogs built from in-memory templates, one modal and one modeless. Messages
// sent to the modeless dialog run through its own map, then a chained base map, and are finally
// reflected to the child they came from, whose contained window answers from alternate map 1.
// Handlers leave their traces in public members, which the tests compare after each step. The
// modal dialog ends itself through a posted message, so its test needs no outside input.
constexpr UINT kAsk = WM_APP + 3;
constexpr UINT kChained = WM_APP + 4;

// Two buttons of the same kind; only number 10 gets subclassed, so differences in their behaviour
// come from the message map.
const DialogItemTemplate kItems[] = {
    {L"BUTTON", 10, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 4, 4, 50, 14, L"Apply"},
    {L"BUTTON", 11, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 60, 4, 50, 14, L"Plain"},
};
// The 2 before kItems is its number of entries and has to change with the array.
const DialogTemplate kTemplate = {DS_SETFONT | WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 24, L"MS Shell Dlg", 8,
                                  0, 0, nullptr, 2, kItems};

class ChainedBase {
 public:
  int chained = 0;
  BEGIN_MSG_MAP(ChainedBase)
    MESSAGE_HANDLER(kChained, OnChained)
  END_MSG_MAP()
  LRESULT OnChained(UINT, WPARAM, LPARAM, BOOL&) {
    ++chained;
    // Differs from 0, the usual answer to an unhandled message, so the test can tell that the
    // chained map replied.
    return 9;
  }
};

class TestDialog : public ATL::CDialogImpl<TestDialog>, public ChainedBase {
 public:
  enum { IDD = 105 };
  static const DialogTemplate* FindTemplate() { return &kTemplate; }

  ATL::CContainedWindow m_apply{this, 1};
  std::vector<WORD> reflectedClicks;
  std::vector<WORD> dialogCommands;
  HBRUSH staticBrush = nullptr;  // the apply button's answer to OCM_CTLCOLORSTATIC, null: none
  bool initialized = false;
  HWND finalWindow = nullptr;

  // Order matters: command 11 is taken before REFLECT_NOTIFICATIONS, while command 10 matches
  // nothing in the dialog's maps and goes back to its button as OCM_COMMAND.
  BEGIN_MSG_MAP(TestDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(kAsk, OnAsk)
    COMMAND_ID_HANDLER(11, OnPlain)
    CHAIN_MSG_MAP(ChainedBase)
    REFLECT_NOTIFICATIONS()
  ALT_MSG_MAP(1)
    REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnReflectedClick)
    MESSAGE_HANDLER(OCM_CTLCOLORSTATIC, OnStaticColour)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // Records whether the handle was already attached when this message arrived.
    initialized = m_hWnd != nullptr;
    // The buttons exist by now but not before the dialog is created, so this is the earliest
    // convenient place to subclass one.
    m_apply.SubclassWindow(GetDlgItem(10));
    return TRUE;
  }
  // Answers a full number rather than a truth value: 41 gives 42, which a dialog procedure can
  // deliver only through DWLP_MSGRESULT.
  LRESULT OnAsk(UINT, WPARAM wParam, LPARAM, BOOL&) { return static_cast<LRESULT>(wParam) + 1; }
  LRESULT OnPlain(WORD, WORD id, HWND, BOOL&) {
    dialogCommands.push_back(id);
    return 0;
  }
  LRESULT OnReflectedClick(WORD, WORD id, HWND, BOOL&) {
    reflectedClicks.push_back(id);
    return 0;
  }
  LRESULT OnStaticColour(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Clearing handled lets the map go on to DEFAULT_REFLECTION_HANDLER; the null returned below
    // is then not the answer.
    if (!staticBrush) handled = FALSE;
    return reinterpret_cast<LRESULT>(staticBrush);
  }
  void OnFinalMessage(HWND hWnd) override { finalWindow = hWnd; }
};

constexpr UINT kEnd = WM_APP + 5;

class ModalDialog : public ATL::CDialogImpl<ModalDialog> {
 public:
  enum { IDD = 106 };
  static const DialogTemplate* FindTemplate() { return &kTemplate; }
  LPARAM initParam = 0;
  BEGIN_MSG_MAP(ModalDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(kEnd, OnEnd)
  END_MSG_MAP()
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
    initParam = lParam;
    // Posted rather than sent, so that EndDialog runs from the modal loop after initialisation has
    // finished.
    PostMessageW(m_hWnd, kEnd, 0, 0);
    return TRUE;
  }
  LRESULT OnEnd(UINT, WPARAM, LPARAM, BOOL&) {
    EndDialog(4);
    return 0;
  }
};

class AtlDialogTest : public uitest::UiTest {};

TEST_F(AtlDialogTest, DoModalAnswersTheEndDialogResult) {
  HWND owner = Top(L"OWNER", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200});
  ModalDialog dialog;
  EXPECT_EQ(dialog.DoModal(owner, 33), 4);
  EXPECT_EQ(dialog.initParam, 33);
  EXPECT_EQ(dialog.m_hWnd, nullptr) << "destroyed after the loop";
  // A modal dialog disables its owner while it runs, so this checks that the owner was enabled
  // again.
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(AtlDialogTest, MapAnswersChainsAndReflects) {
  TestDialog dialog;
  HWND hwnd = dialog.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(dialog.initialized);
  EXPECT_EQ(dialog.m_hWnd, hwnd);
  HWND apply = GetDlgItem(hwnd, 10);
  EXPECT_EQ(dialog.m_apply.m_hWnd, apply);

  // Answers through DWLP_MSGRESULT and through the chained map.
  EXPECT_EQ(SendMessageW(hwnd, kAsk, 41, 0), 42);
  EXPECT_EQ(SendMessageW(hwnd, kChained, 0, 0), 9);
  EXPECT_EQ(dialog.chained, 1);

  // The contained button's click comes back to it as OCM_COMMAND in map 1; the plain one's
  // command is the dialog's own.
  SendMessageW(apply, BM_CLICK, 0, 0);
  SendMessageW(GetDlgItem(hwnd, 11), BM_CLICK, 0, 0);
  EXPECT_EQ(dialog.reflectedClicks, (std::vector<WORD>{10}));
  EXPECT_EQ(dialog.dialogCommands, (std::vector<WORD>{11}));

  // Static colours: unanswered, the default brush; answered, the child's brush.
  HDC hdc = GetDC(apply);
  // Asks the default procedure directly, giving a value to compare with that does not depend on a
  // particular brush.
  const LRESULT defaultBrush = DefWindowProcW(apply, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                              reinterpret_cast<LPARAM>(apply));
  EXPECT_EQ(SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(apply)),
            defaultBrush);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  dialog.staticBrush = red;
  EXPECT_EQ(SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(apply)),
            reinterpret_cast<LRESULT>(red));
  ReleaseDC(apply, hdc);

  // Unsubclassed, the button's clicks are no longer reflected to the map.
  EXPECT_EQ(dialog.m_apply.UnsubclassWindow(), apply);
  // The list must still hold the single 10 from the first click.
  SendMessageW(apply, BM_CLICK, 0, 0);
  EXPECT_EQ(dialog.reflectedClicks, (std::vector<WORD>{10}));

  // On this modeless dialog EndDialog only hides the window, so the explicit DestroyWindow below
  // is still needed before the handle is cleared and OnFinalMessage has run.
  EXPECT_TRUE(dialog.EndDialog(3));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(dialog.finalWindow, hwnd);
  // Deleted only after the dialog that answers with it is gone.
  DeleteObject(red);
}

TEST_F(AtlDialogTest, AContainedWindowLetGoWhenItsWindowIsDestroyed) {
  TestDialog dialog;
  HWND hwnd = dialog.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Calls the system function and not the dialog's member, so both wrappers have to learn of the
  // destruction from the window's own messages.
  DestroyWindow(hwnd);
  EXPECT_EQ(dialog.m_apply.m_hWnd, nullptr);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

}  // namespace
