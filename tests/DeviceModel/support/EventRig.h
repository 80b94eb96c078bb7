// Parameter events as the user interfaces receive them: a real CUIManager, started with the
// recording frame faces, with recording controls registered under listener ProgIDs. Events reach a
// control on the manager's notification thread; Events() sends a marker after whatever was queued
// and waits for it, so that it answers everything sent before, in order, without sleeping.
// A test on the virtual clock makes the rig before it enables the clock: taking the controls off
// the manager at the rig's end waits on the platform clock.
#pragma once

#include <condition_variable>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "dtmbase/UIManager.h"
#include "tests/DeviceModel/support/FrameFaces.h"
#include "tests/platform/fdt/RecordingObjects.h"

namespace devicemodel_test {

// The observe page, one of the ProgIDs that the device model names as listeners.
inline constexpr const wchar_t* kListener = L"WatchPanelUI.UICtrl";
inline constexpr const wchar_t* kOtherListener = L"ValvePosDtm.Online.UICtrl";

struct ReceivedEvent {
  LONG code;
  std::wstring text;
  bool operator==(const ReceivedEvent& other) const { return code == other.code && text == other.text; }
};
inline std::ostream& operator<<(std::ostream& out, const ReceivedEvent& event) {
  return out << event.code << " \"" << std::string(event.text.begin(), event.text.end()) << "\"";
}
using ReceivedEvents = std::vector<ReceivedEvent>;

// A user-interface control as the manager sees it: IDtmActiveXControl and IUpdateUI, which records
// each notification.
class ListenerControl final : public fdt_test::RecordingObject, public IDtmActiveXControl, public IUpdateUI {
 public:
  FDT_TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, ppv,
                 {{&IID_IDtmActiveXControl, static_cast<IDtmActiveXControl*>(this)},
                  {&IID_IUpdateUI, static_cast<IUpdateUI*>(this)}});
  }
  using IDtmActiveXControl::QueryInterface;
  STDMETHODIMP Init(FdtUUIDString, FdtXmlDocument, IDtm*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP UpdateUI(LONG code, VARIANT data) override;

  IUnknown* Unknown() { return static_cast<IDtmActiveXControl*>(this); }
  // Waits, without bound, until a notification with the code arrives; answers what came before it
  // and forgets it all.
  ReceivedEvents TakeUntil(LONG code);
  // The same, with that notification as the last one answered.
  ReceivedEvents TakeThrough(LONG code);

 private:
  ReceivedEvents Take(LONG code, bool through);

  std::mutex m_Lock;
  std::condition_variable m_Arrived;
  ReceivedEvents m_Received;
};

class EventRig {
 public:
  // Sent after the events under test; no parameter event has this code.
  static constexpr LONG kMarker = 999;

  explicit EventRig(std::initializer_list<const wchar_t*> progIds = {kListener});
  ~EventRig();
  EventRig(const EventRig&) = delete;
  EventRig& operator=(const EventRig&) = delete;

  CUIManager* Manager() { return &m_Manager; }
  // What the control under the ProgID received since the last call.
  ReceivedEvents Events(const wchar_t* progId = kListener);
  // Waits for the next notification with the code at the control and answers it; what came
  // before it is forgotten.
  ReceivedEvent WaitFor(const wchar_t* progId, LONG code);

  RecordingNotification notification;
  RecordingContainerServices container;

 private:
  struct ComScope {
    ComScope();
    ~ComScope();
  } m_Com;
  std::map<std::wstring, std::unique_ptr<ListenerControl>> m_Controls;
  CUIManager m_Manager;
};

}  // namespace devicemodel_test
