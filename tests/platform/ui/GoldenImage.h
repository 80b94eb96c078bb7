// Compares a capture with a golden PNG under tests/platform/ui/data/. A pixel differs when one of
// its channels is off by more than 2; the images match when at most 0.5 % of the pixels differ
// and none by more than 48. VALVEPOS_WRITE_GOLDEN=1 writes the golden image anew (for a
// deliberate change of the drawing; look at it before committing it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win32/Windows.h"

namespace uitest {

inline void ExpectMatchesGolden(const platform::ui::Capture& image, const std::string& name) {
  const std::string golden = std::string(PROJECT_SOURCE_ROOT) + "/tests/platform/ui/data/" + name;
  if (std::getenv("VALVEPOS_WRITE_GOLDEN")) {
    ASSERT_TRUE(platform::ui::SaveCapturePng(image, golden));
  }
  const platform::ui::Capture expected = platform::ui::LoadPng(golden);
  ASSERT_EQ(expected.width, image.width) << golden;
  ASSERT_EQ(expected.height, image.height) << golden;
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    int off = 0;
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((image.pixels[i] >> shift) & 0xFF);
      const int e = static_cast<int>((expected.pixels[i] >> shift) & 0xFF);
      off = std::max(off, std::abs(a - e));
    }
    if (off > 2) ++differing;
    worst = std::max(worst, off);
  }
  EXPECT_LE(differing * 200, image.pixels.size()) << differing << " pixels differ from " << golden;
  EXPECT_LE(worst, 48) << golden;
}

}  // namespace uitest
