// Fuzz target: the data set read from an arbitrary stream by the persistence manager of a new
// DTM (what IPersistStreamInit::Load hands it), with the collaborators a DTM gives it: its status,
// the frame's container and notifications, and a core that takes the device family's types and
// registers a name, the HART bus information and a device-model text with the data set.
//
// A load that fails must leave the DTM without a device type, so that it can still start as new;
// a save then fails cleanly. A load that succeeds must save, in as many bytes as the size it
// announces, and what it saved must load into another new DTM and save to the same bytes.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> saved;
  {
    fuzz::DataSet set;
    if (!set.Load(data, size)) {
      if (set.deviceType.GetDocument()) fuzz::Fail("a failed first load left the DTM a device type");
      try {
        set.Save();
      } catch (...) {
      }
      fuzz::PumpMessages();
      return 0;
    }
    set.manager.IsDirty();
    ULONG announced = 0;
    try {
      announced = set.manager.CalculatePersistSize();
      saved = set.Save();
    } catch (...) {
      fuzz::Fail("a data set that loaded does not save");
    }
    if (announced != saved.size()) fuzz::Fail("a data set saves in another size than it announces");
  }
  fuzz::DataSet other;
  std::wstring why;
  if (!other.Load(saved.data(), saved.size(), &why)) fuzz::Fail("a saved data set does not load into a new DTM", why);
  if (other.Save() != saved) fuzz::Fail("a saved data set, loaded again, saves to other bytes");
  fuzz::PumpMessages();
  return 0;
}
