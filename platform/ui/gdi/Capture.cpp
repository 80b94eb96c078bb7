// Captures of the backing images, the composed screen, and PNG files.
#include <cstring>
#include <mutex>

#include "platform/ui/gdi/Objects.h"
#include "platform/win32/WaitEngine.h"
#include "platform/win32/WindowFrame.h"
#include "platform/win32/WindowManager.h"

namespace platform::ui {

namespace {

using gdi::Surface;

// Copies the part of an image under a rectangle (image coordinates) into a capture of its size.
Capture Cut(const std::shared_ptr<Surface>& surface, const RECT& area) {
  Capture out;
  out.width = std::max<LONG>(0, std::min<LONG>(area.right - area.left, 4096));
  out.height = std::max<LONG>(0, std::min<LONG>(area.bottom - area.top, 4096));
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  if (!surface) return out;
  std::lock_guard<std::mutex> lock(surface->mutex);
  cairo_surface_flush(surface->image);
  for (int y = 0; y < out.height; ++y) {
    const LONG sy = area.top + y;
    if (sy < 0 || sy >= surface->height) continue;
    const uint32_t* row = surface->Row(sy);
    for (int x = 0; x < out.width; ++x) {
      const LONG sx = area.left + x;
      if (sx >= 0 && sx < surface->width) out.pixels[static_cast<size_t>(y) * out.width + x] = row[sx];
    }
  }
  return out;
}

}  // namespace

COLORREF Capture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return gdi::FromPixel(pixels[static_cast<size_t>(y) * width + x]);
}

Capture CaptureWindow(HWND hwnd) {
  std::shared_ptr<Surface> surface;
  RECT area{};
  if (!gdi::WindowArea(hwnd, surface, area)) return Capture{};
  return Cut(surface, area);
}

Capture CaptureBitmap(HBITMAP bitmap) {
  auto object = std::dynamic_pointer_cast<gdi::Bitmap>(gdi::FindObject(bitmap));
  if (!object) return Capture{};
  return Cut(object->surface, RECT{0, 0, object->surface->width, object->surface->height});
}

Capture CaptureScreen() {
  using win32::kScreenHeight;
  using win32::kScreenWidth;
  std::vector<std::pair<std::shared_ptr<Surface>, RECT>> layers;
  {
    std::lock_guard<std::mutex> lock(win32::WaitEngine::Instance().Lock());
    win32::WindowManager& manager = win32::WindowManager::Instance();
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
    const Capture layer = Cut(surface, RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top});
    for (int y = 0; y < layer.height; ++y) {
      const LONG sy = rect.top + y;
      if (sy < 0 || sy >= kScreenHeight) continue;
      for (int x = 0; x < layer.width; ++x) {
        const LONG sx = rect.left + x;
        const uint32_t pixel = layer.pixels[static_cast<size_t>(y) * layer.width + x];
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
  for (int y = 0; y < capture.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, capture.pixels.data() + static_cast<size_t>(y) * capture.width,
                static_cast<size_t>(capture.width) * 4);
  cairo_surface_mark_dirty(image);
  const bool written = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return written;
}

bool SaveCapturePng(HWND hwnd, const std::string& path) { return SaveCapturePng(CaptureWindow(hwnd), path); }

Capture LoadPng(const std::string& path) {
  Capture out;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return out;
  }
  const cairo_format_t format = cairo_image_surface_get_format(image);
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
    if (!window || window->parent) return {};
    surface = window->backing;
  }
  if (!surface) return {};
  std::lock_guard<std::mutex> lock(surface->mutex);
  std::vector<RECT> out;
  out.swap(surface->damage);
  return out;
}

}  // namespace platform::ui
