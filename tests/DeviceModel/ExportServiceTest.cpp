// The exported variables of the DTM's parameter document: what ExportVariables writes for each
// kind of parameter (from the offline data set), and how ReadExportedParameters stores a
// document's variables back, fails, and audits.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ExportServiceBase.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/ValueWrapper.h"
#include "foundation/XMLUtilities.h"
#include "tests/DeviceModel/support/ExportRig.h"

using namespace devicemodel_test;

namespace {

// The two namespaces of the document: ExportedVariables itself is in the parameter schema, what
// stands below it with the prefix fdt in the data types schema.
constexpr wchar_t kDataTypes[] = L"x-schema:FDTDataTypesSchema.xml";
constexpr wchar_t kParameterSchema[] = L"x-schema:DTMParameterSchema.xml";
// Ids of the parameters that AddExtraParameters creates. A test that uses one of them has to call
// it first, since Offline and Online would find nothing otherwise.
constexpr ULONG kUInt8 = 40;
constexpr ULONG kEnum16 = 41;
constexpr ULONG kBitEnum16 = 42;
constexpr ULONG kUnbounded = 43;

// Holds an offline and an online memory, the service under test and one document. Export tests
// select ids, let the service write into the document and query it by XPath; read-back tests load
// a document and then compare both memories and the audit events.
struct ExportServiceTest : ::testing::Test {
  // Gives the document its FDT and DtmDevice elements, below which the exported variables are
  // placed.
  ExportServiceTest() { document.Initialize(nullptr, L""); }

  // Adds the parameters that the test description lacks to both memories, names to the lookup.
  void AddExtraParameters() {
    // Both memories get the same parameters, so that an id resolves in either of them; only the
    // offline ones are created with the services.
    for (CVirtualMemory* memory : {&rig.offline, &rig.online}) {
      CParameterFactory factory(memory, memory == &rig.offline ? &rig.services : nullptr);
      factory.CreateNumericParameter(kUInt8, L"small_count", 10)->ResetToDefault();
      CEnumParameter* enum16 = factory.CreateEnumParameter(kEnum16, L"wide_choice", 61);
      enum16->AddEntry(1, L"ONE", L"");
      enum16->ResetToDefault();
      CBitEnumParameter* bits16 = factory.CreateBitEnumParameter(kBitEnum16, L"wide_bits", 71);
      bits16->AddEntry(1, L"BIT0", L"");
      bits16->ResetToDefault();
      CNumericParameter* unbounded = factory.CreateNumericParameter(kUnbounded, L"free_value", 51);
      // With both bounds at the limits of double the parameter counts as unbounded, and its
      // variable is expected to have no Ranges element.
      unbounded->SetMinimumValue(-std::numeric_limits<double>::max(), 0);
      unbounded->SetMaximumValue(std::numeric_limits<double>::max(), 0);
      unbounded->ResetToDefault();
    }
  }
  CPrimitiveParameter* Offline(ULONG id) { return rig.offline.GetPrimitiveParameter(id); }
  CPrimitiveParameter* Online(ULONG id) { return rig.online.GetPrimitiveParameter(id); }

  // Null when nothing matches the path, which tests use to check that an element is absent.
  IXMLDOMNodePtr Node(const std::wstring& path) { return document.GetDocument()->selectSingleNode(path.c_str()); }
  // The value of the node, "<none>" without one.
  std::wstring Value(const std::wstring& path) {
    IXMLDOMNodePtr node = Node(path);
    return node ? node->Gettext().wstr() : L"<none>";
  }
  std::vector<std::wstring> Values(const std::wstring& path) {
    std::vector<std::wstring> values;
    IXMLDOMNodeListPtr nodes = document.GetDocument()->selectNodes(path.c_str());
    for (LONG i = 0; nodes && i < nodes->Getlength(); ++i) values.push_back(nodes->Getitem(i)->Gettext().wstr());
    return values;
  }
  static std::wstring Variable(const std::wstring& name) {
    // The name goes between single quotes unescaped, so it must not contain one.
    return L"//ExportedVariables/fdt:DtmVariables/fdt:DtmVariable[@name='" + name + L"']";
  }

  // Declared before the service, which keeps pointers to its parts: members are built in this
  // order and destroyed in reverse.
  ExportRig rig;
  CExportServiceBase service{&rig.services, &rig.registry, &rig.audit};
  CDTMParameterDocumentImpl document;
};

TEST_F(ExportServiceTest, NothingExportedRemovesAnEarlierElementAndWritesNone) {
  IXMLDOMDocument2Ptr dom = document.GetDocument();
  // The element has to be created in the parameter schema's namespace to count as exported
  // variables; the assertion below makes sure that it does before the export runs.
  IXMLDOMNodePtr old = dom->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), L"ExportedVariables", kParameterSchema);
  AppendXMLNode(dom->selectSingleNode(L"/FDT/DtmDevice"), old, false, false);
  ASSERT_TRUE(document.HasExportedVariables());
  service.ExportVariables(&document);
  EXPECT_FALSE(document.HasExportedVariables());
  // The export reads the offline memory but has to leave memory 2 selected, also when there is
  // nothing to write.
  EXPECT_EQ(rig.registry.GetSelectedMemoryId(), 2u);
}

TEST_F(ExportServiceTest, AnIdAddedTwiceIsWrittenOnce) {
  EXPECT_TRUE(service.AddExportedVariable(kSensorValue));
  // The return value tells whether the id was new; a repeated one is refused and does not add a
  // second variable.
  EXPECT_FALSE(service.AddExportedVariable(kSensorValue));
  service.ExportVariables(&document);
  EXPECT_EQ(Values(L"//fdt:DtmVariable/@name"), std::vector<std::wstring>{L"sensor_value"});
  EXPECT_EQ(Value(L"//ExportedVariables/fdt:DtmVariables/@name"), L"DTM Variables");
}

// The structure of the element: where it sits, its namespaces and the order of a variable's parts.
TEST_F(ExportServiceTest, TheElementSitsLastUnderTheDeviceAndItsPrefixesResolveThroughTheDocument) {
  service.AddExportedVariable(kSensorValue);
  service.ExportVariables(&document);
  IXMLDOMNodePtr exported = Node(L"/FDT/DtmDevice/ExportedVariables");
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->GetnamespaceURI().wstr(), kParameterSchema);
  // No next sibling means that it is the last child of the device.
  EXPECT_FALSE(exported->GetnextSibling());
  IXMLDOMNodePtr variable = Node(Variable(L"sensor_value"));
  ASSERT_TRUE(variable);
  EXPECT_EQ(variable->GetnamespaceURI().wstr(), kDataTypes);
  std::vector<std::wstring> children;
  IXMLDOMNodeListPtr nodes = variable->GetchildNodes();
  for (LONG i = 0; i < nodes->Getlength(); ++i) children.push_back(nodes->Getitem(i)->GetnodeName().wstr());
  // The order is compared as well, not just which parts are there.
  EXPECT_EQ(children, (std::vector<std::wstring>{L"fdt:Value", L"fdt:Unit", L"fdt:Ranges", L"fdt:StatusInformation"}));
  EXPECT_EQ(Value(Variable(L"sensor_value") + L"/fdt:StatusInformation/@readAccess"), L"1");
  EXPECT_EQ(Value(Variable(L"sensor_value") + L"/fdt:StatusInformation/@writeAccess"), L"0");
  EXPECT_EQ(Value(Variable(L"sensor_value") + L"/fdt:StatusInformation/fdt:EnumeratorEntry/@index"), L"0");
  // Written with the prefix and without a declaration of its own.
  const std::wstring text = document.GetXML().wstr();
  EXPECT_NE(text.find(L"<fdt:DtmVariable "), std::wstring::npos) << text;
  // The search starts at the element, because the prefix may and should be declared further up in
  // the document. The check before it makes sure that a prefixed variable was written at all.
  EXPECT_EQ(text.find(L"xmlns:fdt", text.find(L"<ExportedVariables")), std::wstring::npos) << text;
}

// One exported parameter: its variable's value, type and attributes.
struct ValueCase {
  const char* label;
  ULONG id;
  // May be empty, as for the unbounded double, which keeps the value from its reset.
  std::function<void(ExportServiceTest&)> arrange;
  const wchar_t* dataType;
  const wchar_t* byteLength;
  const wchar_t* valuePath;  // below fdt:Variant
  const wchar_t* value;
  // Set to "invalid" when the value lies outside the parameter's range.
  const wchar_t* statusFlag;  // "<none>" when absent
  const wchar_t* unit;        // "<none>" when absent
  bool ranges;
};
// googletest finds this by name and prints the label for a case instead of its raw bytes.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }

// The fixture is an ordinary one, so the parameter is added through WithParamInterface, and both
// kinds of test share its helpers.
struct ExportedValueTest : ExportServiceTest, ::testing::WithParamInterface<ValueCase> {};

TEST_P(ExportedValueTest, WritesTheOfflineValueWithItsType) {
  const ValueCase& c = GetParam();
  // Comes before arrange, which may set a value on one of the extra parameters.
  AddExtraParameters();
  if (c.arrange) c.arrange(*this);
  service.AddExportedVariable(static_cast<LONG>(c.id));
  service.ExportVariables(&document);
  const std::wstring name = Offline(c.id)->GetName().wstr();
  const std::wstring variant = Variable(name) + L"/fdt:Value/fdt:Variant";
  EXPECT_EQ(Value(variant + L"/@dataType"), c.dataType);
  EXPECT_EQ(Value(variant + L"/@byteLength"), c.byteLength);
  // The path differs by type: numbers, strings and dates are each stored in an element of their
  // own below the variant.
  EXPECT_EQ(Value(variant + L"/" + c.valuePath), c.value);
  EXPECT_EQ(Value(Variable(name) + L"/@statusFlag"), c.statusFlag);
  EXPECT_EQ(Value(Variable(name) + L"/fdt:Unit/fdt:EnumeratorVariable/fdt:Variable/fdt:EnumeratorEntry/@name"), c.unit);
  EXPECT_EQ(Node(Variable(name) + L"/fdt:Ranges") != nullptr, c.ranges);
  EXPECT_EQ(rig.registry.GetSelectedMemoryId(), 2u);
}

// The damping of 40 lies outside its range: 0 is written in its place with the flag "invalid", and
// the ranges still appear. Lengths are those of the stored form: a packed ASCII descriptor holds
// 16 characters of 6 bits, which is 96 bits or 12 bytes, and a date takes 3 bytes for day, month
// and year.
INSTANTIATE_TEST_SUITE_P(
    Types, ExportedValueTest,
    ::testing::Values(
        // Memory 2 holds another value: the one of memory 1 is written.
        ValueCase{"float of the offline memory", kSensorValue,
                  [](ExportServiceTest& t) {
                    t.Offline(kSensorValue)->GetValueWrapper()->SetFloat(50.0f);
                    // Memory 2 is the selected one, so an export that did not switch to the
                    // offline memory would write 20.00.
                    t.Online(kSensorValue)->GetValueWrapper()->SetFloat(20.0f);
                  },
                  L"float", L"4", L"fdt:NumberData/@number", L"50.00", L"<none>", L"%", true},
        ValueCase{"float outside its range", kSensorDampingValue,
                  [](ExportServiceTest& t) { t.Offline(kSensorDampingValue)->GetValueWrapper()->SetFloat(40.0f); },
                  L"float", L"4", L"fdt:NumberData/@number", L"0", L"invalid", L"<none>", true},
        ValueCase{"UInt8", kUInt8,
                  [](ExportServiceTest& t) { t.Offline(kUInt8)->GetValueWrapper()->SetUInt8(7); }, L"int", L"1",
                  L"fdt:NumberData/@number", L"7", L"<none>", L"<none>", false},
        ValueCase{"double with both bounds open", kUnbounded, nullptr, L"double", L"8", L"fdt:NumberData/@number",
                  L"0.00", L"<none>", L"<none>", false},
        ValueCase{"packed ASCII", kDescriptor,
                  [](ExportServiceTest& t) {
                    _bstr_t message;
                    // "VALVE" has five characters and the byte length is still 12: it follows from
                    // the field, not from the text. A failing assertion here leaves just this
                    // lambda, and the test body goes on.
                    ASSERT_TRUE(t.Offline(kDescriptor)->SetFromEngineeringValue(L"VALVE", message));
                  },
                  L"packedAscii", L"12", L"fdt:StringData/@string", L"VALVE", L"<none>", L"<none>", false},
        ValueCase{"date", kDate,
                  [](ExportServiceTest& t) {
                    _bstr_t message;
                    ASSERT_TRUE(t.Offline(kDate)->SetFromEngineeringValue(L"2025-12-24", message)) << message.wstr();
                  },
                  L"date", L"3", L"fdt:TimeData/@time", L"2025-12-24", L"<none>", L"<none>", false}));

TEST_F(ExportServiceTest, AnEnum8WritesItsCurrentEntryAndEveryEntry) {
  _bstr_t message;
  // 39 is the second entry, so the current entry cannot be confused with the first of the list.
  ASSERT_TRUE(Offline(kSensorUnits)->SetFromEngineeringValue(L"39", message)) << message.wstr();
  service.AddExportedVariable(kSensorUnits);
  service.ExportVariables(&document);
  // Two places hold entries below this node: fdt:Variable has the current one,
  // fdt:EnumeratorEntries the whole list in the order of the parameter's entries.
  const std::wstring enumerator = Variable(L"sensor_units") + L"/fdt:Value/fdt:Variant/fdt:EnumeratorVariable";
  EXPECT_EQ(Value(Variable(L"sensor_units") + L"/fdt:Value/fdt:Variant/@dataType"), L"enumerator");
  EXPECT_EQ(Value(enumerator + L"/fdt:Variable/fdt:EnumeratorEntry/@index"), L"39");
  EXPECT_EQ(Value(enumerator + L"/fdt:Variable/fdt:EnumeratorEntry/@name"), L"UNITS_MILLIAMPERES");
  EXPECT_EQ(Values(enumerator + L"/fdt:EnumeratorEntries/fdt:EnumeratorEntry/@index"),
            (std::vector<std::wstring>{L"57", L"39"}));
  EXPECT_EQ(Values(enumerator + L"/fdt:EnumeratorEntries/fdt:EnumeratorEntry/@name"),
            (std::vector<std::wstring>{L"UNITS_PERCENT", L"UNITS_MILLIAMPERES"}));
}

TEST_F(ExportServiceTest, WideEnumerationsAreLeftOutAndTheLaterIdsWritten) {
  AddExtraParameters();
  // The 16-bit parameters come first on purpose: the variables after them show that a left-out one
  // does not end the export.
  for (ULONG id : {kEnum16, kBitEnum16, kSensorValue, kXmtrSpecificStatus0}) service.AddExportedVariable(static_cast<LONG>(id));
  service.ExportVariables(&document);
  EXPECT_EQ(Values(L"//fdt:DtmVariable/@name"),
            (std::vector<std::wstring>{L"sensor_value", L"xmtr_specific_status_0"}));
  EXPECT_EQ(Value(Variable(L"xmtr_specific_status_0") + L"/fdt:Value/fdt:Variant/@dataType"), L"bitEnumerator");
}

// --- read-back ------------------------------------------------------------------------------

std::wstring ParameterDocument(const std::wstring& variables) {
  // Builds the smallest document that the read-back accepts, with the same two namespaces that the
  // export uses. The text is inserted unescaped, so it must be well-formed XML already.
  return L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMParameterSchema.xml' "
         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice fdt:tag=''><ExportedVariables>"
         L"<fdt:DtmVariables name='DTM Variables'>" + variables + L"</fdt:DtmVariables></ExportedVariables>"
         L"</DtmDevice></FDT>";
}

// A number variable; access is the writeAccess text, or nothing for none.
std::wstring NumberVariable(const std::wstring& name, const std::wstring& number, const wchar_t* access) {
  // Without access the StatusInformation element stays but lacks the writeAccess attribute, which
  // is a case of its own for the read-back.
  return L"<fdt:DtmVariable name='" + name + L"'><fdt:Value><fdt:Variant><fdt:NumberData number='" + number +
         L"'/></fdt:Variant></fdt:Value><fdt:StatusInformation readAccess='1'" +
         (access ? std::wstring(L" writeAccess='") + access + L"'" : std::wstring()) + L"/></fdt:DtmVariable>";
}

std::wstring EnumVariable(const std::wstring& name, const std::wstring& index) {
  // Has no StatusInformation at all, and the read-back still takes it for a writable parameter.
  // The index decides the value; the name "x" matches no entry and is not needed.
  return L"<fdt:DtmVariable name='" + name + L"'><fdt:Value><fdt:Variant><fdt:EnumeratorVariable><fdt:Variable>"
         L"<fdt:EnumeratorEntry index='" + index + L"' name='x'/></fdt:Variable></fdt:EnumeratorVariable>"
         L"</fdt:Variant></fdt:Value></fdt:DtmVariable>";
}

// The text of the CBaseException the read-back failed with; "<returned>" when it did not fail.
std::wstring ReadBack(CExportServiceBase& service, CDTMParameterDocumentImpl& document) {
  // Turns every outcome into a text, so that a case can state it in one comparison: an exception
  // without a text gives an empty one, which differs from "<returned>".
  try {
    service.ReadExportedParameters(&document);
  } catch (const CBaseException& e) {
    // An empty _bstr_t may return a null wstr(), and a std::wstring must not be built from that.
    return e.GetErrorText().length() ? e.GetErrorText().wstr() : std::wstring();
  } catch (...) {
    return L"<not a CBaseException>";
  }
  return L"<returned>";
}

struct FailureCase {
  const char* label;
  std::wstring variable;
  // Empty means that the read-back fails with an exception that carries no text.
  std::wstring text;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

struct ReadBackFailureTest : ExportServiceTest, ::testing::WithParamInterface<FailureCase> {};

// The failing variable comes first; a valid one after it is not read.
TEST_P(ReadBackFailureTest, FailsAtTheVariableAndReadsNoFurther) {
  const FailureCase& c = GetParam();
  const std::wstring before = Offline(kSensorDampingValue)->GetEngineeringValue().wstr();
  // The second variable would be stored if it were reached: the success test below uses the same
  // name, number and access.
  document.LoadTemplate(ParameterDocument(c.variable + NumberVariable(L"sensor_damping_value", L"5.5", L"1")).c_str());
  EXPECT_EQ(ReadBack(service, document), c.text);
  EXPECT_EQ(Offline(kSensorDampingValue)->GetEngineeringValue().wstr(), before);
  // Both memories start with the same value, so a stored 3 would make them differ.
  EXPECT_EQ(Offline(kSensorValue)->GetEngineeringValue().wstr(), Online(kSensorValue)->GetEngineeringValue().wstr());
  // An event belongs to a stored variable, so a failure at the first one leaves none.
  EXPECT_TRUE(rig.audit.events.empty());
  // The selection must also be put back when the read-back is left by an exception.
  EXPECT_EQ(rig.registry.GetSelectedMemoryId(), 2u);
}

// Each case fails for another reason. Without writeAccess the parameter's own read-only state
// decides, and no text is given; 0 refuses outright; "yes" is no boolean and ends in the general
// text; an unknown name is repeated in the message.
INSTANTIATE_TEST_SUITE_P(
    Variables, ReadBackFailureTest,
    ::testing::Values(FailureCase{"no writeAccess, read-only parameter", NumberVariable(L"sensor_value", L"3", nullptr), L""},
                      FailureCase{"writeAccess 0", NumberVariable(L"sensor_value", L"3", L"0"), L"Parameter not set."},
                      FailureCase{"writeAccess not a boolean", NumberVariable(L"sensor_value", L"3", L"yes"),
                                  L"Parameter not set, reason unknown."},
                      FailureCase{"unknown name", NumberVariable(L"no_such_value", L"3", L"1"),
                                  L"Unknown parameter: no_such_value"}));

TEST_F(ExportServiceTest, ADocumentWrittenByTheExportFailsAtItsFirstVariable) {
  service.AddExportedVariable(kSensorDampingValue);
  service.AddExportedVariable(kSensorUnits);
  service.ExportVariables(&document);
  ASSERT_TRUE(document.HasExportedVariables());
  // The same text as for writeAccess 0: an exported document is not meant to be read back
  // unchanged, as its variables must first be marked writable.
  EXPECT_EQ(ReadBack(service, document), L"Parameter not set.");
  EXPECT_TRUE(rig.audit.events.empty());
}

TEST_F(ExportServiceTest, ASuccessfulReadStoresIntoTheOfflineMemoryWithOneEventPerVariable) {
  // Remembered as text to show that the read-back leaves the online memory alone.
  const std::wstring onlineDamping = Online(kSensorDampingValue)->GetEngineeringValue().wstr();
  // sensor_units keeps its value: it is audited all the same.
  document.LoadTemplate(
      ParameterDocument(NumberVariable(L"sensor_damping_value", L"5.5", L"1") + EnumVariable(L"sensor_units", L"57"))
          .c_str());
  // The damping is accepted because its writeAccess is 1, the unit because it names no access and
  // the parameter itself can be written.
  EXPECT_EQ(ReadBack(service, document), L"<returned>");
  // The number 5.5 comes back with the three decimals of the parameter's display format.
  EXPECT_EQ(Offline(kSensorDampingValue)->GetEngineeringValue(), _bstr_t(L"5.500"));
  EXPECT_EQ(Online(kSensorDampingValue)->GetEngineeringValue().wstr(), onlineDamping);
  EXPECT_EQ(Offline(kSensorUnits)->GetValueWrapper()->GetUInt32(), kUnitPercent);
  // Two variables, two events, in document order. Asserted because both events are indexed below.
  ASSERT_EQ(rig.audit.events.size(), 2u);
  // Only the name and the number are looked for, so the wording of an event can change without
  // breaking the test.
  EXPECT_NE(rig.audit.events[0].find(L"sensor_damping_value"), std::wstring::npos) << rig.audit.events[0];
  EXPECT_NE(rig.audit.events[0].find(L"5.5"), std::wstring::npos) << rig.audit.events[0];
  EXPECT_NE(rig.audit.events[1].find(L"sensor_units"), std::wstring::npos) << rig.audit.events[1];
  EXPECT_EQ(rig.registry.GetSelectedMemoryId(), 2u);
}

}  // namespace
