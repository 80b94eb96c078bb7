// The edit sessions as the online user interface drives them: its calls of the DTM's parameter
// access go through the stand-in frame's proxies on the frame thread, and the worker carries them
// out against the simulated device behind the frame's HART channel: reads with command 13, writes
// with command 18 that the device stores, a HART exchange named by its text, and the device's tag
// that a reply brings, which becomes the DTM's tag.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OnlineDtmRig.h"
#include "frame/SimulatedHartDevice.h"
#include "platform/fdt/VantrelLib.h"
#include "tests/DeviceModel/support/TestDescription.h"
#include "tests/dtmbase/NotifiedControl.h"

namespace dtmcore_test {
namespace {

constexpr LONG kOnlineMemory = 2;
constexpr LONG kTagParameter = 2;
constexpr LONG kValueFromDevice = 100;
constexpr LONG kTagChanged = 0x20000000;

class EditThroughFrameTest : public OnlineDtmTest {
 protected:
  VARIANT_BOOL ManageEditSession(LONG subKind, const std::wstring& text) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) {
                return access->ManageEditSession(kOnlineMemory, subKind, _bstr_t(text.c_str()), &accepted);
              }),
              S_OK);
    return accepted;
  }
  VARIANT_BOOL ReadParameter(LONG parameterId) {
    VARIANT_BOOL queued = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) {
                return access->ReadParameter(kOnlineMemory, _bstr_t(kOnlineProgId), parameterId, VARIANT_FALSE, &queued);
              }),
              S_OK);
    return queued;
  }
  VARIANT_BOOL Upload() {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(OnFrame<IDTMCore>(kTag, [&](IDTMCore* core) {
                return core->UploadRequest(_bstr_t(L"up-1"), _bstr_t(L""), &accepted);
              }),
              S_OK);
    return accepted;
  }
  std::wstring TagItem() {
    _variant_t value;
    EXPECT_EQ(OnFrame<IDTMBaseServices>(kTag, [&](IDTMBaseServices* s) { return s->GetItem(_bstr_t(L"Tag"), &value); }),
              S_OK);
    return value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : L"<not a text>";
  }

  // How many notifications of the code (with the text, when one is given) arrived so far.
  size_t Count(LONG code, const std::wstring* text = nullptr) {
    size_t count = 0;
    for (const ControlUpdate& update : control_.Updates())
      count += update.code == code && (!text || update.data == *text);
    return count;
  }
  // Waits, pumping, until `count` notifications of the code with the text arrived.
  void AwaitCount(LONG code, const std::wstring& text, size_t count) {
    control_.PumpUntil([&](const std::vector<ControlUpdate>& updates) {
      size_t seen = 0;
      for (const ControlUpdate& update : updates) seen += update.code == code && update.data == text;
      return seen >= count;
    });
  }
  // The parameter event 100 of the id: a reply of the device stored the value.
  size_t StoredCount(LONG parameterId) {
    const std::wstring id = std::to_wstring(parameterId);
    return Count(kValueFromDevice, &id);
  }
  void AwaitStored(LONG parameterId, size_t count) { AwaitCount(kValueFromDevice, std::to_wstring(parameterId), count); }
  // An upload, to its end. It makes the online data set consistent: without it the consistency run
  // of the test description fails (parameter 24 has no read command) and no edit request reaches
  // the device.
  void UploadToItsEnd() {
    ASSERT_EQ(Upload(), VARIANT_TRUE);
    AwaitCount(503, L"Success", 1);
  }
};

// --- reads and writes ---------------------------------------------------------------------------------

// The two ways the online user interface asks for a read.
struct ReadCase {
  const char* name;
  bool throughReadParameter;  // IParameterAccess::ReadParameter, else _ManageEditSession sub-kind 4
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadWriteTest : public EditThroughFrameTest, public ::testing::WithParamInterface<ReadCase> {};

// The read stores the device's descriptor in the DTM (command 13); the write (sub-kind 5) sends
// what the DTM holds with command 18, and the device stores it over what it had meanwhile.
TEST_P(ReadWriteTest, TheReadTakesTheDevicesValueAndTheWriteGivesItBack) {
  const LONG descriptor = static_cast<LONG>(devicemodel_test::kDescriptor);
  StartOnline();
  UploadToItsEnd();
  device_->SetTextField("descriptor", "READ BY DTM");
  const size_t reads = device_->RequestCount(13);
  size_t stored = StoredCount(descriptor);
  const VARIANT_BOOL queued = GetParam().throughReadParameter ? ReadParameter(descriptor)
                                                              : ManageEditSession(4, std::to_wstring(descriptor));
  ASSERT_EQ(queued, VARIANT_TRUE);
  AwaitStored(descriptor, stored + 1);
  EXPECT_EQ(device_->RequestCount(13), reads + 1);
  EXPECT_EQ(device_->RequestCount(18), 0u);

  device_->SetTextField("descriptor", "CHANGED ON DEV");
  stored = StoredCount(descriptor);
  ASSERT_EQ(ManageEditSession(5, std::to_wstring(descriptor)), VARIANT_TRUE);
  AwaitStored(descriptor, stored + 1);  // the write's reply
  EXPECT_EQ(device_->RequestCount(18), 1u);
  EXPECT_EQ(device_->TextField("descriptor"), "READ BY DTM");
  EXPECT_EQ(device_->RequestCount(13), reads + 1) << "the write reads nothing";
  EXPECT_TRUE(Frame().Faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadWriteTest,
                         ::testing::Values(ReadCase{"ManageEditSession", false}, ReadCase{"ReadParameter", true}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Sub-kind 14 runs the HART exchange its text names; a text that names none sends nothing. Both
// wait at the back of the queue in their order, so the second's reply comes after the first ran.
TEST_F(EditThroughFrameTest, SubKindFourteenRunsTheExchangeItsTextNames) {
  const LONG sensorValue = static_cast<LONG>(devicemodel_test::kSensorValue);
  StartOnline();
  UploadToItsEnd();
  device_->SetFloatField("sensor_value", 42.5f);
  const size_t exchanges = device_->RequestCount();
  const size_t stored = StoredCount(sensorValue);
  EXPECT_EQ(ManageEditSession(14, L"<NoCommand/>"), VARIANT_TRUE);
  EXPECT_EQ(ManageEditSession(14, L"<CommandIdentifier commandNumber='1' commandTransaction='0'/>"), VARIANT_TRUE);
  AwaitStored(sensorValue, stored + 1);
  // The first request checks the device's identity (command 0) before its work; the text without
  // a command sends nothing, the other its command.
  std::vector<int> commands;
  const std::vector<frame::ReceivedHartRequest> requests = device_->Requests();
  for (size_t i = exchanges; i < requests.size(); ++i) commands.push_back(requests[i].command);
  EXPECT_EQ(commands, (std::vector<int>{0, 1}));
}

// --- the device's tag ------------------------------------------------------------------------------------

struct TagCase {
  const char* name;
  bool byUpload;  // the new tag comes with a second upload, else with a read of the tag (command 13)
  // What the frame hears from then on, of OnParameterChanged ("changed"), SaveRequest ("save") and
  // OnUploadFinished ("uploaded"); a save that makes the data set clean tells "changed" as well.
  std::vector<std::wstring> frameCalls;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class DeviceTagTest : public EditThroughFrameTest, public ::testing::WithParamInterface<TagCase> {};

// A reply that changes the device's tag makes it the DTM's tag: the frame hears that the
// parameters changed, and the tag's request saves the dirty data set and tells the user
// interfaces the tag. The first upload brings the device's tag the same way.
TEST_P(DeviceTagTest, ANewTagFromTheDeviceBecomesTheDtmsTag) {
  const TagCase& c = GetParam();
  StartOnline();
  device_->SetTextField("tag", "VALVE-01");  // the device's own tag, whatever its factory values hold
  EXPECT_NE(TagItem(), L"VALVE-01");
  UploadToItsEnd();
  // The observer took the tag before the upload ended; its request follows.
  ASSERT_EQ(TagItem(), L"VALVE-01");
  AwaitCount(kTagChanged, L"VALVE-01", 1);

  device_->SetTextField("tag", "NEWTAG-2");
  Frame().ClearCalls();
  if (c.byUpload) {
    ASSERT_EQ(Upload(), VARIANT_TRUE);
    AwaitCount(503, L"Success", 2);
  } else {
    const size_t stored = StoredCount(kTagParameter);
    ASSERT_EQ(ManageEditSession(4, std::to_wstring(kTagParameter)), VARIANT_TRUE);
    AwaitStored(kTagParameter, stored + 1);
  }
  ASSERT_EQ(TagItem(), L"NEWTAG-2");
  AwaitCount(kTagChanged, L"NEWTAG-2", 1);
  std::vector<std::wstring> calls;
  for (const frame::CallRecord& call : Frame().Calls()) {
    const std::wstring name = call.Name();
    if (name == L"IDtmEvents::OnParameterChanged") calls.push_back(L"changed");
    if (name == L"IFdtContainer::SaveRequest") calls.push_back(L"save");
    if (name == L"IDtmEvents::OnUploadFinished") calls.push_back(L"uploaded");
  }
  EXPECT_EQ(calls, c.frameCalls);
  EXPECT_EQ(Count(kTagChanged), 2u) << "once for each new tag";
  EXPECT_TRUE(Frame().Faults().empty());
  // Nothing is left unsaved: the DTM opened again from the project keeps the device's tag.
  EXPECT_EQ(OnFrame<IPersistStreamInit>(kTag, [](IPersistStreamInit* p) { return p->IsDirty(); }), S_FALSE);
  ASSERT_EQ(Frame().ReleaseDtm(kTag), S_OK);
  ASSERT_EQ(Frame().ReopenDtm(kTag), S_OK);
  EXPECT_EQ(TagItem(), L"NEWTAG-2");
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceTagTest,
                         ::testing::Values(
                             // The tag's request saves the data set the new tag made dirty.
                             TagCase{"ReadReply", false, {L"changed", L"save", L"changed"}},
                             // The upload saves what it read before the tag reaches the DTM; the
                             // end of its data-set lock saves the new tag, and the tag's request
                             // finds nothing more to save.
                             TagCase{"Upload", true, {L"save", L"changed", L"changed", L"uploaded", L"save", L"changed"}}),
                         [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dtmcore_test
