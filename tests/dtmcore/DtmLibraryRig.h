// The DTM library as a frame meets it: a copy in a module folder of the test's own (the
// deliverable built with the test description, unless a test asks for the shipped one), registered in
// a private registry through its own DllRegisterServer and created through COM by the stand-in
// frame on its frame thread. At the end every DTM of the project is released as a frame releases
// it (PrepareToRelease, the asynchronous release, the last Release) and the library is unloaded.
// The DTM's log goes to a file in the test's application-data folder, which the tests read.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <chrono>
#include <regex>
#include <thread>

#include "ModuleFolderRig.h"
#include "dtmcore/DTMCoreInterface.h"
#include "dtmcore/ValvePosDtmIds.h"
#include "frame/StandInFrame.h"
#include "platform/com/Activation.h"
#include "platform/com/ComApi.h"
#include "platform/com/Persist.h"
#include "platform/com/Registry.h"
#include "platform/win32/Module.h"
#include "tests/platform/com/PrivateRegistry.h"

namespace dtmcore_test {

typedef HRESULT (*EntryPoint)();
typedef HRESULT (*GetClassObjectEntry)(REFCLSID, REFIID, LPVOID*);

// Settings that log everything into "dtm.log", emptied at the start.
inline std::string TraceSettings(const std::string& fileName = "dtm.log") {
  return Settings("<add key='Logger' LogLevel='5' LogFilename='" + fileName + "' Truncate='1'/>");
}

class DtmLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    folder_ = std::make_unique<ModuleFolder>(LibraryPath());
    folder_->Write("XML/DTMSettings.xml", TraceSettings());
  }
  void TearDown() override {
    if (HasFailure() && fs::exists(LogFile())) std::cerr << "The DTM's log:\n" << Log() << "\n";
    CloseFrame();
    WaitUntilUnloaded();
    folder_.reset();
    CoUninitialize();
  }

  // Frees unused libraries until the DTM library is gone. A thread of the library may still be on its
  // way out after the last DTM was released (the communication events thread ends its apartment
  // after the provider has gone) and keeps the library locked until it is out of its code, so the
  // unload can come at a later call, as it does for a frame that frees unused libraries from time to
  // time. A lock that is never given back keeps this waiting until ctest's time-out; the message
  // says what it waits for.
  void WaitUntilUnloaded() {
    const std::wstring library = folder_->LibraryText();
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
      CoFreeUnusedLibraries();
      if (!GetModuleHandleW(library.c_str())) return;
      if (!told && std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        std::cerr << "The DTM library stays loaded after 10 s; still waiting for it to unload.\n";
        told = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The library the test copies.
  virtual const char* LibraryPath() const { return VALVEPOS_DESCRIBED_DTM_PATH; }

  // Calls an entry point of the folder's library (loaded for the call).
  HRESULT Call(const char* entry) {
    HMODULE module = LoadLibraryW(folder_->LibraryText().c_str());
    if (!module) return E_FAIL;
    auto function = reinterpret_cast<EntryPoint>(GetProcAddress(module, entry));
    const HRESULT hr = function ? function() : E_FAIL;
    FreeLibrary(module);
    return hr;
  }
  void Register() { ASSERT_EQ(Call("DllRegisterServer"), S_OK); }

  frame::StandInFrame& Frame() {
    if (!frame_) frame_ = std::make_unique<frame::StandInFrame>();
    return *frame_;
  }
  // A DTM of the project created by the ProgID (the class id when empty), its sequence run up to
  // `last` (none: only created).
  HRESULT AddDtm(const std::wstring& tag, std::optional<frame::LifeCycleStep> last = std::nullopt,
                 const std::wstring& progId = L"") {
    frame::DtmStart start;
    start.last = last;
    return progId.empty() ? Frame().CreateDtm(CLSID_DTMCore, tag, start) : Frame().CreateDtm(progId, tag, start);
  }
  // Runs a call of a face of the DTM on the frame thread.
  template <class Itf, class Work>
  HRESULT OnFrame(const std::wstring& tag, Work work) {
    HRESULT hr = E_UNEXPECTED;
    Frame().RunOnFrameThread([&] {
      _com_ptr_t<Itf> face = Frame().Dtm(tag);
      hr = face ? work(face.GetInterfacePtr()) : E_NOINTERFACE;
    });
    return hr;
  }
  // Releases every DTM as the frame does and ends the frame.
  void CloseFrame() {
    if (!frame_) return;
    frame_->CloseProject();
    frame_.reset();
  }

  std::filesystem::path LogFile(const std::string& name = "dtm.log") const { return appData_.LogFolder() / name; }
  std::string Log(const std::string& name = "dtm.log") const { return ReadFile(LogFile(name)); }
  // How often the location of the function ("CDTMBase::_Environment (") stands in the log.
  size_t LogCount(const std::string& text) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  PrivateRegistry registry_;
  ApplicationDataFolder appData_;
  std::unique_ptr<ModuleFolder> folder_;
  std::unique_ptr<frame::StandInFrame> frame_;
};

}  // namespace dtmcore_test
