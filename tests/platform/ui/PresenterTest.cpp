// The presenter without a display: it says so in one line and the system runs headless; and its
// table of keysyms. (On a real X server: tests/platform/ui/x11.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/present/X11Presenter.h"
#include "platform/win32/Windows.h"

// Keysym numbers only (no Xlib).
#include <X11/keysym.h>

namespace {

struct ChildRun {
  int status = -1;
  std::string output;
};

// This test program again, with the environment given before it.
ChildRun RunSelf(const std::string& environment, const std::string& filter) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out =
      (std::filesystem::temp_directory_path() / ("presenter-" + std::to_string(getpid()) + ".txt")).string();
  const std::string command =
      "env -u DISPLAY " + environment + " '" + self + "' --gtest_filter='" + filter + "' > '" + out + "' 2>&1";
  ChildRun run;
  run.status = std::system(command.c_str());
  if (std::FILE* f = std::fopen(out.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) run.output.append(buffer, n);
    std::fclose(f);
  }
  std::filesystem::remove(out);
  return run;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// VALVEPOS_UI_DISPLAY=1 where no display can be had: one line, then the button suite as always.
TEST(PresenterTest, WithoutADisplayItSaysSoOnceAndTheSystemRunsHeadless) {
  const struct {
    const char* what;
    const char* environment;
    const char* line;
  } cases[] = {
      {"DISPLAY unset", "VALVEPOS_UI_DISPLAY=1", "presenter: DISPLAY is not set"},
      {"a display that refuses the connection", "VALVEPOS_UI_DISPLAY=1 DISPLAY=unix:59999",
       "presenter: cannot open display \"unix:59999\""},
  };
  for (const auto& c : cases) {
    const ChildRun run = RunSelf(c.environment, "ButtonTest.*");
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.output;
    EXPECT_EQ(Count(run.output, c.line), 1u) << c.what << "\n" << run.output;
    EXPECT_EQ(Count(run.output, "presenter:"), 1u) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_EQ(run.output.find("FAILED"), std::string::npos) << c.what << "\n" << run.output;
  }
}

TEST(PresenterTest, StartingWithoutADisplayFailsAndLeavesNothingRunning) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(platform::ui::StartPresenter());
  EXPECT_FALSE(platform::ui::PresenterRunning());
  EXPECT_FALSE(platform::ui::test::PresenterFlush(100));
  platform::ui::StopPresenter();  // harmless when it does not run
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(PresenterTest, KeysymsGiveTheirVirtualKeyAndText) {
  const struct {
    unsigned long keysym;
    std::string looked;  // what XLookupString gives
    UINT virtualKey;
    std::wstring text;
  } cases[] = {
      {XK_a, "a", 'A', L"a"},
      {XK_A, "A", 'A', L"A"},
      {XK_z, "z", 'Z', L"z"},
      {XK_0, "0", '0', L"0"},
      {XK_7, "7", '7', L"7"},
      {XK_9, "9", '9', L"9"},
      {XK_ampersand, "&", '7', L"&"},  // Shift+7 on the US layout
      {XK_Tab, "\t", VK_TAB, L""},     // control characters: the layout types them
      {XK_ISO_Left_Tab, "", VK_TAB, L""},
      {XK_Return, "\r", VK_RETURN, L""},
      {XK_Escape, "\x1b", VK_ESCAPE, L""},
      {XK_Left, "", VK_LEFT, L""},
      {XK_Up, "", VK_UP, L""},
      {XK_Right, "", VK_RIGHT, L""},
      {XK_Down, "", VK_DOWN, L""},
      {XK_F1, "", VK_F1, L""},
      {XK_F4, "", VK_F4, L""},
      {XK_Delete, "\x7f", VK_DELETE, L""},
      {XK_BackSpace, "\b", VK_BACK, L""},
      {XK_Home, "", VK_HOME, L""},
      {XK_End, "", VK_END, L""},
      {XK_Prior, "", VK_PRIOR, L""},
      {XK_Next, "", VK_NEXT, L""},
      {XK_KP_Add, "+", VK_ADD, L"+"},
      {XK_space, " ", VK_SPACE, L" "},
      {XK_Shift_L, "", VK_SHIFT, L""},
      {XK_adiaeresis, "\xe4", VK_PACKET, L"\u00e4"},  // a key of no virtual key that types
      {0x010003B1, "", VK_PACKET, L"\u03b1"},          // a Unicode keysym (Greek alpha)
      {XK_Hyper_L, "", 0, L""},                       // a key of no interest
  };
  for (const auto& c : cases) {
    const platform::ui::PresentedKey key = platform::ui::KeyOfKeysym(c.keysym, c.looked);
    EXPECT_EQ(key.virtualKey, c.virtualKey) << std::hex << c.keysym;
    EXPECT_EQ(key.text, c.text) << std::hex << c.keysym;
  }
}

}  // namespace
