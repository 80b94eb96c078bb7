// valvepos-ui-demo [--show] [--screenshot FILE]: the demo window of the user-interface tests.
// --show shows it in an X window (DISPLAY) until it is closed; --screenshot saves its image as PNG
// once it is painted. Without options it paints once, headless, and ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/DemoWindow.h"
#include "platform/ui/present/X11Presenter.h"

int main(int argc, char** argv) {
  bool show = false;
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--show") == 0) {
      show = true;
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--show] [--screenshot FILE]\n", argv[0]);
      return 2;
    }
  }
  if (show && !platform::ui::StartPresenter()) return 1;
  HWND demo = uidemo::CreateDemoWindow();
  if (!demo) {
    std::fprintf(stderr, "the demo window cannot be made\n");
    return 1;
  }
  uidemo::PumpDemo(demo);
  if (!screenshot.empty() && !platform::ui::SaveCapturePng(demo, screenshot)) {
    std::fprintf(stderr, "cannot write %s\n", screenshot.c_str());
    return 1;
  }
  if (show) {
    // Until the window is closed (Cancel, OK, or the window manager's close).
    MSG msg;
    while (IsWindow(demo) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (IsDialogMessageW(demo, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    platform::ui::StopPresenter();
  } else if (IsWindow(demo)) {
    DestroyWindow(demo);
  }
  return 0;
}
