/*
 * Feeds simulated keys to a focused edit and checks which messages come out, with which
 * characters, key states and targets. The key helpers only queue input; PumpUntilIdle retrieves
 * and dispatches it, so a test sets up its MessageLog or handler first, then sends keys, pumps,
 * and compares. The state test looks between those steps on purpose, to see what changes at the
 * press and what at retrieval.
 */
#include "UiTestSupport.h"

namespace {

using platform::ui::test::Key;
using platform::ui::test::KeyDown;
using platform::ui::test::KeyUp;
using platform::ui::test::kAlt;
using platform::ui::test::kCtrl;
using platform::ui::test::kShift;
using platform::ui::test::MessageLog;
using platform::ui::test::PumpUntilIdle;
using platform::ui::test::SetLogName;
using platform::ui::test::Type;
using uitest::UiTest;

// A dialog-like top-level window D with an edit E that has the focus.
class KeyboardTest : public UiTest {
 protected:
  void SetUp() override {
    dialog_ = Top(L"D", WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
    edit_ = Child(dialog_, 20001, WS_VISIBLE, {10, 10, 110, 30});
    // The names given to the two windows are what the expected log lines start with.
    SetLogName(edit_, L"E");
    SetFocus(edit_);
  }
  HWND dialog_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(KeyboardTest, TypingMakesKeysAndCharactersInOrderWithTheShiftState) {
  std::vector<std::pair<wchar_t, bool>> shiftInChar;
  On(WM_CHAR, [&](HWND, UINT, WPARAM c, LPARAM) -> std::optional<LRESULT> {
    // The Shift state has to be read inside the handler: once the pump returns, Shift has been
    // released again.
    shiftInChar.emplace_back(static_cast<wchar_t>(c), GetKeyState(VK_SHIFT) < 0);
    return 0;
  });
  MessageLog log;
  log.Window(edit_).Range(WM_KEYFIRST, WM_KEYLAST);
  Type(L"A5.");
  PumpUntilIdle();
  // Shift is down only around the A; it is released before the 5 is pressed, so each character
  // carries just the modifier it needs.
  EXPECT_EQ(log.Lines(),
            (std::vector<std::wstring>{L"E <- WM_KEYDOWN VK_SHIFT", L"E <- WM_KEYDOWN 'A'", L"E <- WM_CHAR 'A'",
                                       L"E <- WM_KEYUP 'A'", L"E <- WM_KEYUP VK_SHIFT", L"E <- WM_KEYDOWN '5'",
                                       L"E <- WM_CHAR '5'", L"E <- WM_KEYUP '5'", L"E <- WM_KEYDOWN VK_OEM_PERIOD",
                                       L"E <- WM_CHAR '.'", L"E <- WM_KEYUP VK_OEM_PERIOD"}));
  EXPECT_EQ(shiftInChar, (std::vector<std::pair<wchar_t, bool>>{{L'A', true}, {L'5', false}, {L'.', false}}));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(KeyboardTest, KeysTypeTheCharactersOfAUsLayout) {
  struct Case {
    const char* what;
    std::function<void()> keys;
    std::vector<std::wstring> characters;
  };
  // Ctrl with a letter gives its place in the alphabet, so V is 22 and A is 1. With Caps Lock on,
  // Q types 'Q' and Shift+Q types 'q'. A character without a key, such as U+00E9, arrives as
  // WM_CHAR 233 all the same.
  const Case cases[] = {
      {"Ctrl+V", [] { Key('V', kCtrl); }, {L"E <- WM_CHAR 22"}},
      {"Ctrl+A", [] { Key('A', kCtrl); }, {L"E <- WM_CHAR 1"}},
      {"a shifted digit", [] { Key('1', kShift); }, {L"E <- WM_CHAR '!'"}},
      {"Backspace, Tab, Enter, Escape",
       [] {
         Key(VK_BACK);
         Key(VK_TAB);
         Key(VK_RETURN);
         Key(VK_ESCAPE);
       },
       {L"E <- WM_CHAR 8", L"E <- WM_CHAR 9", L"E <- WM_CHAR 13", L"E <- WM_CHAR 27"}},
      {"keys without a character", [] {
         Key(VK_F2);
         Key(VK_LEFT);
         Key(VK_DELETE);
         Key(VK_SHIFT);
       },
       {}},
      {"Ctrl+Alt with a letter", [] { Key('A', kCtrl | kAlt); }, {}},
      {"Alt with a letter", [] { Key('F', kAlt); }, {L"E <- WM_SYSCHAR 'f'"}},
      {"the number pad", [] {
         Key(VK_NUMPAD5);
         Key(VK_DECIMAL);
       },
       {L"E <- WM_CHAR '5'", L"E <- WM_CHAR '.'"}},
      {"shifted punctuation", [] {
         Key(VK_OEM_MINUS, kShift);
         Key(VK_OEM_MINUS);
       },
       {L"E <- WM_CHAR '_'", L"E <- WM_CHAR '-'"}},
      {"Caps Lock turns letters over", [] {
         Key(VK_CAPITAL);
         Key('Q');
         Key('Q', kShift);
         // The second press turns Caps Lock off, which the last 'q' confirms; left on, it would
         // change the letters of whatever runs next.
         Key(VK_CAPITAL);
         Key('Q');
       },
       {L"E <- WM_CHAR 'Q'", L"E <- WM_CHAR 'q'", L"E <- WM_CHAR 'q'"}},
      {"a character no key types", [] { Type(L"\u00e9"); }, {L"E <- WM_CHAR 233"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageLog log;
    // Only character messages are logged, so keys that type nothing are expected to leave the log
    // empty.
    log.Window(edit_).Range(WM_CHAR, WM_CHAR).Range(WM_SYSCHAR, WM_SYSCHAR);
    c.keys();
    PumpUntilIdle();
    EXPECT_EQ(log.Lines(), c.characters);
  }
}

TEST_F(KeyboardTest, KeyMessagesCarryTheKeyStateInLParamAndAltMakesSystemKeys) {
  MessageLog log;
  log.Window(edit_).Range(WM_KEYFIRST, WM_KEYLAST);
  KeyDown('B');
  KeyDown('B');  // held: the keyboard repeats it
  KeyUp('B');
  Key('X', kAlt);
  // F10 makes system key messages without Alt being held.
  Key(VK_F10);
  PumpUntilIdle();
  struct Expected {
    UINT message;
    WPARAM key;
    LPARAM lParam;
  };
  // The low word is the repeat count, bits 16 to 23 the scan code, bit 29 Alt held, bit 30 key
  // already down, bit 31 release. B is 0x00300001 when pressed, 0x40300001 when repeated and
  // 0xC0300001 when released. The cast through LONG sign-extends values with bit 31 set where
  // LPARAM has 64 bits.
  const Expected expected[] = {
      {WM_KEYDOWN, 'B', 0x00300001},        {WM_CHAR, 'b', 0x00300001},       {WM_KEYDOWN, 'B', 0x40300001},
      {WM_CHAR, 'b', 0x40300001},           {WM_KEYUP, 'B', static_cast<LPARAM>(static_cast<LONG>(0xC0300001))},
      {WM_SYSKEYDOWN, VK_MENU, 0x20380001}, {WM_SYSKEYDOWN, 'X', 0x202D0001}, {WM_SYSCHAR, 'x', 0x202D0001},
      {WM_SYSKEYUP, 'X', static_cast<LPARAM>(static_cast<LONG>(0xE02D0001))},
      {WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(static_cast<LONG>(0xC0380001))},
      {WM_SYSKEYDOWN, VK_F10, 0x00440001},  {WM_SYSKEYUP, VK_F10, static_cast<LPARAM>(static_cast<LONG>(0xC0440001))},
  };
  const auto entries = log.Entries();
  // Stops the test on a different count, since the loop indexes expected by the entries'
  // positions.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].message, expected[i].message) << i;
    EXPECT_EQ(entries[i].wParam, expected[i].key) << i;
    EXPECT_EQ(entries[i].lParam, expected[i].lParam) << std::hex << i;
  }
}

TEST_F(KeyboardTest, TheKeyStateFollowsRetrievalTheAsyncStateTheEvents) {
  KeyDown(VK_CONTROL);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "not retrieved yet";
  PumpUntilIdle();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  KeyUp(VK_CONTROL);
  // Exactly 0 also rules out the low bit, which marks a press since the last call; the call above
  // had already used that up.
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  PumpUntilIdle();
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

// The window is the focus when the key is retrieved, not when it was pressed.
TEST_F(KeyboardTest, KeysGoToTheFocusOrElseTheActiveWindow) {
  MessageLog log;
  // No window filter here, because the point is which window each key reaches.
  log.Range(WM_KEYDOWN, WM_KEYDOWN);
  Key('K');
  PumpUntilIdle();
  SetFocus(nullptr);
  Key('K');
  PumpUntilIdle();
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"E <- WM_KEYDOWN 'K'", L"D <- WM_KEYDOWN 'K'"}));
}

TEST_F(KeyboardTest, F1AsksTheFocusForHelpAndTheParentAnswers) {
  SetWindowContextHelpId(edit_, 4711);
  std::vector<HELPINFO> asked;
  On(WM_HELP, [&](HWND hwnd, UINT, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (hwnd != dialog_) return std::nullopt;  // the edit leaves it to DefWindowProc
    // Copied, as the structure is only there for the duration of the message.
    asked.push_back(*reinterpret_cast<HELPINFO*>(lParam));
    return TRUE;
  });
  MessageLog log;
  log.Range(WM_HELP, WM_HELP);
  Key(VK_F1);
  PumpUntilIdle();
  // The indented line is nested: D gets WM_HELP while E is still handling its own. The structure
  // goes on describing the edit, with its control id and context id, although D answers.
  EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{L"E <- WM_HELP", L"  D <- WM_HELP"}));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].cbSize, sizeof(HELPINFO));
  EXPECT_EQ(asked[0].iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(asked[0].iCtrlId, 20001);
  EXPECT_EQ(asked[0].hItemHandle, static_cast<HANDLE>(edit_));
  EXPECT_EQ(asked[0].dwContextId, 4711u);
}

}  // namespace
