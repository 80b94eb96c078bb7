// The ControlData of one parameter: the device's own rows after the device model's start-up, small
// fixtures for what the table does not hold, the two freshness rules on the virtual clock, the edit
// copy, validation, failures, the parameter type, and the method page that carries the description.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceModel/BuiltInGetDevVarValue.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DateParameter.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/ImageParameter.h"
#include "DeviceModel/IndexParameter.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "foundation/BaseException.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/win32/VirtualClock.h"
#include "tests/DeviceModel/support/DocumentTree.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/DeviceModel/support/PageRig.h"
#include "tests/support/StandInLanguageSupport.h"

using namespace devicemodel_test;
using platform::VirtualClock;

namespace {

// Every key reads as "text:" and the key, unless a test gives it a text of its own.
struct Texts {
  // A key without a text stays visible in the output, so an expected document shows both that a
  // text was looked up and under which key.
  Texts() { texts.SetMissingTextPrefix(L"text:"); }
  StandInLanguageSupport texts;
};

// A memory built by the device's table, with its updaters run once as at the device model's
// start-up (no menu builder), on a virtual clock that stands still; the language texts of Texts.
struct DeviceMemory {
  // The table is registered in full before the updaters run. Offline, the initializer gets no
  // services.
  explicit DeviceMemory(bool online = true)
      : memory(nullptr, &services, online ? L"OnlineParameters" : L"OfflineParameters", online) {
    CParameterInitializer(&memory, online ? &services : nullptr, nullptr).Initialize();
    memory.InitializeUpdaters(nullptr);
  }
  CPrimitiveParameter* Primitive(ULONG id) { return memory.GetPrimitiveParameter(id); }

  // The order of these members matters: the COM scope, the clock and the texts are set up before
  // the memory, whose constructor body already runs the updaters, and they are torn down after it.
  ComScope com;
  VirtualClock::Scope clock{0, 1325758830000LL};
  Texts texts;
  CCommonServices services;
  CVirtualMemory memory;
};

// A memory of fixtures, online unless asked, with the same clock and texts.
struct FixtureMemory {
  // The factory takes the address of the rig's memory, so the rig has to be declared before it.
  explicit FixtureMemory(bool online = true)
      : rig(online ? L"OnlineParameters" : L"OfflineParameters", online), factory(&rig.memory, nullptr) {}
  // Registers under the parameter's own id and returns the pointer in its own type, so that a
  // fixture can be created, registered and given a value in one expression.
  template <class Parameter>
  Parameter* Register(Parameter* parameter) {
    rig.memory.RegisterParameter(parameter, static_cast<ULONG>(parameter->GetId()));
    return parameter;
  }

  ComScope com;
  VirtualClock::Scope clock{0, 1325758830000LL};
  Texts texts;
  MemoryRig rig;
  CParameterFactory factory;
};

// Uses the overload that also gives the parameter type; without a type pointer the result goes
// into a local. Tests of the caller's enabled flag call the builder directly, since that is the
// other overload.
std::wstring Description(CParameterDescriptionBuilder& builder, ULONG id, LONG* type = nullptr) {
  _bstr_t description;
  LONG ignored = -1;
  const std::wstring answered = WText(builder.GetParameterDescription(description, id, type ? type : &ignored));
  EXPECT_EQ(answered, WText(description)) << "the answer is also left in the output text";
  return answered;
}

std::wstring Attribute(const std::wstring& xml, const wchar_t* name) {
  return PageAttribute(xml, (std::wstring(L"/ControlData/@") + name).c_str());
}
// Looks for the node itself, because an attribute that is present but empty has to be told apart
// from one that is not written at all.
bool HasAttribute(const std::wstring& xml, const wchar_t* name) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
  return document->selectSingleNode((std::wstring(L"/ControlData/@") + name).c_str()) != nullptr;
}

// The start of every description of a primitive parameter up to the attributes appended after the
// template's (tooltip included when given).
std::wstring Head(const std::wstring& id, const std::wstring& name, const std::wstring& label, const std::wstring& value,
                  const std::wstring& unit, const std::wstring& enabled, const std::wstring& tooltip = L"") {
  // Leaves the start tag open: the caller appends its own attributes and closes it. The id appears
  // twice, as tag and as parameterID. Since dynamic, available and modified are fixed here, this
  // suits only values that are available and unedited.
  std::wstring head = L"<ControlData tag='" + id + L"' name='" + name + L"' label='" + label + L"' value='" + value +
                      L"' unit='" + unit + L"' dynamic='0' available='1' enabled='" + enabled +
                      L"' modified='0' parameterID='" + id + L"'";
  if (!tooltip.empty()) head += L" tooltip='" + tooltip + L"'";
  return head;
}

// The answer when there is nothing to describe or describing failed. It is compared as exact text.
constexpr const wchar_t* kEmpty = L"<ControlData />";
// The answer for a parameter that exists but is not described further; not even its tag is filled
// in.
constexpr const wchar_t* kTemplate =
    L"<ControlData tag='' name='' label='' value='' unit='' dynamic='0' available='1' enabled='1' modified='0'/>";

}  // namespace

TEST(ParameterDescriptionBuilder, TheDevicesRowsAfterStartUp) {
  struct Case {
    const char* name;
    ULONG id;
    std::function<void(DeviceMemory&)> prepare;  // may be empty
    // Empty for a row where only single attributes are checked, which sends the loop to the checks
    // after the comparison.
    std::wstring document;
    LONG type;
  };
  const auto raw = [](ULONG id, Bytes bytes) {
    // Captures the id and the bytes by value, because the returned function runs only later, in
    // the loop, after raw has returned.
    return [id, bytes](DeviceMemory& m) { m.Primitive(id)->GetValueWrapper()->SetRaw(bytes.data()); };
  };
  const std::wstring rangeUnits =
      L"<ChoiceCollection><Choice caption='text:degC' tag='32'/><Choice caption='text:degF' tag='33'/>"
      L"<Choice caption='text:degR' tag='34'/><Choice caption='text:Kelvin' tag='35'/>"
      L"<Choice caption='text:mV' tag='36'/><Choice caption='text:Ohm' tag='37'/>"
      L"<Choice caption='text:v' tag='58'/></ChoiceCollection>";
  // For an enumeration selectedIndex is the position in the choice list, counted from 0: value 32
  // is at 0 and value 58, the seventh entry, at 6. A value that no entry has, such as 40, keeps
  // its own text as the value but gets the index 0.
  const auto units = [&](const wchar_t* value, const wchar_t* selected) {
    return Head(L"78", L"input_range_units", L"text:pv_range_units", value, L"", L"0", L"text:range_units_help") +
           L" handling='ParameterHandlingRead' visible='1' valueType='EEnum8' selectedIndex='" + selected + L"'>" +
           rangeUnits + L"</ControlData>";
  };
  // The list describes every defined bit, whether set or not: the expected value of this parameter
  // is 0 and all four entries are still there.
  const std::wstring failureBits =
      L"<BitEnumeratorList>"
      L"<BitEnumerator label='text:rlm_status_failures_1_BitEnumDescr' value='1' "
      L"tooltip='text:rlm_status_failures_1_BitEnumHelp' status='failure'/>"
      L"<BitEnumerator label='text:rlm_status_failures_16_BitEnumDescr' value='16' "
      L"tooltip='text:rlm_status_failures_16_BitEnumHelp' status='failure'/>"
      L"<BitEnumerator label='text:rlm_status_failures_32_BitEnumDescr' value='32' "
      L"tooltip='text:rlm_status_failures_32_BitEnumHelp' status='failure'/>"
      L"<BitEnumerator label='text:rlm_status_failures_64_BitEnumDescr' value='64' "
      L"tooltip='text:rlm_status_failures_64_BitEnumHelp' status='failure'/>"
      L"</BitEnumeratorList>";
  // Value, minimum and maximum are all written with the parameter's own format, so "%5u" pads a
  // zero to "    0" in each place. For the date, the year byte counts from 1900: 112 gives 2012,
  // and the bytes 5, 3, 112 become 2012-03-05.
  const Case cases[] = {
      {"28 ge_data4: a float in percent, read only after start-up", 28, nullptr,
       Head(L"28", L"ge_data4", L"text:ge_data4_Label", L"0.00", L"text:Percent", L"0") +
           L" handling='ParameterHandlingRead' visible='1' valueType='EFloat' min='0.00' max='100.00'"
           L" editFormat='%.2f'><Validator type='numericRange_double' min='0.00' max='100.00'/></ControlData>",
       PARAMETER_TYPE_NUMERIC},
      {"95 v_stick_slip_N: UInt16 \"%5u\"", 95, nullptr,
       Head(L"95", L"v_stick_slip_N", L"text:v_stick_slip_N_Label", L"    0", L"", L"1") +
           L" handling='ParameterHandlingBoth' visible='1' valueType='EUInt16' min='    0' max='65535'"
           L" editFormat='%5u'><Validator type='numericRange' min='    0' max='65535'/></ControlData>",
       PARAMETER_TYPE_NUMERIC},
      {"81 sensor_serial_number holding 0xABCDEF", 81,
       [](DeviceMemory& m) { m.Primitive(81)->GetValueWrapper()->SetUInt32(0xABCDEF); },
       Head(L"81", L"sensor_serial_number", L"text:sensor_serial_number_Label", L"00abcdef", L"", L"0",
            L"text:sensor_serial_number_help") +
           // The row's "%08X" was lower-cased in place when the value was shown.
           L" handling='ParameterHandlingRead' visible='1' valueType='EUInt24' min='00000000' max='00ffffff'"
           L" editFormat='%08x'><Validator type='numericRange' min='00000000' max='00ffffff'/></ControlData>",
       PARAMETER_TYPE_NUMERIC},
      {"78 input_range_units at 32", 78, raw(78, {32}), units(L"32", L"0"), PARAMETER_TYPE_ENUMERATION},
      {"78 input_range_units at 58", 78, raw(78, {58}), units(L"58", L"6"), PARAMETER_TYPE_ENUMERATION},
      {"78 input_range_units at 40, which no entry has", 78, raw(78, {40}), units(L"40", L"0"),
       PARAMETER_TYPE_ENUMERATION},
      {"168 rlm_status_failures: status bits, refreshed online", 168, nullptr,
       Head(L"168", L"rlm_status_failures", L"text:rlm_status_failures_Label", L"0", L"", L"0") +
           L" refreshing='1' handling='ParameterHandlingRead' visible='1' valueType='EBitEnum24'>" + failureBits +
           L"</ControlData>",
       PARAMETER_TYPE_BIT_ENUMERATION},
      {"221 date: day 5, month 3, year byte 112", 221, raw(221, {5, 3, 112}),
       Head(L"221", L"date", L"text:date", L"2012-03-05", L"", L"1", L"text:date_help") +
           L" handling='ParameterHandlingBoth' visible='1' valueType='EDate'/>",
       PARAMETER_TYPE_DATE_TIME},
      {"191 unique_device_type_code: handling none leaves it enabled", 191, nullptr, L"", PARAMETER_TYPE_ENUMERATION},
      {"41000 pv: a collection", 41000, nullptr, kTemplate, PARAMETER_TYPE_NOT_PRIMITIVE},
      {"46000 dynamic_variables: an index array", 46000, nullptr, kTemplate, PARAMETER_TYPE_NOT_DESCRIBED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new memory for every case, because describing can change a parameter, as the lower-cased
    // format of 81 shows.
    DeviceMemory m;
    if (c.prepare) c.prepare(m);
    CParameterDescriptionBuilder builder(&m.memory);
    LONG type = -1;
    const std::wstring answered = Description(builder, c.id, &type);
    EXPECT_EQ(c.type, type);
    if (!c.document.empty()) {
      // Compares the parsed trees instead of the raw text, so the expectation need not match the
      // serialised form character by character.
      EXPECT_EQ(Tree(c.document), Tree(answered));
      continue;
    }
    // 191: only what the handling decides.
    EXPECT_EQ(L"ParameterHandlingNone", Attribute(answered, L"handling"));
    // Only read-only handling switches enabled off by itself. With handling none the attribute
    // follows the caller, as the 0 for a caller's false shows below.
    EXPECT_EQ(L"1", Attribute(answered, L"enabled"));
    EXPECT_FALSE(HasAttribute(answered, L"tooltip")) << "an empty help key writes no tooltip";
    _bstr_t description;
    EXPECT_EQ(L"0", Attribute(WText(builder.GetParameterDescription(description, c.id, false)), L"enabled"));
  }
}

TEST(ParameterDescriptionBuilder, StringLengthsAndTexts) {
  struct Case {
    const char* name;
    ULONG id;
    const wchar_t* length;
    const wchar_t* valueType;
  };
  // The length is given in characters for both encodings, so packed ASCII of 12 reads 12 and not
  // the number of bytes it is packed into.
  const Case cases[] = {
      {"94 vf_factory_num, packed ASCII of 12", 94, L"12", L"EPackedAscii"},
      {"219 message, packed ASCII of 32", 219, L"32", L"EPackedAscii"},
      {"237 long_tag, ASCII of 32", 237, L"32", L"EAscii"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceMemory m;
    CParameterDescriptionBuilder builder(&m.memory);
    LONG type = -1;
    const std::wstring answered = Description(builder, c.id, &type);
    EXPECT_EQ(PARAMETER_TYPE_STRING, type);
    EXPECT_EQ(c.length, Attribute(answered, L"stringLength"));
    EXPECT_EQ(c.valueType, Attribute(answered, L"valueType"));
    // Compared with the parameter's own text, so the test does not depend on what the start-up
    // left in the value.
    EXPECT_EQ(WText(m.Primitive(c.id)->GetEngineeringValue()), Attribute(answered, L"value"));
  }
}

TEST(ParameterDescriptionBuilder, LongTagTexts) {
  DeviceMemory m;
  // These texts are set after the memory has been built and are still expected in the description,
  // so label and tooltip have to be looked up when describing and not kept from the start-up.
  m.texts.texts.SetText(L"long_tag_label", L"Long tag");
  m.texts.texts.SetText(L"long_tag_help", L"The tag of 32 characters");
  _bstr_t message;
  // Eight characters in a field of 32: the description is expected to show them without the
  // padding.
  ASSERT_TRUE(m.Primitive(237)->SetFromEngineeringValue(L"VALVE 12", message));
  CParameterDescriptionBuilder builder(&m.memory);
  const std::wstring longTag = Description(builder, 237);
  EXPECT_EQ(L"Long tag", Attribute(longTag, L"label"));
  EXPECT_EQ(L"The tag of 32 characters", Attribute(longTag, L"tooltip"));
  EXPECT_EQ(L"VALVE 12", Attribute(longTag, L"value"));
}

TEST(ParameterDescriptionBuilder, OctetStringCountsItsHexadecimalDigits) {
  FixtureMemory f;
  // Eight bytes are shown as two hexadecimal digits each, which makes the length 16 and the
  // untouched value sixteen zeros.
  f.factory.CreateStringParameter(300, L"octets", 83, 8);
  CParameterDescriptionBuilder fixtures(&f.rig.memory);
  LONG type = -1;
  const std::wstring octets = Description(fixtures, 300, &type);
  EXPECT_EQ(L"16", Attribute(octets, L"stringLength"));
  EXPECT_EQ(L"EOctetString", Attribute(octets, L"valueType"));
  EXPECT_EQ(L"0000000000000000", Attribute(octets, L"value"));
  EXPECT_EQ(PARAMETER_TYPE_STRING, type);
}

TEST(ParameterDescriptionBuilder, ValidatorTypeAndEditFormatOfNumericFixtures) {
  struct Case {
    const char* name;
    LONG valueType;
    const wchar_t* format;          // the first format text; null: none set
    const wchar_t* preferred;       // the second; null: none set
    const wchar_t* validator;
    const wchar_t* editFormat;      // null: no attribute
  };
  // The validator type follows the format as well as the value type: a UInt16 shown with "%.2f"
  // gets the double validator, with "%5u" the plain one. The second format wins over the first
  // when both are set, so "%d" and "%4d" give "%4d". With neither, the editFormat attribute is
  // left out.
  const Case cases[] = {
      {"UInt16 \"%.2f\"", 11, L"%.2f", nullptr, L"numericRange_double", L"%.2f"},
      {"UInt16 \"%5u\"", 11, L"%5u", nullptr, L"numericRange", L"%5u"},
      {"UInt16 with no format", 11, L"", nullptr, L"numericRange", nullptr},
      {"Int8 \"%d\" with a second format", 18, L"%d", L"%4d", L"numericRange", L"%4d"},
      {"second format alone", 11, L"", L"%3u", L"numericRange", L"%3u"},
      {"Float \"%.0e\"", 50, L"%.0e", nullptr, L"numericRange_double", L"%.0e"},
      {"Double", 51, L"%.3f", nullptr, L"numericRange_double", L"%.3f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureMemory f;
    CNumericParameter* parameter = f.factory.CreateNumericParameter(300, L"number", c.valueType);
    ASSERT_NE(nullptr, parameter);
    parameter->SetEditFormat(c.format);
    if (c.preferred) parameter->SetEditFormatOverride(c.preferred);
    // Gives the parameter limits, without which the comparison of minimum and maximum would say
    // little.
    parameter->AddRange(0, 40);
    CParameterDescriptionBuilder builder(&f.rig.memory);
    const std::wstring answered = Description(builder, 300);
    EXPECT_EQ(c.validator, PageAttribute(answered, L"/ControlData/Validator/@type"));
    // The validator has to repeat the limits in the same text as the outer attributes, whatever
    // format the case uses, so they are compared with each other and not with fixed strings.
    EXPECT_EQ(Attribute(answered, L"min"), PageAttribute(answered, L"/ControlData/Validator/@min"));
    EXPECT_EQ(Attribute(answered, L"max"), PageAttribute(answered, L"/ControlData/Validator/@max"));
    // Two missing attributes would also compare equal above; this makes sure that there is a limit
    // at all.
    EXPECT_FALSE(PageAttribute(answered, L"/ControlData/Validator/@max").empty());
    EXPECT_EQ(L"", PageAttribute(answered, L"/ControlData/Validator/@step"));
    EXPECT_EQ(c.editFormat != nullptr, HasAttribute(answered, L"editFormat"));
    if (c.editFormat) {
      EXPECT_EQ(c.editFormat, Attribute(answered, L"editFormat"));
    }
  }
}

TEST(ParameterDescriptionBuilder, KindsAndValueTypesWithoutOwnAttributes) {
  const std::wstring folder = WText(GetOwnModuleDirectory());
  struct Case {
    const char* name;
    // Has to use the id 300, since that is the one the loop describes.
    std::function<void(FixtureMemory&)> make;  // registers the parameter 300
    std::wstring document;
    LONG type;
  };
  // The picture's path comes from the language texts: the parameter is given only the key, and the
  // text set for that key is the path. A relative path is expected behind the module's folder, a
  // path with a drive unchanged.
  const auto image = [](const wchar_t* path) {
    return [path](FixtureMemory& f) {
      f.texts.texts.SetText(L"valve_picture", path);
      f.Register(new CImageParameter(&f.rig.memory, 300, L"valve_picture"));
    };
  };
  const Case cases[] = {
      {"an image with a relative path", image(L"Images\\valve.png"),
       L"<ControlData tag='300' name='' label='' value='' unit='' dynamic='0' available='1' enabled='1' modified='0' "
       L"imagePath='" + folder + L"Images\\valve.png'/>",
       PARAMETER_TYPE_NOT_DESCRIBED},
      {"an image with a drive path", image(L"C:\\Pictures\\valve.png"),
       L"<ControlData tag='300' name='' label='' value='' unit='' dynamic='0' available='1' enabled='1' modified='0' "
       L"imagePath='C:\\Pictures\\valve.png'/>",
       PARAMETER_TYPE_NOT_DESCRIBED},
      {"EBoolean (110)",
       [](FixtureMemory& f) {
         // The shared test parameter with only its value type changed, to reach a value type that
         // gets the common attributes but nothing of its own.
         struct Boolean : TestParameter {
           Boolean(IVirtualMemory* memory) : TestParameter(memory, 300, 10) { SetValueType(110); }
         };
         f.Register(new Boolean(&f.rig.memory))->SetLabel(L"flag_Label");
       },
       Head(L"300", L"parameter_300", L"text:flag_Label", L"0", L"", L"1") +
           L" handling='ParameterHandlingBoth' visible='1' valueType='EBoolean'/>",
       PARAMETER_TYPE_NOT_DESCRIBED},
      {"an EIndex24 over an array of two, the next value's byte at 0xFF",
       [](FixtureMemory& f) {
         // The two parameters the array's elements refer to, registered before the array names
         // them.
         AddParameter(f.rig.memory, 310, 10);
         AddParameter(f.rig.memory, 311, 10);
         CHARTIndexArray* array = f.factory.CreateIndexArray(320, L"choices");
         array->AddElement(1, 310, ELEMENT_NO_SUB_INDEX, false, L"first_choice", L"");
         // The help key given here is not expected anywhere in the document: a choice carries only
         // its caption and tag.
         array->AddElement(7, 311, ELEMENT_NO_SUB_INDEX, false, L"second_choice", L"first_help");
         CIndexParameter* index = f.Register(new CIndexParameter(300, L"selector", 42, 320, &f.rig.memory));
         index->SetLabel(L"selector_Label");
         // Fills the byte of the parameter registered after the index. The index takes three
         // bytes, so code that read four would pick up the 0xFF and report something other than 7.
         AddParameter(f.rig.memory, 301, 10)->GetValueWrapper()->SetUInt8(0xFF);
         // For an index parameter selectedIndex is the value itself and not the position: 7 is
         // expected, although the element with that index is second in the list.
         index->GetValueWrapper()->SetUInt32(7);
       },
       Head(L"300", L"selector", L"text:selector_Label", L"7", L"", L"1") +
           L" handling='ParameterHandlingBoth' visible='1' valueType='EIndex24' selectedIndex='7'>"
           L"<ChoiceCollection><Choice caption='text:first_choice' tag='1'/>"
           L"<Choice caption='text:second_choice' tag='7'/></ChoiceCollection></ControlData>",
       PARAMETER_TYPE_ENUMERATION},
      {"an EIndex8 whose array id names no index array",
       [](FixtureMemory& f) {
         // Id 310 exists but is an ordinary parameter, so there are no choices to list. The
         // description is still given, with the value 200 as selectedIndex and no
         // ChoiceCollection.
         AddParameter(f.rig.memory, 310, 10);
         f.Register(new CIndexParameter(300, L"selector", 40, 310, &f.rig.memory))->GetValueWrapper()->SetUInt8(200);
       },
       Head(L"300", L"selector", L"text:", L"200", L"", L"1") +
           L" handling='ParameterHandlingBoth' visible='1' valueType='EIndex8' selectedIndex='200'/>",
       PARAMETER_TYPE_ENUMERATION},
      {"an EIndex16 that is no index parameter",
       [](FixtureMemory& f) {
         // Has the value type of an index without being the index class. The reported type is
         // still an enumeration, so it follows the value type, while selectedIndex is missing
         // because it needs the class.
         struct PlainIndex : TestParameter {
           PlainIndex(IVirtualMemory* memory) : TestParameter(memory, 300, 11) { SetValueType(41); }
         };
         f.Register(new PlainIndex(&f.rig.memory));
       },
       Head(L"300", L"parameter_300", L"text:", L"0", L"", L"1") +
           L" handling='ParameterHandlingBoth' visible='1' valueType='EIndex16'/>",
       PARAMETER_TYPE_ENUMERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureMemory f;
    c.make(f);
    CParameterDescriptionBuilder builder(&f.rig.memory);
    LONG type = -1;
    // The call also fills in the type, so the type check has to come after this comparison.
    EXPECT_EQ(Tree(c.document), Tree(Description(builder, 300, &type)));
    EXPECT_EQ(c.type, type);
  }
}

TEST(ParameterDescriptionBuilder, HandlingAndEnabled) {
  struct Case {
    LONG handling;
    bool callerEnabled;
    const wchar_t* name;
    const wchar_t* enabled;
  };
  // Handling 0, read only, gives enabled 0 even when the caller says true; the other handlings
  // pass the caller's flag through. Values outside the known ones, such as 7 and -1, are written
  // as ParameterHandlingNone and do not disable.
  const Case cases[] = {
      {0, true, L"ParameterHandlingRead", L"0"},   {1, true, L"ParameterHandlingWrite", L"1"},
      {2, true, L"ParameterHandlingBoth", L"1"},   {3, true, L"ParameterHandlingNone", L"1"},
      {7, true, L"ParameterHandlingNone", L"1"},   {-1, true, L"ParameterHandlingNone", L"1"},
      {2, false, L"ParameterHandlingBoth", L"0"},  {1, false, L"ParameterHandlingWrite", L"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.handling << (c.callerEnabled ? " enabled" : " not enabled"));
    FixtureMemory f;
    AddParameter(f.rig.memory, 300, 10)->SetHandling(c.handling);
    CParameterDescriptionBuilder builder(&f.rig.memory);
    _bstr_t description;
    const std::wstring answered = WText(builder.GetParameterDescription(description, 300, c.callerEnabled));
    EXPECT_EQ(c.name, Attribute(answered, L"handling"));
    EXPECT_EQ(c.enabled, Attribute(answered, L"enabled"));
  }
}

namespace {

// A parameter of a kind that no class of this system has.
class OtherKind : public CParameterBase {
 public:
  // Hands the kind straight to the base class, so a test can claim any kind without a class for
  // it.
  OtherKind(IVirtualMemory* memory, LONG kind) : CParameterBase(kind, memory, 300) {}
  void SetRawValue(const BYTE*) override {}
  ULONG GetSize() override { return 0; }
  const BYTE* GetRawValue() override { return nullptr; }
  const BYTE* GetRawValueDirect() override { return nullptr; }
  CValueWrapper* GetValueWrapper() override { return nullptr; }
  // Throws to catch a builder that asks such a parameter for its value: the failure path would
  // answer the empty document, not the template expected here.
  _bstr_t GetEngineeringValue() override { throw std::logic_error("no value"); }
  bool SetFromEngineeringValue(const _bstr_t&, _bstr_t&) override { return false; }
  _bstr_t GetUnitText() override { return L""; }
};

}  // namespace

TEST(ParameterDescriptionBuilder, OtherKindsGiveTheTemplate) {
  struct Case {
    LONG kind;
    LONG type;
  };
  // All four kinds give the same document and differ only in the type: 0, 2 and 3 count as not
  // primitive, while the unknown 7 is not described.
  const Case cases[] = {{0, PARAMETER_TYPE_NOT_PRIMITIVE}, {2, PARAMETER_TYPE_NOT_PRIMITIVE},
                        {3, PARAMETER_TYPE_NOT_PRIMITIVE}, {7, PARAMETER_TYPE_NOT_DESCRIBED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FixtureMemory f;
    f.Register(new OtherKind(&f.rig.memory, c.kind));
    CParameterDescriptionBuilder builder(&f.rig.memory);
    LONG type = -1;
    EXPECT_EQ(Tree(kTemplate), Tree(Description(builder, 300, &type)));
    EXPECT_EQ(c.type, type);
  }
}

TEST(ParameterDescriptionBuilder, NothingToDescribeGivesTheEmptyDocument) {
  DeviceMemory m;
  // Started after the memory, so that entries from its start-up are not among those examined
  // below.
  LogCapture log;
  CParameterDescriptionBuilder builder(&m.memory);
  LONG type = -1;
  EXPECT_EQ(kEmpty, Description(builder, 999, &type)) << "an id the memory lacks";
  EXPECT_EQ(PARAMETER_TYPE_NOT_DESCRIBED, type);
  CParameterDescriptionBuilder none(nullptr);
  // Reset, because otherwise the result of the previous call could pass for this one's.
  type = -1;
  EXPECT_EQ(kEmpty, Description(none, 28, &type)) << "no memory";
  EXPECT_EQ(PARAMETER_TYPE_NOT_DESCRIBED, type);
  for (const LoggedEntry& entry : log.Entries())
    EXPECT_EQ(std::wstring::npos, entry.location.find(L"CParameterDescriptionBuilder")) << "not a failure of the builder";
  // SetVirtualMemory points the builder at a memory.
  none.SetVirtualMemory(&m.memory);
  // The builder that had no memory describes normally once it is given one, so the earlier empty
  // answer leaves nothing behind.
  EXPECT_EQ(L"28", Attribute(Description(none, 28), L"tag"));
}

TEST(ParameterDescriptionBuilder, Freshness) {
  struct Case {
    const char* name;
    bool online;
    ULONG id;             // 28 expires, 16 never does
    bool available;       // the value-available flag
    LONGLONG age;         // seconds from the stamp to the clock (negative: the stamp is ahead)
    ULONG expiry;         // 0: the builder's own
    const wchar_t* expected;
  };
  // The limit is inclusive: with the builder's own expiry a value 10 seconds old is available and
  // one of 11 is not, while an expiry of 60 accepts 11 and rejects 61. A stamp ahead of the clock
  // counts as fresh. A parameter that never expires still needs its available flag, and offline
  // neither the flag nor the age matters.
  const Case cases[] = {
      {"online, 10 s old", true, 28, true, 10, 0, L"1"},
      {"online, 11 s old", true, 28, true, 11, 0, L"0"},
      {"online, 11 s old, expiry 60", true, 28, true, 11, 60, L"1"},
      {"online, 61 s old, expiry 60", true, 28, true, 61, 60, L"0"},
      {"online, never expires, 100 s old", true, 16, true, 100, 0, L"1"},
      {"online, unavailable", true, 28, false, 0, 0, L"0"},
      {"online, never expires, unavailable", true, 16, false, 0, 0, L"0"},
      {"online, stamp 100 s ahead", true, 28, true, -100, 0, L"1"},
      {"offline, 11 s old", false, 28, true, 11, 0, L"1"},
      {"offline, unavailable", false, 28, false, 0, 0, L"1"},
      {"offline, unavailable and 100 s old", false, 28, false, 100, 0, L"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceMemory m(c.online);
    CPrimitiveParameter* parameter = m.Primitive(c.id);
    parameter->SetValueAvailable(c.available);
    const LONGLONG now = CParameterBase::CurrentTimeStamp();
    if (c.age >= 0) {
      parameter->SetTimeStamp(now);
      // The value is stamped first and then the clock moves on, so the age is exact: 11 seconds
      // advance it by 11000 milliseconds. No real time passes.
      ASSERT_TRUE(VirtualClock::Advance(static_cast<ULONGLONG>(c.age) * 1000));
    } else {
      // The age is negative here, so subtracting it puts the stamp ahead: with -100 it becomes now
      // plus 100.
      parameter->SetTimeStamp(now - c.age);
    }
    CParameterDescriptionBuilder builder(&m.memory);
    // Zero leaves the builder's own limit in force, which the first cases depend on.
    if (c.expiry) builder.SetExpiryTime(c.expiry);
    EXPECT_EQ(c.expected, Attribute(Description(builder, c.id), L"available"));
  }
  // Offline a dynamic parameter is not refreshing; online it is.
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    DeviceMemory m(online);
    CParameterDescriptionBuilder builder(&m.memory);
    // Both parameters are refreshed by the device only online, so the attribute has to be absent
    // offline, not merely 0.
    EXPECT_EQ(online, HasAttribute(Description(builder, 208), L"refreshing"));
    EXPECT_EQ(online, HasAttribute(Description(builder, 168), L"refreshing"));
  }
}

TEST(ParameterDescriptionBuilder, BitEntryWithoutHelpKeyHasAnEmptyTooltip) {
  DeviceMemory m;
  CParameterDescriptionBuilder builder(&m.memory);
  LONG type = -1;
  const std::wstring answered = Description(builder, 208, &type);
  EXPECT_EQ(PARAMETER_TYPE_BIT_ENUMERATION, type);
  const std::vector<std::wstring> tree = Tree(answered);
  // Guards the indexing below, which needs the root, the list and its first entry.
  ASSERT_GE(tree.size(), 3u);
  EXPECT_EQ(L"  BitEnumeratorList", tree[1]);
  // A bit entry always writes its tooltip, here as an empty one, unlike the ControlData element,
  // which leaves the attribute out when there is no help key.
  EXPECT_EQ(L"    BitEnumerator label='text:buffer_overflow' value='2' tooltip='' status='ok'", tree[2]);
  EXPECT_EQ(L"text:communications_error_summary_help", Attribute(answered, L"tooltip"));
}

TEST(ParameterDescriptionBuilder, ModifiedInTheEditCopy) {
  DeviceMemory m(false);
  m.memory.BeginEdit();
  _bstr_t message;
  // Changes only the edit copy, because an edit has been begun. The description has to read from
  // there: it shows 17, padded by "%5u" to five places, and marks it as modified.
  ASSERT_TRUE(m.Primitive(95)->SetFromEngineeringValue(L"17", message));
  CParameterDescriptionBuilder builder(&m.memory);
  const std::wstring changed = Description(builder, 95);
  EXPECT_EQ(L"1", Attribute(changed, L"modified"));
  EXPECT_EQ(L"   17", Attribute(changed, L"value"));
  // Another parameter in the same edit copy stays unmarked, so the flag belongs to the single
  // value and not to the edit as a whole.
  EXPECT_EQ(L"0", Attribute(Description(builder, 94), L"modified"));
  // Committed, the value is no longer a change.
  ASSERT_TRUE(m.memory.CommitEdit());
  EXPECT_EQ(L"0", Attribute(Description(builder, 95), L"modified"));
}

namespace {

class FixedValidator : public IParameterValidator {
 public:
  explicit FixedValidator(bool passes) : m_Passes(passes) {}
  bool Check(CPrimitiveParameter*, _bstr_t& message) override {
    // The message is touched only on failure, so a passing check leaves nothing that could turn
    // into an error text.
    if (!m_Passes) message = L"bad";
    return m_Passes;
  }
  bool Resolve(CPrimitiveParameter*) override { return false; }

 private:
  bool m_Passes;
};

}  // namespace

TEST(ParameterDescriptionBuilder, SemanticErrorFromTheValidator) {
  struct Case {
    const char* name;
    bool passes;
    bool final;
    const wchar_t* error;  // null: no attribute
  };
  // A failed check alone is not enough: its message appears as semanticError only when failures
  // are also set as final. Otherwise the attribute is missing, just as after a passed check.
  const Case cases[] = {
      {"a failed check, failures final", false, true, L"bad"},
      {"a failed check that is not final", false, false, nullptr},
      {"a passed check", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceMemory m;
    m.Primitive(95)->SetValidator(new FixedValidator(c.passes));
    m.Primitive(95)->SetValidatorFailureFinal(c.final);
    CParameterDescriptionBuilder builder(&m.memory);
    const std::wstring answered = Description(builder, 95);
    EXPECT_EQ(c.error != nullptr, HasAttribute(answered, L"semanticError"));
    if (c.error) {
      EXPECT_EQ(c.error, Attribute(answered, L"semanticError"));
    }
  }
}

namespace {

// A numeric fixture whose engineering value throws what it is given.
class ThrowingParameter : public TestParameter {
 public:
  // Takes a function instead of an exception object, so that a case can throw any type, including
  // one that is not derived from std::exception.
  ThrowingParameter(IVirtualMemory* memory, std::function<void()> raise)
      : TestParameter(memory, 300, 10), m_Raise(std::move(raise)) {}
  _bstr_t GetEngineeringValue() override {
    m_Raise();
    // Reached only if the given function returns; it is there to satisfy the return type.
    return L"";
  }

 private:
  std::function<void()> m_Raise;
};

}  // namespace

TEST(ParameterDescriptionBuilder, FailuresAreLoggedAndAnswerTheEmptyDocument) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::wstring message;  // the logged error text
  };
  // The logged text is that of an error code and not the exception's own: a standard exception is
  // reported with the text of 0x226, so "no value" does not appear, and anything else with that of
  // 0x204.
  const Case cases[] = {
      {"std::runtime_error", [] { throw std::runtime_error("no value"); }, WText(CBaseException(0x226).GetErrorText())},
      {"int", [] { throw 5; }, WText(CBaseException(0x204).GetErrorText())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureMemory f;
    f.Register(new ThrowingParameter(&f.rig.memory, c.raise));
    LogCapture log;
    CParameterDescriptionBuilder builder(&f.rig.memory);
    LONG type = -1;
    EXPECT_EQ(kEmpty, Description(builder, 300, &type));
    // The type does not depend on the value, so a caller still learns it when reading the value
    // fails.
    EXPECT_EQ(PARAMETER_TYPE_NUMERIC, type) << "the type is still given";
    const std::vector<LoggedEntry> entries = log.Entries();
    // One failure gives exactly one entry. The check also stops the test before entries[0] is used
    // on an empty list.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(1, entries[0].level);
    // Position 0 means that the location starts with this name; more text may follow it.
    EXPECT_EQ(0u, entries[0].location.find(L"CParameterDescriptionBuilder::GetParameterDescription"))
        << WText(entries[0].location.c_str());
    EXPECT_EQ(c.message, entries[0].message);
  }
}

TEST(ParameterDescriptionBuilder, TheMethodPageCarriesTheFullDescription) {
  DeviceMemory m(false);
  m.texts.texts.SetText(L"test_method_Label", L"Test method");
  // Written before the edit begins, so the base holds 58 while the edit copy later holds 33. The
  // two values show which one the page reads.
  m.Primitive(78)->GetValueWrapper()->SetRaw(Bytes{58}.data());
  m.memory.BeginEdit();
  _bstr_t message;
  ASSERT_TRUE(m.Primitive(78)->SetFromEngineeringValue(L"33", message)) << "a change in the edit copy";
  // The prompt "Units?" takes the place of the parameter's own label in the description, while the
  // first argument is the key of the method's title.
  CBuiltInGetDevVarValue page(L"test_method_Label", nullptr, nullptr, &m.memory, L"Units?", nullptr, 78);
  const std::wstring xml = WText(page.GetXML());
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
  IXMLDOMNodePtr data = document->selectSingleNode(L"/MethodPage/ControlData");
  // Without the element the comparison below would use a null pointer, so the test ends here.
  ASSERT_NE(nullptr, data);
  // The page shows the edited 33, the second choice and therefore selectedIndex 1, but still
  // writes modified as 0, unlike a description asked for directly from the builder during an edit.
  const std::wstring expected =
      // The page's ControlData starts without attributes: they stand in the order written.
      L"<ControlData tag='78' parameterID='78' name='input_range_units' label='Units?' value='33' unit=''"
      L" tooltip='text:range_units_help' modified='0' handling='ParameterHandlingRead' enabled='0' visible='1'"
      L" valueType='EEnum8' selectedIndex='1'>"
      L"<ChoiceCollection><Choice caption='text:degC' tag='32'/><Choice caption='text:degF' tag='33'/>"
      L"<Choice caption='text:degR' tag='34'/><Choice caption='text:Kelvin' tag='35'/>"
      L"<Choice caption='text:mV' tag='36'/><Choice caption='text:Ohm' tag='37'/>"
      L"<Choice caption='text:v' tag='58'/></ChoiceCollection></ControlData>";
  // Compares only the ControlData element, so the rest of the page can change without affecting
  // this test.
  EXPECT_EQ(Tree(expected), Tree(WText(data->Getxml())));
}

TEST(ParameterDescriptionBuilder, TheMethodPageReadsIndexArraysFromItsMemory) {
  FixtureMemory f;
  f.texts.texts.SetText(L"test_method_Label", L"Test method");
  AddParameter(f.rig.memory, 310, 10);
  // One element with index 4, so that its index and its position in the list, 0, differ.
  f.factory.CreateIndexArray(320, L"choices")->AddElement(4, 310, ELEMENT_NO_SUB_INDEX, false, L"only_choice", L"");
  f.Register(new CIndexParameter(300, L"selector", 40, 320, &f.rig.memory))->GetValueWrapper()->SetUInt8(4);
  CBuiltInGetDevVarValue page(L"test_method_Label", nullptr, nullptr, &f.rig.memory, L"Which?", nullptr, 300);
  const std::wstring xml = WText(page.GetXML());
  // The page is given only the memory and the id 300, so the caption can be found only by
  // following the parameter's array id 320 within that memory.
  EXPECT_EQ(L"text:only_choice", PageAttribute(xml, L"/MethodPage/ControlData/ChoiceCollection/Choice[@tag='4']/@caption"));
  // Again the value 4 itself, not the position 0 of the only choice.
  EXPECT_EQ(L"4", PageAttribute(xml, L"/MethodPage/ControlData/@selectedIndex"));
}
