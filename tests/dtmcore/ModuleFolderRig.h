// Module folders of the tests' own: a temporary folder with a copy of a library (the DTM, or the
// fixture module for a core that runs inside the test) and the files the core reads beside it,
// the shipped ones or the test's own. Each copy is a module of its own when loaded, with its own
// process-wide objects (its logger is configured anew). An application-data folder of the test's
// own, so that the log folder the core creates is the test's.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/ComApi.h"
#include "platform/win32/Utf16.h"

namespace dtmcore_test {

namespace fs = std::filesystem;

inline fs::path ShippedData() { return fs::path(PROJECT_SOURCE_ROOT) / "data"; }

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline fs::path MakeTemporaryFolder(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  return fs::path(mkdtemp(pattern.data()));
}

class ModuleFolder {
 public:
  // The folder with a copy of the library and, with shipped, the shipped XML, NLS and Images.
  explicit ModuleFolder(const fs::path& library, bool shipped = true) : folder_(MakeTemporaryFolder("valvepos-module")) {
    library_ = folder_ / library.filename();
    fs::copy_file(library, library_);
    if (shipped) {
      for (const char* sub : {"XML", "NLS", "Images"})
        fs::copy(ShippedData() / sub, folder_ / sub, fs::copy_options::recursive);
    }
  }
  ~ModuleFolder() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  ModuleFolder(const ModuleFolder&) = delete;
  ModuleFolder& operator=(const ModuleFolder&) = delete;

  // Writes a file below the folder ("XML/DTMSettings.xml"), creating its folders.
  void Write(const std::string& relative, const std::string& content) const {
    const fs::path path = folder_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void Remove(const std::string& relative) const {
    std::error_code ec;
    fs::remove(folder_ / relative, ec);
  }
  const fs::path& Folder() const { return folder_; }
  const fs::path& Library() const { return library_; }
  std::wstring LibraryText() const { return platform::FromUtf8(library_.string()); }
  // The folder as the core names it: with its trailing separator.
  std::wstring FolderText() const { return platform::FromUtf8(folder_.string()) + L"/"; }

 private:
  fs::path folder_;
  fs::path library_;
};

// XDG_DATA_HOME pointed at a temporary folder for the life of the object.
class ApplicationDataFolder {
 public:
  ApplicationDataFolder() : folder_(MakeTemporaryFolder("valvepos-appdata")) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) previous_ = old, hadPrevious_ = true;
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~ApplicationDataFolder() {
    if (hadPrevious_) setenv("XDG_DATA_HOME", previous_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const fs::path& Folder() const { return folder_; }
  std::wstring Text() const { return platform::FromUtf8(folder_.string()); }
  // The log folder below it, as it stands on disk.
  fs::path LogFolder() const { return folder_ / "Velcora Corporation" / "DTMs" / "HART" / "RLM_02_01"; }

 private:
  fs::path folder_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// COM for the test's thread while it lives: the XML documents are COM objects.
class ComApartment {
 public:
  ComApartment() { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

// A settings file of the given "add" elements.
inline std::string Settings(const std::string& elements) {
  return "<?xml version='1.0'?><configuration><appSettings>" + elements + "</appSettings></configuration>";
}

}  // namespace dtmcore_test
