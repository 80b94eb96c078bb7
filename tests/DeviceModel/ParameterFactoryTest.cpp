/*
 * Checks what the parameter factory leaves behind when it creates a parameter, or declines to. A
 * successful call shows in up to three places: the memory finds the parameter by id, the buffer
 * grows by the value's size, and the name lookup links id and name. The tests look at these places
 * separately, because octet strings, unnamed numeric parameters and a factory without services
 * skip the name step. One table of creators is shared by the tests that apply to several kinds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DeviceModel/DateParameter.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "DeviceModel/StringParameter.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/MemoryRig.h"

namespace {

using namespace devicemodel_test;

struct FactoryRig {
  INameLookup& Lookup() { return *rig.services.GetNameLookup(); }
  // The number of bytes that parameters have claimed so far; zero shows that a declined creation
  // reserved no space.
  ULONG BufferLength() { return rig.memory.GetBuffer(false)->GetLength(); }

  MemoryRig rig;
  // Declared after the rig, because members are initialized in order and the factory is given
  // pointers to the rig's memory and services.
  CParameterFactory factory{&rig.memory, &rig.services};
};

// The type code fixes both the size and the edit format: code 12, for example, gives three bytes
// and "%u", code 20 three bytes and "%d". Codes 50 and 51 start with an empty format.
TEST(ParameterFactory, EachNumericCodeMakesItsClassWithItsEditFormat) {
  struct Case {
    LONG code;
    ULONG size;
    const wchar_t* format;
  };
  const Case cases[] = {
      {10, 1, L"%u"}, {11, 2, L"%u"}, {12, 3, L"%u"}, {13, 4, L"%u"}, {18, 1, L"%d"}, {19, 2, L"%d"},
      {20, 3, L"%d"}, {21, 4, L"%d"}, {50, 4, L""},   {51, 8, L""},
  };
  FactoryRig rig;
  ULONG id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // All cases share one memory, so each takes a new id, starting at 101. The repeated name does
    // not stop a creation.
    CNumericParameter* parameter = rig.factory.CreateNumericParameter(++id, L"number", c.code);
    ASSERT_NE(nullptr, parameter);
    EXPECT_EQ(parameter, rig.rig.memory.GetParameter(id));
    EXPECT_EQ(c.code, parameter->GetValueType());
    EXPECT_EQ(c.size, parameter->GetSize());
    EXPECT_EQ(std::wstring(c.format), parameter->GetNumericOptions()->GetEditFormat().wstr());
    EXPECT_EQ(std::wstring(L"number"), parameter->GetName().wstr());
  }
}

// A code outside the creator's own set gives null and has no side effects: no parameter, no buffer
// bytes, no name. A code another creator accepts is refused too, such as 60 for numeric or 10 for
// string.
TEST(ParameterFactory, ACodeThatIsNotTheCreatorsMakesNothing) {
  FactoryRig rig;
  struct Case {
    const char* name;
    std::function<CParameterBase*(ULONG)> create;
  };
  CParameterFactory& factory = rig.factory;
  const Case cases[] = {
      {"numeric 14", [&](ULONG id) { return factory.CreateNumericParameter(id, L"n", 14); }},
      {"numeric 22", [&](ULONG id) { return factory.CreateNumericParameter(id, L"n", 22); }},
      {"numeric 60", [&](ULONG id) { return factory.CreateNumericParameter(id, L"n", 60); }},
      {"enumerated 59", [&](ULONG id) { return factory.CreateEnumParameter(id, L"n", 59); }},
      {"enumerated 70", [&](ULONG id) { return factory.CreateEnumParameter(id, L"n", 70); }},
      {"bit-enumerated 74", [&](ULONG id) { return factory.CreateBitEnumParameter(id, L"n", 74); }},
      {"string 84", [&](ULONG id) { return factory.CreateStringParameter(id, L"n", 84, 4); }},
      {"string 10", [&](ULONG id) { return factory.CreateStringParameter(id, L"n", 10, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case can use id 7 because none of them may register it; a leftover from one case would
    // make the checks of the next fail.
    EXPECT_EQ(nullptr, c.create(7));
    EXPECT_FALSE(rig.rig.memory.Contains(7));
    EXPECT_EQ(0u, rig.BufferLength());
    EXPECT_FALSE(rig.Lookup().HasID(7));
    EXPECT_FALSE(rig.Lookup().HasName(L"n"));
  }
}

// The creators of every kind, each with a name.
struct Creator {
  const char* name;
  std::function<CParameterBase*(CParameterFactory&, ULONG, const _bstr_t&)> create;
  // Tells whether an empty name still gets an entry in the lookup. Only the numeric creator leaves
  // it out.
  bool recordsEmptyName;
};
// Each entry fixes a code its creator accepts, and a length where one is needed, so that callers
// supply only factory, id and name.
const Creator kCreators[] = {
    {"numeric", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateNumericParameter(id, n, 50); }, false},
    {"enumerated", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateEnumParameter(id, n, 60); }, true},
    {"bit-enumerated", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateBitEnumParameter(id, n, 71); }, true},
    {"packed ASCII", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateStringParameter(id, n, 80, 8); }, true},
    {"bit string", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateStringParameter(id, n, 82, 16); }, true},
    {"date", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateDateParameter(id, n); }, true},
    {"index array", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateIndexArray(id, n); }, true},
    {"collection", [](CParameterFactory& f, ULONG id, const _bstr_t& n) { return f.CreateCollection(id, n); }, true},
};

// A given name must be found in both directions, from name to id and from id to name. With an
// empty name the parameter is registered all the same, but the lookup entry depends on the kind.
TEST(ParameterFactory, NamesAreRecordedByKind) {
  for (const Creator& c : kCreators) {
    SCOPED_TRACE(c.name);
    FactoryRig named;
    CParameterBase* parameter = c.create(named.factory, 3, L"a_name");
    ASSERT_NE(nullptr, parameter);
    EXPECT_EQ(parameter, named.rig.memory.GetParameter(3));
    EXPECT_EQ(3u, named.Lookup().GetIDForName(L"a_name"));
    EXPECT_EQ(std::wstring(L"a_name"), named.Lookup().GetNameForID(3).wstr());

    // A second rig keeps the named parameter out of the lookup, so the checks for id 4 and the
    // empty name see this one creation alone.
    FactoryRig unnamed;
    CParameterBase* withoutName = c.create(unnamed.factory, 4, L"");
    EXPECT_EQ(withoutName, unnamed.rig.memory.GetParameter(4));
    EXPECT_EQ(c.recordsEmptyName, unnamed.Lookup().HasID(4));
    EXPECT_EQ(c.recordsEmptyName, unnamed.Lookup().HasName(L""));
  }
}

// Code 83 is the exception among the string codes used here: the parameter is in the memory and
// takes its three bytes, but its name is dropped even though it is not empty.
TEST(ParameterFactory, AnOctetStringIsRegisteredButCannotBeFoundByName) {
  FactoryRig rig;
  CStringParameter* octets = rig.factory.CreateStringParameter(9, L"final_assembly_number", 83, 3);
  ASSERT_NE(nullptr, octets);
  EXPECT_EQ(octets, rig.rig.memory.GetParameter(9));
  EXPECT_EQ(83, octets->GetValueType());
  EXPECT_EQ(3u, rig.BufferLength());
  EXPECT_FALSE(rig.Lookup().HasID(9));
  EXPECT_FALSE(rig.Lookup().HasName(L"final_assembly_number"));
}

TEST(ParameterFactory, WithoutCommonServicesNothingIsNamed) {
  MemoryRig rig;
  // The memory keeps its own services while the factory gets null, which shows that the factory
  // does not fall back on those of the memory.
  CParameterFactory factory(&rig.memory, nullptr);
  ULONG id = 0;
  for (const Creator& c : kCreators) {
    SCOPED_TRACE(c.name);
    ++id;
    CParameterBase* parameter = c.create(factory, id, L"a_name");
    EXPECT_EQ(parameter, rig.memory.GetParameter(id));
    EXPECT_FALSE(rig.services.GetNameLookup()->HasID(id)) << "not even into the memory's services";
  }
  EXPECT_FALSE(rig.services.GetNameLookup()->HasName(L"a_name"));
}

// A second creation under a taken id is not refused. It replaces the first in the memory and
// writes one log message, so callers cannot tell a duplicate from the return value.
TEST(ParameterFactory, TheSameIdTwiceLeavesTheSecondAndIsLogged) {
  FactoryRig rig;
  // Has to exist before the creations, since the message is written during the second one.
  LogCapture log;
  CParameterBase* first = rig.factory.CreateNumericParameter(5, L"first", 10);
  CParameterBase* second = rig.factory.CreateEnumParameter(5, L"second", 60);
  // The first pointer is used for its address alone; after the replacement the test does not look
  // inside that parameter.
  EXPECT_NE(first, second);
  EXPECT_EQ(second, rig.rig.memory.GetParameter(5));
  // One byte for each of the two parameters: the replaced one does not give its place back.
  EXPECT_EQ(2u, rig.BufferLength()) << "both values took their place";
  EXPECT_EQ((std::vector<std::wstring>{L"Access violation!"}), log.Messages(1));
}

}  // namespace
