// The tooltip control: a dialog with two child windows as TTF_IDISHWND tools and a WH_GETMESSAGE
// hook that relays the mouse to the tip; timing on the virtual clock (initial, reshow, auto-pop),
// what hides a tip, the text callback, updates and removal of tools, the record versions, wrapping
// at a maximum width, placement inside the work area, and the pictures of a plain and a balloon
// tip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenImage.h"
#include "UiTestSupport.h"
#include "platform/ui/controls/Tooltip.h"
#include "platform/ui/dialogs/Dialogs.h"
#include "platform/win32/VirtualClock.h"

namespace {

namespace t = platform::ui::test;
using platform::VirtualClock;

// The tip the hook relays to (one test at a time).
HWND g_tip = nullptr;

// Runs as messages are taken from the queue, so a simulated mouse move reaches the tip only once
// the test pumps. The hook's lParam already points to the MSG, which is just what TTM_RELAYEVENT
// expects. While g_tip is null nothing is relayed.
LRESULT CALLBACK RelayHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && g_tip && msg && ((msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) ||
                                            msg->message == WM_NCMOUSEMOVE || msg->message == WM_NCLBUTTONDOWN))
    SendMessageW(g_tip, TTM_RELAYEVENT, 0, lParam);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// What the dialog was told by the tip, and its answers to TTN_GETDISPINFOW.
struct Owner {
  std::vector<UINT> codes;
  std::vector<std::wstring> answers;
  // How many questions have been answered so far; it picks the next entry of the answers.
  size_t asked = 0;
};
// The dialog procedure has no link to the fixture, so it finds the running test's record here.
// SetUp sets it and TearDown clears it.
Owner* g_owner = nullptr;

// Records the notifications of the current tip and leaves every other message to the dialog
// manager. Since it compares the sender with g_tip, whatever a tip sends before Make stores it, or
// after Destroy clears it, goes unrecorded.
INT_PTR CALLBACK OwnerProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY || !g_owner) return FALSE;
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header->hwndFrom != g_tip) return FALSE;
  g_owner->codes.push_back(header->code);
  if (header->code == TTN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    // Answers are given in order and the last one repeats: with two answers the third question
    // gets the second again. A test using a callback text must fill the list first, as at() throws
    // on an empty one.
    const std::wstring& answer = g_owner->answers.at(std::min(g_owner->asked++, g_owner->answers.size() - 1));
    // Copying at most 79 characters leaves the last of the 80 in szText for the terminator.
    wcsncpy(info->szText, answer.c_str(), 79);
    info->lpszText = info->szText;
  }
  // A dialog procedure hands back a message's result through DWLP_MSGRESULT; the TRUE returned
  // below only says that the message was handled.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
  return TRUE;
}

// Positions and sizes are in dialog units, not pixels, unlike the mouse points used in the tests.
const DialogItemTemplate kItems[] = {
    {L"Pane", 1, WS_VISIBLE, 0, 10, 10, 20, 20, L""},
    {L"Pane", 2, WS_VISIBLE, 0, 60, 10, 20, 20, L""},
};
const DialogTemplate kTemplate = {DS_SETFONT | WS_POPUP | WS_VISIBLE, 0, 40, 40, 120, 60, L"MS Shell Dlg", 8,
                                  0, 0, nullptr, 2, kItems};

// Texts longer than 255 characters are cut, and a window without text gives an empty string.
std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return buffer;
}

// Copies a rectangle out of a row-by-row picture, right and bottom excluded. For {100, 100, 260,
// 180} the result is 160 x 80 and its first pixel comes from index 100 * image.width + 100.
// Nothing is clipped, so the rectangle must lie inside the image.
platform::ui::Capture Crop(const platform::ui::Capture& image, RECT r) {
  platform::ui::Capture out;
  out.width = r.right - r.left;
  out.height = r.bottom - r.top;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<size_t>(y) * out.width + x] =
          image.pixels[static_cast<size_t>(r.top + y) * image.width + (r.left + x)];
  return out;
}

// Each test builds its windows with Make, or by hand, and the hook and the owner's record reach
// them through the two globals. Because those are shared, a test has one tip at a time and calls
// Destroy before making another.
class TooltipTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    // Called for its effect, as the dialog template names the Pane class and Make needs it to
    // exist.
    uitest::PaneClass();
    // Limited to the test's own thread, which also owns the windows, so no module handle is
    // needed.
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, RelayHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_, nullptr);
    g_owner = &owner_;
  }
  void TearDown() override {
    // The windows go while the hook and the owner's record are still in place; Destroy has cleared
    // g_tip by then, so neither acts on the dying tip.
    Destroy();
    UnhookWindowsHookEx(hook_);
    g_owner = nullptr;
    UiTest::TearDown();
  }
  // The dialog, its tip and a tool for each child ("First", "Second").
  void Make(DWORD tipStyle = 0, LPWSTR firstText = const_cast<LPWSTR>(L"First")) {
    dialog_ = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, OwnerProc, 0);
    ASSERT_NE(dialog_, nullptr);
    first_ = GetDlgItem(dialog_, 1);
    second_ = GetDlgItem(dialog_, 2);
    // The dialog is the owner of the popup, not its parent in the child-window sense.
    tip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | tipStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, dialog_, nullptr, nullptr, nullptr);
    ASSERT_NE(tip_, nullptr);
    // Set before the tools are added, so that from here on the hook relays to this tip and the
    // dialog procedure accepts its notifications.
    g_tip = tip_;
    SendMessageW(tip_, TTM_ACTIVATE, TRUE, 0);
    // The first tool's text may be LPSTR_TEXTCALLBACKW instead of a string; the tip then asks the
    // dialog for it.
    EXPECT_TRUE(AddTool(first_, firstText));
    EXPECT_TRUE(AddTool(second_, const_cast<LPWSTR>(L"Second")));
  }
  // May be called repeatedly: tests use it between rounds and TearDown calls it again. Clearing
  // g_tip first keeps a TTN_POP from a visible tip out of the record. The tip goes before the
  // dialog that owns it.
  void Destroy() {
    g_tip = nullptr;
    if (IsWindow(tip_)) DestroyWindow(tip_);
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    tip_ = dialog_ = nullptr;
  }
  // The size selects the record version the control is to assume, not the size of the structure in
  // this build. With TTF_IDISHWND the id is the tool's window handle, and hwnd names the window
  // that gets the notifications.
  BOOL AddTool(HWND tool, LPWSTR text, UINT size = 44, LPARAM data = 0) {
    TOOLINFOW info{};
    info.cbSize = size;
    info.uFlags = TTF_IDISHWND;
    info.hwnd = dialog_;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = text;
    info.lParam = data;
    return static_cast<BOOL>(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // Holds only what identifies a tool, the owner and the id. A caller that sends or fetches text
  // sets lpszText itself, to the new text or to a buffer.
  TOOLINFOW Record(HWND tool) {
    TOOLINFOW info{};
    info.cbSize = 44;
    info.hwnd = dialog_;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    return info;
  }
  bool Visible() const { return IsWindowVisible(tip_) != FALSE; }
  // In screen coordinates, so client points must go through ClientToScreen before they are
  // compared with it.
  RECT TipRect() const {
    RECT r{};
    GetWindowRect(tip_, &r);
    return r;
  }

  VirtualClock::Scope clock_{1000};
  HHOOK hook_ = nullptr;
  // Replaced in place between scenarios, so g_owner stays valid.
  Owner owner_;
  HWND dialog_ = nullptr, first_ = nullptr, second_ = nullptr, tip_ = nullptr;
};

// Each scenario is a script of pointer actions and waits against a fresh dialog and tip, checked
// after each step and then once more by the notifications it produced.
TEST_F(TooltipTest, TimingAndWhatHidesATip) {
  enum class Do { kMoveFirst, kMoveFirstElsewhere, kMoveSecond, kMoveOff, kClickFirst, kWait, kPop, kDeactivate };
  struct Step {
    Do action;
    ULONGLONG ms;  // virtual time after the action
    bool visible;
    const wchar_t* text;  // of a visible tip
  };
  struct Scenario {
    const char* what;
    std::vector<Step> steps;
    std::vector<UINT> codes;
  };
  // The initial delay is 500, the reshow delay 100 and the auto-pop time 5000. Going from a
  // showing tip to the second tool gives nothing at 99 and the new tip at 100. If no tip was
  // showing, the second tool needs the full 500, here 100 + 400. A move within the tool starts the
  // wait afresh: moved at 300, it is still hidden after 300 more and shows after another 200.
  const Scenario scenarios[] = {
      {"initial delay", {{Do::kMoveFirst, 499, false, nullptr}, {Do::kWait, 1, true, L"First"}}, {TTN_SHOW}},
      {"a click hides it for good",
       {{Do::kMoveFirst, 500, true, L"First"}, {Do::kClickFirst, 0, false, nullptr}, {Do::kWait, 3000, false, nullptr}},
       {TTN_SHOW, TTN_POP}},
      {"auto-pop after ten times the initial delay",
       {{Do::kMoveFirst, 500, true, L"First"}, {Do::kWait, 4999, true, L"First"}, {Do::kWait, 1, false, nullptr},
        {Do::kWait, 5000, false, nullptr}},
       {TTN_SHOW, TTN_POP}},
      {"moving off", {{Do::kMoveFirst, 500, true, L"First"}, {Do::kMoveOff, 0, false, nullptr}}, {TTN_SHOW, TTN_POP}},
      {"another tool while one shows: the reshow delay",
       {{Do::kMoveFirst, 500, true, L"First"}, {Do::kMoveSecond, 99, false, nullptr}, {Do::kWait, 1, true, L"Second"}},
       {TTN_SHOW, TTN_POP, TTN_SHOW}},
      {"another tool after none: the initial delay",
       {{Do::kMoveFirst, 300, false, nullptr}, {Do::kMoveOff, 300, false, nullptr}, {Do::kMoveSecond, 100, false, nullptr},
        {Do::kWait, 400, true, L"Second"}},
       {TTN_SHOW}},
      {"the pointer must keep still",
       {{Do::kMoveFirst, 300, false, nullptr}, {Do::kMoveFirstElsewhere, 300, false, nullptr}, {Do::kWait, 200, true, L"First"}},
       {TTN_SHOW}},
      {"back on the tool after a click", {{Do::kMoveFirst, 500, true, L"First"}, {Do::kClickFirst, 0, false, nullptr},
        {Do::kMoveOff, 0, false, nullptr}, {Do::kMoveFirst, 500, true, L"First"}}, {TTN_SHOW, TTN_POP, TTN_SHOW}},
      {"TTM_POP", {{Do::kMoveFirst, 500, true, L"First"}, {Do::kPop, 2000, false, nullptr}}, {TTN_SHOW, TTN_POP}},
      {"TTM_ACTIVATE(FALSE)", {{Do::kMoveFirst, 500, true, L"First"}, {Do::kDeactivate, 0, false, nullptr},
        {Do::kMoveSecond, 2000, false, nullptr}}, {TTN_SHOW, TTN_POP}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    Make();
    // Reset after Make, so that only notifications caused by the steps are compared.
    owner_ = Owner{};
    for (const Step& step : scenario.steps) {
      switch (step.action) {
        case Do::kMoveFirst: t::MouseMove(first_, POINT{5, 5}); break;
        // Another point of the same tool, to restart the delay without leaving it.
        case Do::kMoveFirstElsewhere: t::MouseMove(first_, POINT{9, 12}); break;
        case Do::kMoveSecond: t::MouseMove(second_, POINT{5, 5}); break;
        // A point of the dialog that belongs to no tool.
        case Do::kMoveOff: t::MouseMove(dialog_, POINT{150, 80}); break;
        case Do::kClickFirst: t::Click(first_, POINT{5, 5}); break;
        case Do::kWait: break;
        case Do::kPop: SendMessageW(tip_, TTM_POP, 0, 0); break;
        case Do::kDeactivate: SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0); break;
      }
      // The hook must see the action before time moves, or the delay would be counted from the
      // wrong moment.
      t::PumpUntilIdle();
      if (step.ms) t::AdvanceAndPump(step.ms);
      EXPECT_EQ(Visible(), step.visible);
      if (step.visible) {
        EXPECT_EQ(TextOf(tip_), step.text);
      }
    }
    EXPECT_EQ(owner_.codes, scenario.codes);
    EXPECT_EQ(GetActiveWindow(), dialog_) << "the tip never takes the activation";
    // A fresh tip for the next scenario: a deactivated one, or one with a running delay, would
    // change its timing.
    Destroy();
  }
}

TEST_F(TooltipTest, IsAnOwnedTopmostPopupTheMouseGoesThrough) {
  Make();
  // For a popup GetParent returns the owner, so this and the next check name the same window.
  EXPECT_EQ(GetParent(tip_), dialog_);
  EXPECT_EQ(GetWindow(tip_, GW_OWNER), dialog_);
  EXPECT_TRUE(GetWindowLongW(tip_, GWL_STYLE) & WS_POPUP);
  EXPECT_TRUE(GetWindowLongW(tip_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // HTTRANSPARENT passes the mouse on to the window of the same thread underneath, so a tip under
  // the pointer does not take it from the tool.
  EXPECT_EQ(SendMessageW(tip_, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);
  // The automatic setting derives the others from one value: 1000 gives an initial delay of 1000
  // and an auto-pop time of 10000. A value of -1 brings back the default of 500.
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 1000);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 1000);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 10000);
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOMATIC, -1);
  EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  // Without TTS_ALWAYSTIP nothing shows while another top-level window is active; with it, it does.
  HWND other = Top(L"OTHER", WS_POPUP | WS_VISIBLE, {600, 600, 700, 700});
  SetActiveWindow(other);
  t::MouseMove(first_, POINT{5, 5});
  t::PumpUntilIdle();
  // Longer than the initial delay of 500, so a missing tip is due to the activation and not to the
  // time.
  t::AdvanceAndPump(600);
  EXPECT_FALSE(Visible());
  Destroy();
  Make(TTS_ALWAYSTIP);
  // Make has just created a new visible dialog, so the other window is made active again.
  SetActiveWindow(other);
  t::MouseMove(first_, POINT{5, 5});
  t::PumpUntilIdle();
  t::AdvanceAndPump(600);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(TooltipTest, ARectangleToolIsFoundByItsRectangle) {
  Make();
  // Two tools of the dialog itself by id and rectangle, as a toolbar's buttons are.
  struct {
    // An arbitrary number here, not a window handle, because the tools are added without
    // TTF_IDISHWND.
    UINT_PTR id;
    RECT rect;
    const wchar_t* text;
  } tools[] = {{10, {100, 60, 130, 80}, L"Open"}, {11, {130, 60, 160, 80}, L"Save"}};
  for (const auto& tool : tools) {
    TOOLINFOW info{};
    info.cbSize = 44;
    info.hwnd = dialog_;
    info.uId = tool.id;
    // In client coordinates of the dialog, the same as the points given to MouseMove below.
    info.rect = tool.rect;
    info.lpszText = const_cast<LPWSTR>(tool.text);
    ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // The points visit both tools, then one just below them (85 against a bottom of 80), then the
  // top left corner of the first, which counts as inside.
  const struct {
    POINT at;
    bool visible;
    const wchar_t* text;
  } cases[] = {{{110, 70}, true, L"Open"}, {{150, 70}, true, L"Save"}, {{150, 85}, false, nullptr}, {{100, 60}, true, L"Open"}};
  for (const auto& c : cases) {
    t::MouseMove(dialog_, c.at);
    t::PumpUntilIdle();
    // Enough for either delay: 100 when coming from a showing tip, 500 when none was showing.
    t::AdvanceAndPump(500);
    EXPECT_EQ(Visible(), c.visible) << c.at;
    if (c.visible) {
      EXPECT_EQ(TextOf(tip_), c.text) << c.at;
    }
  }
}

TEST_F(TooltipTest, CallbackTextUpdatesRemovalAndRecordVersions) {
  // Only the first tool asks for its text; the second keeps a fixed one, so hovering it adds no
  // TTN_GETDISPINFOW.
  Make(0, LPSTR_TEXTCALLBACKW);
  owner_.answers = {L"Asked once", L"Asked twice"};
  t::MouseMove(first_, POINT{5, 5});
  t::PumpUntilIdle();
  t::AdvanceAndPump(500);
  ASSERT_TRUE(Visible());
  EXPECT_EQ(TextOf(tip_), L"Asked once");
  // Leaving the tool hides the tip, so that coming back shows it anew and asks again.
  t::MouseMove(dialog_, POINT{150, 80});
  t::PumpUntilIdle();
  t::MouseMove(first_, POINT{5, 5});
  t::PumpUntilIdle();
  t::AdvanceAndPump(500);
  EXPECT_EQ(TextOf(tip_), L"Asked twice") << "the owner is asked each time the tip shows";
  // The question comes before TTN_SHOW, since the text is needed to size the tip.
  EXPECT_EQ(owner_.codes, (std::vector<UINT>{TTN_GETDISPINFOW, TTN_SHOW, TTN_POP, TTN_GETDISPINFOW, TTN_SHOW}));

  // A showing tip takes a new text at once, and its size follows.
  t::MouseMove(dialog_, POINT{150, 80});
  t::PumpUntilIdle();
  t::MouseMove(second_, POINT{5, 5});
  t::PumpUntilIdle();
  t::AdvanceAndPump(500);
  ASSERT_EQ(TextOf(tip_), L"Second");
  // The width with the short text, to compare with after the update.
  const LONG before = TipRect().right - TipRect().left;
  TOOLINFOW update = Record(second_);
  update.lpszText = const_cast<LPWSTR>(L"A much longer second text");
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&update));
  EXPECT_TRUE(Visible());
  EXPECT_EQ(TextOf(tip_), L"A much longer second text");
  EXPECT_GT(TipRect().right - TipRect().left, before);
  wchar_t buffer[80] = {};
  TOOLINFOW ask = Record(second_);
  ask.lpszText = buffer;
  // The wParam is the buffer's size in characters.
  SendMessageW(tip_, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ask));
  EXPECT_STREQ(buffer, L"A much longer second text");

  // Removing the shown tool hides its tip first.
  owner_.codes.clear();
  TOOLINFOW remove = Record(second_);
  SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&remove));
  EXPECT_FALSE(Visible());
  EXPECT_EQ(owner_.codes, (std::vector<UINT>{TTN_POP}));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFOW gone = Record(second_);
  // The tool is no longer known, so asking for its record fails.
  EXPECT_FALSE(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&gone)));

  // Record versions: 44 and 48 carry lParam, 40 does not, anything smaller is refused.
  struct Case {
    UINT size;
    BOOL added;
    // The lParam read back after 7 was passed in.
    LPARAM kept;
  };
  // Every round passes 7. With size 40 the control takes no lParam from the record, so 0 is read
  // back although the tool was added.
  const Case cases[] = {{44, TRUE, 7}, {48, TRUE, 7}, {40, TRUE, 0}, {20, FALSE, 0}, {0, FALSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(AddTool(second_, const_cast<LPWSTR>(L"Again"), c.size, 7), c.added);
    // Always asked with the 44 version, so a lost lParam shows what was stored and not what the
    // query could carry.
    TOOLINFOW info = Record(second_);
    wchar_t text[80] = {};
    info.lpszText = text;
    EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)), c.added);
    if (c.added) {
      EXPECT_EQ(info.lParam, c.kept);
      EXPECT_STREQ(text, L"Again");
      EXPECT_EQ(info.uFlags, TTF_IDISHWND);
    }
    // The first tool is still there, so a refused record leaves a count of 1.
    EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), c.added ? 2 : 1);
    // Takes the tool out again so the next size starts from one tool; after a refused size there
    // is nothing to remove.
    TOOLINFOW remove2 = Record(second_);
    SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&remove2));
  }
}

TEST_F(TooltipTest, MaximumWidthWrapsAndTheTipStaysInTheWorkArea) {
  Make();
  const std::wstring text = L"This text is long enough to need several lines when the tip may be at most three hundred pixels wide";
  TOOLINFOW update = Record(first_);
  update.lpszText = const_cast<LPWSTR>(text.c_str());
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&update));
  t::MouseMove(first_, POINT{5, 5});
  t::PumpUntilIdle();
  t::AdvanceAndPump(500);
  ASSERT_TRUE(Visible());
  const RECT single = TipRect();
  // Wider than the limit of 300 set next, so that limit must force a wrap.
  EXPECT_GT(single.right - single.left, 400) << "one line without a maximum width";
  // The message returns the previous maximum: -1 for none, then the 300 just set.
  EXPECT_EQ(SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 300), -1);
  EXPECT_EQ(SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 300), 300);
  // Read without pumping: a showing tip is laid out again while the message is handled.
  const RECT wrapped = TipRect();
  // The limit applies to the text; 5 pixels on each side are allowed for the margins, 310 in all.
  EXPECT_LE(wrapped.right - wrapped.left, 300 + 2 * 5);
  // The margins are there once however many lines there are, hence the 6 taken off: a single line
  // tip 20 high would ask for at least 34 here.
  EXPECT_GE(wrapped.bottom - wrapped.top, 2 * (single.bottom - single.top) - 6) << "two lines or more";
  // Below the pointer.
  POINT pointer{5, 5};
  ClientToScreen(first_, &pointer);
  // The tip's top is 20 pixels below the pointer's position.
  EXPECT_EQ(wrapped.top, pointer.y + 20);

  // Near the right and bottom edges of the screen the tip moves inside the work area.
  Destroy();
  Make();
  // Only the position changes; SWP_NOSIZE makes the two zeros ignored.
  SetWindowPos(dialog_, nullptr, 960, 730, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  t::MouseMove(second_, POINT{5, 5});
  t::PumpUntilIdle();
  t::AdvanceAndPump(500);
  ASSERT_TRUE(Visible());
  MONITORINFO monitor{};
  // GetMonitorInfoW needs the size filled in beforehand.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(tip_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT r = TipRect();
  EXPECT_LE(r.right, monitor.rcWork.right);
  EXPECT_LE(r.bottom, monitor.rcWork.bottom);
  EXPECT_GE(r.left, monitor.rcWork.left);
  POINT at{5, 5};
  ClientToScreen(second_, &at);
  // The tip flips above the pointer instead of sliding up over it.
  EXPECT_LT(r.bottom, at.y) << "no room below: above the pointer";
}

TEST_F(TooltipTest, PlainAndBalloonTipsDrawAsTheirGoldenImages) {
  const struct {
    DWORD style;
    const char* golden;
  } kinds[] = {{0, "tooltip-plain"}, {TTS_BALLOON, "tooltip-balloon"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.golden);
    // A plain white window under the tip gives the picture a known background, also where the
    // tip's shape leaves it uncovered.
    HWND window = Top(L"UNDER", WS_POPUP | WS_VISIBLE, {100, 100, 260, 180}, 0, nullptr,
                      uitest::PaneClassWith(L"WhiteUnder", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    UpdateWindow(window);
    // Built without Make, since there is no dialog here. The white window is both the tip's owner
    // and its only tool.
    tip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | kind.style, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, nullptr, nullptr);
    g_tip = tip_;
    TOOLINFOW info{};
    info.cbSize = 44;
    info.uFlags = TTF_IDISHWND;
    info.hwnd = window;
    info.uId = reinterpret_cast<UINT_PTR>(window);
    info.lpszText = const_cast<LPWSTR>(L"Valve at 42 %");
    ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    t::MouseMove(window, POINT{30, 10});
    t::PumpUntilIdle();
    t::AdvanceAndPump(500);
    ASSERT_TRUE(Visible());
    // Paints the tip now, as the capture takes what is on the screen at that moment.
    UpdateWindow(tip_);
    // The whole screen is captured because the picture must show the tip and the window beneath it
    // together.
    const platform::ui::Capture screen = platform::ui::CaptureScreen();
    // Cut to the white window's own rectangle, so the golden image does not depend on the rest of
    // the screen.
    uitest::ExpectMatchesGolden(Crop(screen, RECT{100, 100, 260, 180}), kind.golden);
    // The tip's body is the info colour and lies over the window.
    const RECT r = TipRect();
    // Three pixels in from the left and four up from the bottom edge, inside the body in both
    // styles.
    EXPECT_EQ(screen.Pixel(r.left + 3, r.bottom - 4), GetSysColor(COLOR_INFOBK));
    EXPECT_EQ(screen.Pixel(r.left + 2, 100 + 5), RGB(255, 255, 255)) << "the window around it";
    DestroyWindow(tip_);
    DestroyWindow(window);
    // Cleared for the next round and for TearDown, so that neither the hook nor Destroy uses the
    // old handle.
    g_tip = tip_ = nullptr;
  }
}

}  // namespace
