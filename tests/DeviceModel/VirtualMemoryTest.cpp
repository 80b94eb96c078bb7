/*
 * Tests a virtual memory as the owner of two things: the byte layout of its parameters and the
 * registry that finds them by id. Parameters are added one after another, and their order fixes
 * the addresses that the buffer checks rely on. Once BeginEdit has been called, typed writes go to
 * an edit copy until CommitEdit moves them to the base or RevertEdit drops them. The registry
 * tests cover duplicate ids, failed lookups and what is logged for them, and the order in which
 * ids are listed and updaters run.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "DeviceModel/ImageParameter.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/UpdaterBase.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/MemoryRig.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

using namespace devicemodel_test;

// The parameter table of the layout tests: ids and value types in order of creation.
void CreateTable(MemoryRig& rig) {
  // The order and widths matter to the tests below. The four values take 1 + 2 + 3 + 4 = 10 bytes,
  // which is the size of the image copied in later, and parameter 2 starts at offset 1, where the
  // commit test reads it.
  rig.Add(1, 10);  // 1 byte
  rig.Add(2, 11);  // 2 bytes
  rig.Add(3, 20);  // 3 bytes
  rig.Add(4, 50);  // 4 bytes
}

TEST(MemoryLayout, ValuesLieEndToEndInOrderOfCreationLittleEndian) {
  MemoryRig rig;
  CreateTable(rig);
  std::vector<LONG> addresses;
  for (ULONG id = 1; id <= 4; ++id) addresses.push_back(rig.memory.GetPrimitiveParameter(id)->GetValueWrapper()->GetAddress());
  // Each address is the sum of the widths before it: 0, then 0 + 1, 1 + 2 and 3 + 3. Nothing is
  // padded, so the 4-byte float starts at the odd-sized offset 6 and not at a multiple of four.
  EXPECT_EQ((std::vector<LONG>{0, 1, 3, 6}), addresses);
  rig.memory.GetPrimitiveParameter(1)->GetValueWrapper()->SetUInt8(0xAA);
  rig.memory.GetPrimitiveParameter(2)->GetValueWrapper()->SetUInt16(0x1234);
  rig.memory.GetPrimitiveParameter(3)->GetValueWrapper()->SetInt32(-2);
  rig.memory.GetPrimitiveParameter(4)->GetValueWrapper()->SetFloat(1.0f);
  // Split by parameter this is AA, 34 12, FE FF FF and 00 00 80 3F. The last group is 1.0f, whose
  // bits are 0x3F800000.
  EXPECT_EQ((Bytes{0xAA, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F}), Content(rig.memory.GetBuffer(false)));
}

// A buffer carries bytes without ids or types. It can be read by another memory only because both
// made the same parameters in the same order, so reordering the creations changes the meaning of a
// stored buffer.
TEST(MemoryLayout, AMemoryBuiltTwiceFromTheSameCreationsReadsTheOthersBuffer) {
  MemoryRig first, second(L"OfflineParameters", false);
  CreateTable(first);
  CreateTable(second);
  first.memory.GetPrimitiveParameter(3)->GetValueWrapper()->SetInt32(-8388608);
  first.memory.GetPrimitiveParameter(4)->GetValueWrapper()->SetFloat(2.5f);
  CBinaryBuffer stored;
  first.memory.CopyOut(&stored);
  second.memory.CopyIn(&stored);
  EXPECT_EQ(-8388608, second.memory.GetPrimitiveParameter(3)->GetValueWrapper()->GetInt32());
  EXPECT_EQ(2.5f, second.memory.GetPrimitiveParameter(4)->GetValueWrapper()->GetFloat());
  EXPECT_TRUE(first.memory.GetDifferingParameters(&second.memory).empty());
}

TEST(EditProtocol, WithoutASessionTheBaseBufferIsAllThereIs) {
  MemoryRig rig;
  CreateTable(rig);
  // Without a session both arguments give the same buffer object. A caller asking for the edit
  // copy gets the base and not null, and its writes take effect at once.
  EXPECT_EQ(rig.memory.GetBuffer(false), rig.memory.GetBuffer(true));
  EXPECT_TRUE(rig.memory.GetModifiedParameters().empty());
  EXPECT_FALSE(rig.memory.HasUncommittedChanges());
  // Committing or reverting without a session is allowed. Both answer false and leave the memory
  // unmarked.
  EXPECT_FALSE(rig.memory.CommitEdit());
  EXPECT_FALSE(rig.memory.RevertEdit());
  EXPECT_FALSE(rig.memory.IsModified());
  EXPECT_EQ(static_cast<IParameterBufferAdministration*>(&rig.memory), rig.memory.GetBufferAdministration());
}

TEST(EditProtocol, ACommitAnswersWhetherItTookChangesAndOnlyThenMarksTheMemory) {
  MemoryRig rig;
  CreateTable(rig);
  CValueWrapper& value = *rig.memory.GetPrimitiveParameter(2)->GetValueWrapper();
  rig.memory.BeginEdit();
  EXPECT_NE(rig.memory.GetBuffer(false), rig.memory.GetBuffer(true));
  EXPECT_FALSE(rig.memory.CommitEdit()) << "identical buffers";
  EXPECT_FALSE(rig.memory.IsModified());

  value.SetUInt16(7);
  EXPECT_TRUE(rig.memory.HasUncommittedChanges());
  // Offset 1 is the address of parameter 2. The base still holds 0 there because the 7 has gone to
  // the edit copy only.
  EXPECT_EQ(0u, rig.memory.GetBuffer(false)->ReadUInt16(1));
  EXPECT_TRUE(rig.memory.CommitEdit());
  EXPECT_EQ(7u, rig.memory.GetBuffer(false)->ReadUInt16(1));
  EXPECT_TRUE(rig.memory.IsModified());
  EXPECT_FALSE(rig.memory.CommitEdit()) << "once";
  EXPECT_TRUE(rig.memory.IsModified()) << "kept by a commit without changes";

  // A commit does not end the session. The 8 goes to the edit copy again, and the base keeps the 7
  // until another commit.
  value.SetUInt16(8);
  EXPECT_EQ(7u, rig.memory.GetBuffer(false)->ReadUInt16(1)) << "the session stayed open";
  rig.memory.ClearModified();
  EXPECT_FALSE(rig.memory.IsModified());
}

TEST(EditProtocol, RevertRestoresEveryValueFromTheBase) {
  MemoryRig rig;
  CreateTable(rig);
  // This write comes before BeginEdit and so reaches the base. It is the value that the revert has
  // to bring back, while parameter 4 falls back to its initial 0.
  rig.memory.GetPrimitiveParameter(1)->GetValueWrapper()->SetUInt8(1);
  rig.memory.BeginEdit();
  rig.memory.GetPrimitiveParameter(1)->GetValueWrapper()->SetUInt8(2);
  rig.memory.GetPrimitiveParameter(4)->GetValueWrapper()->SetFloat(3.0f);
  EXPECT_TRUE(rig.memory.RevertEdit());
  EXPECT_EQ(1u, rig.memory.GetPrimitiveParameter(1)->GetValueWrapper()->GetUInt8());
  EXPECT_EQ(0.0f, rig.memory.GetPrimitiveParameter(4)->GetValueWrapper()->GetFloat());
  EXPECT_FALSE(rig.memory.HasUncommittedChanges());
  EXPECT_TRUE(rig.memory.GetModifiedParameters().empty());
}

TEST(EditProtocol, CopiesGoToAndFromTheCurrentBuffer) {
  MemoryRig rig;
  CreateTable(rig);
  rig.memory.BeginEdit();
  CBinaryBuffer image;
  const Bytes bytes = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  image.SetData(static_cast<ULONG>(bytes.size()), bytes.data());
  // With a session open the whole image lands in the edit copy, and CopyOut reads from there too.
  // The base stays at ten zeros, so a copied image is as uncommitted as a typed write.
  rig.memory.CopyIn(&image);
  EXPECT_EQ(bytes, Content(rig.memory.GetBuffer(true)));
  EXPECT_EQ(Bytes(10, 0), Content(rig.memory.GetBuffer(false)));
  CBinaryBuffer out;
  rig.memory.CopyOut(&out);
  EXPECT_EQ(bytes, Content(&out));
  // The bytes fall to the parameters as 9, then 8 7, then 6 5 4, then 3 2 1 0. Each value differs
  // from its zeros in the base, so all four ids are listed.
  EXPECT_EQ((ParameterIdList{1, 2, 3, 4}), rig.memory.GetModifiedParameters());
}

TEST(EditProtocol, DifferingAndModifiedParametersAreListedByAscendingId) {
  MemoryRig rig, other(L"OfflineParameters", false);
  // The ids are registered as 9, 3, 7, so an ascending list cannot come from the order of
  // creation. The image parameter 5 is not a primitive one, and it must neither appear in the
  // lists nor disturb the comparison.
  for (MemoryRig* r : {&rig, &other}) {
    r->Add(9, 10);
    r->Add(3, 10);
    r->Add(7, 10);
    r->memory.RegisterParameter(new CImageParameter(&r->memory, 5, L"valve.png"), 5);
  }
  rig.memory.BeginEdit();
  rig.memory.GetPrimitiveParameter(9)->GetValueWrapper()->SetUInt8(1);
  rig.memory.GetPrimitiveParameter(3)->GetValueWrapper()->SetUInt8(1);
  EXPECT_EQ((ParameterIdList{3, 9}), rig.memory.GetModifiedParameters());
  EXPECT_TRUE(rig.memory.GetDifferingParameters(&other.memory).empty()) << "only committed values count";
  // The commit moves the two ids from one list to the other. The edit copy now equals the base, so
  // nothing is modified, while the base differs from the other memory.
  rig.memory.CommitEdit();
  EXPECT_EQ((ParameterIdList{3, 9}), rig.memory.GetDifferingParameters(&other.memory));
  EXPECT_TRUE(rig.memory.GetModifiedParameters().empty());
}

TEST(ParameterRegistry, ASecondParameterUnderAnIdReplacesTheFirstAndIsLogged) {
  StandInLanguageSupport texts;
  texts.SetText(L"PARAMETER_ID_DUPLICATE", L"Parameter %d is registered twice");
  struct Case {
    const char* name;
    LONG id;
    LONG level;
    std::wstring message;
  };
  const Case cases[] = {
      {"a known id", 2, LOG_LEVEL_ERROR, L"Access violation!"},
      {"id -1", -1, LOG_LEVEL_WARNING, L"Parameter with unknwon address used. Is this is a local varisble in a method?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    rig.Add(0, 10);
    TestParameter* first = rig.Add(c.id, 10);
    // The capture starts after the first registration, so the single entry expected below belongs
    // to the second one.
    LogCapture log;
    TestParameter* second = rig.Add(c.id, 11);
    // The lookup takes an unsigned id, so -1 is searched as 4294967295. The same parameter must be
    // found under it.
    EXPECT_EQ(second, rig.memory.GetParameter(static_cast<ULONG>(c.id)));
    EXPECT_EQ(10, first->GetValueType()) << "the replaced parameter stays usable";
    const std::vector<LoggedEntry> entries = log.DeviceModelEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(c.level, entries[0].level);
    EXPECT_EQ(c.message, entries[0].message);
    EXPECT_EQ(L"Parameter " + std::to_wstring(c.id) + L" is registered twice", entries[0].additionalInfo);
  }

  // Two distinct ids, three registrations: the index bound is the number of registrations.
  MemoryRig rig;
  TestParameter* zero = rig.Add(0, 10);
  rig.Add(1, 10);
  rig.Add(1, 10);
  // Index 2 is below the three registrations but has no parameter, and the answer is null. Code
  // that walks by index must expect such gaps. Index 3 reaches the bound and throws.
  EXPECT_EQ(zero, rig.memory.GetParameterAt(0));
  EXPECT_EQ(nullptr, rig.memory.GetParameterAt(2));
  EXPECT_THROW(rig.memory.GetParameterAt(3), std::out_of_range);
}

TEST(ParameterRegistry, ATranslationWithAWrongPlaceholderCannotMisreadTheId) {
  StandInLanguageSupport texts;
  texts.SetText(L"PARAMETER_ID_DUPLICATE", L"Parameter %s (%d%s) twice");
  MemoryRig rig;
  rig.Add(4, 10);
  LogCapture log;
  rig.Add(4, 10);
  ASSERT_EQ(1u, log.DeviceModelEntries().size());
  // The id is a number, so the first %s does not take it as a string and prints (null). The
  // placeholders after it print nothing, which leaves the parentheses empty.
  EXPECT_EQ(L"Parameter (null) () twice", log.DeviceModelEntries()[0].additionalInfo);
}

TEST(ParameterRegistry, LookupFailuresAreLoggedAndThrown) {
  StandInLanguageSupport texts;
  texts.SetText(L"PARAMETER_ID_NOT_FOUND", L"No parameter %d");
  texts.SetText(L"INVALID_INDEX", L"Index out of bounds");
  struct Case {
    const char* name;
    std::function<void(CVirtualMemory&)> call;
    std::string error;              // empty: a plain std::exception
    std::wstring logged;            // empty: nothing logged
  };
  // A primitive lookup logs before it throws, with different words for an unknown id and for a
  // parameter of the wrong kind. A numeric lookup throws a plain exception and logs nothing. Index
  // 3 is out of bounds because each case registers two parameters, 1 and 5.
  const Case cases[] = {
      {"primitive, unknown id", [](CVirtualMemory& m) { m.GetPrimitiveParameter(8); }, "Parameter is unknown", L"Access violation! No parameter 8"},
      {"primitive, an image", [](CVirtualMemory& m) { m.GetPrimitiveParameter(5); }, "Parameter is not of type primitive",
       L"Type violation! No parameter 5"},
      {"primitive, const form", [](CVirtualMemory& m) { std::as_const(m).GetPrimitiveParameter(5); },
       "Parameter is not of type primitive", L"Type violation! No parameter 5"},
      {"numeric, unknown id", [](CVirtualMemory& m) { m.GetNumericParameter(8); }, "", L""},
      {"numeric, an image", [](CVirtualMemory& m) { std::as_const(m).GetNumericParameter(5); }, "", L""},
      {"by index, beyond the registrations", [](CVirtualMemory& m) { m.GetParameterAt(3); }, "Index out of bounds", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRig rig;
    rig.Add(1, 10);
    rig.memory.RegisterParameter(new CImageParameter(&rig.memory, 5, L"valve.png"), 5);
    LogCapture log;
    try {
      c.call(rig.memory);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      if (c.error.empty())
        EXPECT_EQ(typeid(std::exception), typeid(e));
      else
        EXPECT_EQ(c.error, e.what());
    }
    // All entries are joined into one string, so an additional entry fails the comparison as
    // surely as a wrong text. If nothing was logged, the string stays empty.
    std::wstring logged;
    for (const LoggedEntry& entry : log.DeviceModelEntries()) {
      EXPECT_EQ(LOG_LEVEL_ERROR, entry.level);
      logged += entry.message + L" " + entry.additionalInfo;
    }
    EXPECT_EQ(c.logged, logged);
  }

  MemoryRig rig;
  rig.Add(1, 10);
  LogCapture log;
  // GetParameter and NotifyValueSet do not throw for an unknown id. Each logs one error, and
  // GetParameter answers null, which its callers have to check.
  EXPECT_EQ(nullptr, rig.memory.GetParameter(2));
  rig.memory.NotifyValueSet(3);
  EXPECT_EQ((std::vector<std::wstring>{L"Access violation!", L"Access violation!"}), log.Messages(LOG_LEVEL_ERROR));
  EXPECT_EQ(rig.memory.GetPrimitiveParameter(1), rig.memory.GetNumericParameter(1));
  EXPECT_TRUE(rig.memory.Contains(1));
  EXPECT_FALSE(rig.memory.Contains(2));
}

// A rule that notes the parameter it belongs to.
class NamedUpdater : public CUpdaterBase {
 public:
  // The list is held by reference and shared by all updaters of a test, so the order of its
  // entries is the order of the runs across parameters. It must live as long as updaters can run.
  NamedUpdater(LONG id, std::vector<LONG>& runs) : CUpdaterBase(nullptr, nullptr), m_Id(id), m_Runs(runs) {}
  void OnValueSet() override { m_Runs.push_back(m_Id); }
  // Raw writes are noted with a negative id, which tells them apart from runs through OnValueSet.
  void OnRawValueSet() override { m_Runs.push_back(-m_Id); }

 private:
  LONG m_Id;
  std::vector<LONG>& m_Runs;
};

TEST(ParameterRegistry, UpdatersOfAllParametersRunByAscendingIdWhereEnabled) {
  MemoryRig rig;
  std::vector<LONG> runs;
  for (LONG id : {8, 2, 5, 3}) rig.Add(id, 10);
  for (LONG id : {8, 2, 5}) rig.memory.GetPrimitiveParameter(id)->AddUpdater(new NamedUpdater(id, runs));
  rig.memory.GetPrimitiveParameter(5)->SetUpdatersEnabled(false);
  rig.memory.InitializeUpdaters(nullptr);
  rig.memory.RunAllUpdaters();
  // Initializing and running together give two rounds of 2, 8. The parameters were created as 8,
  // 2, 5, 3, so the order comes from the ids. Parameter 5 is left out because its updaters are
  // disabled, yet it still counts as having one in the list below.
  EXPECT_EQ((std::vector<LONG>{2, 8, 2, 8}), runs);
  EXPECT_EQ((ParameterIdList{2, 5, 8}), rig.memory.GetParametersWithUpdaters());
}

TEST(ParameterRegistry, ParametersByHandlingAreThoseThatCanBeRead) {
  MemoryRig rig;
  const LONG handlings[] = {PARAMETER_HANDLING_READ_ONLY, PARAMETER_HANDLING_WRITE_ONLY, PARAMETER_HANDLING_READ_WRITE,
                            PARAMETER_HANDLING_NONE};
  // The ids run downwards: 10 is read-only, 9 write-only, 8 read-write and 7 has no handling.
  // Those that can be read are 10 and 8, and the list gives them in ascending order.
  for (LONG id = 0; id < 4; ++id) rig.Add(10 - id, 10)->SetHandling(handlings[id]);
  EXPECT_EQ((ParameterIdList{8, 10}), rig.memory.GetParametersByHandling());
}

// A registry as far as a memory asks it.
class OwnerRegistry : public IParameters {
 public:
  OwnerRegistry() { InitializeCriticalSection(&lock); }
  ~OwnerRegistry() override { DeleteCriticalSection(&lock); }
  bool AddMemory(IVirtualMemory*, ULONG) override { return false; }
  void SelectMemory(ULONG) override {}
  void SelectMemoryByName(IVirtualMemory*) override {}
  IVirtualMemory* GetMemory(ULONG) override { return nullptr; }
  IVirtualMemory* GetSelectedMemory() override { return nullptr; }
  ULONG GetSelectedMemoryId() override { return 0; }
  // This is the one answer the memory needs here. The other methods return empty results so that
  // the class can be created.
  CRITICAL_SECTION* GetCriticalSection() override { return &lock; }
  bool IsMemoryModified(ULONG) override { return false; }
  CRITICAL_SECTION lock;
};

TEST(ParameterRegistry, TheLockIsTheOwnersOnceThereIsOne) {
  MemoryRig rig;
  EXPECT_EQ(nullptr, rig.memory.GetLock());
  OwnerRegistry owner;
  rig.memory.SetOwner(&owner);
  // The addresses are compared because the memory must hand out the owner's own critical section.
  // A separate one would not exclude other users of the registry.
  EXPECT_EQ(&owner.lock, rig.memory.GetLock());
}

TEST(ParameterRegistry, AMemoryUsesTheBufferItIsGivenWithoutOwningIt) {
  // The buffer is declared outside the block, so it outlives the memory that uses it. Its bytes
  // are read after the memory is gone, and 0x01020304 must still be there as 4, 3, 2, 1.
  CBinaryBuffer shared;
  {
    CCommonServices services;
    CVirtualMemory memory(&shared, &services, L"OfflineParameters", false);
    AddParameter(memory, 1, 13)->GetValueWrapper()->SetUInt32(0x01020304);
    EXPECT_EQ(&shared, memory.GetBuffer(false));
    EXPECT_FALSE(memory.IsOnline());
    EXPECT_EQ(std::wstring(L"OfflineParameters"), memory.GetName().wstr());
  }
  EXPECT_EQ((Bytes{4, 3, 2, 1}), Content(&shared));
}

}  // namespace
