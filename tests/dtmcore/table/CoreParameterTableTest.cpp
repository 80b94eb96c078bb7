// The device's whole parameter table in the DTM: the core (running inside the test with the
// deliverable's description) sets its device model up for a device type, and the two memories are
// in their start-up state; the online run registers the names. The data set that the core saves
// after changes in both memories is opened by the shipped library through the stand-in frame and
// saved again with the same buffers, byte for byte; a data set whose online block has another
// layout is refused with the loading error and changes neither memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ValueWrapper.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/DeviceType.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmcore/DTMCoreImpl.h"
#include "platform/com/Stream.h"
#include "platform/win32/Utf16.h"
#include "tests/dtmcore/table/CoreInTestRig.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {
namespace {

constexpr ULONG kOffline = 1;
constexpr ULONG kOnline = 2;
const wchar_t kTag[] = L"PV-60";

std::vector<BYTE> Utf16(const std::wstring& text) {
  std::vector<BYTE> bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
  }
  return bytes;
}

// The hexadecimal text of a block of the device model's document in a data set ("OnlineData").
struct Block {
  size_t begin = 0;  // byte offset of the text in the stream
  size_t end = 0;
  std::wstring hex;
};
Block FindBlock(const std::vector<BYTE>& stream, const std::wstring& element) {
  const std::vector<BYTE> open = Utf16(L"<" + element + L">");
  const std::vector<BYTE> close = Utf16(L"</" + element + L">");
  Block block;
  auto at = std::search(stream.begin(), stream.end(), open.begin(), open.end());
  if (at == stream.end()) return block;
  auto to = std::search(at, stream.end(), close.begin(), close.end());
  block.begin = static_cast<size_t>(at - stream.begin()) + open.size();
  block.end = static_cast<size_t>(to - stream.begin());
  for (size_t i = block.begin; i + 1 < block.end; i += 2) block.hex += static_cast<wchar_t>(stream[i] | (stream[i + 1] << 8));
  return block;
}

// The stream with the text of a block replaced; the length prefix of the string that holds it
// (the device model's document) follows.
std::vector<BYTE> ReplaceBlock(std::vector<BYTE> stream, const std::wstring& element, const std::wstring& hex) {
  const Block block = FindBlock(stream, element);
  const std::vector<BYTE> xmlStart = Utf16(L"<?xml");
  const std::vector<BYTE> model = Utf16(L"<DeviceModel");
  auto modelAt = std::search(stream.begin(), stream.end(), model.begin(), model.end());
  auto textStart = std::find_end(stream.begin(), modelAt, xmlStart.begin(), xmlStart.end());
  EXPECT_NE(textStart, modelAt);
  const size_t prefixAt = static_cast<size_t>(textStart - stream.begin()) - 4;
  DWORD length = stream[prefixAt] | (stream[prefixAt + 1] << 8) | (stream[prefixAt + 2] << 16) |
                 (static_cast<DWORD>(stream[prefixAt + 3]) << 24);
  const std::vector<BYTE> replacement = Utf16(hex);
  length = static_cast<DWORD>(length - (block.end - block.begin) + replacement.size());
  for (int i = 0; i < 4; ++i) stream[prefixAt + i] = static_cast<BYTE>(length >> (8 * i));
  stream.erase(stream.begin() + static_cast<long>(block.begin), stream.begin() + static_cast<long>(block.end));
  stream.insert(stream.begin() + static_cast<long>(block.begin), replacement.begin(), replacement.end());
  return stream;
}

std::wstring Hex(const CBinaryBuffer* buffer) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring hex;
  for (ULONG i = 0; i < buffer->GetLength(); ++i) {
    hex += digits[buffer->GetData()[i] >> 4];
    hex += digits[buffer->GetData()[i] & 0x0F];
  }
  return hex;
}

std::wstring Upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(towupper(c)); });
  return text;
}

// The device model's log entry of a data set whose device-model data it does not take.
constexpr wchar_t kLoadingFailed[] = L"Error during loading Device Model data.";

class CoreParameterTableTest : public CoreInTest {
 protected:
  static std::vector<BYTE> Save(CDTMCoreImpl* core) {
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    core->GetPersistenceManager()->Save(stream, false);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    stream->Release();
    return bytes;
  }
  static void Load(CDTMCoreImpl* core, const std::vector<BYTE>& bytes) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_NO_THROW(core->GetPersistenceManager()->Load(stream));
    stream->Release();
  }

  // The shipped library, through the frame, opens the data set and saves it again.
  std::vector<BYTE> ReopenAndSaveThroughTheFrame(const std::vector<BYTE>& stream) {
    Frame().SetProjectStream(kTag, CLSID_DTMCore, stream);
    EXPECT_EQ(Frame().ReopenDtm(kTag), S_OK);
    EXPECT_EQ(Frame().SaveDtm(kTag), S_OK);
    std::vector<BYTE> saved = Frame().ProjectStream(kTag);
    EXPECT_EQ(Frame().ReleaseDtm(kTag), S_OK);
    return saved;
  }
  // The level-1 entries of the device model's log (of the cores in the test) with the message.
  size_t LoggedHere(const std::wstring& message) const {
    size_t count = 0;
    for (const LoggedEntry& entry : log_.Entries())
      count += entry.level == 1 && entry.message.find(message) != std::wstring::npos;
    return count;
  }
};

TEST_F(CoreParameterTableTest, AfterStartUpBothMemoriesHoldTheStateTheRulesGiveTheDefaults) {
  CDTMCoreImpl* core = StartCore(L"MXT110-V2 <Rev1>");
  const ULONG dependents[] = {9,  10, 11, 12, 14, 15, 25, 26, 27, 28, 29, 30, 31, 36, 37, 38, 39,
                              40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
                              57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 88, 89, 90, 91};
  ASSERT_EQ(std::size(dependents), 49u);
  struct Bound {
    ULONG id;
    bool minimum;
    double value;
  };
  const Bound bounds[] = {{90, true, 0.0001},  {91, false, -0.0001}, {105, true, 0.0001},
                          {106, false, -0.0001}, {154, true, 0.01},   {155, false, -0.01}};
  for (ULONG memoryId : {kOnline, kOffline}) {
    SCOPED_TRACE(memoryId == kOnline ? "online" : "offline");
    CVirtualMemory* memory = Memory(core, memoryId);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->GetBuffer(false)->GetLength(), 788u);
    // f_inst_mode starts at 1: every dependent is read only.
    EXPECT_EQ(memory->GetPrimitiveParameter(87)->GetValueWrapper()->GetUInt8(), 1);
    for (ULONG id : dependents) EXPECT_EQ(memory->GetPrimitiveParameter(id)->GetHandling(), 0) << id;
    for (ULONG id = 36; id <= 67; ++id) EXPECT_FALSE(memory->GetPrimitiveParameter(id)->IsVisible()) << id;
    for (ULONG id : {25u, 26u, 27u, 28u}) EXPECT_TRUE(memory->GetPrimitiveParameter(id)->IsVisible()) << id;
    for (ULONG id : {15u, 29u, 30u, 31u}) EXPECT_FALSE(memory->GetPrimitiveParameter(id)->IsVisible()) << id;
    for (const Bound& b : bounds) {
      CNumericRange* range = dynamic_cast<CNumericParameter*>(memory->GetNumericParameter(b.id))->GetRanges();
      ASSERT_NE(range, nullptr) << b.id;
      EXPECT_DOUBLE_EQ(b.minimum ? range->GetMinimum() : range->GetMaximum(), b.value) << b.id;
    }
    // The travel segments, all zero: the ends keep their outer bounds, the inner ones are empty.
    for (ULONG k = 1; k <= 16; ++k) {
      SCOPED_TRACE(k);
      CNumericRange* range = dynamic_cast<CNumericParameter*>(memory->GetNumericParameter(123 + k))->GetRanges();
      ASSERT_NE(range, nullptr);
      EXPECT_DOUBLE_EQ(range->GetMinimum(), k == 1 ? -1.0 : 0.0001);
      EXPECT_DOUBLE_EQ(range->GetMaximum(), k == 16 ? 3.0 : -0.0001);
    }
  }
  // The device type's variant is written to the online memory only.
  EXPECT_EQ(Memory(core, kOnline)->GetPrimitiveParameter(173)->GetValueWrapper()->GetUInt8(), 3);
  EXPECT_EQ(Memory(core, kOffline)->GetPrimitiveParameter(173)->GetValueWrapper()->GetUInt8(), 0);
  for (ULONG id : {10u, 12u, 9u, 161u, 231u, 232u, 233u, 234u, 235u, 236u, 162u}) {
    auto* online = dynamic_cast<CEnumParameter*>(Memory(core, kOnline)->GetPrimitiveParameter(id));
    ASSERT_NE(online, nullptr) << id;
    EXPECT_TRUE(online->IsHorizontal()) << id;
  }
}

TEST_F(CoreParameterTableTest, TheOnlineMemoryRegistersTheNamesOfTheTable) {
  CDTMCoreImpl* core = StartCore(L"MXT110-V2 <Rev1>");
  INameLookup* lookup = core->GetDeviceModel()->GetCommonServices()->GetNameLookup();
  const struct {
    const wchar_t* name;
    ULONG id;
  } names[] = {{L"long_tag", 237}, {L"var_DTMDeviceType", 173}, {L"pv", 41000}, {L"dynamic_variables", 46000}};
  for (const auto& n : names) {
    ASSERT_TRUE(lookup->HasName(n.name)) << n.id;
    EXPECT_EQ(lookup->GetIDForName(n.name), n.id);
  }
}

TEST_F(CoreParameterTableTest, TheDataSetCarriesBothBuffersAndAnotherLayoutIsRefused) {
  Register();
  CDTMCoreImpl* writer = StartCore(L"MXT210-V2 <Rev1>");
  CVirtualMemory* online = Memory(writer, kOnline);
  CVirtualMemory* offline = Memory(writer, kOffline);
  const std::wstring startOnline = Hex(online->GetBuffer(false));
  const std::wstring startOffline = Hex(offline->GetBuffer(false));

  // A committed offline edit of v_stick_slip_N, and values the device sent to the online memory.
  _bstr_t message;
  ASSERT_TRUE(offline->GetPrimitiveParameter(95)->SetFromEngineeringValue(L"4660", message));
  offline->GetBufferAdministration()->CommitEdit();
  const BYTE sensor[] = {0x42, 0x28, 0x00, 0x00};  // 42.0
  online->GetPrimitiveParameter(68)->SetRawValue(sensor);
  const BYTE mode = 0;
  online->GetPrimitiveParameter(87)->SetRawValue(&mode);
  const BYTE counter[] = {0x00, 0x01, 0x02, 0x03};
  online->GetPrimitiveParameter(174)->SetRawValue(counter);
  const std::wstring changedOnline = Hex(online->GetBuffer(false));
  const std::wstring changedOffline = Hex(offline->GetBuffer(false));
  ASSERT_NE(changedOnline, startOnline);
  ASSERT_NE(changedOffline, startOffline);
  // v_stick_slip_N lies at 340 behind the standard parameters' 8 bytes.
  EXPECT_EQ(changedOffline.substr(2 * 348, 4), L"3412");

  const std::vector<BYTE> saved = Save(writer);
  EXPECT_EQ(Upper(FindBlock(saved, L"OnlineData").hex), changedOnline);
  EXPECT_EQ(Upper(FindBlock(saved, L"OfflineData").hex), changedOffline);

  // A new DTM from the stream holds the same buffers: a core here, and the shipped library opened
  // by the frame, saved again.
  CDTMCoreImpl* reader = StartCore(L"");
  Load(reader, saved);
  EXPECT_EQ(Hex(Memory(reader, kOnline)->GetBuffer(false)), changedOnline);
  EXPECT_EQ(Hex(Memory(reader, kOffline)->GetBuffer(false)), changedOffline);
  EXPECT_EQ(LoggedHere(kLoadingFailed), 0u);

  const std::vector<BYTE> again = ReopenAndSaveThroughTheFrame(saved);
  EXPECT_EQ(Upper(FindBlock(again, L"OnlineData").hex), changedOnline);
  EXPECT_EQ(Upper(FindBlock(again, L"OfflineData").hex), changedOffline);
  EXPECT_EQ(LogCount("Error during loading Device Model data."), 0u);

  // The online block as the interim table stored it (the three standard parameters and twelve
  // one-byte enumerations, 20 bytes): refused, and neither memory takes anything of the stream.
  // The loading error goes to the frame's events, which a DTM being loaded does not have yet; the
  // log has it.
  const std::vector<BYTE> interim = ReplaceBlock(saved, L"OnlineData", std::wstring(40, L'0'));
  ASSERT_EQ(FindBlock(interim, L"OnlineData").hex.size(), 40u);

  CDTMCoreImpl* refusing = StartCore(L"");
  Load(refusing, interim);
  EXPECT_EQ(LoggedHere(kLoadingFailed), 1u);
  EXPECT_EQ(Hex(Memory(refusing, kOnline)->GetBuffer(false)), startOnline);
  EXPECT_EQ(Hex(Memory(refusing, kOffline)->GetBuffer(false)), startOffline);

  const std::vector<BYTE> refused = ReopenAndSaveThroughTheFrame(interim);
  EXPECT_EQ(LogCount("Error during loading Device Model data."), 1u);
  EXPECT_EQ(Upper(FindBlock(refused, L"OnlineData").hex), startOnline);
  EXPECT_EQ(Upper(FindBlock(refused, L"OfflineData").hex), startOffline);
}

}  // namespace
}  // namespace dtmcore_test
