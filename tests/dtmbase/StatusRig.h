// A DTM status with stand-in collaborators: a core with a tag and version information, the
// data set's dirty flag, the user-interface broadcast and the frame's function-change signal.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "dtmbase/DTMBaseCallback.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"

class FakeCore : public IDTMBaseCallback {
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
// notification code 1) and "SignalFunctionChanged".
class StatusEvents : public IDTMNotification {
 public:
  explicit StatusEvents(CUIManager& ui) : m_UI(ui) {}
  void SignalParameterChanged() override {}
  bool SignalSaveRequest() override { return false; }
  void SignalFunctionChanged() override {
    std::lock_guard<std::mutex> lock(m_Lock);
    TakeFragments();
    m_Events.push_back(L"SignalFunctionChanged");
  }
  // The status never sends it; recorded so that a test would see one.
  void SignalFunctionFinished(_bstr_t, bool) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(L"SignalFunctionFinished");
  }
  std::vector<std::wstring> Take() {
    std::lock_guard<std::mutex> lock(m_Lock);
    TakeFragments();
    std::vector<std::wstring> events;
    events.swap(m_Events);
    return events;
  }

 private:
  void TakeFragments() {
    for (const UINotification& notification : m_UI.TakeNotifications()) {
      EXPECT_EQ(1, notification.code);
      m_Events.push_back(notification.data.wstr());
    }
  }

  CUIManager& m_UI;
  std::mutex m_Lock;
  std::vector<std::wstring> m_Events;
};

struct StatusRig {
  // Initialized as the frame link initializes it, with a clean data set.
  explicit StatusRig(bool initialize = true) {
    if (initialize) status.Initialize(&core, &persistence, &ui, &events);
    persistence.ClearDirty();
  }

  FakeCore core;
  CPersistenceManager persistence;
  CUIManager ui;
  StatusEvents events{ui};
  CDTMStatusImpl status;
};
