/*
 * Answers HART requests from a set of named byte fields and the command layouts that read and
 * write them. The constructor loads the tables and checks them against each other, so the later
 * code can index by offset and width without checking again. Decide logs a transaction, lets
 * silence or a queued fault change the outcome, and otherwise has ExecuteLocked select the
 * transaction, check it, store its fields and build the reply. The fields, faults, logs and set-up
 * state share one non-recursive mutex: methods ending in Locked expect it held and must not call
 * the public ones, which lock it again.
 */
#include "frame/SimulatedHartDevice.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>

#include "frame/PackedAscii.h"
#include "frame/SimulatedFactoryProfile.h"

namespace frame {
namespace {

using simulated::FieldType;
using simulated::ItemKind;
using simulated::LayoutItem;

// Response codes the device gives of its own accord.
constexpr BYTE kTooFewDataBytes = 5;
constexpr BYTE kInvalidSelection = 2;
constexpr BYTE kWriteProtected = 7;
constexpr BYTE kBusy = 32;
constexpr BYTE kNotImplemented = 64;
// DeviceStatusLocked computes this bit of the device status itself; it is not a response code like
// those above.
constexpr BYTE kMoreStatusAvailable = 0x10;
// The action command with an effect in the device.
constexpr BYTE kClearTravelRateCounters = 184;
// SetupEffectLocked ties two of these together: 169 starts a set-up and 135 counts it down.
constexpr BYTE kReadStatusSummary = 135;
constexpr BYTE kStartAutoSetup = 169;
constexpr BYTE kResetCorrection = 172;

// Fills from the last byte backwards, so 0x0C00 in 4 bytes gives 00 00 0C 00. Bits above the width
// are dropped without an error, so callers check the range first. The width must not exceed 4, as
// a shift by 32 or more is undefined.
std::vector<BYTE> BigEndian(uint32_t value, size_t width) {
  std::vector<BYTE> bytes(width);
  for (size_t i = 0; i < width; ++i) bytes[width - 1 - i] = static_cast<BYTE>(value >> (8 * i));
  return bytes;
}

// No bytes give 0. With more than 4 bytes only the last four count, as the earlier ones are
// shifted out.
uint32_t FromBigEndian(const std::vector<BYTE>& bytes) {
  uint32_t value = 0;
  for (BYTE b : bytes) value = value << 8 | b;
  return value;
}

// Checks only that each part is in its own range, so 31 February passes. The year limit of 2155
// comes from the offset from 1900 having to fit one byte.
std::vector<BYTE> DateBytes(int day, int month, int year) {
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 1900 + 255) {
    throw std::out_of_range("date outside what three bytes of day, month and year - 1900 hold");
  }
  return {static_cast<BYTE>(day), static_cast<BYTE>(month), static_cast<BYTE>(year - 1900)};
}

// A text exactly as long as the field is stored without a closing NUL, so readers must go by the
// width.
std::vector<BYTE> AsciiBytes(std::string_view text, size_t width) {
  if (text.size() > width) throw std::length_error("text longer than the ASCII field");
  std::vector<BYTE> bytes(text.begin(), text.end());
  bytes.resize(width, 0);  // padded with NUL
  return bytes;
}

bool IsInteger(FieldType type) {
  return type == FieldType::Unsigned || type == FieldType::Enum || type == FieldType::BitEnum;
}

// Picks the encoding by the type the variant holds. The field type matters only for text, where it
// decides between packed and plain ASCII. A float gives 4 bytes and a date 3, whatever width the
// field declares.
std::vector<BYTE> InitialBytes(const simulated::FieldSpec& fieldSpec) {
  struct Encode {
    const simulated::FieldSpec& fieldSpec;
    std::vector<BYTE> operator()(std::monostate) const { return std::vector<BYTE>(fieldSpec.width, 0); }
    std::vector<BYTE> operator()(uint32_t value) const { return BigEndian(value, fieldSpec.width); }
    std::vector<BYTE> operator()(float value) const { return BigEndian(std::bit_cast<uint32_t>(value), 4); }
    std::vector<BYTE> operator()(const std::string& text) const {
      // Every 3 bytes hold 4 characters, so a field 6 bytes wide takes 8.
      return fieldSpec.type == FieldType::PackedAscii ? EncodePackedAscii(text, fieldSpec.width / 3 * 4)
                                                 : AsciiBytes(text, fieldSpec.width);
    }
    std::vector<BYTE> operator()(const simulated::DateValue& date) const {
      return DateBytes(date.day, date.month, date.year);
    }
  };
  return std::visit(Encode{fieldSpec}, fieldSpec.initial);
}

// Looks at the last item only. That is the full length because the constructor has checked that
// items follow each other in order of offset.
size_t LayoutLength(const std::vector<LayoutItem>& items) {
  return items.empty() ? 0 : items.back().offset + items.back().width;
}

// The bytes must reach to the end of the item; there is no check here. ExecuteLocked compares the
// request's length with the layout before it slices.
std::vector<BYTE> Slice(const std::vector<BYTE>& bytes, const LayoutItem& item) {
  return std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(item.offset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(item.offset + item.width));
}

// Reports a contradiction in the tables, which is a programming error, hence logic_error. The
// constructor lets it escape, so no device exists with a layout that failed the check.
[[noreturn]] void TableFault(BYTE command, const std::string& what) {
  throw std::logic_error("simulated HART device, command " + std::to_string(command) + ": " + what);
}

}  // namespace

// The order matters: masked fields need their groups in values_, layouts need all stored fields,
// and the factory values need both info_ and values_ filled.
SimulatedHartDevice::SimulatedHartDevice() {
  for (const simulated::FieldSpec& fieldSpec : simulated::Fields()) {
    // An empty group marks a field that owns its bytes; FieldLocked and SetFieldLocked branch on
    // that.
    if (!info_.emplace(fieldSpec.name, FieldInfo{fieldSpec.type, fieldSpec.width, {}, 0}).second) {
      throw std::logic_error("simulated HART device: field " + fieldSpec.name + " twice");
    }
    values_[fieldSpec.name] = InitialBytes(fieldSpec);
  }
  for (const simulated::MaskedFieldSpec& fieldSpec : simulated::MaskedFields()) {
    auto group = values_.find(fieldSpec.group);
    const uint32_t shifted = fieldSpec.mask >> std::countr_zero(fieldSpec.mask);
    // The mask must lie within the group's bytes, and the shifted value within the field's own
    // width. Mask 0x0C00 on a one-byte group is refused, since 0x0C00 >> 8 leaves 0x0C. Sizes of 4
    // skip the shift test: any 32-bit mask fits, and shifting by 32 would be undefined.
    if (group == values_.end() || fieldSpec.mask == 0 || group->second.size() > 4 ||
        (group->second.size() < 4 && fieldSpec.mask >> (8 * group->second.size()) != 0) ||
        (fieldSpec.width < 4 && shifted >> (8 * fieldSpec.width) != 0)) {
      throw std::logic_error("simulated HART device: masked field " + fieldSpec.name + " does not fit " + fieldSpec.group);
    }
    // Masked fields go into info_ only. Their value lives in the group's bytes, so a second copy
    // that could disagree with it never exists.
    if (!info_.emplace(fieldSpec.name, FieldInfo{fieldSpec.type, fieldSpec.width, fieldSpec.group, fieldSpec.mask}).second) {
      throw std::logic_error("simulated HART device: field " + fieldSpec.name + " twice");
    }
  }
  // Every layout runs from offset 0 without gaps, and every item is as wide as its field.
  auto check = [this](BYTE command, const std::vector<LayoutItem>& items) {
    // ExecuteLocked appends reply items one after the other without looking at their offsets, so a
    // gap here would put the later bytes in the wrong place on the wire.
    size_t offset = 0;
    for (const LayoutItem& item : items) {
      if (item.offset != offset) TableFault(command, "item at " + std::to_string(item.offset) + " leaves a gap");
      if (item.kind == ItemKind::Constant) {
        if (item.width != 1) TableFault(command, "a constant is one byte");
      } else {
        // Searches values_ and not info_, so a layout cannot name a masked field; it has to carry
        // the whole shared group.
        auto value = values_.find(item.field);
        if (value == values_.end()) TableFault(command, "no stored field " + item.field);
        if (value->second.size() != item.width) TableFault(command, item.field + " has another width");
      }
      offset += item.width;
    }
  };
  for (const simulated::CommandSpec& command : simulated::Commands()) {
    // Keeps a pointer into the table that Commands() returns, so that table must outlive the
    // device and must not change.
    if (!commands_.emplace(command.number, &command).second) TableFault(command.number, "twice in the table");
    // SelectLocked takes the first transaction of a Single command without asking whether there is
    // one.
    if (command.transactions.empty()) TableFault(command.number, "no transaction");
    for (const simulated::TransactionSpec& transaction : command.transactions) {
      check(command.number, transaction.request);
      check(command.number, transaction.reply);
    }
  }
  ApplyFactoryProfile();
}

// --- factory values ------------------------------------------------------------------------------------

void SimulatedHartDevice::ApplyFactoryProfile() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const simulated::FactoryValue& value : simulated::FactoryProfile()) {
    const FieldInfo& info = InfoLocked(value.field);
    // Builds a temporary field spec so that the profile's values go through the same encoding as
    // the initial ones. Storing through SetFieldLocked lets the profile name masked fields too,
    // and throws if the encoded length does not match the field.
    const simulated::FieldSpec field{value.field, info.type, info.width, value.value};
    SetFieldLocked(value.field, InitialBytes(field));
  }
}

// --- fields ---------------------------------------------------------------------------------------------

const SimulatedHartDevice::FieldInfo& SimulatedHartDevice::InfoLocked(const std::string& name) const {
  auto found = info_.find(name);
  if (found == info_.end()) throw std::invalid_argument("the simulated HART device has no field " + name);
  return found->second;
}

// Returns a copy, so the result stays valid when the field changes or the mutex is released.
std::vector<BYTE> SimulatedHartDevice::FieldLocked(const std::string& name) const {
  const FieldInfo& info = InfoLocked(name);
  if (info.group.empty()) return values_.at(name);
  const uint32_t group = FromBigEndian(values_.at(info.group));
  // With group byte 0x12 and mask 0xF8, the AND gives 0x10 and the shift by 3 gives 2.
  return BigEndian((group & info.mask) >> std::countr_zero(info.mask), info.width);
}

// The one path by which the setters, the factory values and the set-up effect change a field. The
// length check keeps stored sizes constant, which the layouts checked in the constructor depend
// on.
void SimulatedHartDevice::SetFieldLocked(const std::string& name, const std::vector<BYTE>& bytes) {
  const FieldInfo& info = InfoLocked(name);
  if (bytes.size() != info.width) {
    throw std::invalid_argument("field " + name + " takes " + std::to_string(info.width) + " bytes");
  }
  if (info.group.empty()) {
    values_[name] = bytes;
    return;
  }
  const int shift = std::countr_zero(info.mask);
  const uint32_t value = FromBigEndian(bytes);
  // The shift binds tighter than the comparison: mask 0xF8 allows values up to 0x1F. A larger
  // value would spill into the neighbouring bits of the group.
  if (value > info.mask >> shift) throw std::out_of_range("value does not fit the mask of " + name);
  std::vector<BYTE>& group = values_.at(info.group);
  // Clears the field's bits and puts the new ones in, leaving the rest alone. Group 0x12, mask
  // 0xF8 and value 3 give 0x02 | 0x18 = 0x1A.
  const uint32_t bits = (FromBigEndian(group) & ~info.mask) | (value << shift);
  group = BigEndian(bits, group.size());
}

bool SimulatedHartDevice::HasField(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.count(name) != 0;
}

std::vector<BYTE> SimulatedHartDevice::Field(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FieldLocked(name);
}

void SimulatedHartDevice::SetField(const std::string& name, const std::vector<BYTE>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetFieldLocked(name, bytes);
}

// The type check keeps a float, text or date from being read as a number by mistake.
uint32_t SimulatedHartDevice::UnsignedField(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!IsInteger(InfoLocked(name).type)) throw std::invalid_argument("field " + name + " is no integer");
  return FromBigEndian(FieldLocked(name));
}

void SimulatedHartDevice::SetUnsignedField(const std::string& name, uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const FieldInfo& info = InfoLocked(name);
  if (!IsInteger(info.type)) throw std::invalid_argument("field " + name + " is no integer");
  // BigEndian would silently cut off the high bytes, so the range is checked first. A width of 4
  // holds any uint32_t and is left out, as a shift by 32 is undefined. A masked field may be
  // narrower still; SetFieldLocked checks that against the mask.
  if (info.width < 4 && value >> (8 * info.width) != 0) throw std::out_of_range("value does not fit " + name);
  SetFieldLocked(name, BigEndian(value, info.width));
}

float SimulatedHartDevice::FloatField(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (InfoLocked(name).type != FieldType::Float) throw std::invalid_argument("field " + name + " is no float");
  // Reinterprets the 32 bits as they are, with no numeric conversion, so NaN and infinity patterns
  // that a command stored can be read back as well.
  return std::bit_cast<float>(FromBigEndian(FieldLocked(name)));
}

void SimulatedHartDevice::SetFloatField(const std::string& name, float value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (InfoLocked(name).type != FieldType::Float) throw std::invalid_argument("field " + name + " is no float");
  SetFieldLocked(name, BigEndian(std::bit_cast<uint32_t>(value), 4));
}

std::string SimulatedHartDevice::TextField(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const FieldInfo& info = InfoLocked(name);
  const std::vector<BYTE> bytes = FieldLocked(name);
  std::string text;
  if (info.type == FieldType::PackedAscii) {
    text = DecodePackedAscii(bytes);
  } else if (info.type == FieldType::Ascii) {
    text.assign(bytes.begin(), bytes.end());
  } else {
    throw std::invalid_argument("field " + name + " is no text");
  }
  // The length 2 is needed: without it the string would end at the NUL and only spaces would be
  // trimmed. Spaces and NULs inside the text stay.
  const size_t end = text.find_last_not_of(std::string(" \0", 2));
  // A text of nothing but padding has no last character to keep and becomes empty.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

void SimulatedHartDevice::SetTextField(const std::string& name, std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  const FieldInfo& info = InfoLocked(name);
  if (info.type == FieldType::PackedAscii) {
    // Takes the capacity from the field's width in whole groups of 3 bytes, the same way
    // InitialBytes does.
    SetFieldLocked(name, EncodePackedAscii(text, info.width / 3 * 4));
  } else if (info.type == FieldType::Ascii) {
    SetFieldLocked(name, AsciiBytes(text, info.width));
  } else {
    throw std::invalid_argument("field " + name + " is no text");
  }
}

HartDate SimulatedHartDevice::DateField(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (InfoLocked(name).type != FieldType::Date) throw std::invalid_argument("field " + name + " is no date");
  const std::vector<BYTE> bytes = FieldLocked(name);
  // The bytes are not checked for range, since a command can store any. Three zero bytes read as
  // day 0, month 0, 1900, which SetDateField would refuse; a third byte of 124 reads as 2024.
  return HartDate{bytes[0], bytes[1], 1900 + bytes[2]};
}

void SimulatedHartDevice::SetDateField(const std::string& name, const HartDate& date) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (InfoLocked(name).type != FieldType::Date) throw std::invalid_argument("field " + name + " is no date");
  SetFieldLocked(name, DateBytes(date.day, date.month, date.year));
}

// --- device status -----------------------------------------------------------------------------------

void SimulatedHartDevice::SetDeviceStatus(BYTE status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

BYTE SimulatedHartDevice::DeviceStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return DeviceStatusLocked();
}

BYTE SimulatedHartDevice::DeviceStatusLocked() const {
  // Reads the three bytes straight from values_, so they must be stored fields of their own and
  // not masked views; a missing name would throw on the first reply.
  const bool more = values_.at("xmtr_specific_status_0")[0] != 0 || values_.at("xmtr_specific_status_1")[0] != 0 ||
                    values_.at("xmtr_specific_status_2")[0] != 0;
  // Whatever the caller set for bit 0x10 is replaced. A status of 0x51 goes out as 0x41 while the
  // three bytes are 0, and as 0x51 once one of them is not.
  return static_cast<BYTE>((status_ & ~kMoreStatusAvailable) | (more ? kMoreStatusAvailable : 0));
}

// --- faults ----------------------------------------------------------------------------------------------

void SimulatedHartDevice::AddFault(std::deque<Fault>& queue, Fault fault) {
  // A count of 0 would be decremented to -1 by TakeFault, which is kUntilCleared, so the fault
  // would stay for good. Counts below -1 would never reach 0 either.
  if (fault.remaining == 0 || fault.remaining < kUntilCleared) {
    throw std::invalid_argument("a fault applies to one request or more, or until cleared");
  }
  queue.push_back(fault);
}

// The lookup creates the command's queue when there is none. If AddFault then throws, an empty
// queue stays behind, which TakeFault treats as no fault.
void SimulatedHartDevice::AddCommandFault(BYTE command, Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  AddFault(faults_[command], fault);
}

void SimulatedHartDevice::AddConnectFault(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  AddFault(connectFaults_, fault);
}

// Returns false and leaves the queue as it is when no fault applies. Only the front is looked at,
// which keeps faults in the order they were added.
bool SimulatedHartDevice::TakeFault(std::deque<Fault>& queue, Fault& fault, int transaction) {
  if (queue.empty()) return false;
  if (queue.front().transaction >= 0 && queue.front().transaction != transaction) return false;
  fault = queue.front();
  // With a count of 2 the first request leaves 1 and the second leaves 0 and removes the entry, so
  // the next request sees the following fault. The copy above is taken first, because the entry
  // may be gone after this line.
  if (queue.front().remaining != kUntilCleared && --queue.front().remaining == 0) queue.pop_front();
  return true;
}

// Leaves the transaction at -1, so the fault applies whichever transaction a request selects. The
// overloads that take a ServedTransaction fill it in instead.
void SimulatedHartDevice::AnswerBusy(BYTE command, int times) {
  AddCommandFault(command, {.kind = FaultKind::Busy, .remaining = times});
}

void SimulatedHartDevice::AnswerWithResponseCode(BYTE command, BYTE code, ReplyData data, int times) {
  AddCommandFault(command, {.kind = FaultKind::ResponseCode, .code = code, .data = data, .remaining = times});
}

void SimulatedHartDevice::AnswerWithCommunicationStatus(BYTE command, BYTE status, int times) {
  AddCommandFault(command, {.kind = FaultKind::CommunicationStatus, .code = status, .remaining = times});
}

void SimulatedHartDevice::AnswerWithCommunicationError(BYTE command, FdtCommunicationError error, int times) {
  AddCommandFault(command, {.kind = FaultKind::CommunicationError, .error = error, .remaining = times});
}

void SimulatedHartDevice::AnswerShort(BYTE command, size_t bytes, int times) {
  AddCommandFault(command, {.kind = FaultKind::Short, .cut = bytes, .remaining = times});
}

void SimulatedHartDevice::AnswerLate(BYTE command, DWORD milliseconds, int times) {
  AddCommandFault(command, {.kind = FaultKind::Late, .delayMs = milliseconds, .remaining = times});
}

void SimulatedHartDevice::DoNotAnswer(BYTE command, int times) {
  AddCommandFault(command, {.kind = FaultKind::NoAnswer, .remaining = times});
}

// Goes into the same queue as the faults of the whole command; only the transaction number makes
// TakeFault skip requests for others.
void SimulatedHartDevice::AnswerBusy(ServedTransaction which, int times) {
  AddCommandFault(which.command, {.kind = FaultKind::Busy, .remaining = times, .transaction = which.transaction});
}

void SimulatedHartDevice::AnswerWithResponseCode(ServedTransaction which, BYTE code, ReplyData data, int times) {
  AddCommandFault(which.command, {.kind = FaultKind::ResponseCode, .code = code, .data = data, .remaining = times,
                                  .transaction = which.transaction});
}

void SimulatedHartDevice::AnswerLate(ServedTransaction which, DWORD milliseconds, int times) {
  AddCommandFault(which.command,
                  {.kind = FaultKind::Late, .delayMs = milliseconds, .remaining = times, .transaction = which.transaction});
}

void SimulatedHartDevice::DoNotAnswer(ServedTransaction which, int times) {
  AddCommandFault(which.command, {.kind = FaultKind::NoAnswer, .remaining = times, .transaction = which.transaction});
}

void SimulatedHartDevice::FallSilentFrom(ServedTransaction which) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only arms the trigger. DecideTransactionLocked sets silent_ when the matching request arrives,
  // and a device that is already silent stays so.
  silentFrom_ = which;
}

void SimulatedHartDevice::RefuseConnect(int times) { AddConnectFault({.kind = FaultKind::Refuse, .remaining = times}); }

void SimulatedHartDevice::AnswerConnectLate(DWORD milliseconds, int times) {
  AddConnectFault({.kind = FaultKind::Late, .delayMs = milliseconds, .remaining = times});
}

// Leaves the connect faults and the silence alone; the overload without a command resets those.
void SimulatedHartDevice::ClearFaults(BYTE command) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.erase(command);
}

void SimulatedHartDevice::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
  connectFaults_.clear();
  silentFrom_.reset();
  silent_ = false;
}

// --- what it got ---------------------------------------------------------------------------------------

size_t SimulatedHartDevice::RequestCount(BYTE command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [command](const ReceivedHartRequest& r) { return r.command == command; }));
}

size_t SimulatedHartDevice::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

std::vector<ReceivedHartRequest> SimulatedHartDevice::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<ServedTransaction> SimulatedHartDevice::ServedTransactions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return served_;
}

// Leaves fields, faults and a running set-up as they are, so a test can start counting afresh in
// the middle of a scenario.
void SimulatedHartDevice::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  served_.clear();
}

// --- answers ----------------------------------------------------------------------------------------------

HartDecision SimulatedHartDevice::Decide(const HartRequest& request) {
  // Held for the whole decision, so a reply never mixes field values from before and after a
  // change made by another thread.
  std::lock_guard<std::mutex> lock(mutex_);
  switch (request.kind) {
    case HartRequestKind::Connect: return DecideConnectLocked(request);
    case HartRequestKind::Transaction: return DecideTransactionLocked(request);
    default: return HartDecision::Accept();  // disconnect, abort, protocol list: the channel's own answer
  }
}

HartDecision SimulatedHartDevice::DecideConnectLocked(const HartRequest& request) {
  Fault fault;
  // The fault is used up here even if the address turns out to be wrong.
  const bool faulty = TakeFault(connectFaults_, fault);
  // A refusal outranks the address check, so it applies at any short address.
  if (faulty && fault.kind == FaultKind::Refuse) return HartDecision::Refused();
  // No device answers at another short address.
  HartDecision decision = request.hasShortAddress && request.shortAddress != values_.at("polling_address")[0]
                              ? HartDecision::Error(FdtCommunicationError_noConnection)
                              : HartDecision::Accept();
  // Delays the noConnection error just as it delays an accepted connect.
  if (faulty && fault.kind == FaultKind::Late) decision.After(fault.delayMs);
  return decision;
}

HartDecision SimulatedHartDevice::DecideTransactionLocked(const HartRequest& request) {
  // Logged before anything can end the request early, so the count holds under faults and silence
  // too.
  requests_.push_back({request.commandNumber, request.requestBytes});
  const BYTE transaction = TransactionOfLocked(request);
  // Comes before the test of silent_ below, so the triggering request itself already goes
  // unanswered. Silence also outranks the fault queue, whose counts do not go down meanwhile.
  if (silentFrom_ && *silentFrom_ == ServedTransaction{request.commandNumber, transaction}) silent_ = true;
  if (silent_) return HartDecision::Error(FdtCommunicationError_timeout).After(kSilentTimeoutMs);
  Fault fault;
  auto faults = faults_.find(request.commandNumber);
  if (faults == faults_.end() || !TakeFault(faults->second, fault, transaction)) return ExecuteLocked(request);
  switch (fault.kind) {
    case FaultKind::Busy:
      return ReplyLocked(kBusy);
    case FaultKind::ResponseCode: {
      // Returns before ExecuteLocked, so a write refused this way stores nothing.
      if (fault.data == ReplyData::None) return ReplyLocked(fault.code);
      HartDecision decision = ExecuteLocked(request);
      // Only a real answer has a status to replace. If execution ended in a communication error,
      // such as a tag that does not match, that error stands.
      if (decision.outcome == HartOutcome::Answer) decision.reply.status = fault.code;
      return decision;
    }
    case FaultKind::CommunicationStatus: {
      // The reply is only a carrier for the device status; its kind and code are overwritten so
      // that the byte is read as a communication status and not as a response code.
      HartDecision decision = ReplyLocked(0);
      decision.reply.statusKind = HartStatusKind::CommunicationStatus;
      decision.reply.status = fault.code;
      return decision;
    }
    case FaultKind::CommunicationError:
      return HartDecision::Error(fault.error);
    case FaultKind::Late: {
      HartDecision decision = ExecuteLocked(request);
      decision.After(fault.delayMs);
      return decision;
    }
    case FaultKind::NoAnswer: {
      HartDecision decision = ReplyLocked(0);
      decision.NeverAnswered();
      return decision;
    }
    case FaultKind::Short: {
      HartDecision decision = ExecuteLocked(request);
      std::vector<BYTE>& data = decision.reply.data;
      // Ten data bytes with a cut of 3 leave seven. The comparison keeps the unsigned subtraction
      // from wrapping when the cut is larger than the data.
      if (decision.outcome == HartOutcome::Answer) data.resize(data.size() > fault.cut ? data.size() - fault.cut : 0);
      return decision;
    }
    case FaultKind::Refuse:
      break;  // connect only
  }
  return ExecuteLocked(request);
}

// Returns the transaction, or nullptr with the response code to answer in code. On success code is
// left untouched.
const simulated::TransactionSpec* SimulatedHartDevice::SelectLocked(const simulated::CommandSpec& command,
                                                                    const std::vector<BYTE>& bytes, BYTE& code) const {
  switch (command.selection) {
    case simulated::Selection::Single:
      return &command.transactions.front();
    case simulated::Selection::SelectorByte: {
      if (bytes.empty()) {
        code = kTooFewDataBytes;
        return nullptr;
      }
      for (const simulated::TransactionSpec& transaction : command.transactions) {
        if (transaction.transaction == bytes[0]) return &transaction;
      }
      code = kInvalidSelection;
      return nullptr;
    }
    case simulated::Selection::ByData:
      for (const simulated::TransactionSpec& transaction : command.transactions) {
        // Both sides are true for transaction 0 without data, and both false for another
        // transaction with data, so the first entry on the matching side is taken.
        if ((transaction.transaction == 0) == bytes.empty()) return &transaction;
      }
      break;
  }
  // Reached when a ByData command has no transaction for the kind of request that came in.
  code = kNotImplemented;
  return nullptr;
}

// Drops the response code and reports 0 when nothing can be selected. A fault or silence set for
// transaction 0 therefore also meets requests with a missing or unknown selector.
BYTE SimulatedHartDevice::TransactionOfLocked(const HartRequest& request) const {
  auto command = commands_.find(request.commandNumber);
  if (command == commands_.end()) return 0;
  BYTE code = 0;
  const simulated::TransactionSpec* transaction = SelectLocked(*command->second, request.requestBytes, code);
  return transaction ? transaction->transaction : 0;
}

// The checks run before the first store, so a request refused for its length, write protection or
// tag leaves the fields unchanged.
HartDecision SimulatedHartDevice::ExecuteLocked(const HartRequest& request) {
  auto command = commands_.find(request.commandNumber);
  if (command == commands_.end()) return ReplyLocked(kNotImplemented);
  const std::vector<BYTE>& bytes = request.requestBytes;
  BYTE code = 0;
  const simulated::TransactionSpec* transaction = SelectLocked(*command->second, bytes, code);
  if (!transaction) return ReplyLocked(code);
  // Recorded as soon as the transaction is known, so a request answered below with code 5 or 7 is
  // in the list as well.
  served_.push_back({request.commandNumber, transaction->transaction});
  if (bytes.size() < LayoutLength(transaction->request)) return ReplyLocked(kTooFewDataBytes);
  if (transaction->role == simulated::Role::Write && values_.at("write_protect")[0] != 0) {
    return ReplyLocked(kWriteProtected);
  }
  for (const LayoutItem& item : transaction->request) {
    // No device on the bus has that tag: nobody answers.
    if (item.kind == ItemKind::Match && Slice(bytes, item) != values_.at(item.field)) {
      return HartDecision::Error(FdtCommunicationError_timeout);
    }
  }
  // A loop of its own after all Match items have been compared; storing in the same pass could
  // leave half a request stored when a later item does not match.
  if (transaction->role == simulated::Role::Write) {
    for (const LayoutItem& item : transaction->request) {
      // The slice is as wide as the field, as the constructor checked, so stored sizes do not
      // change.
      if (item.kind == ItemKind::Field) values_[item.field] = Slice(bytes, item);
    }
  }
  // Command 172 carries one constant byte 00.
  if (request.commandNumber == kResetCorrection && bytes[0] != 0x00) return ReplyLocked(kTooFewDataBytes);
  // Has to run before the reply is built, so that a 135 answers the set-up bits as they stand
  // after this step.
  SetupEffectLocked(request.commandNumber);
  // Command 184 clears the travel-rate counters that 130 reads.
  if (request.commandNumber == kClearTravelRateCounters) {
    // Writes values_ directly, with no check of name or width: the sixteen names must match the
    // field table, and 4 bytes must be their width.
    for (int n = 1; n <= 16; ++n) values_["v_travel_rate_count" + std::to_string(n)].assign(4, 0);
  }
  std::vector<BYTE> data;
  for (const LayoutItem& item : transaction->reply) {
    switch (item.kind) {
      case ItemKind::Constant: data.push_back(item.constant); break;
      case ItemKind::Echo: {
        // The offset belongs to the reply layout but indexes the request, so an echoed item must
        // sit at the same place in both.
        const std::vector<BYTE> echoed = Slice(bytes, item);
        data.insert(data.end(), echoed.begin(), echoed.end());
        break;
      }
      case ItemKind::Field:
      case ItemKind::Match: {
        // Read after the stores above, so a write command answers the values it has just set.
        const std::vector<BYTE>& stored = values_.at(item.field);
        data.insert(data.end(), stored.begin(), stored.end());
        break;
      }
    }
  }
  return ReplyLocked(0, std::move(data));
}

// --- method effects -----------------------------------------------------------------------------

void SimulatedHartDevice::SetSetupPolls(int polls, uint32_t bits) {
  // With 0 polls the next 169 clears the bits at once, so no 135 shows a running set-up.
  if (polls < kUntilCleared) throw std::out_of_range("polls must be kUntilCleared or at least 0");
  if ((bits & ~kSetupRunningBits) != 0) throw std::out_of_range("set-up bits outside 0x0C00");
  std::lock_guard<std::mutex> lock(mutex_);
  // A set-up already under way keeps its remaining count; 169 copies this value when it starts the
  // next one.
  setupPolls_ = polls;
  setupBits_ = bits;
}

// 169 sets the set-up bits; each 135 after it answers them until its polls are used up, and the
// first 135 after that answers them cleared.
void SimulatedHartDevice::SetupEffectLocked(BYTE command) {
  const std::string field = "rlm_status_function_check";
  auto set = [&](bool on) {
    // Switching on adds only the chosen bits, while switching off clears the whole 0x0C00 range.
    // From 0x8000 the default bits give 0x8C00, and clearing them gives 0x8000 again.
    const uint32_t value = FromBigEndian(FieldLocked(field));
    SetFieldLocked(field, BigEndian(on ? value | setupBits_ : value & ~kSetupRunningBits, InfoLocked(field).width));
  };
  if (command == kStartAutoSetup) {
    // A second 169 during a set-up starts the count over.
    setupRunning_ = true;
    setupRemaining_ = setupPolls_;
    set(setupPolls_ != 0);
    return;
  }
  // Commands other than 135, and a 135 with no set-up running, leave the bits as they are.
  if (command != kReadStatusSummary || !setupRunning_) return;
  if (setupRemaining_ == kUntilCleared) return;
  // With 2 polls, the first 135 leaves 1 and the second leaves 0, both answering the bits set; the
  // third gets past this test and clears them.
  if (setupRemaining_ > 0) {
    --setupRemaining_;
    return;
  }
  set(false);
  setupRunning_ = false;
}

// The device status is worked out at this moment, so a request that changed one of the bytes
// behind bit 0x10 already shows it in its own reply.
HartDecision SimulatedHartDevice::ReplyLocked(BYTE code, std::vector<BYTE> data) const {
  HartReply reply;
  reply.data = std::move(data);
  reply.deviceStatus = DeviceStatusLocked();
  reply.status = code;
  return HartDecision::Reply(std::move(reply));
}

}  // namespace frame
