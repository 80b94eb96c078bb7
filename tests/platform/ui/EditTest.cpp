// The single-line EDIT class: typing and its notifications, the limit, upper case, read-only
// fields, selection and editing keys, the toggling undo, the modify flag, focus changes through
// the dialog manager, the clipboard commands, the mouse, the colour messages, the caret and a
// golden image.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/controls/Edit.h"

namespace {

namespace t = platform::ui::test;
using uitest::PutOnClipboard;

// Reads at most 255 characters plus the terminator; the buffer starts zeroed, so a call that
// writes nothing yields an empty string.
std::wstring TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

// EM_GETSEL writes both ends through the two pointers. The start value 99 lies past any text used
// in these tests, so a message that wrote nothing shows up as (99, 99) and not as a plausible
// selection.
std::pair<int, int> Selection(HWND edit) {
  DWORD start = 99, end = 99;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {static_cast<int>(start), static_cast<int>(end)};
}

// A clipboard that cannot be opened gives a marker text, which keeps that failure apart from a
// clipboard holding no text (an empty string). The characters are copied before GlobalUnlock, and
// the block is not freed because it still belongs to the clipboard.
std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<not open>";
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

// Fixture with one popup parent for the edits under test. The parent's WM_COMMAND handler appends
// each notification code to codes_ in order of arrival, so a test can compare the exact sequence a
// step produced.
class EditTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    parent_ = Top(L"PARENT", WS_POPUP | WS_VISIBLE, RECT{10, 10, 410, 210});
    // The notification code is in the high word of wParam. The control id in the low word is
    // dropped, so with several edits in one test their codes land in the same list; Focus clears
    // it in between.
    On(WM_COMMAND, [this](HWND, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      codes_.push_back(HIWORD(wParam));
      return 0;
    });
    t::PumpUntilIdle();
  }
  // Empties the clipboard so that text copied by one test cannot be pasted in the next.
  void TearDown() override {
    if (OpenClipboard(parent_)) {
      EmptyClipboard();
      CloseClipboard();
    }
    uitest::UiTest::TearDown();
  }
  // Creates a child edit with the client edge and the stock GUI font. The font matters to the
  // results: how many letters fit a narrow field and where a click lands depend on its character
  // widths.
  HWND Edit(int id, DWORD style, RECT rect = RECT{10, 10, 150, 31}, const wchar_t* text = L"") {
    HWND edit = Child(parent_, id, WS_VISIBLE | WS_TABSTOP | style, rect, WS_EX_CLIENTEDGE, text, L"EDIT");
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return edit;
  }
  // Focus, then the notifications from here on.
  void Focus(HWND edit) {
    SetFocus(edit);
    t::PumpUntilIdle();
    // Cleared after the focus change, so the EN_KILLFOCUS of the field left and the EN_SETFOCUS of
    // this one do not get into the lists the tests compare.
    codes_.clear();
  }
  HWND parent_ = nullptr;
  std::vector<WORD> codes_;
};

// Short names that keep the expected lists readable. A character taken gives U then C; a character
// refused for lack of room gives M alone.
constexpr WORD U = EN_UPDATE, C = EN_CHANGE, M = EN_MAXTEXT;

// Each case types into a fresh edit and then checks the text, the modify flag, the notifications
// and the caret. For "123456" with limit 5, five characters give five U, C pairs and the sixth
// gives one M, so the text ends as "12345".
TEST_F(EditTest, TypingGivesTheTextAndOneUpdateAndChangePerCharacter) {
  struct Case {
    const char* what;
    DWORD style;
    int limit;  // 0: none asked
    // Outer width of the window. At 40, the client edge takes 2 pixels on each side, and the
    // remaining 36 hold three W: without ES_AUTOHSCROLL the other five are refused with one M
    // each.
    int width;
    std::wstring typed;
    std::wstring text;
    bool modified;
    std::vector<WORD> codes;
  };
  const Case cases[] = {
      {"plain", ES_AUTOHSCROLL, 5, 140, L"12.5", L"12.5", true, {U, C, U, C, U, C, U, C}},
      {"a sixth character", ES_AUTOHSCROLL, 5, 140, L"123456", L"12345", true, {U, C, U, C, U, C, U, C, U, C, M}},
      {"upper case", ES_AUTOHSCROLL | ES_UPPERCASE, 5, 140, L"ab", L"AB", true, {U, C, U, C}},
      {"read-only", ES_AUTOHSCROLL | ES_READONLY, 5, 140, L"ab", L"", false, {}},
      {"no scrolling: stops at the edge", 0, 0, 40, L"WWWWWWWW", L"WWW", true, {U, C, U, C, U, C, M, M, M, M, M}},
      {"scrolling: goes on", ES_AUTOHSCROLL, 0, 40, L"WWWWWWWW", L"WWWWWWWW", true,
       {U, C, U, C, U, C, U, C, U, C, U, C, U, C, U, C}},
  };
  int id = 100;
  for (const Case& c : cases) {
    HWND edit = Edit(++id, c.style, RECT{10, 10, 10 + c.width, 31});
    // A limit of 0 must not be sent, since EM_LIMITTEXT with 0 asks for the largest limit;
    // skipping the message leaves the default in place.
    if (c.limit) SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    Focus(edit);
    t::Type(c.typed);
    t::PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), c.text) << c.what;
    EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), c.modified ? TRUE : FALSE) << c.what;
    EXPECT_EQ(codes_, c.codes) << c.what;
    // Start and end are both the text length: after typing, the caret stands behind the last
    // character accepted and nothing is selected.
    EXPECT_EQ(Selection(edit), std::make_pair(static_cast<int>(c.text.size()), static_cast<int>(c.text.size())))
        << c.what;
    // The caret stays inside the field.
    POINT caret{};
    // GetCaretPos answers in client coordinates of the window that holds the caret, so the edit
    // must still have the focus here.
    ASSERT_TRUE(GetCaretPos(&caret)) << c.what;
    RECT client;
    GetClientRect(edit, &client);
    EXPECT_GE(caret.x, 0) << c.what;
    EXPECT_LE(caret.x, client.right) << c.what;
    DestroyWindow(edit);
  }
}

// The limit restricts what the user or EM_REPLACESEL puts in, while WM_SETTEXT ignores it. Text
// already longer than the limit therefore stays whole.
TEST_F(EditTest, TheLimitBindsInputButNotSetText) {
  HWND edit = Edit(1, ES_AUTOHSCROLL);
  // An exact comparison: DLGC_WANTTAB and DLGC_WANTALLKEYS must be absent, which leaves Tab to the
  // dialog manager for moving the focus.
  EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 30000) << "the default";
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE) << "0 asks for the largest";
  SendMessageW(edit, EM_SETLIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 5);
  Focus(edit);
  // WM_SETTEXT keeps all seven characters, clears the modify flag and notifies.
  SendMessageW(edit, EM_SETMODIFY, TRUE, 0);
  SetWindowTextW(edit, L"1234567");
  EXPECT_EQ(TextOf(edit), L"1234567");
  EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), FALSE);
  EXPECT_EQ(codes_, (std::vector<WORD>{U, C}));
  // A paste is cut at the limit.
  SetWindowTextW(edit, L"");
  PutOnClipboard(parent_, L"abcdefg");
  // SetWindowTextW notifies as well, so its codes are dropped before the paste is measured.
  codes_.clear();
  t::Key('V', t::kCtrl);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"abcde");
  // Five of the seven characters fit. EN_MAXTEXT reports the cut first, then the shortened paste
  // gives a single update and change, not one pair per character.
  EXPECT_EQ(codes_, (std::vector<WORD>{M, U, C}));
  // So is EM_REPLACESEL; at the limit nothing goes in.
  SendMessageW(edit, EM_SETSEL, 1, 3);
  codes_.clear();
  // The selection is removed before the room is counted: "abcde" without "bc" has three
  // characters, which leaves room for two of "XYZW". The result is "aXYde", again at the limit of
  // 5.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"XYZW"));
  EXPECT_EQ(TextOf(edit), L"aXYde");
  EXPECT_EQ(codes_, (std::vector<WORD>{M, U, C}));
  codes_.clear();
  // Nothing is selected now and the text is full, so no room is gained: the text stays and M comes
  // without U and C.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"Q"));
  EXPECT_EQ(TextOf(edit), L"aXYde");
  EXPECT_EQ(codes_, (std::vector<WORD>{M}));
}

// Starts with other text on the clipboard, so that finding "fixed" there later proves the copy
// took place.
TEST_F(EditTest, ReadOnlyRefusesInputButCopies) {
  HWND edit = Edit(1, ES_AUTOHSCROLL | ES_READONLY, RECT{10, 10, 150, 31}, L"fixed");
  PutOnClipboard(parent_, L"pasted");
  Focus(edit);
  t::Key('V', t::kCtrl);
  t::Type(L"x");
  t::Key(VK_BACK);
  t::Key(VK_DELETE);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"fixed");
  // Input refused by a read-only field is silent; not even EN_MAXTEXT is sent.
  EXPECT_TRUE(codes_.empty());
  SendMessageW(edit, EM_SETSEL, 0, -1);
  t::Key('C', t::kCtrl);
  t::Key('X', t::kCtrl);
  t::PumpUntilIdle();
  EXPECT_EQ(ClipboardText(), L"fixed");
  EXPECT_EQ(TextOf(edit), L"fixed") << "a cut takes nothing away";
  // EM_SETREADONLY toggles the style; then input is taken.
  EXPECT_TRUE(SendMessageW(edit, EM_SETREADONLY, FALSE, 0));
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  // All of "fixed" is still selected from the EM_SETSEL above, so the one character replaces the
  // whole text.
  t::Type(L"y");
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"y");
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
}

// Table of short scripts, each run on a new edit holding "Hello". A step is a function taking the
// edit: the selection steps send to it directly, while the key and typing steps ignore the
// argument and rely on the edit having the focus.
TEST_F(EditTest, SelectionKeysAndEditing) {
  using Steps = std::function<void(HWND)>;
  const auto key = [](UINT vk, unsigned modifiers = 0) { return [=](HWND) { t::Key(vk, modifiers); }; };
  // The cast turns -1 into a WPARAM with all bits set, the value EM_SETSEL takes as "remove the
  // selection". As the end, -1 means the end of the text, so (0, -1) selects everything.
  const auto sel = [](int a, int b) { return [=](HWND e) { SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(a), b); }; };
  const auto type = [](const wchar_t* text) { return [=](HWND) { t::Type(text); }; };
  struct Case {
    const char* what;
    std::vector<Steps> steps;
    std::wstring text;
    std::pair<int, int> selection;
  };
  // Selections are given as (start, end) with start never above end, whichever way they were made.
  // In "Home and End" the caret goes 2, 5, 4, 0, 1, so each of the four keys must work to reach
  // (1, 1).
  const Case cases[] = {
      {"select all, then a character replaces it", {sel(0, -1), type(L"x")}, L"x", {1, 1}},
      {"Shift+Home selects to the start", {sel(5, 5), key(VK_HOME, t::kShift)}, L"Hello", {0, 5}},
      {"Shift+Left twice", {sel(5, 5), key(VK_LEFT, t::kShift), key(VK_LEFT, t::kShift)}, L"Hello", {3, 5}},
      {"Shift+End from the middle", {sel(2, 2), key(VK_END, t::kShift)}, L"Hello", {2, 5}},
      {"Left collapses a selection to its start", {sel(1, 4), key(VK_LEFT)}, L"Hello", {1, 1}},
      {"Right collapses to its end", {sel(1, 4), key(VK_RIGHT)}, L"Hello", {4, 4}},
      {"Home and End", {sel(2, 2), key(VK_END), key(VK_LEFT), key(VK_HOME), key(VK_RIGHT)}, L"Hello", {1, 1}},
      {"Backspace over a selection removes it", {sel(1, 3), key(VK_BACK)}, L"Hlo", {1, 1}},
      {"Backspace before the caret", {sel(5, 5), key(VK_BACK), key(VK_BACK)}, L"Hel", {3, 3}},
      {"Backspace at the start does nothing", {sel(0, 0), key(VK_BACK)}, L"Hello", {0, 0}},
      {"Delete after the caret", {sel(0, 0), key(VK_DELETE)}, L"ello", {0, 0}},
      {"Ctrl+A then Delete", {key('A', t::kCtrl), key(VK_DELETE)}, L"", {0, 0}},
      {"start -1 removes the selection", {sel(1, 4), sel(-1, 0)}, L"Hello", {4, 4}},
      {"an end past the text is the end", {sel(2, 99)}, L"Hello", {2, 5}},
      {"a start after the end", {sel(4, 1)}, L"Hello", {1, 4}},
      {"typing in the middle", {sel(2, 2), type(L"--")}, L"He--llo", {4, 4}},
      {"Ctrl+Right to the next word", {sel(0, 0), key(VK_RIGHT, t::kCtrl)}, L"Hello", {5, 5}},
  };
  for (const Case& c : cases) {
    HWND edit = Edit(5, ES_AUTOHSCROLL, RECT{10, 10, 150, 31}, L"Hello");
    Focus(edit);
    // Pumped after every step, because EM_SETSEL acts at once: a key still waiting in the queue
    // would otherwise be handled after a later selection.
    for (const Steps& step : c.steps) {
      step(edit);
      t::PumpUntilIdle();
    }
    EXPECT_EQ(TextOf(edit), c.text) << c.what;
    EXPECT_EQ(Selection(edit), c.selection) << c.what;
    // With null pointers, EM_GETSEL still returns both positions packed in its result, the start
    // in the low word and the end in the high word.
    const LRESULT packed = SendMessageW(edit, EM_GETSEL, 0, 0);
    EXPECT_EQ(LOWORD(packed), c.selection.first) << c.what;
    EXPECT_EQ(HIWORD(packed), c.selection.second) << c.what;
    DestroyWindow(edit);
  }
}

// The undo buffer holds one edit, and undoing swaps it with its reverse, so repeated undos
// alternate between two texts. The steps build on each other: each expected text is the starting
// point of the next step.
TEST_F(EditTest, UndoTogglesAndTheModifyFlagFollowsTheUser) {
  HWND edit = Edit(1, ES_AUTOHSCROLL, RECT{10, 10, 150, 31}, L"Hello");
  Focus(edit);
  // Text given at creation counts neither as an edit to undo nor as a modification.
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageW(edit, EM_UNDO, 0, 0));
  EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  SendMessageW(edit, EM_SETSEL, 5, 5);
  t::Type(L"ab");  // one run of typing: one undo takes it all back
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"Helloab");
  EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  codes_.clear();
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(TextOf(edit), L"Hello");
  EXPECT_EQ(codes_, (std::vector<WORD>{U, C}));
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0)) << "a second undo redoes";
  EXPECT_EQ(TextOf(edit), L"Helloab");
  // Ctrl+Z and WM_UNDO continue the same toggle as EM_UNDO: the key takes "ab" out again and the
  // message puts it back.
  t::Key('Z', t::kCtrl);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"Hello");
  SendMessageW(edit, WM_UNDO, 0, 0);
  EXPECT_EQ(TextOf(edit), L"Helloab");
  // A deletion is an edit of its own.
  t::Key(VK_BACK);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), L"Helloa");
  // Brings back only the character Backspace removed. Had the deletion been joined to the typing
  // before it, "ab" would have gone or returned as a whole.
  SendMessageW(edit, EM_UNDO, 0, 0);
  EXPECT_EQ(TextOf(edit), L"Helloab");
  // EM_SETMODIFY sets and clears; WM_SETTEXT clears it and the undo buffer.
  SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
  EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  // Set first, so that the FALSE read after SetWindowTextW comes from the new text and not from
  // the line before.
  SendMessageW(edit, EM_SETMODIFY, TRUE, 0);
  SetWindowTextW(edit, L"new");
  EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  // A replacement that cannot be undone empties the buffer; EM_EMPTYUNDOBUFFER does too.
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"x"));
  // The insertion lands in front, which shows that setting the text put the caret at the start.
  EXPECT_EQ(TextOf(edit), L"xnew");
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  // An undoable replacement fills the buffer again, which gives EM_EMPTYUNDOBUFFER something to
  // clear.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"y"));
  EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
}

// FALSE tells the dialog manager that the message was not handled, so the test sees the default
// dialog behaviour.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Empties the queue without waiting. IsDialogMessageW comes first because it turns Tab into a
// focus change; a message it has handled must not be translated and dispatched a second time.
void PumpDialog(HWND dialog) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Checks the order that validation on leaving a field depends on: the dialog hears EN_KILLFOCUS
// from the first field before the second one receives WM_SETFOCUS.
TEST_F(EditTest, TabbingOutNotifiesBeforeTheNextFieldHasTheFocusAndSelectsItsText) {
  const DialogItemTemplate items[] = {
      {L"EDIT", 11, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 4, 4, 60, 12, L"first"},
      {L"EDIT", 12, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 4, 20, 60, 12, L"second"},
  };
  DialogTemplate tmpl{};
  tmpl.style = DS_SETFONT | WS_POPUP | WS_VISIBLE;
  tmpl.cx = 80;
  tmpl.cy = 40;
  tmpl.face = L"MS Shell Dlg";
  tmpl.pointSize = 8;
  tmpl.itemCount = 2;
  tmpl.items = items;
  HWND dialog = CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, QuietDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND first = GetDlgItem(dialog, 11), second = GetDlgItem(dialog, 12);
  t::SetLogName(dialog, L"DIALOG");
  t::SetLogName(first, L"FIRST");
  t::SetLogName(second, L"SECOND");
  EXPECT_EQ(GetFocus(), first);
  EXPECT_EQ(Selection(first), std::make_pair(0, 5)) << "the first stop's text is selected";
  PumpDialog(dialog);
  // Puts the second field's caret in mid-text, so that the full selection found after Tab can only
  // come from tabbing.
  SendMessageW(second, EM_SETSEL, 2, 2);
  {
    // The log lives in its own block so that it covers just the Tab key. The indented WM_COMMAND
    // lines are notifications sent while the focus message above them is being handled.
    t::MessageLog log;
    log.Range(WM_SETFOCUS, WM_KILLFOCUS).Range(WM_COMMAND, WM_COMMAND);
    t::Key(VK_TAB);
    PumpDialog(dialog);
    EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{
                               L"FIRST <- WM_KILLFOCUS",
                               L"  DIALOG <- WM_COMMAND EN_KILLFOCUS id=11",
                               L"SECOND <- WM_SETFOCUS",
                               L"  DIALOG <- WM_COMMAND EN_SETFOCUS id=12",
                           }));
  }
  EXPECT_EQ(GetFocus(), second);
  EXPECT_EQ(Selection(second), std::make_pair(0, 6)) << "tabbed into: all selected";
  // Typing replaces the selected text; Enter and Escape type nothing.
  t::Type(L"2");
  PumpDialog(dialog);
  EXPECT_EQ(TextOf(second), L"2");
  // A click places the caret without selecting all.
  t::Click(first, POINT{2, 5});
  PumpDialog(dialog);
  EXPECT_EQ(GetFocus(), first);
  EXPECT_EQ(Selection(first), std::make_pair(0, 0));
  DestroyWindow(dialog);
}

// A parent that puts its procedure in front of the edit's and swallows WM_PASTE.
WNDPROC g_editProc = nullptr;
// Passes everything but WM_PASTE on through CallWindowProcW. g_editProc holds one procedure and
// has to be set before messages arrive here.
LRESULT CALLBACK NoPaste(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PASTE) return 0;
  return CallWindowProcW(g_editProc, hwnd, message, wParam, lParam);
}

// Follows one clipboard through three edits, so each step depends on what the one before left
// there.
TEST_F(EditTest, ClipboardCommandsThroughTheKeys) {
  HWND a = Edit(1, ES_AUTOHSCROLL, RECT{10, 10, 150, 31}, L"Hello world");
  HWND b = Edit(2, ES_AUTOHSCROLL, RECT{10, 40, 150, 61});
  HWND guarded = Edit(3, ES_AUTOHSCROLL, RECT{10, 70, 150, 91}, L"kept");
  // SetWindowLongPtrW returns the procedure it replaces, which NoPaste needs for forwarding and
  // the end of the test for restoring.
  g_editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(guarded, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoPaste)));
  Focus(a);
  SendMessageW(a, EM_SETSEL, 6, 11);
  t::Key('C', t::kCtrl);
  t::PumpUntilIdle();
  EXPECT_EQ(ClipboardText(), L"world");
  Focus(b);
  t::Key('V', t::kCtrl);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(b), L"world") << "Ctrl+V pastes the selection copied";
  EXPECT_EQ(codes_, (std::vector<WORD>{U, C}));
  Focus(guarded);
  // With all of "kept" selected, a paste that got through would replace the whole text and could
  // not go unnoticed.
  SendMessageW(guarded, EM_SETSEL, 0, -1);
  // The subclass can stop this paste only because the edit turns Ctrl+V into a WM_PASTE sent to
  // its own window, instead of inserting the text directly.
  t::Key('V', t::kCtrl);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(guarded), L"kept") << "the swallowed paste changes nothing";
  EXPECT_TRUE(codes_.empty());
  // Ctrl+X cuts, Shift+Insert pastes, Ctrl+Insert copies, WM_CLEAR deletes.
  Focus(a);
  SendMessageW(a, EM_SETSEL, 0, 6);
  t::Key('X', t::kCtrl);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(a), L"world");
  EXPECT_EQ(ClipboardText(), L"Hello ");
  // "world" remains after the cut; with the caret at 5, the pasted "Hello " goes behind it.
  SendMessageW(a, EM_SETSEL, 5, 5);
  t::Key(VK_INSERT, t::kShift);
  t::PumpUntilIdle();
  EXPECT_EQ(TextOf(a), L"worldHello ");
  SendMessageW(a, EM_SETSEL, 0, 5);
  t::Key(VK_INSERT, t::kCtrl);
  t::PumpUntilIdle();
  // Deletes the selected "world" without touching the clipboard, which still holds the copy made
  // by Ctrl+Insert.
  SendMessageW(a, WM_CLEAR, 0, 0);
  EXPECT_EQ(ClipboardText(), L"world");
  EXPECT_EQ(TextOf(a), L"Hello ");
  // A text of lines pastes its first line into a single line; an empty selection copies nothing.
  PutOnClipboard(parent_, L"one\r\ntwo");
  SetWindowTextW(b, L"");
  SendMessageW(b, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(b), L"one");
  SendMessageW(b, EM_SETSEL, 1, 1);
  SendMessageW(b, WM_COPY, 0, 0);
  // With start and end both 1 there is nothing to copy, and the earlier clipboard content must
  // survive instead of being replaced by an empty text.
  EXPECT_EQ(ClipboardText(), L"one\r\ntwo");
  SetWindowLongPtrW(guarded, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
}

// The text has 16 characters, so (16, 16) is a caret at its end and (0, 16) the whole text.
TEST_F(EditTest, TheMousePlacesTheCaretAndSelects) {
  HWND edit = Edit(1, ES_AUTOHSCROLL, RECT{10, 10, 210, 31}, L"alpha beta gamma");
  RECT client;
  GetClientRect(edit, &client);
  struct Case {
    const char* what;
    std::function<void()> act;
    std::pair<int, int> selection;
  };
  // The actions capture by reference and read client when they run, so it has to be filled in
  // before the loop.
  const Case cases[] = {
      {"a click at the left edge", [&] { t::Click(edit, POINT{1, 5}); }, {0, 0}},
      {"a click beyond the text", [&] { t::Click(edit, POINT{client.right - 2, 5}); }, {16, 16}},
      {"Shift+click extends from the caret",
       [&] {
         t::Click(edit, POINT{1, 5});
         // Shift goes down after the first click, which sets the fixed end of the selection at 0;
         // the second click then moves just the other end.
         t::KeyDown(VK_SHIFT);
         t::Click(edit, POINT{client.right - 2, 5});
         t::KeyUp(VK_SHIFT);
       },
       {0, 16}},
      {"a drag selects", [&] { t::Drag(edit, POINT{1, 5}, POINT{client.right - 2, 5}); }, {0, 16}},
      {"a double click selects the word", [&] { t::DoubleClick(edit, POINT{1, 5}); }, {0, 5}},
  };
  for (const Case& c : cases) {
    // Position 3 appears in none of the expected results, so a mouse action that did nothing
    // cannot pass on what the previous case left behind.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    t::Click(parent_, POINT{300, 150});  // the clicks before make no double click with these
    t::PumpUntilIdle();
    c.act();
    t::PumpUntilIdle();
    EXPECT_EQ(GetFocus(), edit) << c.what;
    EXPECT_EQ(Selection(edit), c.selection) << c.what;
    // The mouse must be free again once the button is up, after a drag as after a click.
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
  }
}

// A read-only or disabled field asks its parent with WM_CTLCOLORSTATIC, a writable one with
// WM_CTLCOLOREDIT, and the background follows that choice.
TEST_F(EditTest, WritableFieldsAskForEditColoursTheOthersForStaticColours) {
  struct Case {
    DWORD style;
    bool disabled;
    UINT asks;
    COLORREF background;  // unanswered
  };
  const Case cases[] = {
      {ES_AUTOHSCROLL, false, WM_CTLCOLOREDIT, GetSysColor(COLOR_WINDOW)},
      {ES_AUTOHSCROLL | ES_READONLY, false, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNFACE)},
      {ES_AUTOHSCROLL, true, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNFACE)},
  };
  std::vector<UINT> asked;
  // The handler records the question and returns no answer, so the default colours apply and can
  // be checked too. It holds a reference to the local asked.
  for (UINT m : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC})
    On(m, [&asked](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      asked.push_back(message);
      return std::nullopt;
    });
  for (const Case& c : cases) {
    HWND edit = Edit(1, c.style | (c.disabled ? WS_DISABLED : 0u), RECT{10, 10, 150, 31}, L"text");
    // Pending paints are finished before the list is cleared, so the expected single entry belongs
    // to the one repaint forced below.
    UpdateWindow(parent_);
    UpdateWindow(edit);
    asked.clear();
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(edit);
    EXPECT_EQ(asked, std::vector<UINT>{c.asks}) << std::hex << c.style << " " << c.disabled;
    HDC dc = GetDC(edit);
    // The point lies to the right of the short text, where only background is drawn.
    EXPECT_EQ(GetPixel(dc, 120, 8), c.background);
    ReleaseDC(edit, dc);
    DestroyWindow(edit);
  }
  // Removed before the test returns, because the handlers refer to a local vector that ends with
  // it.
  uitest::Handlers().erase(WM_CTLCOLOREDIT);
  uitest::Handlers().erase(WM_CTLCOLORSTATIC);
}

// Reads the screen at the place of the caret while the caret is hidden, shown, painted over,
// handed to another field and moved along with its window.
TEST_F(EditTest, TheCaretShowsSteadyWhileFocusedAndSurvivesPainting) {
  HWND edit = Edit(1, ES_AUTOHSCROLL, RECT{10, 10, 150, 31}, L"ab");
  HWND other = Edit(2, ES_AUTOHSCROLL, RECT{10, 40, 150, 61});
  Focus(edit);
  SendMessageW(edit, EM_SETSEL, 2, 2);
  t::PumpUntilIdle();
  POINT caret{};
  ASSERT_TRUE(GetCaretPos(&caret));
  EXPECT_GT(caret.x, 5) << "after the two characters";
  // Looks 5 pixels below the top of the caret. The position is the one read above and is not
  // refreshed, so after the focus leaves it still tells whether a caret was left there.
  const auto pixel = [&] {
    HDC dc = GetDC(edit);
    const COLORREF c = GetPixel(dc, caret.x, caret.y + 5);
    ReleaseDC(edit, dc);
    return c;
  };
  EXPECT_EQ(pixel(), RGB(0, 0, 0)) << "the caret inverts the white field";
  // Painting again (also the parent, which paints over its children) leaves one caret.
  for (int i = 0; i < 3; ++i) {
    InvalidateRect(parent_, nullptr, TRUE);
    t::PumpUntilIdle();
    EXPECT_EQ(pixel(), RGB(0, 0, 0)) << "paint " << i;
  }
  // Hidden, it is gone; shown again, back.
  HideCaret(edit);
  EXPECT_EQ(pixel(), RGB(255, 255, 255));
  // Hides add up. This is the second one, so the first ShowCaret only lowers the count and the
  // next makes the caret visible.
  HideCaret(edit);
  ShowCaret(edit);
  EXPECT_EQ(pixel(), RGB(255, 255, 255)) << "hidden twice, shown once";
  ShowCaret(edit);
  EXPECT_EQ(pixel(), RGB(0, 0, 0));
  // The focus leaves: no caret.
  Focus(other);
  EXPECT_EQ(pixel(), RGB(255, 255, 255));
  POINT otherCaret{};
  EXPECT_TRUE(GetCaretPos(&otherCaret));
  EXPECT_EQ(otherCaret.x, 1) << "the other field's caret at its start";
  // ShowCaret fails for a window that does not own the caret.
  EXPECT_FALSE(ShowCaret(edit)) << "the caret is the other field's";
  // The selection shows only while the field has the focus (no ES_NOHIDESEL).
  SendMessageW(edit, EM_SETSEL, 0, 2);
  t::PumpUntilIdle();
  // Searches the first 20 pixels of one row, as the selection's background shows between the
  // letter strokes; a single hit is enough.
  const auto highlighted = [&] {
    HDC dc = GetDC(edit);
    bool found = false;
    for (int x = 0; x < 20; ++x)
      if (GetPixel(dc, x, 8) == GetSysColor(COLOR_HIGHLIGHT)) found = true;
    ReleaseDC(edit, dc);
    return found;
  };
  EXPECT_FALSE(highlighted());
  Focus(edit);
  EXPECT_TRUE(highlighted());
  // A top-level window moved keeps its image: the caret is taken out where it was drawn.
  SendMessageW(edit, EM_SETSEL, 2, 2);
  t::PumpUntilIdle();
  ASSERT_EQ(pixel(), RGB(0, 0, 0));
  // SWP_NOSIZE makes the two zero sizes meaningless. The remembered caret position stays valid
  // after the move because it is in client coordinates.
  SetWindowPos(parent_, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HideCaret(edit);
  EXPECT_EQ(pixel(), RGB(255, 255, 255)) << "no caret left behind";
  ShowCaret(edit);
  EXPECT_EQ(pixel(), RGB(0, 0, 0));
}

// Draws a writable, a read-only and a disabled field with the same text and selection, and
// compares the panel with a stored image.
TEST_F(EditTest, TheThreeKindsOfFieldDrawAsTheirGoldenImage) {
  HWND panel = Top(L"PANEL", WS_POPUP | WS_VISIBLE, RECT{20, 20, 200, 100}, 0, nullptr,
                   uitest::PaneClassWith(L"FacePane", 0, GetSysColorBrush(COLOR_BTNFACE)));
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // ES_NOHIDESEL keeps the selection visible without the focus, which none of the fields is given
  // here. The tops are 26 pixels apart.
  const struct {
    int id;
    DWORD style;
    int top;
  } fields[] = {
      {1, ES_AUTOHSCROLL | ES_NOHIDESEL, 4},
      {2, ES_AUTOHSCROLL | ES_NOHIDESEL | ES_READONLY, 30},
      {3, ES_AUTOHSCROLL | ES_NOHIDESEL | WS_DISABLED, 56},
  };
  for (const auto& f : fields) {
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"Selected text", WS_CHILD | WS_VISIBLE | f.style, 4, f.top, 170, 21,
                                panel, reinterpret_cast<HMENU>(static_cast<INT_PTR>(f.id)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Selects the eight letters of "Selected", leaving " text" in normal colours.
    SendMessageW(edit, EM_SETSEL, 0, 8);
  }
  t::PumpUntilIdle();
  const platform::ui::Capture image = platform::ui::CaptureWindow(panel);
  uitest::SaveScreenshot(panel, "edits");
  // The colour checks below read the returned image and not the new capture, so a stored image
  // with wrong contents fails even when both agree.
  const platform::ui::Capture expected = uitest::ExpectMatchesGolden(image, "edits");
  // The golden image: the client edge, the white writable field, the highlighted selection, the
  // grey face of the read-only field.
  EXPECT_EQ(expected.Pixel(4, 4), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(expected.Pixel(160, 14), GetSysColor(COLOR_WINDOW));
  // Just inside the 2-pixel edge of the first field, which starts at x 4. The rows 9, 35 and 61
  // are the same spot in the three fields, 26 pixels apart.
  EXPECT_EQ(expected.Pixel(7, 9), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(expected.Pixel(160, 40), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(expected.Pixel(7, 35), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(expected.Pixel(7, 61), GetSysColor(COLOR_BTNFACE)) << "a disabled field shows no selection";
}

}  // namespace
