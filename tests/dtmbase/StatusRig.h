// A DTM status with stand-in collaborators: a core with a tag and version information, the
// data set's dirty flag, a user interface that receives the status broadcasts and the frame's
// function-change signal.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/dtmbase/SilentCallback.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "tests/dtmbase/NotifiedControl.h"
#include "tests/dtmbase/SilentFrameLink.h"

class FakeCore : public SilentCallback {
 public:
  bool Callback_IsDeviceTypeSupported(CDeviceType*) override { return false; }
  void Callback_SetDeviceType(CDeviceType*) override {}
  _bstr_t Callback_GetVersionInfo() override { return L"ValvePos 2.1.0"; }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  void Callback_OnStatusKind(LONG) override { ++statusKinds; }
  bool Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr, LONG) override {}

  std::atomic<int> statusKinds{0};
};

// What reached the user interfaces and the frame, in one order: the fragments (each sent with
// notification code 1 to the one registered control) and "SignalFunctionChanged".
class StatusEvents : public SilentNotification {
 public:
  StatusEvents(CUIManager& ui, NotifiedControl& control) : m_UI(ui), m_Control(control) {}
  void SignalParameterChanged() override {}
  bool SignalSaveRequest() override { return false; }
  void SignalFunctionChanged() override {
    std::lock_guard<std::mutex> lock(m_Lock);
    TakeFragments();
    m_Events.push_back(L"SignalFunctionChanged");
  }
  // The status never sends these; recorded so that a test would see one.
  void SignalFunctionFinished(_bstr_t, bool) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(L"SignalFunctionFinished");
  }
  void SingalApplicationClosed(_bstr_t) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(L"SingalApplicationClosed");
  }
  void SignalProgress(const _bstr_t&, SHORT, bool) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(L"SignalProgress");
  }
  std::vector<std::wstring> Take() {
    std::lock_guard<std::mutex> lock(m_Lock);
    TakeFragments();
    std::vector<std::wstring> events;
    events.swap(m_Events);
    return events;
  }

 private:
  // A notification that only marks a point in the stream: once it arrived, everything sent
  // before it has arrived too.
  static constexpr LONG kMark = -1;

  void TakeFragments() {
    m_UI.NotifyAll(kMark, L"");
    const size_t marks = ++m_Marks;
    const auto updates = m_Control.PumpUntil([marks](const std::vector<ControlUpdate>& updates) {
      size_t seen = 0;
      for (const ControlUpdate& update : updates) seen += update.code == kMark;
      return seen == marks;
    });
    for (; m_Taken < updates.size(); ++m_Taken) {
      if (updates[m_Taken].code == kMark) continue;
      EXPECT_EQ(1, updates[m_Taken].code);
      m_Events.push_back(updates[m_Taken].data);
    }
  }

  CUIManager& m_UI;
  NotifiedControl& m_Control;
  std::mutex m_Lock;
  std::vector<std::wstring> m_Events;
  size_t m_Marks = 0;
  size_t m_Taken = 0;
};

// The status's user interfaces: one control, registered from the rig's thread as a member of
// the multithreaded apartment, so that the notification thread calls it directly.
struct StatusUserInterface {
  StatusUserInterface() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_Initialized = SUCCEEDED(init);
    ui.Initialize(nullptr, nullptr);
    ui.RegisterControl(L"StatusRig.UICtrl", L"status-rig", control.Unknown());
  }
  ~StatusUserInterface() {
    ui.UnregisterControl(L"status-rig");
    if (m_Initialized) CoUninitialize();
  }

  NotifiedControl control;
  CUIManager ui;

 private:
  bool m_Initialized;
};

struct StatusRig {
  // Initialized as the frame link initializes it, with a clean data set.
  explicit StatusRig(bool initialize = true) {
    if (initialize) status.Initialize(&core, &persistence, &ui, &events);
    persistence.ClearDirty();
  }

  FakeCore core;
  CPersistenceManager persistence;
  StatusUserInterface userInterface;
  CUIManager& ui = userInterface.ui;
  StatusEvents events{ui, userInterface.control};
  CDTMStatusImpl status;
};
