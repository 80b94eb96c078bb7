// Comparison of a capture with a golden PNG of tests/platform/ui/golden/.
//
// A pixel differs when one of its channels is off by more than `channel`; the images are equal
// when at most `share` of the pixels differ and no channel of any pixel is off by more than
// `worst`. The default allows for the small antialiasing changes of another Cairo, Pango or font
// release; exact checks pass GoldenTolerance::Exact(). On a mismatch the actual image and a
// difference image are written beside the screenshots (build/<config>/screenshots/<suite>/) and
// named in the failure, together with any package whose version differs from the manifest the
// golden images were made with. VALVEPOS_WRITE_GOLDEN=1 writes the golden image anew instead
// (scripts/update-ui-goldens.sh, by hand only).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <source_location>
#include <sstream>
#include <string>

#include "platform/win32/Windows.h"

namespace uitest {

struct GoldenTolerance {
  int channel = 2;       // a pixel differs when a channel is off by more than this
  double share = 0.005;  // the largest share of differing pixels
  int worst = 48;        // no channel may be off by more than this
  static GoldenTolerance Exact() { return {0, 0.0, 0}; }
};

struct ImageDifference {
  bool sameSize = false;
  size_t differing = 0;  // pixels with a channel off by more than the tolerance's channel
  int worst = 0;         // the largest difference of a channel
  bool Within(const GoldenTolerance& tolerance, size_t pixels) const {
    return sameSize && worst <= tolerance.worst &&
           static_cast<double>(differing) <= tolerance.share * static_cast<double>(pixels);
  }
};

inline int ChannelOf(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Compares two images; diff (when given) gets an image of the actual's size: differing pixels in
// red (the brighter the larger the difference), the others a pale copy of the golden image.
inline ImageDifference CompareImages(const platform::ui::Capture& actual, const platform::ui::Capture& golden,
                                     const GoldenTolerance& tolerance, platform::ui::Capture* diff = nullptr) {
  ImageDifference result;
  result.sameSize = actual.width == golden.width && actual.height == golden.height;
  if (diff) {
    diff->width = actual.width;
    diff->height = actual.height;
    diff->pixels.assign(actual.pixels.size(), 0xFFFF00FFu);  // magenta: outside the golden image
  }
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const size_t ai = static_cast<size_t>(y) * actual.width + x;
      if (x >= golden.width || y >= golden.height) {
        ++result.differing;
        continue;
      }
      const uint32_t a = actual.pixels[ai];
      const uint32_t g = golden.pixels[static_cast<size_t>(y) * golden.width + x];
      int largest = 0;
      for (int shift : {0, 8, 16, 24}) largest = std::max(largest, std::abs(ChannelOf(a, shift) - ChannelOf(g, shift)));
      result.worst = std::max(result.worst, largest);
      const bool differs = largest > tolerance.channel;
      if (differs) ++result.differing;
      if (diff) {
        if (differs) {
          diff->pixels[ai] = 0xFF000000u | (static_cast<uint32_t>(std::min(255, 128 + largest)) << 16);
        } else {
          // A pale grey of the golden pixel's brightness.
          const int light = (ChannelOf(g, 16) + ChannelOf(g, 8) + ChannelOf(g, 0)) / 3;
          const auto pale = static_cast<uint32_t>(192 + light / 4);
          diff->pixels[ai] = 0xFF000000u | (pale << 16) | (pale << 8) | pale;
        }
      }
    }
  }
  return result;
}

inline std::string GoldenFolder() { return std::string(PROJECT_SOURCE_ROOT) + "/tests/platform/ui/golden"; }

// "package version" lines of a manifest.
inline std::map<std::string, std::string> ReadManifest(const std::string& path) {
  std::map<std::string, std::string> versions;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string package, version;
    if (fields >> package >> version) versions[package] = version;
  }
  return versions;
}

// The installed version of a Debian package ("" when it is not installed or dpkg is absent).
inline std::string InstalledVersion(const std::string& package) {
  const std::string command = "dpkg-query -W -f='${Version}' '" + package + "' 2>/dev/null";
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The packages of the manifest whose installed version differs, as a sentence (empty: none).
inline std::string VersionChanges(const std::string& manifest) {
  std::string out;
  for (const auto& [package, version] : ReadManifest(manifest)) {
    const std::string here = InstalledVersion(package);
    if (here != version)
      out += "\n  " + package + " is " + (here.empty() ? std::string("not installed") : here) +
             " here; the golden images were made with " + version;
  }
  return out;
}

// Compares a capture with a golden file; on a mismatch writes <outStem>-actual.png and
// <outStem>-diff.png and names them.
inline ::testing::AssertionResult MatchesGoldenFile(const platform::ui::Capture& actual, const std::string& golden,
                                                    const std::string& outStem, const GoldenTolerance& tolerance,
                                                    const std::string& manifest) {
  if (actual.width <= 0 || actual.height <= 0) return ::testing::AssertionFailure() << "the capture is empty";
  const char* write = std::getenv("VALVEPOS_WRITE_GOLDEN");
  if (write && std::string(write) == "1") {
    if (!platform::ui::SaveCapturePng(actual, golden)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  const platform::ui::Capture expected = platform::ui::LoadPng(golden);
  platform::ui::Capture diff;
  const ImageDifference difference = CompareImages(actual, expected, tolerance, &diff);
  if (difference.Within(tolerance, actual.pixels.size())) return ::testing::AssertionSuccess();
  std::filesystem::create_directories(std::filesystem::path(outStem).parent_path());
  const std::string actualPath = outStem + "-actual.png", diffPath = outStem + "-diff.png";
  platform::ui::SaveCapturePng(actual, actualPath);
  platform::ui::SaveCapturePng(diff, diffPath);
  auto failure = ::testing::AssertionFailure();
  if (expected.width == 0) {
    failure << "the golden image " << golden << " cannot be read";
  } else if (!difference.sameSize) {
    failure << "the image is " << actual.width << "x" << actual.height << ", the golden image " << golden << " "
            << expected.width << "x" << expected.height;
  } else {
    failure << difference.differing << " of " << actual.pixels.size() << " pixels differ from " << golden
            << " (allowed " << static_cast<size_t>(tolerance.share * static_cast<double>(actual.pixels.size()))
            << "), a channel by up to " << difference.worst << " (allowed " << tolerance.worst << ")";
  }
  failure << "\n  actual image: " << actualPath << "\n  difference image: " << diffPath;
  const std::string changes = VersionChanges(manifest);
  if (!changes.empty()) failure << "\n  a library or font changed since the golden images were made:" << changes;
  return failure;
}

// Compares a capture with tests/platform/ui/golden/<name>.png.
inline ::testing::AssertionResult MatchesGolden(const platform::ui::Capture& actual, const std::string& name,
                                                const GoldenTolerance& tolerance = {}) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path out =
      std::filesystem::path(PROJECT_BINARY_ROOT) / "screenshots" / (test ? test->test_suite_name() : "other") / name;
  return MatchesGoldenFile(actual, GoldenFolder() + "/" + name + ".png", out.string(), tolerance,
                           GoldenFolder() + "/manifest.txt");
}

// Answers the golden image, for checks that it shows what it should.
inline platform::ui::Capture ExpectMatchesGolden(const platform::ui::Capture& actual, const std::string& name,
                                                 const GoldenTolerance& tolerance = {},
                                                 std::source_location where = std::source_location::current()) {
  const ::testing::AssertionResult result = MatchesGolden(actual, name, tolerance);
  if (!result) ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << result.message();
  return platform::ui::LoadPng(GoldenFolder() + "/" + name + ".png");
}

}  // namespace uitest
