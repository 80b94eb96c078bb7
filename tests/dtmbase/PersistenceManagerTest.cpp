/*
 * Checks how a data set is written to a stream and read back, by comparing raw bytes with streams
 * put together by hand. The usual path is to start a DataSetRig as new, change it, save it, and
 * load the bytes into a second rig whose state is then compared. Fill supplies the data set that
 * the layout and damage tests share, so its texts and the byte offsets computed there belong
 * together. Further tests cover refused streams, after which the DTM must still be usable, and the
 * dirty flag.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dtmbase/StreamWrapper.h"
#include "foundation/BaseException.h"
#include "tests/dtmbase/DataSetRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

// The marker is 36 characters, 72 bytes in UTF-16. With the 4-byte length in front of it, the
// version starts at byte 76, the object count at 80 and the contents at 84; the offsets used
// further down rest on this.
const wchar_t kMarker[] = L"786733B6-1A38-4008-8279-35199C31106C";

ByteBuilder Header(DWORD version, DWORD count) { return ByteBuilder().String(kMarker).U32(version).U32(count); }

std::wstring Item(CPersistenceManager& manager, const wchar_t* name) {
  return static_cast<_bstr_t>(manager.GetRepository()->GetItem(name)).wstr();
}

// A DTM started as new with a changed data set: state 1, modified in device, two items, and
// object texts of its own.
void Fill(DataSetRig& rig) {
  // The version-four test spells out the values set here, and the damage test computes offsets
  // from the first item's name and text, so a change here has to be made there too.
  rig.StartNew();
  rig.status.SetDataSetState(1);
  rig.status.SetIsModifiedInDevice(true);
  rig.manager.GetRepository()->SetItem(L"ChannelProperty::1::tag", _variant_t(L"TT-1"));
  rig.manager.GetRepository()->SetItem(L"Count", _variant_t(5));
  rig.core.bus.Set(L"<BusAddress slave='3'/>");
  rig.core.model.Set(L"<DeviceModel><Online/><Offline/></DeviceModel>");
}

TEST(DataSetStream, IsWrittenInTheLayoutOfVersionFour) {
  DataSetRig rig;
  Fill(rig);
  // The 3 in the header counts the objects at the end. Between them stand the device type, the
  // data set state, the modified flag and the item count of 2, then each item as name, variant
  // type and value. The objects are plain texts: name, bus address and device model.
  const Bytes expected = Header(4, 3)
                             .String(rig.deviceType.WriteToXML().wstr())
                             .U32(1)
                             .U32(1)
                             .U32(2)
                             .String(L"ChannelProperty::1::tag").U16(VT_BSTR).Text(L"TT-1")
                             .String(L"Count").U16(VT_I4).U32(5)
                             .String(kSupportedType)
                             .String(L"<BusAddress slave='3'/>")
                             .String(L"<DeviceModel><Online/><Offline/></DeviceModel>")
                             .Build();
  const Bytes saved = rig.Save();
  EXPECT_EQ(expected, saved);
  // Pins the byte order and the unit of the length: 0x48 is 72, the marker's length in bytes, not
  // characters, and 0x37 is its first character, 7.
  EXPECT_EQ((Bytes{0x48, 0x00, 0x00, 0x00, 0x37, 0x00}), Bytes(saved.begin(), saved.begin() + 6));
}

TEST(DataSetStream, ReadsBackIntoAFreshDtmAndWritesTheSameBytesAgain) {
  DataSetRig first;
  Fill(first);
  const Bytes saved = first.Save();

  DataSetRig second;
  second.Load(saved);
  EXPECT_EQ(1, second.core.setUps);
  EXPECT_EQ(kSupportedType, second.deviceType.GetVerInfo_Name().wstr());
  EXPECT_EQ(1, second.status.GetDataSetState());
  EXPECT_TRUE(second.status.GetModifiedInDevice());
  EXPECT_EQ(L"TT-1", Item(second.manager, L"ChannelProperty::1::tag"));
  EXPECT_EQ(kSupportedType, second.core.name.GetValue().wstr());
  EXPECT_EQ(L"<BusAddress slave='3'/>", second.core.bus.Text());
  EXPECT_EQ(L"<DeviceModel><Online/><Offline/></DeviceModel>", second.core.model.Text());
  EXPECT_EQ(0, second.manager.IsDirty());
  EXPECT_EQ(saved, second.Save());
}

// Streams of earlier versions, built by hand: each applies what its version holds. Streams
// before version 4 have no repository, which stays as new (dirty), so the frame is asked to save
// the data set in the current form.
TEST(DataSetStream, ReadsTheEarlierVersions) {
  const std::wstring type = DeviceTypeXml(kSupportedType);
  // The versions differ in what precedes the objects. Version 0 has neither marker nor header and
  // starts with the device type; version 1 adds the header, 2 the data set state, 3 the modified
  // flag and 4 the repository.
  struct Case {
    const char* name;
    Bytes stream;
    LONG dataSetState;
    bool modifiedInDevice;
    std::wstring bus;
    std::wstring model;
    bool withItem;
  } cases[] = {
      {"Version0", ByteBuilder().String(type).String(L"name").String(L"bus 0").String(L"model 0").Build(), 0, false,
       L"bus 0", L"model 0", false},
      // Count 2 of three objects: the third keeps its state.
      {"Version1", Header(1, 2).String(type).String(L"name").String(L"bus 1").Build(), 0, false, L"bus 1",
       L"<DeviceModel/>", false},
      {"Version2", Header(2, 3).String(type).U32(2).String(L"n").String(L"bus 2").String(L"model 2").Build(), 2, false,
       L"bus 2", L"model 2", false},
      {"Version3", Header(3, 3).String(type).U32(3).U32(1).String(L"n").String(L"bus 3").String(L"model 3").Build(), 3,
       true, L"bus 3", L"model 3", false},
      // A later version is read as version 4; a count of 5 reads three texts and leaves the rest.
      {"Version7", Header(7, 5).String(type).U32(1).U32(0).U32(1).String(L"x").U16(VT_I4).U32(9)
                       .String(L"n").String(L"bus 7").String(L"model 7").U32(0xFFFFFFFF).Build(),
       1, false, L"bus 7", L"model 7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSetRig rig;
    rig.Load(c.stream);
    EXPECT_EQ(kSupportedType, rig.deviceType.GetVerInfo_Name().wstr());
    EXPECT_EQ(c.dataSetState, rig.status.GetDataSetState());
    EXPECT_EQ(c.modifiedInDevice, rig.status.GetModifiedInDevice());
    EXPECT_EQ(c.bus, rig.core.bus.Text());
    EXPECT_EQ(c.model, rig.core.model.Text());
    if (c.withItem) {
      EXPECT_EQ(9, static_cast<int>(rig.manager.GetRepository()->GetItem(L"x")));
    }
    EXPECT_EQ(c.withItem ? 0 : 1, rig.manager.IsDirty());
  }
}

TEST(DataSetStream, AStreamAtItsEndIsReadFromItsStart) {
  DataSetRig first;
  Fill(first);
  CComPtr<IStream> stream = StreamOf(first.Save());
  // Called for its effect on the position: the result is dropped, and the load then finds the
  // stream at its end.
  GetStreamEndPosition(stream);
  CapturingLogger log;
  DataSetRig second;
  second.manager.Load(stream);
  EXPECT_EQ(1, second.status.GetDataSetState());
  int warnings = 0;
  for (const LoggedEntry& entry : log.Entries()) warnings += entry.level == LOG_LEVEL_WARNING;
  EXPECT_EQ(2, warnings);
}

// A reload keeps the DTM's device type and its objects, takes the rest from the stream and
// leaves the data set to be saved.
TEST(DataSetStream, AReloadKeepsTheDeviceTypeAndEndsDirty) {
  // Has another device type than the DTM that is reloaded, so that a type taken from the stream
  // would show.
  DataSetRig other;
  other.StartNew(kOtherSupportedType);
  other.status.SetDataSetState(2);
  other.manager.GetRepository()->SetItem(L"from stream", _variant_t(1));
  other.core.bus.Set(L"<BusAddress slave='9'/>");
  const Bytes stream = other.Save();

  DataSetRig rig;
  rig.StartNew();
  rig.manager.GetRepository()->SetItem(L"kept", _variant_t(2));
  // Clears the dirty flag, so that the one seen after the load can only come from the reload.
  rig.Save();
  rig.Load(stream);
  EXPECT_EQ(1, rig.core.setUps);
  EXPECT_EQ(kSupportedType, rig.deviceType.GetVerInfo_Name().wstr());
  EXPECT_EQ(2, rig.status.GetDataSetState());
  EXPECT_EQ(L"<BusAddress slave='9'/>", rig.core.bus.Text());
  EXPECT_EQ(1, static_cast<int>(rig.manager.GetRepository()->GetItem(L"from stream")));
  EXPECT_EQ(2, static_cast<int>(rig.manager.GetRepository()->GetItem(L"kept")));
  EXPECT_EQ(1, rig.manager.IsDirty());
}

// What a refused load leaves behind: no device type, status and repository as new. The DTM then
// starts as new, or loads a sound stream, with its objects registered once.
void ExpectStartsAsNew(DataSetRig& rig, const Bytes& sound, bool thenLoad) {
  EXPECT_FALSE(rig.deviceType.GetDocument());
  EXPECT_EQ(0, rig.status.GetDataSetState());
  EXPECT_FALSE(rig.status.GetModifiedInDevice());
  // Count is one of Fill's items, so it would be found if a refused stream had left its repository
  // behind.
  EXPECT_THROW(rig.manager.GetRepository()->GetItem(L"Count"), std::runtime_error);
  if (thenLoad) {
    rig.Load(sound);
    // Equal bytes include the object count, so objects registered a second time would show here.
    EXPECT_EQ(sound, rig.Save());
  } else {
    rig.StartNew();
    const Bytes fresh = rig.Save();
    EXPECT_EQ(3u, fresh.at(80));  // the object count behind the marker and the version
  }
}

TEST(DataSetStream, RefusedStreamsApplyNothingAndLeaveTheDtmUsable) {
  DataSetRig source;
  Fill(source);
  const Bytes sound = source.Save();
  const std::wstring type = DeviceTypeXml(kSupportedType);
  // Length and text of the marker, then version and count: 4 + 72 + 8 = 84. The 8 bytes behind the
  // device type are the data set state and the modified flag, 4 each.
  const size_t headerEnd = 4 + 72 + 8;
  const size_t typeEnd = headerEnd + 4 + 2 * source.deviceType.WriteToXML().length();
  const size_t repositoryStart = typeEnd + 8;
  auto cut = [&](size_t length) { return Bytes(sound.begin(), sound.begin() + length); };
  // Overwrites bytes in place from the given offset, so the length stays the same and what lies
  // behind keeps its position.
  auto patched = [&](size_t at, std::initializer_list<int> bytes) {
    Bytes copy = sound;
    for (int b : bytes) copy[at++] = static_cast<BYTE>(b);
    return copy;
  };
  // The expected code depends on what is hit: a text that ends too early gives
  // DTM_E_STD_EXCEPTION, a missing number or a bad item DTM_E_STREAM. The item offsets skip the
  // item count (4), the name's length (4) and the name (23 characters, 46 bytes) to reach the
  // type; the text length is 2 further on. There 0x00200000 asks for 2 MiB, and 9 replaces the 8
  // bytes of TT-1 with an odd length.
  struct Case {
    const char* name;
    Bytes stream;
    WORD code;
  } cases[] = {
      {"Empty", {}, DTM_E_STD_EXCEPTION},
      {"InsideTheMarker", cut(20), DTM_E_STD_EXCEPTION},
      {"WithoutVersion", cut(headerEnd - 6), DTM_E_STREAM},
      {"InsideTheDeviceType", cut(headerEnd + 40), DTM_E_STD_EXCEPTION},
      {"WithoutDataSetState", cut(typeEnd + 2), DTM_E_STREAM},
      {"WithoutModifiedFlag", cut(typeEnd + 4), DTM_E_STREAM},
      {"InsideTheRepository", cut(repositoryStart + 30), DTM_E_STD_EXCEPTION},
      {"InsideTheObjects", cut(sound.size() - 10), DTM_E_STD_EXCEPTION},
      {"DeviceTypeLengthBeyondTheEnd", patched(headerEnd, {0xF0, 0xFF, 0xFF, 0x7F}), DTM_E_STD_EXCEPTION},
      {"ItemCountBeyondTheItems", patched(repositoryStart, {0xFF, 0xFF, 0xFF, 0xFF}), DTM_E_STREAM},
      {"ItemOfAnUnknownType", patched(repositoryStart + 4 + 4 + 46, {0x01, 0x00}), DTM_E_STREAM},
      {"ItemTextAboveOneMebibyte", patched(repositoryStart + 4 + 4 + 46 + 2, {0x00, 0x00, 0x20, 0x00}), DTM_E_STREAM},
      {"ItemTextOfOddLength", patched(repositoryStart + 4 + 4 + 46 + 2, {0x09}), DTM_E_STREAM},
      {"NoDeviceType", ByteBuilder().Append(Header(4, 0).Build()).String(L"<other/>").Build(), DTM_E_INVALID_XML},
      {"VersionZeroWithTooFewObjects", ByteBuilder().String(type).String(L"name").Build(), DTM_E_STD_EXCEPTION},
  };
  for (const Case& c : cases) {
    for (bool thenLoad : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (thenLoad ? " then load" : " then start as new"));
      DataSetRig rig;
      ExpectBaseException([&] { rig.Load(c.stream); }, c.code, nullptr, L"CPersistenceManager::ReadFromStream");
      ExpectStartsAsNew(rig, sound, thenLoad);
    }
  }
}

TEST(DataSetStream, AnObjectThatRefusesItsTextLeavesTheDtmStartableAsNew) {
  DataSetRig source;
  Fill(source);
  const Bytes sound = source.Save();
  DataSetRig rig;
  // The model is the last of the three objects, so the failure comes late, after the objects were
  // set up. The sound load sets them up again, hence the count of 2 at the end.
  rig.core.model.refuse = true;
  EXPECT_THROW(rig.Load(sound), CBaseException);
  EXPECT_EQ(1, rig.core.setUps);
  rig.core.model.refuse = false;
  ExpectStartsAsNew(rig, sound, true);
  EXPECT_EQ(2, rig.core.setUps);
}

TEST(DataSetStream, RefusesAnUnsupportedTypeAndAFirstLoadOfAZombie) {
  DataSetRig source;
  source.StartNew();
  const Bytes sound = source.Save();
  DataSetRig unsupportedSource;
  unsupportedSource.StartNew(L"ZZZ-1");
  const Bytes unsupported = unsupportedSource.Save();

  DataSetRig rig;
  ExpectBaseException([&] { rig.Load(unsupported); }, DTM_E_DEVICE_TYPE_NOT_SUPPORTED, L"");
  EXPECT_EQ(0, rig.core.setUps);
  ExpectStartsAsNew(rig, sound, true);

  DataSetRig zombie;
  zombie.status.SetState(DTMState::Zombie, true, L"");
  ExpectBaseException([&] { zombie.Load(sound); }, DTM_E_REJECTED_BY_STATE_MACHINE,
                      L"Reload in state Zombie not allowed!");
  EXPECT_EQ(0, zombie.core.setUps);
  EXPECT_FALSE(zombie.deviceType.GetDocument());
}

// A save gives the kinds 4 and 5, a completed load 2 and 3, a refused load just 3, and computing
// the size none. Taking the kinds also empties the list, so each check sees what came since the
// last one.
TEST(DataSetStream, StatusKindsBracketReadsAndWritesAndTheirFailuresAreOnlyLogged) {
  DataSetRig rig;
  rig.StartNew();
  const Bytes saved = rig.Save();
  EXPECT_EQ((std::vector<LONG>{4, 5}), rig.core.TakeStatusKinds());
  rig.manager.CalculatePersistSize();
  EXPECT_EQ((std::vector<LONG>{}), rig.core.TakeStatusKinds());

  DataSetRig loaded;
  loaded.Load(saved);
  EXPECT_EQ((std::vector<LONG>{2, 3}), loaded.core.TakeStatusKinds());
  DataSetRig refused;
  EXPECT_THROW(refused.Load(Bytes(saved.begin(), saved.begin() + 100)), CBaseException);
  EXPECT_EQ((std::vector<LONG>{3}), refused.core.TakeStatusKinds());

  CapturingLogger log;
  rig.core.failStatusKinds = true;
  EXPECT_EQ(saved, rig.Save());
  ASSERT_EQ(2u, log.Entries().size());
  EXPECT_EQ(LOG_LEVEL_ERROR, log.Entries()[0].level);
  EXPECT_EQ(0, log.Entries()[0].context.find(L"CPersistenceManager::WriteToStream"));
}

TEST(DataSetStream, CalculatedSizeIsTheSavedLengthAndChangesNothing) {
  DataSetRig rig;
  Fill(rig);
  // Checked before the save, because the save itself clears the dirty flag and signals the frame,
  // which would hide a calculation that did the same.
  const ULONG size = rig.manager.CalculatePersistSize();
  EXPECT_EQ(1, rig.manager.IsDirty());
  EXPECT_EQ(0, rig.notification.parameterChanged);
  EXPECT_EQ(size, rig.Save().size());
}

// A save with clear-dirty of a changed data set cleans it and tells the frame once; of a clean one
// it tells nothing; without clear-dirty it changes nothing.
TEST(DataSetStream, SavingWithClearDirtyCleansAndSignalsAChange) {
  DataSetRig rig;
  rig.StartNew();
  rig.Save(false);
  EXPECT_EQ(1, rig.manager.IsDirty());
  EXPECT_EQ(0, rig.notification.parameterChanged);
  rig.Save();
  EXPECT_EQ(0, rig.manager.IsDirty());
  EXPECT_EQ(1, rig.notification.parameterChanged);
  rig.Save();
  EXPECT_EQ(1, rig.notification.parameterChanged);
}

// Each part of the data set makes it dirty on its own.
TEST(DataSetStream, AnyChangedPartMakesTheDataSetDirty) {
  // LastObject changes the model, the last of the three objects, so a check that stopped at the
  // first unchanged object would be caught.
  const std::vector<std::pair<const char*, std::function<void(DataSetRig&)>>> changes = {
      {"SetDirty", [](DataSetRig& rig) { rig.manager.SetDirty(); }},
      {"DataSetState", [](DataSetRig& rig) { rig.status.SetDataSetState(3); }},
      {"ModifiedInDevice", [](DataSetRig& rig) { rig.status.SetIsModifiedInDevice(true); }},
      {"DeviceType", [](DataSetRig& rig) { rig.deviceType.SetSubDeviceType(L"V3"); }},
      {"Repository", [](DataSetRig& rig) { rig.manager.GetRepository()->SetItem(L"a", _variant_t(1)); }},
      {"LastObject", [](DataSetRig& rig) { rig.core.model.Set(L"<DeviceModel changed='1'/>"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    DataSetRig rig;
    // A rig that has not started is dirty already, so it is started and saved before the change;
    // otherwise the change would prove nothing.
    EXPECT_EQ(1, rig.manager.IsDirty());
    rig.StartNew();
    rig.Save();
    EXPECT_EQ(0, rig.manager.IsDirty());
    change(rig);
    EXPECT_EQ(1, rig.manager.IsDirty());
  }
}

// A change made while the data set is written (here by another party during an object's write)
// is not cleared by that save.
TEST(DataSetStream, AChangeDuringASaveStaysDirty) {
  DataSetRig rig;
  rig.StartNew();
  // The repository stands before the objects in the stream, so an item set while the bus address
  // is written comes too late for this save. If the save cleared the flag, nothing would ask for
  // the item to be saved.
  rig.core.bus.onWrite = [&] {
    rig.manager.SetDirty();
    rig.manager.GetRepository()->SetItem(L"late", _variant_t(1));
  };
  rig.Save();
  // Has to be removed, or the second save would be changed in the same way and end dirty again.
  rig.core.bus.onWrite = nullptr;
  EXPECT_EQ(1, rig.manager.IsDirty());
  rig.Save();
  EXPECT_EQ(0, rig.manager.IsDirty());
}

TEST(DataSetStream, SavingWithoutADeviceTypeWritesOnlyTheHeader) {
  DataSetRig rig;
  CComPtr<IStream> stream = StreamOf({});
  ExpectBaseException([&] { rig.manager.Save(stream, true); }, DTM_E_NOT_INITIALIZED, nullptr,
                      L"CPersistenceManager::WriteToStream");
  // The header is already in the stream, with an object count of 0, when the missing device type
  // ends the save. The failed save leaves the data set dirty.
  EXPECT_EQ(Header(4, 0).Build(), BytesOf(stream));
  EXPECT_EQ(1, rig.manager.IsDirty());
}

}  // namespace
