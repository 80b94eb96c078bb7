// Points the registry at a file of the test's own for the life of the object, so that test
// cases running at the same time in other processes never see each other's keys.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateRegistry {
 public:
  PrivateRegistry() {
    if (const char* old = std::getenv("VALVEPOS_REGISTRY")) previous_ = old, hadPrevious_ = true;
    char tmpl[] = "/tmp/valvepos-registry-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/registry.txt";
    setenv("VALVEPOS_REGISTRY", path_.c_str(), 1);
  }
  ~PrivateRegistry() {
    if (hadPrevious_) setenv("VALVEPOS_REGISTRY", previous_.c_str(), 1);
    else unsetenv("VALVEPOS_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return dir_; }

 private:
  std::string dir_, path_, previous_;
  bool hadPrevious_ = false;
};
