// Captures of the backing images, the composed screen, and PNG files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/ui/gdi/Objects.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/WindowFrame.h"
#include "platform/win32/WindowManager.h"

namespace platform::ui {

namespace {

using gdi::Surface;

// Copies the part of an image under a rectangle (image coordinates) into a capture of its size.
// Without an area: all of the image.
Capture Cut(const std::shared_ptr<Surface>& surface, std::optional<RECT> wanted) {
  Capture out;
  std::unique_lock<std::mutex> lock;
  // A null surface leaves the lock unowned. Otherwise it is held until return, so size and pixels
  // come from one state even if ResizeLocked is waiting on another thread.
  if (surface) lock = std::unique_lock<std::mutex>(surface->mutex);
  const RECT area = wanted ? *wanted : RECT{0, 0, surface ? surface->width : 0, surface ? surface->height : 0};
  // The subtraction is done in 64 bits so extreme edges cannot overflow. An inverted rectangle
  // gives 0, and left -10 with right 90 gives 100.
  out.width = static_cast<int>(std::clamp<int64_t>(int64_t{area.right} - area.left, 0, 4096));
  out.height = static_cast<int>(std::clamp<int64_t>(int64_t{area.bottom} - area.top, 0, 4096));
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  if (!surface) return out;
  // A DIB section's bits can be written directly through its pointer, so they are brought into the
  // image before its rows are read.
  surface->PullLocked();
  cairo_surface_flush(surface->image);
  for (int y = 0; y < out.height; ++y) {
    const int64_t sy = int64_t{area.top} + y;
    // Parts of the area outside the image keep the 0 (transparent) they were filled with: with a
    // top of -5, the first five rows stay empty.
    if (sy < 0 || sy >= surface->height) continue;
    const uint32_t* row = surface->Row(sy);
    for (int x = 0; x < out.width; ++x) {
      const int64_t sx = int64_t{area.left} + x;
      if (sx >= 0 && sx < surface->width) out.pixels[static_cast<size_t>(y) * out.width + x] = row[sx];
    }
  }
  return out;
}

}  // namespace

COLORREF Capture::Pixel(int x, int y) const {
  // Outside the capture the answer is 0, the same value as black, so callers that must tell them
  // apart have to check the size first.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return gdi::FromPixel(pixels[static_cast<size_t>(y) * width + x]);
}

Capture CaptureWindow(HWND hwnd) {
  std::shared_ptr<Surface> surface;
  RECT area{};
  // A valid window without a backing image still succeeds here with a null surface, and Cut then
  // answers a transparent capture of the window's size.
  if (!gdi::WindowArea(hwnd, surface, area)) return Capture{};
  return Cut(surface, area);
}

Capture CaptureBitmap(HBITMAP bitmap) {
  auto object = std::dynamic_pointer_cast<gdi::Bitmap>(gdi::FindObject(bitmap));
  if (!object) return Capture{};
  return Cut(object->surface, std::nullopt);
}

Capture CaptureScreen() {
  using win32::kScreenHeight;
  using win32::kScreenWidth;
  std::vector<std::pair<std::shared_ptr<Surface>, RECT>> layers;
  {
    // The manager's lock covers only the gathering of layers. The shared pointers keep the images
    // alive afterwards, and the slow pixel copying runs without blocking window work.
    std::lock_guard<std::mutex> lock(win32::WaitEngine::Instance().Lock());
    win32::WindowManager& manager = win32::WindowManager::Instance();
    // The list is walked backwards so that the windows at its front are painted last and end up on
    // top.
    for (auto it = manager.topLevels.rbegin(); it != manager.topLevels.rend(); ++it) {
      auto window = manager.FindLocked(*it);
      if (window && (window->style & WS_VISIBLE) && window->backing)
        layers.emplace_back(window->backing, window->windowRect);
    }
  }
  Capture screen;
  screen.width = kScreenWidth;
  screen.height = kScreenHeight;
  screen.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, gdi::Opaque(GetSysColor(COLOR_DESKTOP)));
  // Bottom first; what a window never drew shows what lies below it.
  for (const auto& [surface, rect] : layers) {
    // The whole backing image is taken, at its own size; the window rectangle only supplies the
    // position on the screen.
    const Capture layer = Cut(surface, std::nullopt);
    for (int y = 0; y < layer.height; ++y) {
      const int64_t sy = int64_t{rect.top} + y;
      if (sy < 0 || sy >= kScreenHeight) continue;
      for (int x = 0; x < layer.width; ++x) {
        const int64_t sx = int64_t{rect.left} + x;
        const uint32_t pixel = layer.pixels[static_cast<size_t>(y) * layer.width + x];
        // A pixel with any alpha replaces what is below it without blending; alpha 0 marks a pixel
        // that was not drawn.
        if (sx >= 0 && sx < kScreenWidth && (pixel >> 24)) screen.pixels[static_cast<size_t>(sy) * kScreenWidth + sx] = pixel;
      }
    }
  }
  return screen;
}

bool SaveCapturePng(const Capture& capture, const std::string& path) {
  if (capture.width <= 0 || capture.height <= 0) return false;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, capture.width, capture.height);
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Rows are copied one at a time because cairo chooses the stride, which may be larger than width
  // * 4, while the capture's rows are packed.
  for (int y = 0; y < capture.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, capture.pixels.data() + static_cast<size_t>(y) * capture.width,
                static_cast<size_t>(capture.width) * 4);
  // Cairo has to be told that the pixels were changed behind its back before it reads them for the
  // PNG.
  cairo_surface_mark_dirty(image);
  const bool written = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return written;
}

// An unknown window gives an empty capture, which the other overload turns into false without
// creating a file.
bool SaveCapturePng(HWND hwnd, const std::string& path) { return SaveCapturePng(CaptureWindow(hwnd), path); }

Capture LoadPng(const std::string& path) {
  Capture out;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo answers an error surface rather than null, so the status is what tells, and
  // the surface is still destroyed.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return out;
  }
  const cairo_format_t format = cairo_image_surface_get_format(image);
  // Other pixel formats give the same empty capture as a file that cannot be read.
  if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) {
    cairo_surface_flush(image);
    out.width = cairo_image_surface_get_width(image);
    out.height = cairo_image_surface_get_height(image);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < out.height; ++y) {
      std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.width, data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(out.width) * 4);
      // The top byte of an RGB24 pixel is undefined in cairo, so it is set to opaque to make the
      // pixels comparable with ARGB ones.
      if (format == CAIRO_FORMAT_RGB24)
        for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] |= 0xFF000000u;
    }
  }
  cairo_surface_destroy(image);
  return out;
}

std::vector<RECT> TakeDamage(HWND topLevel) {
  std::shared_ptr<Surface> surface;
  {
    std::lock_guard<std::mutex> lock(win32::WaitEngine::Instance().Lock());
    auto window = win32::WindowManager::Instance().FindLocked(topLevel);
    // Damage is kept on the top-level window's image, so a child window has none of its own to
    // give.
    if (!window || window->parent) return {};
    surface = window->backing;
  }
  if (!surface) return {};
  std::lock_guard<std::mutex> lock(surface->mutex);
  std::vector<RECT> out;
  // The swap empties the list under the surface's lock, so a rectangle is handed out once and one
  // added later waits for the next call.
  out.swap(surface->damage);
  return out;
}

}  // namespace platform::ui
