// The IP-address control in a dialog: setting and reading the address, typing with the moves
// between the fields, IPN_FIELDCHANGED and the clamp to 255, the focus notifications its parent
// gets, the four EDIT children in order, a field subclassed against pasting, the messages that
// reach the fields, and a picture with the focus in the third field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/atl/AtlCtrls.h"
#include "platform/ui/controls/IpAddress.h"

namespace {

namespace t = platform::ui::test;
using uitest::PutOnClipboard;
using uitest::PumpDialog;

constexpr int kAddressId = 20;
constexpr int kAfterId = 21;

// What the dialog hears from the address control.
struct Parent {
  // Lines stand in the order the notifications arrived; SetUp empties the log once its own focus
  // move has been dispatched, so a test compares only what it caused itself.
  std::vector<std::wstring> log;
  bool logChanges = false;   // EN_CHANGE in the log too
  // The default of -2 lies below the range ParentProc accepts, so the value in the notification
  // stays as the control sent it.
  int answerValue = -2;      // >= -1: the value an IPN_FIELDCHANGED handler puts in
};
// ParentProc gets no context argument, so it finds the running test's Parent here. While this is
// null it leaves every message unhandled.
Parent* g_parent = nullptr;

// Turns each notification from the address control into one line of text, so that a test can
// compare both order and content with a single vector. Messages from the other edit on WM_COMMAND
// fail the id check and fall through to FALSE.
INT_PTR CALLBACK ParentProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_parent) return FALSE;
  if (message == WM_COMMAND && LOWORD(wParam) == kAddressId) {
    switch (HIWORD(wParam)) {
      case EN_SETFOCUS: g_parent->log.push_back(L"EN_SETFOCUS"); break;
      case EN_KILLFOCUS: g_parent->log.push_back(L"EN_KILLFOCUS"); break;
      case EN_CHANGE:
        if (g_parent->logChanges) g_parent->log.push_back(L"EN_CHANGE");
        break;
      // A code no test expects is still logged by its number, so an extra notification breaks the
      // exact log comparisons instead of passing unseen.
      default: g_parent->log.push_back(L"code " + std::to_wstring(HIWORD(wParam))); break;
    }
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* info = reinterpret_cast<NMIPADDRESS*>(lParam);
    if (info->hdr.code == IPN_FIELDCHANGED && info->hdr.idFrom == kAddressId) {
      // Logged before the answer is written, so the line holds the value the control sent: with
      // answerValue 42 and "99" typed it still reads "IPN 1=99".
      g_parent->log.push_back(L"IPN " + std::to_wstring(info->iField) + L"=" + std::to_wstring(info->iValue));
      // The answer goes back through the sender's own structure, which the control looks at once
      // the notification returns.
      if (g_parent->answerValue >= -1) info->iValue = g_parent->answerValue;
    }
    return TRUE;
  }
  return FALSE;
}

std::wstring TextOf(HWND hwnd) {
  // Zeroed, so an empty window text comes back as an empty string; anything beyond 31 characters
  // would be cut, far more than a field's three digits.
  wchar_t text[32] = {};
  GetWindowTextW(hwnd, text, 32);
  return text;
}

// EnumChildWindows also visits deeper descendants, so the size check of four in SetUp covers the
// whole tree under the control.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM out) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

std::wstring Dotted(DWORD address) {
  return std::to_wstring(FIRST_IPADDRESS(address)) + L"." + std::to_wstring(SECOND_IPADDRESS(address)) + L"." +
         std::to_wstring(THIRD_IPADDRESS(address)) + L"." + std::to_wstring(FOURTH_IPADDRESS(address));
}

// The procedure NoPasteProc replaced. It has to be stored when the field is subclassed, because
// every message except WM_PASTE is forwarded to it.
WNDPROC g_fieldProc = nullptr;
LRESULT CALLBACK NoPasteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PASTE) return 0;
  return CallWindowProcW(g_fieldProc, hwnd, message, wParam, lParam);
}

// Runs each test on a fresh dialog with the address control and, after it in tab order, a plain
// edit that gives the focus a place outside the control. fields_ keeps the enumeration order, and
// the tests use its index as the field number that IPN_FIELDCHANGED reports.
class IpAddressTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    // Set before the dialog exists, since ParentProc can already be called while it is being
    // created.
    g_parent = &parent_;
    const DialogItemTemplate items[] = {
        {L"SysIPAddress32", kAddressId, WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, 10, 10, 100, 14, L""},
        {L"EDIT", kAfterId, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 10, 30, 60, 12, L""},
    };
    dialog_ = uitest::CreateTestDialog(items, 130, 50, ParentProc);
    ASSERT_NE(dialog_, nullptr);
    address_ = GetDlgItem(dialog_, kAddressId);
    after_ = GetDlgItem(dialog_, kAfterId);
    ASSERT_NE(address_, nullptr);
    fields_ = Children(address_);
    ASSERT_EQ(fields_.size(), 4u);
    // Starting outside the control makes the first move into a field produce EN_SETFOCUS. The log
    // is cleared only after pumping, or notifications from this move could show up in the test.
    SetFocus(after_);
    PumpDialog(dialog_);
    parent_.log.clear();
  }
  void TearDown() override {
    // Empties the clipboard so that text from the paste test does not carry over into a later one.
    if (OpenClipboard(dialog_)) {
      EmptyClipboard();
      CloseClipboard();
    }
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    t::PumpUntilIdle();
    // Cleared only after the dialog is destroyed and the queue drained, because ParentProc may run
    // until then. parent_ dies with the fixture, so the pointer must not outlive it.
    g_parent = nullptr;
    uitest::UiTest::TearDown();
  }
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (HWND field : fields_) texts.push_back(TextOf(field));
    return texts;
  }
  // Gives -1 when the focus is anywhere else, the control's own window included. A result of 0
  // after SetFocus(address_) therefore shows that the control passed the focus on.
  int FocusedField() const {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (GetFocus() == fields_[i]) return static_cast<int>(i);
    return -1;
  }

  Parent parent_;
  HWND dialog_ = nullptr;
  HWND address_ = nullptr;
  HWND after_ = nullptr;
  std::vector<HWND> fields_;
};

TEST_F(IpAddressTest, TheFieldsAreFourEditWindowsLeftToRight) {
  int lastX = -1;
  for (HWND field : fields_) {
    wchar_t name[16] = {};
    GetClassNameW(field, name, 16);
    EXPECT_STREQ(name, L"EDIT");
    EXPECT_EQ(GetParent(field), address_);
    EXPECT_EQ(GetWindowLongW(field, GWL_STYLE) & WS_TABSTOP, 0) << "the control is the tab stop, not its fields";
    EXPECT_EQ(SendMessageW(field, EM_GETLIMITTEXT, 0, 0), 3);
    RECT r;
    GetWindowRect(field, &r);
    // Strictly increasing left edges tie the enumeration order to the order on screen, which is
    // what lets the other tests use fields_[0] for the first number.
    EXPECT_GT(r.left, lastX);
    lastX = r.left;
  }
  EXPECT_EQ(GetWindow(address_, GW_CHILD), fields_[0]);
}

TEST_F(IpAddressTest, SettingAndReadingTheAddress) {
  struct Case {
    const char* what;
    DWORD set;
    std::vector<std::wstring> blankThenType;  // texts put in the fields afterwards ("" clears, "-" keeps)
    std::wstring read;
    int filled;
  };
  const Case cases[] = {
      {"192.168.1.20", static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 20)), {}, L"192.168.1.20", 4},
      {"0.0.0.0 is four filled fields", 0, {}, L"0.0.0.0", 4},
      {"a blank field counts 0", static_cast<DWORD>(MAKEIPADDRESS(10, 1, 2, 3)), {L"-", L"", L"-", L"-"}, L"10.0.2.3", 3},
      {"all blank", static_cast<DWORD>(MAKEIPADDRESS(10, 1, 2, 3)), {L"", L"", L"", L""}, L"0.0.0.0", 0},
      {"a value not yet clamped reads 255", 0, {L"-", L"-", L"-", L"300"}, L"0.0.0.255", 4},
  };
  WTL::CIPAddressCtrl control(address_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control.SetAddress(c.set);
    for (size_t i = 0; i < c.blankThenType.size(); ++i)
      if (c.blankThenType[i] != L"-") SetWindowTextW(fields_[i], c.blankThenType[i].c_str());
    DWORD read = 0xDEADBEEF;
    EXPECT_EQ(control.GetAddress(read), c.filled);
    EXPECT_EQ(Dotted(read), c.read);
  }
  control.SetAddress(static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 20)));
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"192", L"168", L"1", L"20"}));
  PumpDialog(dialog_);
  // The log has not been cleared since SetUp, so this covers every case of the loop as well.
  // EN_CHANGE would not appear here, as logChanges is off.
  EXPECT_EQ(parent_.log, std::vector<std::wstring>{}) << "no IPN_FIELDCHANGED for a set address";
}

TEST_F(IpAddressTest, TypingAnAddressAndTabbingOut) {
  // Tab into the control, type, tab out: one focus pair at the parent, one IPN_FIELDCHANGED per
  // field left with a new value, the value above 255 clamped after its notification.
  t::Key(VK_TAB, t::kShift);
  // The focus was in after_, so Shift+Tab goes back to the tab stop before it, the control, which
  // hands it to its first field.
  PumpDialog(dialog_);
  EXPECT_EQ(FocusedField(), 0);
  // Each dot after a filled field moves on: "10." leads to field 1, "0." to field 2 and "0." to
  // field 3. The third digit of 300 has no next field, so the focus and the unclamped text stay
  // there.
  t::Type(L"10.0.0.300");
  PumpDialog(dialog_);
  EXPECT_EQ(FocusedField(), 3);
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"10", L"0", L"0", L"300"}));
  t::Key(VK_TAB);
  PumpDialog(dialog_);
  EXPECT_EQ(GetFocus(), after_);
  EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"EN_SETFOCUS", L"IPN 0=10", L"IPN 1=0", L"IPN 2=0", L"IPN 3=300",
                                                    L"EN_KILLFOCUS"}));
  DWORD read = 0;
  EXPECT_EQ(SendMessageW(address_, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&read)), 4);
  EXPECT_EQ(Dotted(read), L"10.0.0.255");
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"10", L"0", L"0", L"255"})) << "the field shows the clamped value";
  // Back in and out again without a change: the focus pair only.
  parent_.log.clear();
  t::Key(VK_TAB, t::kShift);
  PumpDialog(dialog_);
  t::Key(VK_TAB);
  PumpDialog(dialog_);
  EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"EN_SETFOCUS", L"EN_KILLFOCUS"}));
}

TEST_F(IpAddressTest, KeysInsideTheFields) {
  struct Case {
    const char* what;
    int startField;
    std::vector<std::wstring> start;
    std::wstring typed;  // after the start field got the focus (all of it selected)
    // Sent one at a time with the queue pumped after each, so a key that moves the focus has done
    // so before the next one goes out.
    std::vector<UINT> keys;  // then these keys
    std::vector<std::wstring> texts;
    int focus;
  };
  // In the third-digit case "123" fills field 0 and the 4 lands in field 1. In the Backspace case
  // two presses turn "12" into "1": only one character goes, and the focus ends in field 0.
  const Case cases[] = {
      {"only digits go in", 0, {L"", L"", L"", L""}, L"1a-2", {}, {L"12", L"", L"", L""}, 0},
      {"a third digit moves on", 0, {L"", L"", L"", L""}, L"1234", {}, {L"123", L"4", L"", L""}, 1},
      {"a dot in a blank field stays", 1, {L"", L"", L"", L""}, L".", {}, {L"", L"", L"", L""}, 1},
      {"the third digit of the last field stays", 3, {L"", L"", L"", L""}, L"255", {}, {L"", L"", L"", L"255"}, 3},
      {"Backspace at the start goes back", 1, {L"12", L"", L"", L""}, L"", {VK_BACK, VK_BACK}, {L"1", L"", L"", L""}, 0},
      {"Left at the start goes back", 2, {L"", L"7", L"8", L""}, L"", {VK_HOME, VK_LEFT}, {L"", L"7", L"8", L""}, 1},
      {"Right at the end goes on", 1, {L"", L"7", L"8", L""}, L"", {VK_END, VK_RIGHT}, {L"", L"7", L"8", L""}, 2},
      {"Left inside a field moves the caret", 1, {L"", L"78", L"", L""}, L"", {VK_END, VK_LEFT}, {L"", L"78", L"", L""}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < 4; ++i) SetWindowTextW(fields_[i], c.start[i].c_str());
    SetFocus(fields_[static_cast<size_t>(c.startField)]);
    SendMessageW(fields_[static_cast<size_t>(c.startField)], EM_SETSEL, 0, -1);
    PumpDialog(dialog_);
    if (c.typed == L"") {
      // Without typed text the selection is dropped and the caret put at the start; a selection
      // left over would be what the first key acts on.
      SendMessageW(fields_[static_cast<size_t>(c.startField)], EM_SETSEL, 0, 0);
    } else {
      t::Type(c.typed);
      PumpDialog(dialog_);
    }
    for (UINT key : c.keys) {
      t::Key(key);
      PumpDialog(dialog_);
    }
    EXPECT_EQ(Texts(), c.texts);
    EXPECT_EQ(FocusedField(), c.focus);
    // Leaves the control after each case, so the next one enters its start field from outside.
    SetFocus(after_);
    PumpDialog(dialog_);
  }
}

TEST_F(IpAddressTest, AHandlerOfFieldChangedPutsItsValueIn) {
  SetFocus(fields_[1]);
  t::Type(L"99");
  PumpDialog(dialog_);
  parent_.answerValue = 42;
  SetFocus(fields_[2]);
  PumpDialog(dialog_);
  // The log shows the typed 99 although the field ends up with 42, and there is no EN_KILLFOCUS,
  // because the focus only moved between fields.
  EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"EN_SETFOCUS", L"IPN 1=99"}));
  EXPECT_EQ(TextOf(fields_[1]), L"42");
  // A value out of range from the handler is not taken: the typed one, clamped, stays.
  parent_.answerValue = 900;
  t::Type(L"777");
  // The third 7 fills field 2 and moves the focus on by itself, so the notification with the
  // answer 900 goes out during this pump, before SetFocus(after_).
  PumpDialog(dialog_);
  SetFocus(after_);
  PumpDialog(dialog_);
  EXPECT_EQ(TextOf(fields_[2]), L"255");
}

TEST_F(IpAddressTest, ASubclassedFieldThatSwallowsPasteKeepsItsText) {
  PutOnClipboard(dialog_, L"77");
  g_fieldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(fields_[1], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoPasteProc)));
  SetWindowTextW(fields_[1], L"5");
  SetFocus(fields_[1]);
  PumpDialog(dialog_);
  t::Key('V', t::kCtrl);
  PumpDialog(dialog_);
  EXPECT_EQ(TextOf(fields_[1]), L"5");
  // A field left as it is takes the digits; text that is not a number does not go in.
  SetFocus(fields_[2]);
  PumpDialog(dialog_);
  t::Key('V', t::kCtrl);
  PumpDialog(dialog_);
  EXPECT_EQ(TextOf(fields_[2]), L"77");
  PutOnClipboard(dialog_, L"x1");
  SetFocus(fields_[3]);
  PumpDialog(dialog_);
  t::Key('V', t::kCtrl);
  PumpDialog(dialog_);
  EXPECT_EQ(TextOf(fields_[3]), L"");
  // Puts the original procedure back before TearDown destroys the window.
  SetWindowLongPtrW(fields_[1], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_fieldProc));
}

TEST_F(IpAddressTest, FocusEnableAndFontReachTheFields) {
  SetFocus(address_);
  PumpDialog(dialog_);
  EXPECT_EQ(FocusedField(), 0);
  EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"EN_SETFOCUS"}));
  // From a field to the control's window and on to the first field: no news for the parent.
  SetFocus(fields_[2]);
  // The focus goes to the first field, not back to the third one it came from.
  SetFocus(address_);
  PumpDialog(dialog_);
  EXPECT_EQ(FocusedField(), 0);
  EXPECT_EQ(parent_.log, (std::vector<std::wstring>{L"EN_SETFOCUS"}));
  EnableWindow(address_, FALSE);
  // IsWindowEnabled reports a window's own state, not its parent's, so this holds only if the
  // control disables each field itself.
  for (HWND field : fields_) EXPECT_FALSE(IsWindowEnabled(field));
  EnableWindow(address_, TRUE);
  for (HWND field : fields_) EXPECT_TRUE(IsWindowEnabled(field));
  HFONT font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
  SendMessageW(address_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (HWND field : fields_) EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0)), font);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(address_, WM_GETFONT, 0, 0)), font);
  // WM_SETFONT does not hand over ownership of the font. The stock font replaces it first, so no
  // field still uses the handle when it is deleted.
  SendMessageW(address_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  DeleteObject(font);
}

TEST_F(IpAddressTest, PictureWithTheFocusInTheThirdField) {
  SendMessageW(address_, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
  SetFocus(fields_[2]);
  // An empty selection after the single digit "1" leaves just a caret position, so the picture has
  // no highlighted text in that field.
  SendMessageW(fields_[2], EM_SETSEL, 1, 1);
  PumpDialog(dialog_);
  uitest::ExpectMatchesGolden(platform::ui::CaptureWindow(address_), "ipaddress-third-field");
}

}  // namespace
