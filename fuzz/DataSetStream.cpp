// Fuzz target: the data set read from an arbitrary stream by the persistence manager of a new
// DTM (what IPersistStreamInit::Load hands it), with the collaborators a DTM gives it: its status,
// the frame's container and notifications, and a core that takes the device family's types and
// registers a name, the HART bus information and a device-model text with the data set.
//
// A load that fails must leave the DTM without a device type, so that it can still start as new;
// a save then fails cleanly. A load that succeeds must save, in as many bytes as the size it
// announces, and what it saved must load into another new DTM and save to the same bytes.
#include <memory>

#include "communication/HART/SlaveAddressInfo.h"
#include "documents/DeviceType.h"
#include "dtmbase/ContainerServices.h"
#include "tests/dtmbase/SilentCallback.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "foundation/BaseException.h"
#include "foundation/StringObject.h"
#include "fuzz/FuzzSupport.h"
#include "tests/dtmbase/SilentFrameLink.h"

namespace {

class Core : public SilentCallback {
 public:
  explicit Core(CPersistenceManager& manager) : m_Manager(manager) {}
  bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) override {
    return deviceType->GetVerInfo_Name().wstr().rfind(L"MXT", 0) == 0;
  }
  _bstr_t Callback_GetVersionInfo() override { return L"2.1.0"; }
  void Callback_SetDeviceType(CDeviceType* deviceType) override {
    name.SetValue(deviceType->GetVerInfo_Name());
    model.SetValue(L"<DeviceModel/>");
    m_Manager.AddPersistentObject(&name);
    m_Manager.AddPersistentObject(&bus);
    m_Manager.AddPersistentObject(&model);
  }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  bool Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
  void Callback_OnStatusKind(LONG) override {}
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr, LONG) override {}

  CStringObject name;
  CSlaveAddressInfo bus;
  CStringObject model;

 private:
  CPersistenceManager& m_Manager;
};

class Container : public SilentContainerServices {
 public:
  bool LockDataSet() override { return true; }
  bool UnlockDataSet() override { return true; }
};

class Notification : public SilentNotification {};

// A new DTM's data set, its collaborators declared so that they outlive the manager.
struct DataSet {
  DataSet() {
    status.Initialize(&core, &manager, &ui, &notification);
    manager.Initialize(&status, &notification, &container, &core, &deviceType);
  }
  CUIManager ui;
  CDTMStatusImpl status;
  CDeviceType deviceType;
  Container container;
  Notification notification;
  CPersistenceManager manager;
  Core core{manager};
};

// Whether the load succeeded; the failure's description in *why.
bool Load(DataSet& set, const void* data, size_t size, std::wstring* why = nullptr) {
  try {
    set.manager.Load(fuzz::StreamOf(data, size));
    return true;
  } catch (const CBaseException& e) {
    if (why) *why = std::to_wstring(e.GetErrorCode()) + L" at " + e.GetLocation().wstr() + L": " + e.GetAdditionalInfo().wstr();
    return false;
  } catch (...) {
    return false;
  }
}

std::vector<uint8_t> Save(DataSet& set) {
  CComPtr<IStream> stream = fuzz::StreamOf(nullptr, 0);
  set.manager.Save(stream, true);
  return fuzz::BytesOf(stream);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> saved;
  {
    DataSet set;
    if (!Load(set, data, size)) {
      if (set.deviceType.GetDocument()) fuzz::Fail("a failed first load left the DTM a device type");
      try {
        Save(set);
      } catch (...) {
      }
      fuzz::PumpMessages();
      return 0;
    }
    set.manager.IsDirty();
    ULONG announced = 0;
    try {
      announced = set.manager.CalculatePersistSize();
      saved = Save(set);
    } catch (...) {
      fuzz::Fail("a data set that loaded does not save");
    }
    if (announced != saved.size()) fuzz::Fail("a data set saves in another size than it announces");
  }
  DataSet other;
  std::wstring why;
  if (!Load(other, saved.data(), saved.size(), &why)) fuzz::Fail("a saved data set does not load into a new DTM", why);
  if (Save(other) != saved) fuzz::Fail("a saved data set, loaded again, saves to other bytes");
  fuzz::PumpMessages();
  return 0;
}
