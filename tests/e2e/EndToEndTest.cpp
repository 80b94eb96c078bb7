// The deliverable as a frame meets it: libValvePosDtm.so registered in a private registry file,
// created by its ProgID on the stand-in frame's thread and driven only through its COM interfaces,
// with the frame's HART channel and the simulated device behind it. Nothing of the DTM is linked
// here: the tests check what crossed the interfaces, what the frame and its console user interface
// received, and what the simulated device served and holds. Expected values come from the device's
// lists and parameter formats (the tables below) and from the simulated device's factory values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dtmcore/DTMCoreInterface.h"
#include "frame/ConsoleMethodPage.h"
#include "frame/FrameSteps.h"
#include "frame/SimulatedHartDevice.h"
#include "frame/StandInFrame.h"
#include "frame/main/ServerRegistration.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComApi.h"
#include "platform/fdt/VantrelLib.h"
#include "platform/win32/Module.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Time.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/MsXml.h"
#include "tests/dtmcore/ModuleFolderRig.h"
#include "tests/frame/support/TransferLists.h"
#include "tests/platform/com/PrivateRegistry.h"

namespace frame {
void PrintTo(const UiNotification& n, std::ostream* os) { *os << n.code << " \"" << platform::ToUtf8(n.text) << "\""; }
}  // namespace frame

namespace {

using frame::ServedTransaction;
using frame::UiNotification;

constexpr wchar_t kProgId[] = L"ValvePosDtm-V2.1.DTMCore";
constexpr wchar_t kTag[] = L"Positioner_1";
constexpr wchar_t kNode[] = L"HART_Modem";
constexpr LONG kOffline = 1;
constexpr LONG kOnline = 2;
constexpr LONG kDeviceTypeId = 173;  // var_DTMDeviceType
constexpr LONG kDampingId = 73;      // sensor_damping_value
constexpr LONG kFirstRatioId = 108;  // v_travel_rate_ratio1 .. 16: 108 .. 123
constexpr wchar_t kSelection[] =
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:par='x-schema:DTMParameterSchema.xml' "
    L"xmlns:fun='x-schema:DTMFunctionsSchema.xml'";
constexpr wchar_t kRuntime[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>";

std::string Narrow(const std::wstring& text) { return platform::ToUtf8(text); }

IXMLDOMDocument2Ptr Load(const std::wstring& text) { return frame::LoadDocument(text, kSelection); }
std::wstring Select(const std::wstring& text, const wchar_t* path) {
  IXMLDOMDocument2Ptr document = Load(text);
  IXMLDOMNodePtr node = document ? document->selectSingleNode(path) : nullptr;
  return node ? std::wstring(node->Gettext().wstr()) : std::wstring(L"(none)");
}

// The language texts the DTM shows, as data/NLS/Language.xml holds them (English).
constexpr wchar_t kStickSlipHelp[] = L"Clears the number of stick-slip events counted by the positioner.";
constexpr wchar_t kStartScreenNote[] = L"Select OK to start the method or Cancel to leave it.";
constexpr wchar_t kStickSlipPrompt3[] = L"The stick-slip count will be set to 0. Continue?";
constexpr wchar_t kStickSlipButtonText[] = L"Clear";
constexpr char kConnectedDeviceError[] = "The connected device is not the expected device or does not answer.";

// ------------------------------------------------------------------------------------------------
// One spot parameter per command of the upload: its id, the device field it comes from, and how
// the DTM shows it (the parameter's format and scale factor).

enum class Shown { Float, Unsigned, Text };
struct Spot {
  LONG id;
  const char* field;
  const char* command;  // the upload's command (and transaction) that reads it
  Shown shown;
  const char* format;   // Float and Unsigned: the parameter's format
  double scale;
};

const Spot kSpots[] = {
    {87, "f_inst_mode", "196", Shown::Unsigned, "%u", 1},  // its entry 0
    {14, "actuator_size", "133", Shown::Unsigned, nullptr, 1},
    {37, "rlm_in2_data4", "142", Shown::Float, "%.2f", 100},
    {40, "rlm_in5_data4", "144", Shown::Float, "%.2f", 100},
    {44, "rlm_in9_data4", "146", Shown::Float, "%.2f", 100},
    {48, "rlm_in13_data4", "148", Shown::Float, "%.2f", 100},
    {53, "rlm_out2_data4", "150", Shown::Float, "%.2f", 100},
    {56, "rlm_out5_data4", "152", Shown::Float, "%.2f", 100},
    {60, "rlm_out9_data4", "154", Shown::Float, "%.2f", 100},
    {64, "rlm_out13_data4", "156", Shown::Float, "%.2f", 100},
    {91, "f_cutoff_low", "204", Shown::Float, "%.2f", 100},
    {90, "f_cutoff_high", "202", Shown::Float, "%.2f", 100},
    {106, "v_cycle_lo", "208/10", Shown::Float, "%.2f", 100},
    {105, "v_cycle_hi", "208/9", Shown::Float, "%.2f", 100},
    {125, "v_travel_seg2", "208/16", Shown::Float, "%.2f", 100},
    {128, "v_travel_seg5", "208/17", Shown::Float, "%.2f", 100},
    {132, "v_travel_seg9", "208/18", Shown::Float, "%.2f", 100},
    {136, "v_travel_seg13", "208/19", Shown::Float, "%.2f", 100},
    {151, "v_deviation_threshold_minus", "208/31", Shown::Float, "%.2f", 100},
    {150, "v_deviation_threshold_plus", "208/30", Shown::Float, "%.2f", 100},
    {155, "v_temp_threshold_lo", "208/35", Shown::Float, "%.2f", 1},
    {154, "v_temp_threshold_hi", "208/34", Shown::Float, "%.2f", 1},
    {17, "rlm_fail_safe_direction", "135", Shown::Unsigned, "%u", 1},
    {18, "rlm_iin_ma_data4", "164", Shown::Float, "%.2f", 1},
    {25, "p_data4", "138", Shown::Float, "%.3f", 1},
    {28, "ge_data4", "140", Shown::Float, "%.2f", 100},
    {32, "rlm_shut_degree_data4", "158", Shown::Float, "%.3f", 1},
    {68, "sensor_value", "1", Shown::Float, "%.2f", 1},
    {73, "sensor_damping_value", "15", Shown::Float, "%.2f", 1},
    {76, "input_percent_range", "2", Shown::Float, "%.2f", 1},
    {84, "f_iin_ma", "193", Shown::Float, "%.2f", 1},
    {85, "f_travel_persent", "194", Shown::Float, "%.2f", 1},
    {86, "f_drive_signal_persent", "195", Shown::Float, "%.2f", 1},
    {88, "f_iin_range_high", "198", Shown::Float, "%.2f", 1},
    {89, "f_iin_range_low", "200", Shown::Float, "%.2f", 1},
    {92, "f_temp_degc", "206", Shown::Float, "%.2f", 1},
    {94, "vf_factory_num", "192", Shown::Text, nullptr, 1},
    {95, "v_stick_slip_N", "208/0", Shown::Unsigned, "%5u", 1},
    {96, "v_stick_slip_X", "208/1", Shown::Float, "%.8f", 1},
    {98, "v_stick_slip_count", "208/2", Shown::Unsigned, "%3u", 1},
    {99, "v_stick_slip_count_threshold", "208/4", Shown::Unsigned, "%3u", 1},
    {100, "v_stick_slip_xy_threshold", "208/3", Shown::Float, "%.2f", 1},
    {101, "v_total_stroke", "208/5", Shown::Float, "%.2f", 100},
    {102, "v_total_stroke_DB", "208/6", Shown::Float, "%.2f", 100},
    {103, "v_total_stroke_threshold", "208/7", Shown::Float, "%.2f", 100},
    {104, "vf_cycle_count", "208/8", Shown::Unsigned, "%u", 1},
    {107, "v_cycle_count_threshold", "208/11", Shown::Unsigned, "%u", 1},
    {140, "v_travel_err_db_puls", "208/20", Shown::Float, "%.2f", 100},
    {141, "v_travel_err_db_minus", "208/21", Shown::Float, "%.2f", 100},
    {142, "vf_travel_err_db_time", "208/22", Shown::Float, "%.2f", 1},
    {143, "v_travel_err", "208/23", Shown::Float, "%.2f", 100},
    {144, "v_shut_off_threshold", "208/24", Shown::Unsigned, "%u", 1},
    {145, "v_shut_off_count", "208/25", Shown::Unsigned, "%u", 1},
    {146, "v_max_speed_threshold_plus", "208/26", Shown::Float, "%.2f", 100},
    {147, "v_max_speed_threshold_minus", "208/27", Shown::Float, "%.2f", 100},
    {148, "v_max_speed_plus", "208/28", Shown::Float, "%.2f", 100},
    {149, "v_max_speed_minus", "208/29", Shown::Float, "%.2f", 100},
    {152, "vf_deviation_time", "208/32", Shown::Float, "%.2f", 1},
    {153, "v_deviation_value", "208/33", Shown::Float, "%.2f", 100},
    {156, "vf_temp_time", "208/36", Shown::Float, "%.2f", 1},
    {157, "v_temp_value", "208/37", Shown::Float, "%.2f", 1},
    {174, "v_travel_rate_count1", "130/8", Shown::Unsigned, "%u", 1},
    {2, "tag", "13", Shown::Text, nullptr, 1},
    {219, "message", "12", Shown::Text, nullptr, 1},
    {224, "final_assembly_number", "16", Shown::Unsigned, "%u", 1},
};

// The text the DTM shows for the device's value of the spot parameter.
std::wstring Expected(const Spot& spot, const frame::SimulatedHartDevice& device) {
  char text[128] = {};
  switch (spot.shown) {
    case Shown::Float:
      std::snprintf(text, sizeof(text), spot.format, static_cast<double>(device.FloatField(spot.field)) * spot.scale);
      break;
    case Shown::Unsigned:
      std::snprintf(text, sizeof(text), spot.format ? spot.format : "%u", device.UnsignedField(spot.field));
      break;
    case Shown::Text: return platform::FromUtf8(device.TextField(spot.field));
  }
  return platform::FromUtf8(text);
}

// How the DTM's device types differ: the name the frame chooses and the variant it records.
struct DeviceTypeRow {
  const char* name;
  const wchar_t* type;
  const wchar_t* variant;  // var_DTMDeviceType
};
void PrintTo(const DeviceTypeRow& row, std::ostream* os) { *os << row.name; }

const DeviceTypeRow kDeviceTypes[] = {
    {"MXT110", L"MXT110-V2 <Rev1>", L"3"},
    {"MXT210", L"MXT210-V2 <Rev1>", L"1"},
    {"MXT310", L"MXT310-V2 <Rev1>", L"0"},
    {"MXR140", L"MXR140-V2 <Rev1>", L"2"},
};

std::vector<std::string> Served(const std::vector<ServedTransaction>& transactions) {
  return transfer_lists::Words(frame::TransactionsText(transactions));
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// What a request of IDTMCore brought: its progress (percent, show) and its end.
struct RequestRecord {
  std::wstring invokeId;
  VARIANT_BOOL accepted = VARIANT_FALSE;
  std::vector<std::pair<std::wstring, std::wstring>> progress;
  std::vector<frame::CallRecord> finished;  // OnUploadFinished / OnDownloadFinished
  std::vector<ServedTransaction> served;
  size_t requests = 0;  // what the device was asked, faults included
};

// ------------------------------------------------------------------------------------------------
// One DTM in the stand-in frame, against one simulated device, driven through the frame's steps.

class Session {
 public:
  Session() : device_(std::make_shared<frame::SimulatedHartDevice>()) {
    frame::FrameSettings settings;
    frame_ = std::make_unique<frame::StandInFrame>(settings);
    steps_ = std::make_unique<frame::FrameSteps>(*frame_, kTag, out_);
    steps_->SetDevice(device_);
  }
  ~Session() {
    steps_.reset();
    frame_.reset();
  }

  frame::StandInFrame& Frame() { return *frame_; }
  frame::FrameSteps& Steps() { return *steps_; }
  frame::SimulatedHartDevice& Device() { return *device_; }
  std::string Output() const { return out_.str(); }

  // Created by ProgID, started for the device type, configured.
  void Start(const std::wstring& type) {
    frame::DtmStart start;
    start.last = frame::LifeCycleStep::Environment;
    ASSERT_EQ(frame_->CreateDtm(kProgId, kTag, start), S_OK);
    const std::wstring information = Call<IDtmInformation>([](IDtmInformation* i, BSTR* out) { return i->GetInformation(out); });
    IXMLDOMDocument2Ptr document = Load(information);
    ASSERT_TRUE(document);
    std::wstring chosen;
    IXMLDOMNodeListPtr types = document->selectNodes(L"//fdt:DtmDeviceType");
    for (LONG i = 0; types && i < types->Getlength(); ++i) {
      IXMLDOMNodePtr entry = types->Getitem(i);
      IXMLDOMNodePtr name = entry->selectSingleNode(L"./fdt:VersionInformation/@name");
      if (name && std::wstring(name->Gettext().wstr()) == type) chosen = entry->Getxml().wstr();
    }
    ASSERT_FALSE(chosen.empty()) << Narrow(information);
    ASSERT_EQ(frame_->ChooseDeviceType(kTag, chosen), S_OK);
    ASSERT_EQ(frame_->RunStep(kTag, frame::LifeCycleStep::InitNew), S_OK);
    ASSERT_EQ(frame_->RunStep(kTag, frame::LifeCycleStep::Config), S_OK);
  }
  // The HART channel with the simulated device, and the online function with the console.
  void Connect() {
    ASSERT_EQ(frame_->AddCommunicationNode(kNode, device_), S_OK);
    ASSERT_EQ(frame_->PlaceBelow(kTag, kNode), S_OK);
    ASSERT_EQ(frame_->RunStep(kTag, frame::LifeCycleStep::SetCommunication), S_OK);
    const frame::WorkOutcome opened = steps_->OpenOnlineFunction(Functions());
    ASSERT_FALSE(opened.Failed()) << opened.step << ": " << opened.answer;
  }
  void ReleaseCommunication() {
    const frame::WorkOutcome closed = steps_->CloseOnlineFunction();
    EXPECT_FALSE(closed.Failed()) << closed.step << ": " << closed.answer;
    EXPECT_EQ(frame_->RunStep(kTag, frame::LifeCycleStep::PrepareToReleaseCommunication), S_OK);
    EXPECT_EQ(frame_->RunStep(kTag, frame::LifeCycleStep::PreparedToReleaseCommunication), S_OK);
    EXPECT_EQ(frame_->RunStep(kTag, frame::LifeCycleStep::ReleaseCommunication), S_OK);
  }

  // A call of one face of the DTM on the frame thread that answers a text.
  template <class Itf>
  std::wstring Call(const std::function<HRESULT(Itf*, BSTR*)>& call, HRESULT* result = nullptr) {
    std::wstring text;
    const HRESULT hr = frame_->CallDtmForText<Itf>(kTag, call, text);
    if (result) *result = hr;
    else EXPECT_EQ(hr, S_OK);
    return text;
  }
  std::wstring Functions() {
    return Call<IDtm>([](IDtm* dtm, BSTR* out) { return dtm->GetFunctions(_bstr_t(kRuntime), out); });
  }
  std::wstring Parameters() {
    return Call<IDtmParameter>([](IDtmParameter* p, BSTR* out) { return p->GetParameters(_bstr_t(L""), out); });
  }
  std::wstring Tag() { return Select(Parameters(), L"//par:DtmDevice/@fdt:tag"); }
  std::wstring DataSetState() { return Select(Parameters(), L"//@fdt:dataSetState"); }
  std::wstring Printable() {
    return Select(Functions(), L"//fun:StandardFunction[@functionId='3']/@printableStandardFunction");
  }
  // The value a memory of the DTM shows for the parameter (ControlData/@value).
  std::wstring Value(LONG memory, LONG id) {
    const std::wstring description = Call<IParameterAccess>([&](IParameterAccess* a, BSTR* out) {
      LONG type = 0;
      return a->GetParameterDescription(memory, id, &type, out);
    });
    IXMLDOMDocument2Ptr document = Load(description);
    IXMLDOMElementPtr control = document ? document->selectSingleNode(L"//ControlData") : nullptr;
    if (!control) return L"(no ControlData: " + description + L")";
    _variant_t value = control->getAttribute(L"value");
    return value.vt == VT_BSTR ? std::wstring(value.bstrVal) : std::wstring(L"(no value)");
  }
  std::vector<std::wstring> OfflineSpots() {
    std::vector<std::wstring> values;
    for (const Spot& spot : kSpots) values.push_back(Value(kOffline, spot.id));
    return values;
  }
  // The row of the parameter as the frame's steps take it from a data-set table.
  frame::DataSetTable RowOf(LONG id, const std::wstring& name) {
    frame::DataSetTable table;
    table.rows[id] = {id, name, Value(kOffline, id), L"", false};
    table.order.push_back(id);
    return table;
  }

  // sensor_damping_value set to 2.5 offline and committed: one save request, the data set modified.
  void EditDamping() {
    const size_t saves = frame_->CallCount(L"IFdtContainer::SaveRequest");
    const std::wstring refusal = Call<IParameterAccess>([](IParameterAccess* a, BSTR* out) {
      return a->SetEngineeringValue(kOffline, kDampingId, _bstr_t(L"2.5"), out);
    });
    EXPECT_EQ(refusal, L"");
    VARIANT_BOOL committed = VARIANT_FALSE;
    frame_->RunOnFrameThread([&] {
      IParameterAccessPtr access(frame_->Dtm(kTag));
      EXPECT_EQ(access->ManageEditSession(kOffline, 2, _bstr_t(L""), &committed), S_OK);
    });
    EXPECT_EQ(committed, VARIANT_TRUE);
    EXPECT_TRUE(frame_->WaitForCalls(L"IFdtContainer::SaveRequest", saves + 1, INFINITE));
    EXPECT_EQ(frame_->CallCount(L"IFdtContainer::SaveRequest"), saves + 1);
    EXPECT_EQ(DataSetState(), L"validModified");
  }

  // IDTMCore::UploadRequest or DownloadRequest with a new invoke id, until its end: with
  // success, the console's final notification; without, the event alone.
  RequestRecord Request(bool upload, const std::function<void(RequestRecord&)>& meanwhile = nullptr) {
    RequestRecord record;
    GUID id{};
    UuidCreate(&id);
    record.invokeId = platform::GuidToUuidString(id);
    const std::wstring finished = upload ? L"IDtmEvents::OnUploadFinished" : L"IDtmEvents::OnDownloadFinished";
    const size_t calls = frame_->Calls().size();
    const size_t finishedBefore = frame_->CallCount(finished);
    const size_t served = device_->ServedTransactions().size();
    const size_t requests = device_->RequestCount();
    HRESULT hr = E_UNEXPECTED;
    frame_->RunOnFrameThread([&] {
      IDTMCorePtr core(frame_->Dtm(kTag));
      hr = !core ? E_NOINTERFACE
           : upload ? core->UploadRequest(_bstr_t(record.invokeId.c_str()), _bstr_t(L""), &record.accepted)
                    : core->DownloadRequest(_bstr_t(record.invokeId.c_str()), _bstr_t(L""), &record.accepted);
    });
    EXPECT_EQ(hr, S_OK);
    if (record.accepted != VARIANT_TRUE) return record;
    if (meanwhile) meanwhile(record);
    else EXPECT_TRUE(frame_->WaitForCalls(finished, finishedBefore + 1, INFINITE));
    const std::vector<frame::CallRecord> all = frame_->Calls();
    for (size_t i = calls; i < all.size(); ++i) {
      if (all[i].Name() == L"IDtmEvents::OnProgress" && all[i].arguments.size() > 3)
        record.progress.emplace_back(all[i].arguments[2], all[i].arguments[3]);
      if (all[i].Name() == finished) record.finished.push_back(all[i]);
    }
    const std::vector<ServedTransaction> now = device_->ServedTransactions();
    record.served.assign(now.begin() + static_cast<std::ptrdiff_t>(served), now.end());
    record.requests = device_->RequestCount() - requests;
    return record;
  }
  // Waits for the console's notification with the code and text from `from` on; its index.
  size_t WaitForConsole(size_t from, LONG code, const std::wstring& text) {
    const std::optional<size_t> at = steps_->Console()->WaitForNotification(
        from, [&](const UiNotification& n) { return n.code == code && n.text == text; }, INFINITE);
    return at.value_or(0);
  }
  std::vector<UiNotification> ConsoleSince(size_t from) {
    const std::vector<UiNotification> all = steps_->Console()->Notifications();
    return from < all.size() ? std::vector<UiNotification>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end())
                             : std::vector<UiNotification>();
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> messages;
    for (const frame::CallRecord& call : frame_->Calls(L"IDtmEvents::OnErrorMessage"))
      if (call.arguments.size() > 1) messages.push_back(Narrow(call.arguments[1]));
    return messages;
  }

 private:
  std::shared_ptr<frame::SimulatedHartDevice> device_;
  std::ostringstream out_;
  std::unique_ptr<frame::StandInFrame> frame_;
  std::unique_ptr<frame::FrameSteps> steps_;
};

std::vector<std::wstring> ConsoleCodes(const std::vector<UiNotification>& notifications, LONG code) {
  std::vector<std::wstring> texts;
  for (const UiNotification& n : notifications)
    if (n.code == code) texts.push_back(n.text);
  return texts;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    for (const char* path : {VALVEPOS_DTM_PATH, SUPPORT_LIBRARY_PATH, LEDLAMP_LIBRARY_PATH})
      ASSERT_EQ(frame::RegisterServer(path), S_OK) << path;
  }
  void TearDown() override {
    WaitUntilUnloaded();
    CoUninitialize();
  }
  // The DTM library answers DllCanUnloadNow S_OK once nothing of it is held, and goes at the next
  // CoFreeUnusedLibraries after that (a thread of the library on its way out may hold it a little
  // longer: the wait has no bound of its own, ctest's time-out is the guard).
  HRESULT WaitUntilUnloaded() {
    const std::wstring library = platform::FromUtf8(VALVEPOS_DTM_PATH);
    HRESULT canUnload = S_FALSE;
    for (;;) {
      HMODULE module = GetModuleHandleW(library.c_str());
      if (!module) return canUnload;
      auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow"));
      if (entry) canUnload = entry();
      CoFreeUnusedLibraries();
      Sleep(1);
    }
  }

  dtmcore_test::ApplicationDataFolder appData_;
  PrivateRegistry registry_;
};

// ------------------------------------------------------------------------------------------------
// The main job for each device type.

class EndToEndDeviceTypes : public EndToEndTest, public ::testing::WithParamInterface<DeviceTypeRow> {};

// InitNew to the second save, every check of the row; the DTM is released at the end.
void RunRow(Session& s, const DeviceTypeRow& row) {
  SCOPED_TRACE(row.name);
  frame::SimulatedHartDevice& device = s.Device();
  ASSERT_NO_FATAL_FAILURE(s.Start(row.type));
  EXPECT_EQ(s.Value(kOnline, kDeviceTypeId), row.variant);
  EXPECT_EQ(s.Tag(), row.type);
  ASSERT_NO_FATAL_FAILURE(s.Connect());

  // --- upload -------------------------------------------------------------------------------------
  // A characteristic point of scale 100 shows its stored fraction in percent.
  device.SetFloatField("rlm_in2_data4", 0.0625f);
  frame::ConsoleUserInterface& console = *s.Steps().Console();
  size_t from = console.NotificationCount();
  const RequestRecord upload = s.Request(true);
  ASSERT_EQ(upload.accepted, VARIANT_TRUE);
  ASSERT_EQ(upload.finished.size(), 1u);
  EXPECT_EQ(upload.finished[0].arguments, (std::vector<std::wstring>{upload.invokeId, L"-1"}));
  s.WaitForConsole(from, frame::ui_code::kUploadEnded, L"Success");
  EXPECT_EQ(ConsoleCodes(s.ConsoleSince(from), frame::ui_code::kUploadEnded), std::vector<std::wstring>{L"Success"});
  EXPECT_EQ(Served(upload.served), transfer_lists::DerivedUpload());
  std::vector<std::string> percents, shows;
  for (const auto& [percent, show] : upload.progress) percents.push_back(Narrow(percent)), shows.push_back(Narrow(show));
  EXPECT_EQ(percents, transfer_lists::Progress(71, true));
  std::vector<std::string> running(percents.size(), "-1");
  if (!running.empty()) running.back() = "0";
  EXPECT_EQ(shows, running);
  for (const Spot& spot : kSpots)
    EXPECT_EQ(s.Value(kOffline, spot.id), Expected(spot, device)) << spot.field << " (" << spot.command << ")";
  EXPECT_EQ(s.Value(kOffline, 37), L"6.25");
  EXPECT_EQ(s.Value(kOffline, 2), L"FCV-101");
  EXPECT_EQ(s.Value(kOffline, 224), L"100002");
  EXPECT_EQ(s.DataSetState(), L"allDataLoaded");

  // --- the method without pages: the pre-read of the travel histogram ----------------------------
  const uint32_t counters[16] = {0, 3, 1};
  for (int i = 0; i < 16; ++i) device.SetUnsignedField("v_travel_rate_count" + std::to_string(i + 1), counters[i]);
  auto runMethod = [&](const std::string& name, std::deque<std::string> answers, std::vector<std::wstring>& printable) {
    frame::MethodAnswers given{std::move(answers), nullptr};
    std::ostringstream pages;
    const size_t changed = s.Frame().CallCount(L"IDtmEvents::OnFunctionChanged");
    const frame::MethodRun run = console.RunMethod(name, given, pages, [&](const std::function<void()>& work) {
      // Before the start and at each answer: whether function 3 may be printed meanwhile.
      printable.push_back(s.Printable());
      s.Frame().RunOnFrameThread(work);
    });
    EXPECT_TRUE(run.ended) << pages.str();
    EXPECT_EQ(run.exitCode, 0) << run.step << ": " << run.answer;
    EXPECT_TRUE(s.Frame().WaitForCalls(L"IDtmEvents::OnFunctionChanged", changed + 2, INFINITE));
    return run;
  };
  std::vector<std::wstring> printable;
  size_t served = device.ServedTransactions().size();
  from = console.NotificationCount();
  runMethod("pre_read_travel_seg", {}, printable);
  EXPECT_EQ(Served(s.Steps().ServedSince(served)), (std::vector<std::string>{"130/8"}));
  std::vector<UiNotification> expected;
  for (LONG id = kFirstRatioId; id < kFirstRatioId + 16; ++id) expected.push_back({frame::ui_code::kParameterValue, std::to_wstring(id)});
  expected.push_back({frame::ui_code::kMethodEnded, L""});
  // The ratios' events and the end (the counters stored from the reply bring events of their own).
  std::vector<UiNotification> arrived;
  for (const UiNotification& n : s.ConsoleSince(from)) {
    const bool ratio = n.code == frame::ui_code::kParameterValue && n.text.size() == 3 &&
                       std::stol(n.text) >= kFirstRatioId && std::stol(n.text) < kFirstRatioId + 16;
    if (ratio) arrived.push_back(n);
    if (n.code == frame::ui_code::kMethodEnded) arrived.push_back({n.code, L""});
  }
  EXPECT_EQ(arrived, expected);
  for (LONG i = 0; i < 16; ++i)
    EXPECT_EQ(s.Value(kOnline, kFirstRatioId + i), i == 1 ? L"75.00" : i == 2 ? L"25.00" : L"0.00") << "ratio " << i + 1;
  EXPECT_EQ(s.Printable(), L"1");

  // --- a method with pages: the clear of the stick-slip count -------------------------------------
  ASSERT_NE(device.UnsignedField("v_stick_slip_count"), 0u);
  served = device.ServedTransactions().size();
  const size_t requests = device.Requests().size();
  from = console.NotificationCount();
  printable.clear();
  const frame::MethodRun clear = runMethod("dp_clear_stick_slip_count_method", {"ok", "ok"}, printable);
  EXPECT_EQ(clear.pages, 2);
  EXPECT_EQ(Served(s.Steps().ServedSince(served)), (std::vector<std::string>{"196", "208/2", "209/2"}));
  const std::vector<frame::ReceivedHartRequest> sent = device.Requests();
  ASSERT_EQ(sent.size(), requests + 3);
  EXPECT_EQ(sent.back().command, 209);
  EXPECT_EQ(sent.back().bytes, (std::vector<BYTE>{0x02, 0x00}));
  EXPECT_EQ(device.UnsignedField("v_stick_slip_count"), 0u);
  const std::vector<UiNotification> run = s.ConsoleSince(from);
  const std::vector<std::wstring> shown = ConsoleCodes(run, frame::ui_code::kMethodPage);
  ASSERT_EQ(shown.size(), 2u);
  const std::wstring start = std::wstring(kStickSlipHelp) + L"\n\n" + kStartScreenNote;
  EXPECT_EQ(Select(shown[0], L"//ControlData/@label"), start) << Narrow(shown[0]);
  EXPECT_EQ(Select(shown[1], L"//ControlData/@label"), kStickSlipPrompt3) << Narrow(shown[1]);
  for (const std::wstring& page : shown)
    EXPECT_EQ(Select(page, L"//FdtCaptionControl/@label"), kStickSlipButtonText) << Narrow(page);
  EXPECT_EQ(ConsoleCodes(run, frame::ui_code::kMethodEnded).size(), 1u);
  // Printable before the start, not while the pages wait for their answers, printable after.
  EXPECT_EQ(printable, (std::vector<std::wstring>{L"1", L"0", L"0"}));
  EXPECT_EQ(s.Printable(), L"1");

  // --- offline edit, download, read-back ----------------------------------------------------------
  s.EditDamping();

  from = console.NotificationCount();
  const RequestRecord download = s.Request(false);
  ASSERT_EQ(download.accepted, VARIANT_TRUE);
  ASSERT_EQ(download.finished.size(), 1u);
  EXPECT_EQ(download.finished[0].arguments, (std::vector<std::wstring>{download.invokeId, L"-1"}));
  s.WaitForConsole(from, frame::ui_code::kDownloadEnded, L"Success");
  EXPECT_EQ(Served(download.served), transfer_lists::DerivedDownload());
  EXPECT_EQ(device.Field("sensor_damping_value"), (std::vector<BYTE>{0x40, 0x20, 0x00, 0x00}));

  from = console.NotificationCount();
  const frame::WorkOutcome readBack = s.Steps().ReadBack(s.RowOf(kDampingId, L"sensor_damping_value"), "sensor_damping_value");
  EXPECT_FALSE(readBack.Failed()) << readBack.step << ": " << readBack.answer;
  const std::vector<std::wstring> events = ConsoleCodes(s.ConsoleSince(from), frame::ui_code::kParameterValue);
  EXPECT_NE(std::find(events.begin(), events.end(), L"73"), events.end());
  EXPECT_EQ(s.Value(kOnline, kDampingId), L"2.50");

  // --- release of communication, save, release, reopen, save again --------------------------------
  s.ReleaseCommunication();
  const std::vector<std::wstring> before = s.OfflineSpots();
  ASSERT_EQ(s.Frame().SaveDtm(kTag), S_OK);
  const std::vector<BYTE> saved = s.Frame().ProjectStream(kTag);
  ASSERT_EQ(s.Frame().ReleaseDtm(kTag), S_OK);
  ASSERT_EQ(s.Frame().ReopenDtm(kTag, frame::LifeCycleStep::Config), S_OK);
  const std::vector<std::wstring> after = s.OfflineSpots();
  for (size_t i = 0; i < std::size(kSpots); ++i) EXPECT_EQ(after[i], before[i]) << kSpots[i].field;
  EXPECT_EQ(s.Value(kOffline, kDampingId), L"2.50");
  EXPECT_EQ(s.Value(kOnline, kDeviceTypeId), row.variant);
  ASSERT_EQ(s.Frame().SaveDtm(kTag), S_OK);
  EXPECT_EQ(s.Frame().ProjectStream(kTag), saved);
  ASSERT_EQ(s.Frame().ReleaseDtm(kTag), S_OK);
  EXPECT_TRUE(s.Frame().Faults().empty());
}

TEST_P(EndToEndDeviceTypes, RunsTheMainJob) {
  Session session;
  RunRow(session, GetParam());
  if (HasFailure()) std::cerr << session.Output();
}

INSTANTIATE_TEST_SUITE_P(Rows, EndToEndDeviceTypes, ::testing::ValuesIn(kDeviceTypes),
                         [](const ::testing::TestParamInfo<DeviceTypeRow>& info) { return std::string(info.param.name); });

// The whole table twice in one process leaves nothing behind.
TEST_F(EndToEndDeviceTypes, TheTableTwiceLeavesNothingBehind) {
  // A sanitizer's runtime starts a thread of its own with the process's first thread and keeps it:
  // one thread started and joined before the count makes it part of the count.
  std::thread([] {}).join();
  const size_t threads = ThreadCount();
  for (int round = 0; round < 2; ++round) {
    for (const DeviceTypeRow& row : kDeviceTypes) {
      SCOPED_TRACE("round " + std::to_string(round + 1));
      CComPtr<frame::ConsoleUserInterface> console;
      size_t notified = 0;
      {
        Session session;
        RunRow(session, row);
        if (HasFailure()) return;
        console = session.Steps().Console();
        notified = console->NotificationCount();
      }
      // The frame is closed: only this test holds the console now.
      console.p->AddRef();
      EXPECT_EQ(console.p->Release(), 1u);
      EXPECT_EQ(WaitUntilUnloaded(), S_OK);
      EXPECT_EQ(console->NotificationCount(), notified);
    }
  }
  // Threads of the platform layer and the DTM end after the library is gone.
  while (ThreadCount() > threads) Sleep(1);
  EXPECT_EQ(ThreadCount(), threads);
}

// ------------------------------------------------------------------------------------------------
// Faults of the device, each with the factory values.

struct FaultRow {
  const char* name;
  // The fault set on the device before the request.
  std::function<void(frame::SimulatedHartDevice&)> fault;
  // The request and what it must bring.
  std::function<void(Session&, const std::vector<std::wstring>& before)> check;
};
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class EndToEndFaults : public EndToEndTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(EndToEndFaults, EndAsTheFrameExpects) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.Start(L"MXT110-V2 <Rev1>"));
  ASSERT_NO_FATAL_FAILURE(s.Connect());
  const std::vector<std::wstring> before = s.OfflineSpots();
  GetParam().fault(s.Device());
  GetParam().check(s, before);
  // Whatever the request left, the channel comes back within the frame's bound.
  s.ReleaseCommunication();
  EXPECT_EQ(s.Frame().ReleaseDtm(kTag), S_OK);
  if (HasFailure()) std::cerr << s.Output();
}

void ExpectBeforeImage(Session& s, const std::vector<std::wstring>& before) {
  const std::vector<std::wstring> now = s.OfflineSpots();
  for (size_t i = 0; i < std::size(kSpots); ++i) EXPECT_EQ(now[i], before[i]) << kSpots[i].field;
}

const FaultRow kFaults[] = {
    {"ResponseCode16At208Transaction17",
     [](frame::SimulatedHartDevice& d) { d.AnswerWithResponseCode(ServedTransaction{208, 17}, 16); },
     [](Session& s, const std::vector<std::wstring>& before) {
       const size_t from = s.Steps().Console()->NotificationCount();
       const RequestRecord upload = s.Request(true);
       ASSERT_EQ(upload.accepted, VARIANT_TRUE);
       ASSERT_EQ(upload.finished.size(), 1u);
       EXPECT_EQ(upload.finished[0].arguments, (std::vector<std::wstring>{upload.invokeId, L"0"}));
       s.WaitForConsole(from, frame::ui_code::kUploadEnded, L"Error");
       EXPECT_EQ(ConsoleCodes(s.ConsoleSince(from), frame::ui_code::kUploadEnded), std::vector<std::wstring>{L"Error"});
       // The read that failed is reported first, the upload's end last.
       const std::vector<std::string> messages = s.Messages();
       ASSERT_FALSE(messages.empty());
       EXPECT_EQ(messages.back(), "Upload parameters failed.");
       ASSERT_FALSE(upload.progress.empty());
       EXPECT_EQ(upload.progress.back(), std::make_pair(std::wstring(L"100"), std::wstring(L"0")));
       ExpectBeforeImage(s, before);
     }},
    {"AnotherDeviceTypeByte",
     [](frame::SimulatedHartDevice& d) { d.SetUnsignedField("device_type", 0x8C); },
     [](Session& s, const std::vector<std::wstring>& before) {
       const RequestRecord upload = s.Request(true);
       ASSERT_EQ(upload.accepted, VARIANT_TRUE);
       EXPECT_EQ(Served(upload.served), std::vector<std::string>{"0"});
       const std::vector<std::string> messages = s.Messages();
       EXPECT_NE(std::find(messages.begin(), messages.end(), kConnectedDeviceError), messages.end())
           << ::testing::PrintToString(messages);
       ExpectBeforeImage(s, before);
     }},
    {"BusyTwiceAt133",
     [](frame::SimulatedHartDevice& d) { d.AnswerBusy(133, 2); },
     [](Session& s, const std::vector<std::wstring>&) {
       const size_t from = s.Steps().Console()->NotificationCount();
       const RequestRecord upload = s.Request(true);
       ASSERT_EQ(upload.accepted, VARIANT_TRUE);
       ASSERT_EQ(upload.finished.size(), 1u);
       EXPECT_EQ(upload.finished[0].arguments[1], L"-1");
       s.WaitForConsole(from, frame::ui_code::kUploadEnded, L"Success");
       EXPECT_EQ(upload.requests, 73u);
       EXPECT_EQ(Served(upload.served), transfer_lists::DerivedUpload());
     }},
    {"SilentFrom209Transaction20",
     [](frame::SimulatedHartDevice&) {},
     [](Session& s, const std::vector<std::wstring>&) {
       const size_t from = s.Steps().Console()->NotificationCount();
       const RequestRecord upload = s.Request(true);
       ASSERT_EQ(upload.accepted, VARIANT_TRUE);
       s.WaitForConsole(from, frame::ui_code::kUploadEnded, L"Success");
       // After an upload the values its dependency rules derived (the travel-rate ratios) wait in
       // the offline memory's edit copy, so a download straight away first asks the user about
       // unapplied data; the committed edit settles them, as in the main job.
       s.EditDamping();
       s.Device().FallSilentFrom(ServedTransaction{209, 20});
       const RequestRecord download = s.Request(false);
       ASSERT_EQ(download.accepted, VARIANT_TRUE);
       ASSERT_EQ(download.finished.size(), 1u);
       EXPECT_EQ(download.finished[0].arguments, (std::vector<std::wstring>{download.invokeId, L"0"}));
       // The device served the download up to the transaction before the silence, and nothing after.
       ASSERT_FALSE(download.served.empty());
       EXPECT_EQ(Served(download.served).back(), "209/19");
     }},
    {"LateAt208Transaction17AndCancelled",
     [](frame::SimulatedHartDevice& d) { d.AnswerLate(ServedTransaction{208, 17}, 500, 1); },
     [](Session& s, const std::vector<std::wstring>& before) {
       const size_t from = s.Steps().Console()->NotificationCount();
       const RequestRecord upload = s.Request(true, [&](RequestRecord& record) {
         // The late read is under way: the frame cancels the request meanwhile.
         auto underWay = [&] {
           for (const frame::ReceivedHartRequest& r : s.Device().Requests())
             if (r.command == 208 && !r.bytes.empty() && r.bytes[0] == 17) return true;
           return false;
         };
         while (!underWay()) Sleep(1);
         VARIANT_BOOL cancelled = VARIANT_FALSE;
         s.Frame().RunOnFrameThread([&] {
           IDTMCorePtr core(s.Frame().Dtm(kTag));
           EXPECT_EQ(core->Cancel(_bstr_t(record.invokeId.c_str()), &cancelled), S_OK);
         });
         EXPECT_EQ(cancelled, VARIANT_TRUE);
         const size_t first = s.WaitForConsole(from, frame::ui_code::kUploadEnded, L"Canceled");
         s.WaitForConsole(first + 1, frame::ui_code::kUploadEnded, L"Canceled");
       });
       EXPECT_EQ(ConsoleCodes(s.ConsoleSince(from), frame::ui_code::kUploadEnded),
                 (std::vector<std::wstring>{L"Canceled", L"Canceled"}));
       EXPECT_TRUE(upload.finished.empty());
       ASSERT_FALSE(upload.served.empty());
       EXPECT_EQ(Served(upload.served).back(), "208/17");
       ExpectBeforeImage(s, before);
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, EndToEndFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

}  // namespace
