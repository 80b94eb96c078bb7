// The presenter on a real X server (Xvfb, started here on a free display): the X window shows
// exactly the window's pixels, X input arrives as the window's messages, and the presenter starts
// and stops without leaving a thread behind. Skips when Xvfb is not installed, unless
// VALVEPOS_REQUIRE_X11=1, where that fails.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "demo/DemoWindow.h"
#include "platform/ui/Testing.h"
#include "platform/ui/present/X11Presenter.h"
#include "platform/win32/Utf16.h"

// Last: Xlib's macros (None, Bool, Status, True, False) would meet names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::ui::Capture;

bool XvfbInstalled() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// One Xvfb for the program, on the display it picks itself (-displayfd), so that parallel runs
// do not meet. DISPLAY is set for this process only.
class XServer {
 public:
  static XServer& Get() {
    static XServer server;
    return server;
  }
  bool Running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& Error() const { return error_; }

  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  XServer() {
    if (!XvfbInstalled()) {
      error_ = "Xvfb is not installed (package xvfb)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "no pipe";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server would otherwise reset when its last client leaves (between two tests)
    // and refuse the next connection while it does.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      error_ = "Xvfb does not start";
      pid_ = 0;
      close(fds[0]);
      return;
    }
    // The server writes its display number and a newline once it accepts connections.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 30000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb gave no display number";
      return;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }

  pid_t pid_ = 0;
  std::string display_;
  std::string error_;
};

class X11PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XServer& server = XServer::Get();
    if (!server.Running()) {
      const char* required = std::getenv("VALVEPOS_REQUIRE_X11");
      if (required && std::string(required) == "1") FAIL() << server.Error() << ", and VALVEPOS_REQUIRE_X11=1";
      GTEST_SKIP() << server.Error() << ": the display test is skipped";
    }
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    platform::ui::StopPresenter();
    if (display_) XCloseDisplay(display_);
  }

  // The X window's pixels as a capture (alpha opaque).
  Capture GetXImage(Window window, int width, int height) {
    Capture out;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.pixels.push_back(0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFFu));
    XDestroyImage(image);
    return out;
  }

  // The window's capture, opaque (nothing is transparent on the X screen).
  static Capture OpaqueCapture(HWND hwnd) {
    Capture capture = platform::ui::CaptureWindow(hwnd);
    for (uint32_t& p : capture.pixels) p |= 0xFF000000u;
    return capture;
  }

  static std::string ScreenshotPath(const std::string& name) {
    const fs::path dir = fs::path(PROJECT_BINARY_ROOT) / "screenshots" / "X11PresenterTest";
    fs::create_directories(dir);
    return (dir / (name + ".png")).string();
  }

  // Differing pixels of the X window and the window's capture, with images of both saved.
  size_t DifferingFromCapture(HWND hwnd, Window window, const std::string& name) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    const Capture shown = GetXImage(window, rect.right - rect.left, rect.bottom - rect.top);
    const Capture captured = OpaqueCapture(hwnd);
    platform::ui::SaveCapturePng(shown, ScreenshotPath(name + "-x"));
    platform::ui::SaveCapturePng(captured, ScreenshotPath(name + "-capture"));
    EXPECT_EQ(shown.width, captured.width);
    EXPECT_EQ(shown.height, captured.height);
    const uitest::ImageDifference difference = uitest::CompareImages(shown, captured, uitest::GoldenTolerance::Exact());
    EXPECT_TRUE(difference.sameSize);
    return difference.differing;
  }

  // Lets the presenter take in what was sent, then runs the demo's messages.
  void Settle(HWND demo) {
    XSync(display_, False);
    ASSERT_TRUE(platform::ui::test::PresenterFlush());
    uidemo::PumpDemo(demo);
    ASSERT_TRUE(platform::ui::test::PresenterFlush());
  }

  void Send(Window window, long mask, XEvent& event) {
    event.xany.display = display_;
    event.xany.window = window;
    ASSERT_NE(XSendEvent(display_, window, False, mask, &event), 0);
  }

  void Button(Window window, int type, POINT at) {
    XEvent event{};
    event.type = type;
    event.xbutton.root = DefaultRootWindow(display_);
    event.xbutton.x = at.x;
    event.xbutton.y = at.y;
    event.xbutton.button = Button1;
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    event.xbutton.same_screen = True;
    Send(window, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, event);
  }

  void Key(Window window, int type, KeySym keysym, unsigned int state) {
    XEvent event{};
    event.type = type;
    event.xkey.root = DefaultRootWindow(display_);
    event.xkey.keycode = XKeysymToKeycode(display_, keysym);
    event.xkey.state = state;
    event.xkey.same_screen = True;
    ASSERT_NE(event.xkey.keycode, 0u) << keysym;
    Send(window, type == KeyPress ? KeyPressMask : KeyReleaseMask, event);
  }

  Display* display_ = nullptr;
};

// The presenter's threads of this process (named "ui-presenter"); other libraries' threads
// (Pango's start-up thread) come and go on their own.
size_t PresenterThreads() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    if (std::FILE* f = std::fopen((entry.path() / "comm").c_str(), "r")) {
      char buffer[64] = {};
      if (std::fgets(buffer, sizeof buffer, f)) name = buffer;
      std::fclose(f);
    }
    if (name == "ui-presenter\n") ++count;
  }
  return count;
}

// In order, as a subsequence of the log: each expected line begins a line after the one before.
::testing::AssertionResult InOrder(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& expected) {
  size_t at = 0;
  for (const std::wstring& want : expected) {
    while (at < lines.size() && lines[at].find(want) == std::wstring::npos) ++at;
    if (at == lines.size()) {
      std::string all;
      for (const std::wstring& line : lines) all += platform::ToUtf8(line) + "\n";
      return ::testing::AssertionFailure() << "missing or out of order: " << platform::ToUtf8(want) << "\nlog:\n" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(X11PresenterTest, TheXWindowShowsTheWindowAndItsInputArrives) {
  ASSERT_TRUE(platform::ui::StartPresenter());
  HWND demo = uidemo::CreateDemoWindow();
  ASSERT_NE(demo, nullptr);
  platform::ui::test::SetLogName(demo, L"DEMO");
  // Another window takes the activation; the X focus gives it back to the demo.
  HWND other = CreateWindowExW(0, L"BUTTON", L"Other", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 400, 120, 60, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  uidemo::PumpDemo(demo);
  ASSERT_TRUE(platform::ui::test::PresenterFlush());
  ASSERT_EQ(GetForegroundWindow(), other);
  ASSERT_NE(platform::ui::test::PresenterWindowOf(other), 0u);
  {
    XEvent focus{};
    focus.type = FocusIn;
    focus.xfocus.mode = NotifyNormal;
    focus.xfocus.detail = NotifyNonlinear;
    Send(platform::ui::test::PresenterWindowOf(demo), FocusChangeMask, focus);
    Settle(demo);
  }
  EXPECT_EQ(GetForegroundWindow(), demo);
  EXPECT_EQ(GetActiveWindow(), demo);
  DestroyWindow(other);
  uidemo::PumpDemo(demo);
  ASSERT_TRUE(platform::ui::test::PresenterFlush());

  // Mapped, at the window's place, with exactly the window's pixels.
  const Window window = platform::ui::test::PresenterWindowOf(demo);
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(display_, window, &attributes), 0);
  EXPECT_EQ(attributes.map_state, IsViewable);
  RECT rect{};
  GetWindowRect(demo, &rect);
  EXPECT_EQ(attributes.x, rect.left);
  EXPECT_EQ(attributes.y, rect.top);
  EXPECT_EQ(attributes.width, rect.right - rect.left);
  EXPECT_EQ(attributes.height, rect.bottom - rect.top);
  EXPECT_EQ(DifferingFromCapture(demo, window, "demo"), 0u);

  // A click on the check box, then 7, 5, BackSpace and Shift+Tab, all sent to the X window.
  HWND check = GetDlgItem(demo, uidemo::kCheck);
  RECT checkRect{};
  GetWindowRect(check, &checkRect);
  const POINT at{(checkRect.left + checkRect.right) / 2 - rect.left, (checkRect.top + checkRect.bottom) / 2 - rect.top};
  platform::ui::test::MessageLog log;
  log.Subtree(demo);
  Button(window, ButtonPress, at);
  Button(window, ButtonRelease, at);
  for (KeySym key : {XK_7, XK_5, XK_BackSpace}) {
    Key(window, KeyPress, key, 0);
    Key(window, KeyRelease, key, 0);
  }
  Key(window, KeyPress, XK_Shift_L, 0);
  Key(window, KeyPress, XK_Tab, ShiftMask);
  Key(window, KeyRelease, XK_Tab, ShiftMask);
  Key(window, KeyRelease, XK_Shift_L, ShiftMask);
  Settle(demo);
  EXPECT_TRUE(InOrder(log.Lines(), {
                                       L"BUTTON#101 <- WM_LBUTTONDOWN",
                                       L"BUTTON#101 <- WM_LBUTTONUP",
                                       L"DEMO <- WM_COMMAND BN_CLICKED id=101",
                                       L"BUTTON#101 <- WM_KEYDOWN '7'",
                                       L"BUTTON#101 <- WM_CHAR '7'",
                                       L"BUTTON#101 <- WM_KEYDOWN '5'",
                                       L"BUTTON#101 <- WM_CHAR '5'",
                                       L"BUTTON#101 <- WM_KEYDOWN VK_BACK",
                                       L"BUTTON#101 <- WM_CHAR 8",
                                       L"BUTTON#101 <- WM_KILLFOCUS",
                                       L"BUTTON#1 <- WM_SETFOCUS",
                                   }));
  EXPECT_EQ(IsDlgButtonChecked(demo, uidemo::kCheck), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(GetFocus(), GetDlgItem(demo, uidemo::kPush)) << "Shift+Tab moved the focus back";
  EXPECT_EQ(DifferingFromCapture(demo, window, "clicked"), 0u) << "the tick and the focus are shown";

  // The window manager's resize: WM_SIZE with the new size, and the X window still shows it all.
  log.Clear();
  XEvent configure{};
  configure.type = ConfigureNotify;
  configure.xconfigure.event = window;
  configure.xconfigure.x = rect.left;
  configure.xconfigure.y = rect.top;
  configure.xconfigure.width = rect.right - rect.left + 40;
  configure.xconfigure.height = rect.bottom - rect.top + 30;
  Send(window, StructureNotifyMask, configure);
  Settle(demo);
  RECT resized{}, client{};
  GetWindowRect(demo, &resized);
  GetClientRect(demo, &client);
  EXPECT_EQ(resized.right - resized.left, rect.right - rect.left + 40);
  EXPECT_EQ(resized.bottom - resized.top, rect.bottom - rect.top + 30);
  const std::wstring size = L"DEMO <- WM_SIZE";
  EXPECT_TRUE(InOrder(log.Lines(), {size}));
  const auto entries = log.Entries();
  const auto sized = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.message == WM_SIZE; });
  ASSERT_NE(sized, entries.end());
  EXPECT_EQ(LOWORD(sized->lParam), client.right);
  EXPECT_EQ(HIWORD(sized->lParam), client.bottom);
  ASSERT_NE(XGetWindowAttributes(display_, window, &attributes), 0);
  EXPECT_EQ(attributes.width, resized.right - resized.left);
  EXPECT_EQ(attributes.height, resized.bottom - resized.top);
  EXPECT_EQ(DifferingFromCapture(demo, window, "resized"), 0u);

  // The focus leaves for a window of another program: the demo is no longer active.
  log.Clear();
  {
    XEvent focus{};
    focus.type = FocusOut;
    focus.xfocus.mode = NotifyNormal;
    focus.xfocus.detail = NotifyNonlinear;
    Send(window, FocusChangeMask, focus);
    Settle(demo);
  }
  EXPECT_TRUE(InOrder(log.Lines(), {L"DEMO <- WM_ACTIVATE WA_INACTIVE"}));
  EXPECT_EQ(GetActiveWindow(), nullptr);

  // The window manager's close.
  log.Clear();
  XEvent close{};
  close.type = ClientMessage;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  Send(window, NoEventMask, close);
  Settle(demo);
  EXPECT_TRUE(InOrder(log.Lines(), {L"DEMO <- WM_CLOSE"}));
  EXPECT_FALSE(IsWindow(demo)) << "the demo closes on IDCANCEL";
  EXPECT_EQ(platform::ui::test::PresenterWindowOf(demo), 0u) << "its X window is gone";
}

TEST_F(X11PresenterTest, StartingAndStoppingTwiceLeavesNoThread) {
  // A window manager's work area (a panel of 24 pixels at the top, 20 at the bottom).
  const Window root = DefaultRootWindow(display_);
  const Atom workArea = XInternAtom(display_, "_NET_WORKAREA", False);
  const long area[4] = {0, 24, 1024, 768 - 24 - 20};
  XChangeProperty(display_, root, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
  XSync(display_, False);
  ASSERT_EQ(PresenterThreads(), 0u);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(platform::ui::StartPresenter());
    EXPECT_TRUE(platform::ui::StartPresenter()) << "a second start keeps the one presenter";
    EXPECT_TRUE(platform::ui::PresenterRunning());
    EXPECT_EQ(PresenterThreads(), 1u);
    // The screen is the display's while it runs, with the window manager's work area.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.top, 24);
    EXPECT_EQ(work.bottom, 768 - 20);
    EXPECT_TRUE(platform::ui::test::PresenterFlush());
    platform::ui::StopPresenter();
    EXPECT_FALSE(platform::ui::PresenterRunning());
    EXPECT_FALSE(platform::ui::test::PresenterFlush(100));
    EXPECT_EQ(PresenterThreads(), 0u) << "the thread is joined";
    // Headless again: the virtual screen's work area.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.top, 0);
    EXPECT_EQ(work.bottom, 768);
  }
  XDeleteProperty(display_, root, workArea);
  XSync(display_, False);
}

// A pop-up without a caption is placed by the system alone (override-redirect); while it holds
// the mouse capture, as a dropped list or a menu does, the presenter holds the pointer grab.
TEST_F(X11PresenterTest, APopupIsOverrideRedirectAndItsCaptureGrabsThePointer) {
  ASSERT_TRUE(platform::ui::StartPresenter());
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, L"BUTTON", L"", WS_POPUP | WS_BORDER | WS_VISIBLE, 300, 200, 120, 90,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(popup, nullptr);
  uidemo::PumpDemo(popup);
  ASSERT_TRUE(platform::ui::test::PresenterFlush());
  const Window window = platform::ui::test::PresenterWindowOf(popup);
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(display_, window, &attributes), 0);
  EXPECT_EQ(attributes.override_redirect, True);
  EXPECT_EQ(attributes.x, 300);
  EXPECT_EQ(attributes.y, 200);
  EXPECT_EQ(DifferingFromCapture(popup, window, "popup"), 0u);

  // Whether another client can grab the pointer tells whether the presenter holds it.
  auto grabbable = [&] {
    const int result = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return result == GrabSuccess;
  };
  EXPECT_TRUE(grabbable());
  SetCapture(popup);
  ASSERT_TRUE(platform::ui::test::PresenterFlush());
  EXPECT_FALSE(grabbable()) << "the presenter grabs the pointer for the captured pop-up";
  ReleaseCapture();
  ASSERT_TRUE(platform::ui::test::PresenterFlush());
  EXPECT_TRUE(grabbable()) << "and lets it go with the capture";
  DestroyWindow(popup);
  ASSERT_TRUE(platform::ui::test::PresenterFlush());
  EXPECT_EQ(platform::ui::test::PresenterWindowOf(popup), 0u);
}

}  // namespace
