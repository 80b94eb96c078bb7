// An area of pixels kept as a list of rectangles that do not overlap (internal): update regions
// and the clipping of device contexts. Rectangles hold their left and top edge, not their right
// and bottom one; empty ones are never kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win32/WindowTypes.h"

namespace platform::win32 {

class RectList {
 public:
  RectList() = default;
  explicit RectList(const RECT& rect) { Add(rect); }

  static bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

  bool IsEmpty() const { return rects_.empty(); }
  const std::vector<RECT>& Rects() const { return rects_; }
  void Clear() { rects_.clear(); }

  // The smallest rectangle holding the whole area; empty when the area is.
  RECT Bounds() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT out = rects_.front();
    for (const RECT& r : rects_) {
      out.left = std::min(out.left, r.left);
      out.top = std::min(out.top, r.top);
      out.right = std::max(out.right, r.right);
      out.bottom = std::max(out.bottom, r.bottom);
    }
    return out;
  }

  bool Contains(LONG x, LONG y) const {
    for (const RECT& r : rects_)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  }

  // Adds a rectangle: what of it the area does not hold yet joins as parts.
  void Add(const RECT& rect) {
    if (Empty(rect)) return;
    std::vector<RECT> parts{rect};
    for (const RECT& have : rects_) {
      std::vector<RECT> rest;
      for (const RECT& part : parts) Cut(part, have, rest);
      parts.swap(rest);
      if (parts.empty()) return;
    }
    rects_.insert(rects_.end(), parts.begin(), parts.end());
  }

  void Add(const RectList& other) {
    for (const RECT& r : other.rects_) Add(r);
  }

  void Subtract(const RECT& rect) {
    if (Empty(rect)) return;
    std::vector<RECT> rest;
    for (const RECT& have : rects_) Cut(have, rect, rest);
    rects_.swap(rest);
  }

  void Intersect(const RECT& rect) {
    std::vector<RECT> kept;
    for (const RECT& have : rects_) {
      RECT r{std::max(have.left, rect.left), std::max(have.top, rect.top), std::min(have.right, rect.right),
             std::min(have.bottom, rect.bottom)};
      if (!Empty(r)) kept.push_back(r);
    }
    rects_.swap(kept);
  }

  void Intersect(const RectList& other) {
    RectList out;
    for (const RECT& a : rects_)
      for (const RECT& b : other.rects_) {
        RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
        if (!Empty(r)) out.rects_.push_back(r);  // parts of disjoint lists stay disjoint
      }
    rects_.swap(out.rects_);
  }

  // Coordinates wrap as 32-bit numbers, as on Windows (never undefined overflow).
  void Offset(LONG dx, LONG dy) {
    auto add = [](LONG a, LONG b) { return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
    for (RECT& r : rects_) {
      r.left = add(r.left, dx);
      r.right = add(r.right, dx);
      r.top = add(r.top, dy);
      r.bottom = add(r.bottom, dy);
    }
  }
  static LONG Negated(LONG v) { return static_cast<LONG>(0u - static_cast<uint32_t>(v)); }

 private:
  // What of a rectangle lies outside cut, as up to four rectangles (bands above and below, then
  // the parts left and right within the cut's rows).
  static void Cut(const RECT& part, const RECT& cut, std::vector<RECT>& out) {
    if (cut.left >= part.right || cut.right <= part.left || cut.top >= part.bottom || cut.bottom <= part.top) {
      out.push_back(part);
      return;
    }
    const LONG top = std::max(part.top, cut.top);
    const LONG bottom = std::min(part.bottom, cut.bottom);
    if (part.top < top) out.push_back(RECT{part.left, part.top, part.right, top});
    if (bottom < part.bottom) out.push_back(RECT{part.left, bottom, part.right, part.bottom});
    if (part.left < cut.left) out.push_back(RECT{part.left, top, cut.left, bottom});
    if (cut.right < part.right) out.push_back(RECT{cut.right, top, part.right, bottom});
  }

  std::vector<RECT> rects_;
};

}  // namespace platform::win32
