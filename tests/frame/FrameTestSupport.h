// A stand-in frame with the test DTM registered, and helpers for calls into the frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestDtm.h"
#include "frame/StandInFrame.h"

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CTestDtm::Register();
    frame_ = std::make_unique<frame::StandInFrame>(Settings());
  }
  void TearDown() override {
    frame_.reset();
    CTestDtm::Prepare() = nullptr;
    CTestDtm::Instances().clear();
    platform::UnregisterBuiltinClass(CLSID_TestDtm);
    CoUninitialize();
  }
  virtual frame::FrameSettings Settings() { return {}; }

  // A test DTM in the project under the tag, created and configured as a frame does.
  CTestDtm* AddDtm(const std::wstring& tag, const frame::DtmStart& start = {}) {
    EXPECT_EQ(frame_->CreateDtm(CLSID_TestDtm, tag, start), S_OK);
    return CTestDtm::Latest();
  }
  // The frame's interface of the DTM's container, asked for on the frame thread.
  template <class Itf>
  _com_ptr_t<Itf> Face(const std::wstring& tag) {
    _com_ptr_t<Itf> face;
    frame_->RunOnFrameThread([&] {
      if (auto container = frame_->ContainerOf(tag)) face = container;
    });
    return face;
  }

  std::unique_ptr<frame::StandInFrame> frame_;
};

// The frame's interface T of the DTM's container, fetched from the global interface table on the
// calling thread, as a DTM's worker thread does.
template <class T>
HRESULT FetchFromWorker(DWORD cookie, T** out) {
  CComPtr<IGlobalInterfaceTable> git;
  HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                                reinterpret_cast<void**>(&git));
  if (FAILED(hr)) return hr;
  IFdtContainerPtr container;
  hr = git->GetInterfaceFromGlobal(cookie, IID_IFdtContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  return container->QueryInterface(__uuidof(T), reinterpret_cast<void**>(out));
}

inline std::wstring Take(BSTR b) {
  std::wstring text = platform::BstrToWString(b);
  SysFreeString(b);
  return text;
}
