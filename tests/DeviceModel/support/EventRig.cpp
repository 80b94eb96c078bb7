/*
 * Registers recording controls with a real manager and lets a test read back what each was sent.
 * UpdateUI appends to a list under the lock; Take waits until the wanted code is in that list,
 * then cuts the list there. Events posts its own marker to wait for, while WaitFor posts nothing,
 * so it blocks until something else causes the notification.
 */
#include "tests/DeviceModel/support/EventRig.h"

#include <gtest/gtest.h>

#include "platform/com/ComApi.h"

namespace devicemodel_test {

STDMETHODIMP ListenerControl::UpdateUI(LONG code, VARIANT data) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // A payload that is not a string, or is a null BSTR, is recorded as empty text.
    m_Received.push_back({code, data.vt == VT_BSTR && data.bstrVal ? std::wstring(data.bstrVal) : std::wstring()});
  }
  m_Arrived.notify_all();
  return S_OK;
}

ReceivedEvents ListenerControl::TakeUntil(LONG code) { return Take(code, false); }

ReceivedEvents ListenerControl::TakeThrough(LONG code) { return Take(code, true); }

ReceivedEvents ListenerControl::Take(LONG code, bool through) {
  std::unique_lock<std::mutex> lock(m_Lock);
  const auto marked = [&] {
    for (const ReceivedEvent& event : m_Received)
      if (event.code == code) return true;
    return false;
  };
  // The notification must come: wait for it without bound (ctest's time-out ends a hang). A
  // condition variable, not a platform wait: tests may run on the virtual clock.
  m_Arrived.wait(lock, marked);
  ReceivedEvents before;
  size_t i = 0;
  // Needs no bounds check: the wait returned with the code present and the lock still held.
  for (; m_Received[i].code != code; ++i) before.push_back(m_Received[i]);
  if (through) before.push_back(m_Received[i]);
  // With codes 5, 7, 999, 8 and 999 wanted, i is 2: three entries go and 8 stays for the next
  // call.
  m_Received.erase(m_Received.begin(), m_Received.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  return before;
}

// S_FALSE, for a thread that already had COM initialised, fails this check too.
EventRig::ComScope::ComScope() { EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
EventRig::ComScope::~ComScope() { CoUninitialize(); }

EventRig::EventRig(std::initializer_list<const wchar_t*> progIds) {
  m_Manager.Initialize(&container, &notification);
  for (const wchar_t* progId : progIds) {
    auto control = std::make_unique<ListenerControl>();
    m_Manager.RegisterControl(progId, progId, control->Unknown());
    // Moving the pointer leaves the control at the same address, so the one registered above still
    // holds.
    m_Controls.emplace(progId, std::move(control));
  }
}

EventRig::~EventRig() {
  // Runs while m_Controls still owns the controls; members are destroyed only after this body.
  for (const auto& [progId, control] : m_Controls) m_Manager.UnregisterControl(progId.c_str());
  m_Manager.Shutdown();
}

ReceivedEvents EventRig::Events(const wchar_t* progId) {
  const auto found = m_Controls.find(progId);
  if (found == m_Controls.end()) {
    ADD_FAILURE() << "no control under that ProgID";
    return {};
  }
  m_Manager.NotifyControl(progId, kMarker, L"");
  return found->second->TakeUntil(kMarker);
}

ReceivedEvent EventRig::WaitFor(const wchar_t* progId, LONG code) {
  const auto found = m_Controls.find(progId);
  if (found == m_Controls.end()) {
    ADD_FAILURE() << "no control under that ProgID";
    return {0, L""};
  }
  const ReceivedEvents taken = found->second->TakeThrough(code);
  return taken.empty() ? ReceivedEvent{0, L""} : taken.back();
}

}  // namespace devicemodel_test
