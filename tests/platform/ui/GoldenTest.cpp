// The golden-image comparison: what counts as equal, what is written on a mismatch, and the
// naming of a changed package version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <stdlib.h>
#include <unistd.h>

#include "GoldenImage.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Capture;

// A 100 x 50 image of a gradient, so that every pixel has channels away from 0 and 255.
Capture Gradient() {
  // Red runs from 20 to 218, green from 30 to 128, and blue stays at 100. A case may therefore add
  // up to 100 to green, giving at most 228, without a carry into red.
  Capture image;
  image.width = 100;
  image.height = 50;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels.push_back(0xFF000000u | static_cast<uint32_t>(20 + x * 2) << 16 | static_cast<uint32_t>(30 + y * 2) << 8 | 100u);
  return image;
}

class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These cases compare; scripts/update-ui-goldens.sh runs them too.
    unsetenv("VALVEPOS_WRITE_GOLDEN");
    // The process id keeps test processes that run at the same time out of each other's files. The
    // remove_all that follows clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("golden-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    golden_ = (dir_ / "golden.png").string();
    ASSERT_TRUE(platform::ui::SaveCapturePng(Gradient(), golden_));
    manifest_ = (dir_ / "manifest.txt").string();
    // The manifest starts with a comment line and no package, so a test that wants a version
    // reported has to write its own.
    std::ofstream(manifest_) << "# versions\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  ::testing::AssertionResult Match(const Capture& actual, const uitest::GoldenTolerance& tolerance = {}) {
    // The third argument is a path prefix: a mismatch adds -actual.png and -diff.png to it. SetUp
    // does not create the out directory, so the comparison has to do that before it writes.
    return uitest::MatchesGoldenFile(actual, golden_, (dir_ / "out" / "panel").string(), tolerance, manifest_);
  }

  fs::path dir_;
  std::string golden_;
  std::string manifest_;
};

TEST_F(GoldenTest, TheRuleCountsPixelsAndTheWorstChannel) {
  struct Case {
    const char* what;
    // Of 5000 pixels, a step of 200 changes 25 (0.5 %), a step of 100 changes 50 (1 %), and a step
    // of 5000 changes pixel 0 alone.
    int every;   // every n-th pixel is changed (0: none)
    int by;      // by this much in the green channel
    bool equal;  // under the default tolerance
    bool exact;  // under the exact one
  } cases[] = {
      {"the same image", 0, 0, true, true},
      {"every pixel off by one channel value", 1, 1, true, false},
      {"every pixel off by two", 1, 2, true, false},
      {"every pixel off by three", 1, 3, false, false},
      {"0.5 % of the pixels off by 40", 200, 40, true, false},
      {"1 % of the pixels off by 100", 100, 100, false, false},
      {"one pixel off by 49", 5000, 49, false, false},
  };
  for (const Case& c : cases) {
    Capture actual = Gradient();
    // A step of 0 would never advance the loop, so the unchanged case skips it.
    if (c.every)
      for (size_t i = 0; i < actual.pixels.size(); i += static_cast<size_t>(c.every))
        actual.pixels[i] += static_cast<uint32_t>(c.by) << 8;
    EXPECT_EQ(static_cast<bool>(Match(actual)), c.equal) << c.what;
    // The same pixels are compared again with no tolerance, so a case off by one passes above and
    // fails here.
    EXPECT_EQ(static_cast<bool>(Match(actual, uitest::GoldenTolerance::Exact())), c.exact) << c.what;
  }
}

TEST_F(GoldenTest, AMismatchWritesTheActualAndTheDifferenceImage) {
  Capture actual = Gradient();
  // Every 100th pixel is column 0 of a row, which makes 50 changes. Green there is at most 128, so
  // setting it to 200 is a change of at least 72 in each.
  for (size_t i = 0; i < actual.pixels.size(); i += 100) actual.pixels[i] = (actual.pixels[i] & 0xFFFF00FFu) | (200u << 8);
  const ::testing::AssertionResult result = Match(actual);
  ASSERT_FALSE(result);
  const std::string actualPath = (dir_ / "out" / "panel-actual.png").string();
  const std::string diffPath = (dir_ / "out" / "panel-diff.png").string();
  const std::string message = result.message();
  EXPECT_NE(message.find(actualPath), std::string::npos) << message;
  EXPECT_NE(message.find(diffPath), std::string::npos) << message;
  EXPECT_NE(message.find("50 of 5000 pixels differ"), std::string::npos) << message;
  // The actual image is what was compared; the difference image marks the changed pixels only.
  const Capture written = platform::ui::LoadPng(actualPath);
  EXPECT_EQ(written.pixels, actual.pixels);
  const Capture diff = platform::ui::LoadPng(diffPath);
  ASSERT_EQ(diff.width, 100);
  ASSERT_EQ(diff.height, 50);
  size_t red = 0;
  for (size_t i = 0; i < diff.pixels.size(); ++i) {
    const uint32_t p = diff.pixels[i];
    // Marked means strong red with no green or blue. The gradient's own blue of 100 keeps an
    // unchanged pixel that was merely copied from counting as marked.
    const bool marked = ((p >> 16) & 0xFF) >= 128 && ((p >> 8) & 0xFF) == 0 && (p & 0xFF) == 0;
    EXPECT_EQ(marked, i % 100 == 0) << "pixel " << i;
    red += marked;
  }
  // This count also fails if the pixel vector is empty, when the loop above would check nothing.
  EXPECT_EQ(red, 50u);
}

TEST_F(GoldenTest, ASizeMismatchAndAMissingGoldenFail) {
  Capture smaller = Gradient();
  smaller.width = 50;
  // The vector shrinks with the width, 50 x 50 = 2500 pixels, so the capture stays consistent and
  // its size is what differs.
  smaller.pixels.resize(50 * 50);
  const ::testing::AssertionResult size = Match(smaller);
  ASSERT_FALSE(size);
  EXPECT_NE(std::string(size.message()).find("50x50"), std::string::npos) << size.message();
  fs::remove(golden_);
  const ::testing::AssertionResult missing = Match(Gradient());
  ASSERT_FALSE(missing);
  EXPECT_NE(std::string(missing.message()).find("cannot be read"), std::string::npos) << missing.message();
}

TEST_F(GoldenTest, AMismatchNamesAPackageWhoseVersionChanged) {
  // Opening the stream again truncates the manifest from SetUp. The first package must be
  // installed on the test machine, under another version; the second must not be.
  std::ofstream(manifest_) << "# versions\nlibcairo2 0.0-made-up\nvalvepos-no-such-package 1.0\n";
  Capture actual = Gradient();
  // Inverting the colour channels leaves alpha alone. Blue goes from 100 to 155, so each pixel is
  // off by at least 55 and the match fails, which is when the versions are reported.
  for (uint32_t& p : actual.pixels) p ^= 0x00FFFFFFu;
  const std::string message = Match(actual).message();
  EXPECT_NE(message.find("libcairo2 is "), std::string::npos) << message;
  EXPECT_NE(message.find("made with 0.0-made-up"), std::string::npos) << message;
  EXPECT_NE(message.find("valvepos-no-such-package is not installed"), std::string::npos) << message;
}

}  // namespace
