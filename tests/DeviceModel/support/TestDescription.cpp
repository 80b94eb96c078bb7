/*
 * Builds the description of the test device: its parameters, commands, upload and download lists,
 * service settings, one method and the online menu. The parameter and command initializers each
 * delegate to an inner table class, which works inside TryAndLog, and they drop whatever still
 * gets out, so a failure leaves a partly filled table and not a failed start. The same ids tie the
 * tables together, so a parameter added to a command or list must also exist in the memory.
 * ScopedTableFault makes the parameter table throw at a chosen id.
 */
#include "tests/DeviceModel/support/TestDescription.h"

#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/DateParameter.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/HARTDeviceModel.h"
#include "DeviceModel/HARTExportService.h"
#include "DeviceModel/HARTIdentificationService.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/NumericOptions.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodStore.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/UploadService.h"
#include "DeviceModel/VirtualMemory.h"
#include "foundation/CatchCascade.h"
#include "tests/DeviceModel/support/TestMethod.h"

namespace devicemodel_test {
namespace {

// Kept per thread, so an armed fault reaches only tables built on the thread that armed it; -1
// means none.
thread_local LONG t_FailingId = -1;

// Called before a parameter is created, so the parameter with the failing id and those after it
// are missing while the earlier ones remain. The sign is tested first because -1 cast to ULONG
// would match the largest id.
void FailIfAsked(ULONG id) {
  if (t_FailingId >= 0 && static_cast<ULONG>(t_FailingId) == id)
    throw std::runtime_error("parameter table fault at " + std::to_string(id));
}

}  // namespace

// Remembers the id armed before, so scopes can be nested: with 20 armed inside 10, the end of the
// inner scope brings 10 back.
ScopedTableFault::ScopedTableFault(ULONG failingId) : m_Previous(t_FailingId) { t_FailingId = static_cast<LONG>(failingId); }

// Has to run on the thread that made the object, since it writes that thread's own copy of the id.
ScopedTableFault::~ScopedTableFault() { t_FailingId = m_Previous; }

}  // namespace devicemodel_test

using namespace devicemodel_test;

// Raises the upper limit of the sensor value by the current damping: a damping of 2.0 gives
// kSensorValueMaximum + 2.0. The sum starts from the constant and not from the present limit, so
// repeated updates do not add up. The damping parameter must exist; a sensor value that is missing
// or not numeric is passed over.
void CUpdater_sensor_damping_value::Update() {
  const double damping = m_Memory->GetPrimitiveParameter(kSensorDampingValue)->GetValueWrapper()->GetDouble();
  if (auto* sensorValue = dynamic_cast<CNumericParameter*>(m_Memory->GetPrimitiveParameter(kSensorValue)))
    sensorValue->SetMaximumValue(kSensorValueMaximum + damping, 0);
}

namespace {

// The rule of print_range_90: it sets the range of 90 back to [0, 1].
class CPrintRangeRule : public CUpdaterBase {
 public:
  using CUpdaterBase::CUpdaterBase;
  // Both ways of setting a value lead to the same reset, so a widened range does not outlast the
  // next set of either kind.
  void OnValueSet() override { Update(); }
  void OnRawValueSet() override { Update(); }
  void Update() {
    if (auto* parameter = dynamic_cast<CNumericParameter*>(m_Memory->GetPrimitiveParameter(kPrintRangeWithRule)))
      parameter->SetRanges(new CNumericRange(nullptr, 0.0, 1.0));
  }
};

// The parameter table, as a generated one reads: it creates through the factory, configures, and
// catches and logs its own failures.
class CParameterInitializer : public CParameterInitializerBase {
 public:
  using CParameterInitializerBase::CParameterInitializerBase;
  // An exception ends CreateParameters where it was thrown. What was created before it stays in
  // the memory.
  void Initialize() override {
    TryAndLog(L"", CATCH_LOCATION(".\\ParameterInitializer"), [this] { CreateParameters(); });
  }

 private:
  static _bstr_t Key(const wchar_t* name, const wchar_t* suffix) { return (std::wstring(name) + suffix).c_str(); }

  // Derives the text keys from the parameter's name: "date" gives "date_Label" and "date_Help". As
  // a template it serves the numeric, enumeration, string and date classes alike.
  template <class Parameter>
  static void Describe(Parameter* parameter, const wchar_t* name, LONG handling) {
    parameter->SetLabel(Key(name, L"_Label"));
    parameter->SetHelp(Key(name, L"_Help"));
    parameter->SetHandling(handling);
  }

  // Common set-up of the numeric parameters. The result is read-write, and a caller that needs
  // other handling changes it afterwards, as the sensor value does.
  CNumericParameter* Float(CParameterFactory& factory, ULONG id, const wchar_t* name, const wchar_t* format,
                           double minimum, double maximum) {
    // Checks before the factory is asked, so no half-configured parameter is left behind.
    FailIfAsked(id);
    CNumericParameter* parameter = factory.CreateNumericParameter(id, name, 50);
    parameter->SetEditFormat(format);
    parameter->ResetToDefault();
    Describe(parameter, name, PARAMETER_HANDLING_READ_WRITE);
    parameter->SetMinimumValue(minimum, 0);
    parameter->SetMaximumValue(maximum, 0);
    return parameter;
  }

  // The online parameters that the DTM core sets up and reads: the device-type variant, the
  // enumerations it shows as horizontal rows, the instrument mode.
  static void CreateCoreParameters(CParameterFactory& factory) {
    // The parameters of this method are created without FailIfAsked, so arming one of their ids
    // has no effect.
    CEnumParameter* variant = factory.CreateEnumParameter(kDtmDeviceType, L"var_DTMDeviceType", 60);
    // Entries 0 to 3, with keys from "var_DTMDeviceType_0_EnumDescr" to
    // "var_DTMDeviceType_3_EnumDescr".
    for (ULONG entry = 0; entry < 4; ++entry)
      variant->AddEntry(entry, (L"var_DTMDeviceType_" + std::to_wstring(entry) + L"_EnumDescr").c_str(), L"");
    variant->SetLabel(L"var_DTMDeviceType_Label");
    variant->SetExtraNumber(0);
    for (const HorizontalRow& row : kHorizontalRows) {
      CEnumParameter* choice = factory.CreateEnumParameter(row.id, row.name, 60);
      choice->AddEntry(0, L"DISABLED", L"");
      choice->AddEntry(1, L"ENABLED", L"");
      choice->SetExtraNumber(2);
    }
    CEnumParameter* mode = factory.CreateEnumParameter(kInstrumentMode, L"f_inst_mode", 60);
    mode->AddEntry(0, L"f_inst_mode_0_EnumDescr", L"");
    mode->AddEntry(1, L"f_inst_mode_1_EnumDescr", L"");
    mode->SetExtraNumber(0);
  }

  void CreateParameters() {
    CParameterFactory factory(m_pMemory, m_pCommonServices);

    FailIfAsked(kSensorUnits);
    CEnumParameter* units = factory.CreateEnumParameter(kSensorUnits, L"sensor_units", 60);
    units->AddEntry(kUnitPercent, L"UNITS_PERCENT", L"");
    units->AddEntry(kUnitMilliamperes, L"UNITS_MILLIAMPERES", L"");
    // The default comes before the reset, so that the reset has it to go back to.
    units->SetDefaultValue(kUnitPercent);
    units->ResetToDefault();
    units->SetExtraNumber(0);
    Describe(units, L"sensor_units", PARAMETER_HANDLING_READ_WRITE);

    // Starts with the same maximum that CUpdater_sensor_damping_value adds the damping to, so a
    // damping of zero leaves the limit unchanged.
    CNumericParameter* value = Float(factory, kSensorValue, L"sensor_value", L"%.2f", -10.0, kSensorValueMaximum);
    value->SetUnit(L"UNITS_PERCENT");
    // Replaces the read-write handling that Float has just set.
    value->SetHandling(PARAMETER_HANDLING_READ_ONLY);
    value->SetDynamic(true);

    FailIfAsked(kDescriptor);
    Describe(factory.CreateStringParameter(kDescriptor, L"descriptor", 80, 16), L"descriptor",
             PARAMETER_HANDLING_READ_WRITE);

    FailIfAsked(kDate);
    Describe(factory.CreateDateParameter(kDate, L"date"), L"date", PARAMETER_HANDLING_READ_WRITE);

    CNumericParameter* damping = Float(factory, kSensorDampingValue, L"sensor_damping_value", L"%.3f", 0.0, 32.0);
    // The updater hangs on the damping but changes the sensor value, both looked up in this
    // memory.
    damping->AddUpdater(new CUpdater_sensor_damping_value(m_pMemory, m_pOperations));

    const wchar_t* statusNames[] = {L"xmtr_specific_status_0", L"xmtr_specific_status_1", L"xmtr_specific_status_2"};
    for (ULONG n = 0; n < 3; ++n) {
      // Relies on the three status ids being consecutive; the command table and the notify list
      // below name them one by one.
      const ULONG id = kXmtrSpecificStatus0 + n;
      FailIfAsked(id);
      CBitEnumParameter* status = factory.CreateBitEnumParameter(id, statusNames[n], 70);
      for (ULONG bit = 0; bit < 2; ++bit) {
        // Bit 0 gives mask 1 and bit 1 gives mask 2; for the first status the keys end in "_bit0"
        // and "_bit1".
        const ULONG mask = 1u << bit;
        status->AddEntry(mask, Key(statusNames[n], (L"_bit" + std::to_wstring(bit)).c_str()), L"");
        status->SetBitState(mask, 1);
      }
      status->SetExtraNumber(1);
      Describe(status, statusNames[n], PARAMETER_HANDLING_READ_ONLY);
      status->SetDynamic(true);
    }

    CreateCoreParameters(factory);

    // Numeric parameters whose ranges the DTM core widens for a print, each [0, 1].
    for (const PrintRangeIds& ids : kPrintRangeIds)
      for (ULONG id = ids.first; id <= ids.last; ++id) {
        // The loop includes both ends of a block, and the name follows the id: 90 becomes
        // "print_range_90".
        const std::wstring name = L"print_range_" + std::to_wstring(id);
        CNumericParameter* parameter = Float(factory, id, name.c_str(), L"%.4f", 0.0, 1.0);
        parameter->SetNotifyEnabled(true);
        // Only this parameter undoes a widened range by itself; the others keep what they are
        // given.
        if (id == kPrintRangeWithRule) parameter->AddUpdater(new CPrintRangeRule(m_pMemory, m_pOperations));
      }

    // The first three ids are not created in this table, so the memory must already hold them. The
    // lookups are not checked for null, which is why this step comes last, when the table's own
    // parameters exist too.
    const ULONG ids[] = {STANDARD_HART_DEVICE_STATUS_ID, STANDARD_HART_POLLING_ADDRESS_ID, STANDARD_HART_TAG_ID,
                         kSensorUnits, kSensorValue, kDescriptor, kDate, kSensorDampingValue,
                         kXmtrSpecificStatus0, kXmtrSpecificStatus1, kXmtrSpecificStatus2};
    for (ULONG id : ids) m_pMemory->GetParameter(id)->SetNotifyEnabled(true);
  }
};

}  // namespace

CParameterInitializerCustom::CParameterInitializerCustom(CVirtualMemory* memory, ICommonServices* commonServices,
                                                         COperations* operations)
    : CParameterInitializerBase(memory, commonServices, operations) {}

CParameterInitializerCustom::~CParameterInitializerCustom() = default;

// The table object lives only for this call; the parameters belong to the memory and stay.
void CParameterInitializerCustom::Initialize() {
  try {
    CParameterInitializer table(m_pMemory, m_pCommonServices, m_pOperations);
    table.Initialize();
  } catch (...) {
    // Whatever the table lets out is dropped: start-up goes on with what was created.
  }
}

namespace {

// One command of the table, built in the order of a generated table.
struct CommandEntry {
  LONG number;
  // Decides whether the parameters also go into the request, and which direction the selector is
  // told.
  bool write;
  std::vector<LONG> parameters;  // of the reply of a read, of request and reply of a write
  bool setToNearest;             // response code 8
};

// The order of the ids is the order in which they are added to request and reply. Tag, descriptor
// and date have one command for each direction; the damping has only a write, the units, sensor
// value and status parameters only a read.
const CommandEntry kCommands[] = {
    {kReadPrimaryVariable, false, {static_cast<LONG>(kSensorUnits), static_cast<LONG>(kSensorValue)}, false},
    {kReadTagDescriptorDate, false, {2, static_cast<LONG>(kDescriptor), static_cast<LONG>(kDate)}, false},
    {kWriteTagDescriptorDate, true, {2, static_cast<LONG>(kDescriptor), static_cast<LONG>(kDate)}, false},
    {kWriteDamping, true, {static_cast<LONG>(kSensorDampingValue)}, true},
    {kReadAdditionalStatus, false,
     {static_cast<LONG>(kXmtrSpecificStatus0), static_cast<LONG>(kXmtrSpecificStatus1), static_cast<LONG>(kXmtrSpecificStatus2)},
     false},
};

class CCommandInitializer : public CCommandInitializerBase {
 public:
  using CCommandInitializerBase::CCommandInitializerBase;
  void Initialize() override {
    TryAndLog(L"", CATCH_LOCATION(".\\CommandInitializer"), [this] {
      // One TryAndLog covers the whole loop, so an exception in one command also leaves out those
      // after it.
      for (const CommandEntry& entry : kCommands) Build(entry);
    });
  }

 private:
  // Builds one command with a single transaction, tells the selector which parameters it serves,
  // then hands it to the assembler and adds its response codes.
  void Build(const CommandEntry& entry) {
    auto command = std::make_unique<CHARTCommand>(entry.number);
    const LONG transaction = command->AddTransaction(0);
    for (LONG id : entry.parameters) {
      // A write carries its parameters both ways: kWriteDamping gets one request and one reply
      // parameter, while kReadPrimaryVariable gets two reply parameters and no request parameter.
      if (entry.write) command->AddRequestParameter(id, transaction, 0, -1, 0);
      command->AddReplyParameter(id, transaction, 0, -1, 0);
    }
    for (LONG id : entry.parameters) m_pCommandSelector->AddCommandForParameter(id, entry.number, transaction, entry.write);
    // A plain pointer for the response codes, because the unique_ptr is empty once it has been
    // released.
    CHARTCommand* kept = command.get();
    // On false the command is still owned here and is deleted on return. On true the assembler has
    // it, and the release that follows prevents a second delete.
    if (!m_pCommandAssembler->AddCommand(command.get(), entry.number)) return;
    command.release();
    kept->AddResponseCode(new CHARTResponseCode(0, 0, L"no_command_specific_errors", L""));
    // The damping write thus knows the codes 0, 8 and 16, the other commands only 0 and 16.
    if (entry.setToNearest) kept->AddResponseCode(new CHARTResponseCode(8, 2, L"set_to_nearest_possible_value", L""));
    kept->AddResponseCode(new CHARTResponseCode(16, 4, L"access_restricted", L""));
  }
};

}  // namespace

CCommandInitializerCustom::CCommandInitializerCustom(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector)
    : CCommandInitializerBase(commandAssembler, commandSelector) {}

CCommandInitializerCustom::~CCommandInitializerCustom() = default;

// Commands the assembler took before a failure stay usable, as they are no longer tied to the
// table object.
void CCommandInitializerCustom::Initialize() {
  try {
    CCommandInitializer table(m_pCommandAssembler, m_pCommandSelector);
    table.Initialize();
  } catch (...) {
    // Whatever the table lets out is dropped: start-up goes on with the commands made so far.
  }
}

// The upload and download lists. Parameter 24 has no read command: the upload passes it over.
CCommunicationServiceInitializer::CCommunicationServiceInitializer(IUploadService* uploadService,
                                                                   IDownloadService* downloadService)
    : CCommunicationServiceInitializerBase(uploadService, downloadService) {}

CCommunicationServiceInitializer::~CCommunicationServiceInitializer() = default;

void CCommunicationServiceInitializer::Initialize() {
  TryAndLog(L"", CATCH_LOCATION(".\\CommunicationServiceInitializer"), [this] {
    // The literal is written as ULONG{2} because a braced list in a range loop needs elements of
    // one type.
    for (ULONG id : {kSensorValue, kSensorUnits, ULONG{2}, kDescriptor, kDate, kSensorDampingValue})
      if (m_pUploadService) m_pUploadService->AddParameter(id);
    // The sensor value and its units are uploaded but not downloaded: no command in the table
    // writes them.
    for (ULONG id : {ULONG{2}, kDescriptor, kDate, kSensorDampingValue})
      if (m_pDownloadService) m_pDownloadService->AddParameter(id);
  });
}

// The settings of the services: the identity of the simulated device, the process channels.
CDeviceModelServicesInitializer::CDeviceModelServicesInitializer(CHARTDeviceModel* deviceModel)
    : m_pDeviceModel(deviceModel) {}

CDeviceModelServicesInitializer::~CDeviceModelServicesInitializer() = default;

// Each service is set up only if the model has it in the expected class; a missing or different
// one is skipped without an error.
void CDeviceModelServicesInitializer::Initialize() {
  TryAndLog(L"", CATCH_LOCATION(".\\DeviceModelServicesInitializer"), [this] {
    if (auto* identification = dynamic_cast<CHARTIdentificationService*>(m_pDeviceModel->GetIdentificationService()))
      identification->SetExpectedIdentity(kExpectedManufacturer, kExpectedDeviceType, kExpectedThirdByte);
    if (auto* exportService = dynamic_cast<CHARTExportService*>(m_pDeviceModel->GetExportService())) {
      for (ULONG id : kProcessChannelParameters) exportService->AddExportedParameter(static_cast<LONG>(id));
      // Comes after the loop, so the channels are prepared from the complete list of exported
      // parameters.
      exportService->PrepareExportedChannels();
    }
  });
}

// The description's one method.
CMethodInitializer::CMethodInitializer(CHARTMethodEnvironment* methodEnvironment)
    : CMethodInitializerBase(methodEnvironment) {}

CMethodInitializer::~CMethodInitializer() = default;

// The environment must already have its method store. The method is labelled first and then handed
// to the store under the same id it was constructed with.
void CMethodInitializer::Initialize() {
  TryAndLog(L"", CATCH_LOCATION(".\\MethodInitializer"), [this] {
    auto* method = new CMethod_test_method(m_pMethodEnvironment, kTestMethod, L"test_method");
    method->SetLabel(L"test_method_Label");
    method->SetHelp(L"test_method_Help");
    m_pMethodEnvironment->m_pMethodStore->AddMethod(kTestMethod, method);
  });
}

// The online menu tree: its three items side by side under the root; the first shows the
// positioner action row, the read-only sensor value and a caption.
CMenuInitializer::CMenuInitializer(IMenuBuilder* menuBuilder) : CMenuInitializerBase(menuBuilder) {}

CMenuInitializer::~CMenuInitializer() = default;

void CMenuInitializer::Initialize() {
  TryAndLog(L"", CATCH_LOCATION(".\\MenuInitializer"), [this] {
    m_pMenuBuilder->CreateMenu(L"ValvePosDtm.Online.UICtrl", false);
    for (LONG id : kMenuItems) {
      // The id makes the name and the text keys: an id of 7 would give "menu_7", "{menu_7_Label}"
      // and "{menu_7_Caption}".
      const std::wstring name = L"menu_" + std::to_wstring(id);
      m_pMenuBuilder->BeginMenuItem(id, name.c_str(), (L"{" + name + L"_Label}").c_str(), true, -1);
      // Content added between BeginMenuItem and EndMenuItem goes to the open item; the other items
      // stay empty.
      if (id == kMenuItems[0]) {
        m_pMenuBuilder->AddParameter(kPositionerActionRow, true, false, false, -1);
        m_pMenuBuilder->AddParameter(static_cast<LONG>(kSensorValue), true, true, false, 12);
        m_pMenuBuilder->AddCaption((L"{" + name + L"_Caption}").c_str(), true);
      }
      // Closes the item before the next one begins. Without this the next item would start inside
      // it and not beside it.
      m_pMenuBuilder->EndMenuItem();
    }
  });
}
