// The device's upload and download lists and the wiring of the device model's services: the lists
// as the initializer hands them to the services, an upload and a download with them against the
// simulated positioner (the transactions it served, in order, and the progress the frame saw), the
// identity check with the expected identity that the services initializer sets, and the export and
// observe services after the initializer ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTDeviceModel.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DeviceModel/HARTExportService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/ObserveService.h"
#include "dtmbase/ChannelAdministration.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/com/AtlCom.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "tests/DeviceModel/support/ExportRig.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/DeviceModel/support/RecordingChannels.h"
#include "tests/DeviceModel/support/UpDownRig.h"
#include "tests/support/CapturingLogger.h"

namespace {

using Texts = std::vector<std::string>;
using devicemodel_test::Strings;

// ------------------------------------------------------------------------------------------------
// The lists as the initializer hands them over

// Records the ids it is given; the call numbered failAt (from 1) throws instead.
class RecordingUpload : public IUploadService {
 public:
  // The single equals sign assigns: aborted is cleared and the same false is the result.
  bool PerformUploadFromDevice(bool& aborted) override { return aborted = false; }
  void AddParameter(ULONG parameterId) override {
    // Counts before comparing, so the first call is number 1 and a failAt of 0 matches none. The
    // throw comes before push_back: with failAt 10 nine ids are kept and the tenth is not.
    if (++calls == failAt) throw std::runtime_error("upload list full");
    ids.push_back(parameterId);
  }
  void Cancel(const _bstr_t&) override {}
  void SetInvokeId(const _bstr_t&) override {}
  bool HandleUnappliedData() override { return true; }
  std::vector<ULONG> ids;
  int calls = 0;
  int failAt = 0;
};
// Records ids like the upload double but has no failing call, so whether it received any tells how
// far the initializer got.
class RecordingDownload : public IDownloadService {
 public:
  bool PerformDownloadToDevice(bool& aborted) override { return aborted = false; }
  void AddParameter(ULONG parameterId) override { ids.push_back(parameterId); }
  void Cancel(const _bstr_t&) override {}
  void SetInvokeId(const _bstr_t&) override {}
  bool HandleUnappliedData() override { return true; }
  std::vector<ULONG> ids;
};

// The two tables, position by position.
const std::vector<ULONG> kUploadTable = {
    87,  14,  37,  40,  44,  48,  53,  56,  60,  64,  91,  90,  106, 105, 125, 128, 132, 136,
    151, 150, 155, 154, 4,   17,  18,  25,  28,  32,  68,  69,  73,  76,  84,  85,  86,  88,
    89,  92,  94,  95,  96,  98,  99,  100, 101, 102, 103, 104, 107, 140, 141, 142, 143, 144,
    145, 146, 147, 148, 149, 152, 153, 156, 157, 161, 171, 174, 207, 209, 2,   219, 224};
const std::vector<ULONG> kDownloadTable = {
    9,   23,  24,  25,  28,  32,  36,  40,  44,  48,  52,  56,  60,  64,  69,  73,  77,  79,  80,  87,  88,  89,
    90,  91,  95,  96,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 124, 128, 132, 136, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 161, 165, 174, 1,   2,   219, 224};

TEST(TransferLists, TheInitializerHandsBothListsOverInTheirOrder) {
  RecordingUpload upload;
  RecordingDownload download;
  CapturingLogger log;
  CCommunicationServiceInitializer(&upload, &download).Initialize();
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(upload.ids, kUploadTable);
  EXPECT_EQ(download.ids, kDownloadTable);

  struct Spot {
    const std::vector<ULONG>* list;
    size_t position;  // from 1
    ULONG id;
  };
  const Spot spots[] = {
      {&upload.ids, 1, 87},    {&upload.ids, 2, 14},    {&upload.ids, 3, 37},     {&upload.ids, 23, 4},
      {&upload.ids, 67, 207},  {&upload.ids, 68, 209},  {&upload.ids, 69, 2},     {&upload.ids, 70, 219},
      {&upload.ids, 71, 224},  {&download.ids, 1, 9},   {&download.ids, 2, 23},   {&download.ids, 3, 24},
      {&download.ids, 61, 174}, {&download.ids, 62, 1}, {&download.ids, 63, 2},   {&download.ids, 64, 219},
      {&download.ids, 65, 224},
  };
  // The sizes are asserted first, because the spots index up to positions 71 and 65 and would
  // otherwise read past the end of a shorter list.
  ASSERT_EQ(upload.ids.size(), 71u);
  ASSERT_EQ(download.ids.size(), 65u);
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.position);
    EXPECT_EQ((*spot.list)[spot.position - 1], spot.id);
  }
  // A set drops repeated ids, so it is as large as the list only when no id occurs twice.
  for (const std::vector<ULONG>* list : {&upload.ids, &download.ids})
    EXPECT_EQ(std::set<ULONG>(list->begin(), list->end()).size(), list->size()) << "a duplicate";
  // The tag is read by 13 and written by 18.
  EXPECT_NE(std::find(upload.ids.begin(), upload.ids.end(), 2u), upload.ids.end());
  EXPECT_NE(std::find(download.ids.begin(), download.ids.end(), 2u), download.ids.end());
}

// The upload list is filled first, and one exception ends the whole Initialize, which catches and
// logs it itself. So nine upload ids arrive and not one for the download.
TEST(TransferLists, AFailingAddEndsTheListsThereWithOneLogEntry) {
  RecordingUpload upload;
  upload.failAt = 10;
  RecordingDownload download;
  CapturingLogger log;
  EXPECT_NO_THROW(CCommunicationServiceInitializer(&upload, &download).Initialize());
  EXPECT_EQ(upload.ids, std::vector<ULONG>(kUploadTable.begin(), kUploadTable.begin() + 9));
  EXPECT_TRUE(download.ids.empty());
  const std::vector<LoggedEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 1);
  EXPECT_NE(entries[0].location.find(L"CCommunicationServiceInitializer::Initialize"), std::wstring::npos)
      << std::string(entries[0].location.begin(), entries[0].location.end());
  EXPECT_EQ(entries[0].additionalInfo, L"upload list full");
}

// ------------------------------------------------------------------------------------------------
// Upload and download against the simulated positioner

// A HART device model whose services are the test's; it owns none of them.
class BorrowingModel : public CHARTDeviceModel {
 public:
  // Sets the base class's pointers directly. A test passes null for a service it does not need.
  BorrowingModel(IIdentificationService* identification, IExportService* exports, IObserveService* observe) {
    m_pIdentificationService = identification;
    m_pExportService = exports;
    m_pObserveService = observe;
  }
  // This body runs before the base class destructor, which then finds null pointers and not
  // services that live in the test's rig.
  ~BorrowingModel() override {
    m_pIdentificationService = nullptr;
    m_pExportService = nullptr;
    m_pObserveService = nullptr;
  }
};

// The upload and download services with the device's lists, the identity check configured by the
// services initializer, and the device's methods as the communication service's actions (the
// pre-read of the first travel segment).
struct ListRig : devicemodel_test::UpDownRig {
  ListRig() {
    devicemodel_test::SetMethodTexts(texts);
    // The environment and the operations refer to each other: ops takes the address of env when it
    // is built, so the pointer back can be set only here.
    env.m_pOperations = &ops;
    service.SetActionExecutor(&ops);
    CMethodInitializer(&env).Initialize();
    // Zeroed first, so that a matching identity in the tests can come only from the services
    // initializer run below.
    identification.SetExpectedIdentity(0, 0, 0);
    // The model is needed just for this call and dies with the constructor; the expected identity
    // stays behind in identification, which belongs to the rig.
    BorrowingModel model(&identification, nullptr, nullptr);
    CDeviceModelServicesInitializer(&model).Initialize();
    FillLists();
    // As the device model does at start-up: every dependency rule once, on both memories.
    offline.InitializeUpdaters(nullptr);
    online.InitializeUpdaters(nullptr);
    // Empties the device's record, so that the first Served() starts with the transactions of the
    // test itself.
    device->ClearRequests();
  }
  // The transactions the device served since the last call: "cmd", or "cmd/transaction" for the
  // commands that have several.
  Texts Served() {
    // For commands 208, 209, 130 and 131 the transaction number is part of the text: 208 with
    // transaction 10 becomes "208/10", while 133 stays "133".
    Texts served;
    for (const frame::ServedTransaction& t : device->ServedTransactions()) {
      std::string text = std::to_string(t.command);
      if (t.command == 208 || t.command == 209 || t.command == 130 || t.command == 131)
        text += "/" + std::to_string(t.transaction);
      served.push_back(text);
    }
    // Clearing makes the next call return only later transactions, so a test that needs the list
    // twice has to keep it.
    device->ClearRequests();
    return served;
  }
  std::vector<int> Percents() {
    std::vector<int> percents;
    for (const std::wstring& line : FrameCalls({L"progress "})) {
      // Finds the blank before the next-to-last word of the line; stoi then reads the number there
      // and stops at the following blank. A line that ends in " 42 x" gives 42.
      const size_t at = line.find_last_of(L' ', line.rfind(L' ') - 1);
      percents.push_back(std::stoi(line.substr(at + 1)));
    }
    return percents;
  }

  // Stands before ops, which takes its address in the initialiser; members are built from top to
  // bottom.
  CHARTMethodEnvironment env{&bundle, &registry, &service, &services, nullptr};
  COperations ops{&env};
};

// Checks the length first, because a _bstr_t without text can hand out a null pointer, and a
// wstring must not be built from that.
std::wstring W(const _bstr_t& text) { return text.length() ? std::wstring(text.wstr()) : std::wstring(); }

// Both ends are included: Range("208", 20, 29) gives ten texts, "208/20" to "208/29".
Texts Range(const std::string& command, int first, int last) {
  Texts texts;
  for (int t = first; t <= last; ++t) texts.push_back(command + "/" + std::to_string(t));
  return texts;
}
Texts Join(std::initializer_list<Texts> parts) {
  Texts all;
  for (const Texts& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The leading 0 is the identity check and belongs to no list entry. Command 1 comes twice because
// sensor_value and sensor_units, ids 68 and 69, follow each other in the list and are both read by
// it.
const Texts kFactoryUpload = Join({
    {"0", "196", "133", "142", "144", "146", "148", "150", "152", "154", "156", "204", "202", "208/10", "208/9",
     "130/8", "208/16", "208/17", "208/18", "208/19", "208/31", "208/30", "208/35", "208/34", "135", "164", "138",
     "140", "158", "1", "1", "15", "2", "193", "194", "195", "198", "200", "206", "192", "208/0", "208/1", "208/2",
     "208/4", "208/3", "208/5", "208/6", "208/7", "208/8", "208/11"},
    Range("208", 20, 29),
    {"208/32", "208/33", "208/36", "208/37", "188", "251", "130/8", "0", "13", "12", "16"},
});

// The list has 71 ids as well, but that is not one transaction each: one of the 71 is the identity
// check, so at least one id gets its value without a transaction of its own.
TEST(DeviceUpload, TheFactoryValuesTakeSeventyOneTransactionsInListOrder) {
  ListRig rig;
  ASSERT_EQ(kFactoryUpload.size(), 71u);
  EXPECT_EQ(rig.Upload(), (devicemodel_test::RunResult{true, false}));
  EXPECT_EQ(rig.Served(), kFactoryUpload);
  std::vector<int> progress = {0};
  // One step for each list entry, by integer division: the second gives 100 / 71 = 1 and the last
  // 7000 / 71 = 98. The values 99 and 100 follow after the list.
  for (int i = 0; i < 71; ++i) progress.push_back(i * 100 / 71);
  progress.push_back(99);
  progress.push_back(100);
  EXPECT_EQ(rig.Percents(), progress);

  // One field of each command, as the device keeps it.
  struct Spot {
    ULONG id;
    const char* field;
    bool isFloat;
  };
  const Spot spots[] = {
      {87, "f_inst_mode", false},         {14, "actuator_size", false},         {37, "rlm_in2_data4", true},
      {64, "rlm_out13_data4", true},      {91, "f_cutoff_low", true},           {90, "f_cutoff_high", true},
      {106, "v_cycle_lo", true},          {125, "v_travel_seg2", true},         {136, "v_travel_seg13", true},
      {151, "v_deviation_threshold_minus", true}, {155, "v_temp_threshold_lo", true},
      {17, "rlm_fail_safe_direction", false}, {18, "rlm_iin_ma_data4", true}, {25, "p_data4", true},
      {28, "ge_data4", true},             {32, "rlm_shut_degree_data4", true},  {68, "sensor_value", true},
      {73, "sensor_damping_value", true}, {76, "input_percent_range", true},    {84, "f_iin_ma", true},
      {88, "f_iin_range_high", true},     {92, "f_temp_degc", true},            {95, "v_stick_slip_N", false},
      {101, "v_total_stroke", true},      {104, "vf_cycle_count", false},       {145, "v_shut_off_count", false},
      {157, "v_temp_value", true},        {174, "v_travel_rate_count1", false}, {176, "v_travel_rate_count3", false},
      {209, "manufacturer_id", false},    {105, "v_cycle_hi", true},            {132, "v_travel_seg9", true},
      {150, "v_deviation_threshold_plus", true}, {154, "v_temp_threshold_hi", true}, {69, "sensor_units", false},
      {85, "f_travel_persent", true},     {86, "f_drive_signal_persent", true}, {89, "f_iin_range_low", true},
      {96, "v_stick_slip_X", true},       {98, "v_stick_slip_count", false},    {99, "v_stick_slip_count_threshold", false},
      {100, "v_stick_slip_xy_threshold", true}, {102, "v_total_stroke_DB", true}, {103, "v_total_stroke_threshold", true},
      {107, "v_cycle_count_threshold", false}, {140, "v_travel_err_db_puls", true}, {141, "v_travel_err_db_minus", true},
      {142, "vf_travel_err_db_time", true}, {143, "v_travel_err", true},        {144, "v_shut_off_threshold", false},
      {146, "v_max_speed_threshold_plus", true}, {147, "v_max_speed_threshold_minus", true},
      {148, "v_max_speed_plus", true},    {149, "v_max_speed_minus", true},     {152, "vf_deviation_time", true},
      {153, "v_deviation_value", true},   {156, "vf_temp_time", true},          {161, "v_diag_alarm_stick_slip_enabled", false},
      {40, "rlm_in5_data4", true},        {44, "rlm_in9_data4", true},          {48, "rlm_in13_data4", true},
      {53, "rlm_out2_data4", true},       {56, "rlm_out5_data4", true},         {60, "rlm_out9_data4", true},
      {128, "v_travel_seg5", true},       {124, "v_travel_seg1", true},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.field);
    CValueWrapper* value = rig.offline.GetPrimitiveParameter(spot.id)->GetValueWrapper();
    // Floats travel in single precision, so they must be equal without a tolerance. Codes and
    // counters are compared as doubles, which hold 32-bit integers exactly.
    if (spot.isFloat)
      EXPECT_EQ(value->GetFloat(), rig.device->FloatField(spot.field));
    else
      EXPECT_EQ(value->GetDouble(), static_cast<double>(rig.device->UnsignedField(spot.field)));
  }
  EXPECT_EQ(rig.device->FloatField("sensor_damping_value"), 1.0f);
  // The texts of 13, 12 and 192.
  EXPECT_EQ(W(rig.offline.GetPrimitiveParameter(2)->GetValueWrapper()->GetValueAsText()), L"FCV-101");
  EXPECT_EQ(W(rig.offline.GetPrimitiveParameter(219)->GetValueWrapper()->GetValueAsText()), L"FACTORY SETTINGS");
  EXPECT_EQ(W(rig.offline.GetPrimitiveParameter(94)->GetValueWrapper()->GetValueAsText()), L"FN2024000117");
  // The pre-read turned the counters 1, 1, 2 into their shares.
  const float ratios[16] = {0.25f, 0.25f, 0.5f};
  for (ULONG id = 108; id <= 123; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.offline.GetPrimitiveParameter(id)->GetValueWrapper()->GetFloat(), ratios[id - 108]);
  }
}

TEST(DeviceUpload, TheCharacteristicAndTheActuatorSizeDecideTheCount) {
  struct Case {
    uint32_t valveCharacteristic;
    uint32_t actuatorSize;
    size_t transactions;
  };
  // The two fields take transactions out independently: characteristic 0 instead of 3 removes
  // eight, actuator size 5 instead of 0 removes two, and both together give 71 - 8 - 2 = 61.
  const Case cases[] = {{3, 0, 71}, {0, 0, 63}, {3, 5, 69}, {0, 5, 61}};
  for (const Case& c : cases) {
    // The instrument mode must make no difference to an upload, unlike a download, where mode 1
    // leaves writes out.
    for (uint32_t mode : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << c.valveCharacteristic << ", " << c.actuatorSize << ", mode " << mode);
      ListRig rig;
      rig.device->SetUnsignedField("valve_chara_byte", c.valveCharacteristic);
      rig.device->SetUnsignedField("actuator_size", c.actuatorSize);
      rig.device->SetUnsignedField("f_inst_mode", mode);
      EXPECT_EQ(rig.Upload(), (devicemodel_test::RunResult{true, false}));
      EXPECT_EQ(rig.Served().size(), c.transactions);
    }
  }
}

// Begins with the identity check, like the upload. Command 35 is sent twice, for input_upper_value
// and input_lower_value, ids 79 and 80, since it is the write command of both.
const Texts kFactoryDownload = Join({
    {"0", "134", "161", "163", "139", "141", "159", "143", "145", "147", "149", "151", "153", "155", "157", "34",
     "47", "35", "35", "197", "199", "201", "203", "205", "209/0", "209/4", "209/3"},
    Range("209", 5, 11),
    Range("209", 16, 22),
    Range("209", 24, 27),
    {"209/30", "209/31", "209/32", "209/34", "209/35", "209/36", "189", "177", "131/8", "6", "18", "17", "19"},
});

// The upload brings the device's values into the data set; an applied edit of the message follows.
void UploadAndEdit(ListRig& rig) {
  // A failed ASSERT returns from this helper only, and the calling test carries on.
  ASSERT_EQ(rig.Upload(), (devicemodel_test::RunResult{true, false}));
  // The results of this call and the next are dropped: reading them empties the transaction record
  // and the progress calls, so that the download is observed from its own start.
  rig.Served();
  rig.FrameCalls({L"progress "});
  // The message is changed inside an edit session and counts for the download once CommitEdit has
  // accepted it.
  rig.offline.BeginEdit();
  rig.offline.GetPrimitiveParameter(219)->GetValueWrapper()->SetValueAsText(L"EDITED OFFLINE");
  ASSERT_TRUE(rig.offline.CommitEdit());
}

TEST(DeviceDownload, TheFactoryValuesTakeFiftyEightTransactionsInListOrder) {
  ListRig rig;
  UploadAndEdit(rig);
  ASSERT_EQ(kFactoryDownload.size(), 58u);
  EXPECT_EQ(rig.Download(), (devicemodel_test::RunResult{true, false}));
  EXPECT_EQ(rig.Served(), kFactoryDownload);
  std::vector<int> progress = {0};
  // The divisor is the 65 list entries, not the 58 transactions, so an id without a transaction of
  // its own still moves the progress. The last step is 6400 / 65 = 98, and no 99 comes before the
  // 100.
  for (int i = 0; i < 65; ++i) progress.push_back(i * 100 / 65);
  progress.push_back(100);
  EXPECT_EQ(rig.Percents(), progress);
  // Shows that the download sends the data set's edited value and not the one uploaded before.
  EXPECT_EQ(rig.device->TextField("message"), "EDITED OFFLINE");
}

TEST(DeviceDownload, InstrumentModeOneLeavesTheModeBoundWritesOut) {
  ListRig rig;
  rig.device->SetUnsignedField("f_inst_mode", 1);
  UploadAndEdit(rig);
  EXPECT_EQ(rig.Download(), (devicemodel_test::RunResult{true, false}));
  const Texts served = rig.Served();
  // Fifteen commands fall out, 58 - 15 = 43, and the loop below names them.
  EXPECT_EQ(served.size(), 43u);
  for (const char* command : {"134", "139", "141", "143", "145", "147", "149", "151", "153", "155", "157", "199",
                              "201", "203", "205"})
    EXPECT_EQ(std::count(served.begin(), served.end(), command), 0) << command;
}

// ------------------------------------------------------------------------------------------------
// Identity

TEST(DeviceIdentity, TheDescriptionsPairIsTheSimulatedDevicesOwn) {
  // A simulated device with its default identity. The test ties three places together: the
  // expected identity, the simulator and the choices of parameters 209 and 210, so a change in one
  // of them alone is noticed.
  frame::SimulatedHartDevice device;
  EXPECT_EQ(kExpectedIdentity[0], device.UnsignedField("manufacturer_id"));
  EXPECT_EQ(kExpectedIdentity[1], device.UnsignedField("device_type"));
  EXPECT_EQ(kExpectedIdentity[2], 1);
  // The single entries of the identity parameters.
  devicemodel_test::RegistryRig rig;
  const std::pair<ULONG, BYTE> identity[] = {{209, kExpectedIdentity[0]}, {210, kExpectedIdentity[1]}};
  for (const auto& [id, code] : identity) {
    SCOPED_TRACE(id);
    auto* choice = dynamic_cast<CEnumParameter*>(rig.offline.GetPrimitiveParameter(id));
    ASSERT_NE(choice, nullptr);
    // With a single entry the parameter knows no other code than this device's own.
    ASSERT_EQ(choice->GetEntryCount(), 1u);
    ULONG value = 0;
    ASSERT_TRUE(choice->GetEntryValueAt(0, value));
    EXPECT_EQ(value, code);
  }
}

TEST(DeviceIdentity, AnotherDeviceTypeStopsUploadAndDownloadAfterCommandZero) {
  for (bool upload : {true, false}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    ListRig rig;
    rig.device->SetUnsignedField("device_type", 0x8C);
    const devicemodel_test::RunResult run = upload ? rig.Upload() : rig.Download();
    EXPECT_FALSE(run.result);
    // Only the identity is read: after the mismatch no value is taken from the device and, in the
    // download, none is written to it.
    EXPECT_EQ(rig.Served(), Texts{"0"});
    const Strings errors = rig.FrameCalls({L"SignalError"});
    EXPECT_NE(std::find(errors.begin(), errors.end(), L"SignalError Another device is connected."), errors.end());
  }
}

// ------------------------------------------------------------------------------------------------
// Export and observe services

// An export service of another class than the HART one.
class OtherExportService : public IExportService {
 public:
  // Records the call and reports success, so an initializer that used this service would leave a
  // trace in added.
  bool AddExportedVariable(LONG parameterId) override {
    added.push_back(parameterId);
    return true;
  }
  void ExportVariables(CDTMParameterDocument*) override {}
  void ReadExportedParameters(CDTMParameterDocument*) override {}
  std::vector<LONG> added;
};

struct ServicesRig : devicemodel_test::ExportRig {
  ServicesRig() { texts.SetText(L"UNITS_MILLIAMPERE", L"mA"); }
  std::vector<std::wstring> ChannelIds() { return channels.EnteredIds(); }
  // Declared before the export service, which is given its address.
  devicemodel_test::RecordingChannels channels;
  CHARTExportService exports{&services, &registry, &audit, &channels, nullptr, &commands};
  CObserveService observe{CObserveEnvironment(&registry, nullptr)};
  CHARTIdentificationService identification{nullptr};
};

// The order is that of the exported ids 18, 22, 19, 21, 20, which is not ascending.
const std::vector<std::wstring> kProcessChannels = {L"rlm_iin_ma_data4_Id", L"rlm_travel_data4_Id",
                                                    L"rlm_temp_data4_Id", L"rlm_drive_signal_data4_Id",
                                                    L"rlm_iin_persent_data4_Id"};

TEST(DeviceServices, TheFiveProcessValuesBecomeProcessChannelsReadByCommand164) {
  ServicesRig rig;
  BorrowingModel model(&rig.identification, &rig.exports, &rig.observe);
  CDeviceModelServicesInitializer(&model).Initialize();
  // Other parts of the rig may have logged something, so only entries located in the initializer
  // count.
  for (const LoggedEntry& entry : rig.log.Entries())
    EXPECT_EQ(entry.location.find(L"CDeviceModelServicesInitializer"), std::wstring::npos);
  EXPECT_EQ(rig.exports.GetExportedParameters(), (std::vector<LONG>{18, 22, 19, 21, 20}));
  // One channel each, in the order of command 164's reply.
  EXPECT_EQ(rig.ChannelIds(), kProcessChannels);
  for (const devicemodel_test::FakeChannel* channel : rig.channels.entered) {
    SCOPED_TRACE(channel->id);
    EXPECT_EQ(devicemodel_test::Selected(channel, L"/FDT/FDTChannel/ReadCommand/@commandNumber"), L"164");
    // These are process values: each channel has a read command and no write command.
    EXPECT_EQ(devicemodel_test::Selected(channel, L"/FDT/FDTChannel/WriteCommand/@commandNumber"), L"<none>");
  }
  // Listed once: adding the five again and preparing anew gives the same five channels.
  for (LONG id : kExportedParameters) rig.exports.AddExportedParameter(id);
  // Preparing again must not add to the channels entered earlier: the list below still has five
  // ids, not ten.
  EXPECT_TRUE(rig.exports.PrepareExportedChannels());
  EXPECT_EQ(rig.exports.GetExportedParameters(), (std::vector<LONG>{18, 22, 19, 21, 20}));
  EXPECT_EQ(rig.ChannelIds(), kProcessChannels);
  // The observe service keeps its defaults: nothing observed.
  EXPECT_TRUE(rig.observe.GetObservedParameters().empty());
}

TEST(DeviceServices, ServicesOfAnotherClassAreSkippedSilently) {
  ServicesRig rig;
  OtherExportService other;
  // Covers both cases that the initializer has to pass over: a service that is null and one of a
  // foreign class.
  BorrowingModel model(nullptr, &other, nullptr);
  // Created after the rig, so just what is logged from here on is captured.
  CapturingLogger log;
  EXPECT_NO_THROW(CDeviceModelServicesInitializer(&model).Initialize());
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_TRUE(other.added.empty());
  EXPECT_TRUE(rig.channels.entered.empty());
}

}  // namespace
