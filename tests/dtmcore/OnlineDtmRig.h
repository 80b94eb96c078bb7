// A DTM of the library in the stand-in frame, online: configured below a node whose channel leads
// to the simulated device (or another responder), communication set, with a user interface
// registered under the online control's ProgID. The frame is closed at the end of the test.
#pragma once

#include <memory>

#include "DtmLibraryRig.h"
#include "frame/SimulatedHartDevice.h"
#include "platform/fdt/VantrelLib.h"
#include "tests/dtmbase/NotifiedControl.h"

namespace dtmcore_test {

inline constexpr wchar_t kTag[] = L"Positioner_1";
inline constexpr wchar_t kNode[] = L"Modem";
inline constexpr wchar_t kOnlineProgId[] = L"ValvePosDtm.Online.UICtrl";

class OnlineDtmTest : public DtmLibraryTest {
 protected:
  void TearDown() override {
    CloseFrame();
    DtmLibraryTest::TearDown();
  }

  // The DTM online; the node's channel leads to the responder, the simulated device when none.
  void StartOnline(std::shared_ptr<frame::IHartResponder> responder = nullptr) {
    Register();
    ASSERT_EQ(AddDtm(kTag, frame::LifeCycleStep::PrivateDialogEnabled), S_OK);
    ASSERT_EQ(Frame().AddCommunicationNode(kNode, responder ? responder : device_), S_OK);
    ASSERT_EQ(Frame().PlaceBelow(kTag, kNode), S_OK);
    ASSERT_EQ(Frame().RunStep(kTag, frame::LifeCycleStep::SetCommunication), S_OK);
    VARIANT_BOOL locked = VARIANT_FALSE;
    ASSERT_EQ(OnFrame<IDTMBaseServices>(kTag, [&](IDTMBaseServices* s) {
                return s->RegisterActiveXControl(_bstr_t(kOnlineProgId), _bstr_t(L"ui-1"), control_.Unknown(),
                                                 VARIANT_FALSE, &locked);
              }),
              S_OK);
  }
  // Unregisters the user interface, then releases the DTMs and ends the frame.
  void CloseFrame() {
    if (!frame_) return;
    VARIANT_BOOL unlocked = VARIANT_FALSE;
    OnFrame<IDTMBaseServices>(kTag, [&](IDTMBaseServices* s) {
      return s->UnregisterActiveXControl(_bstr_t(L"ui-1"), VARIANT_FALSE, &unlocked);
    });
    DtmLibraryTest::CloseFrame();
  }

  std::shared_ptr<frame::SimulatedHartDevice> device_ = std::make_shared<frame::SimulatedHartDevice>();
  // Outlives the DTM's user-interface manager, which may hold it until it ends.
  NotifiedControl control_;
};

}  // namespace dtmcore_test
