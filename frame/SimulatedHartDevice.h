// The simulated HART device behind the stand-in frame's HART channel: a valve positioner that
// answers the device's 84 commands from its own tables (SimulatedHartCommands.cpp), keeps what
// write commands send, and can be told to misbehave.
//
//   auto device = std::make_shared<frame::SimulatedHartDevice>();
//   frame::HartChannel::Create({}, device, channel);
//   device->SetFloatField("sensor_value", 42.5f);     // command 1 and 3 answer it
//   device->AnswerBusy(1, 2);                          // the next two requests of command 1
//   device->RequestCount(1);
//
// Fields. The device keeps its values as bytes under the names of the command layouts (`tag`,
// `sensor_value`, `v_travel_seg7`, ...). Every command that carries a field answers the same bytes,
// so a value written by one command is what all others read. Fields that share bytes with a mask
// (byte 7 of commands 0 and 11, the blocks of 133, 135 and 188) are views of those bytes: setting
// `valve_action_byte` changes bit 0x40 of byte 2 of 133 and nothing else. The shared bytes are
// fields of their own ("cmd0_byte7", "cmd133_byte0", "cmd133_byte2", "cmd133_byte3",
// "cmd135_status", "cmd188_byte0", "cmd188_byte1"); commands store and answer them whole, bits that
// no masked field names included.
//
// How it answers a transaction, in this order:
//   0. once fallen silent (FallSilentFrom), nothing: the channel reports a time-out;
//   1. a fault a test set for the command, or for the transaction the request selects (below);
//   2. a command it does not know: response code 64 (command not implemented), no data;
//   3. the transaction: 208 and 209 by their first request byte (no byte: 5; a byte naming no
//      transaction, 12 to 15 or above 37: 2, invalid selection); 130 and 131 by their data
//      (none: transaction 0, which answers no data; any: transaction 8);
//   4. a request shorter than its layout: 5 (too few data bytes), no data; bytes beyond the layout
//      are ignored;
//   5. a write command (one whose layout stores) while `write_protect` is not 0: 7 (write
//      protected), no data, nothing stored;
//   6. command 11 with a tag other than `tag`: no answer (the channel's communication error
//      "timeout"), as no device on the bus has that tag;
//   7. the method effects (their block below): 172 with a request byte other than 00: 5;
//   8. code 0 with the reply layout: write commands store their request first and answer it back;
//      130 transaction 8 answers the argument it was sent (not stored, not a key) and the sixteen
//      counters; 40 echoes its request without storing it; the action commands (43, 165 to 172,
//      178, 184) answer no data, and change nothing except 184, which sets the sixteen travel-rate
//      counters (`v_travel_rate_count1` to 16) to 0.
// Every reply carries the device status byte of SetDeviceStatus, whose bit 0x10 (more status
// available) is set exactly while the three command-48 bytes (`xmtr_specific_status_0` to _2) are
// not all 0.
//
// Connect: at a short address other than `polling_address` (which command 6 changes) the channel
// answers the FDT communication error "noConnection"; a connect that names no short address, and
// every transaction on an open connection, are answered whatever the address. Disconnect, abort
// and the protocol list are left to the channel.
//
// Faults are kept per command (the connect has its own) as a queue: each applies to the next
// `times` requests (kUntilCleared: until ClearFaults), then the next one in the queue applies.
// A busy, response-code-without-data, communication-status, communication-error or unanswered
// request does nothing in the device; a late or short one, or a response code with data, is
// carried out when it arrives and only its answer is changed.
//
// Thread-safe: Decide runs on the requesting thread; tests may read and set fields and faults
// from any thread meanwhile. Misuse by a test (an unknown field name, a wrong length, a value
// that does not fit) throws std::invalid_argument, std::out_of_range or std::length_error.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/HartResponder.h"
#include "frame/SimulatedHartCommands.h"

namespace frame {

// The identity the device answers in commands 0 and 11. Bytes 1 and 2 are one pair for every
// device type of the family (manufacturer 0xE7, device type 0x8B); written here from the device's
// own data, apart from the DTM's expected identity, so that the two check each other.
struct SimulatedHartIdentity {
  static constexpr BYTE kManufacturerId = 0xE7;
  static constexpr BYTE kDeviceTypeCode = 0x8B;
  static constexpr BYTE kRequestPreambles = 5;
  static constexpr BYTE kUniversalRevision = 6;
  static constexpr BYTE kTransmitterRevision = 1;
  static constexpr BYTE kSoftwareRevision = 3;
  static constexpr BYTE kHardwareRevision = 2;       // the high five bits of byte 7
  static constexpr BYTE kPhysicalSignalingCode = 0;  // the low three bits of byte 7: Bell 202 current
  static constexpr BYTE kDeviceFlags = 0;
  static constexpr uint32_t kDeviceId = 0x3A5C71;
  static constexpr BYTE kResponsePreambles = 5;
  static constexpr BYTE kMaxDeviceVariables = 4;
};

// A date field: day 1-31, month 1-12, year 1900-2155.
struct HartDate {
  int day = 1;
  int month = 1;
  int year = 1900;
  bool operator==(const HartDate&) const = default;
};

// One transaction the device served: the command and the transaction its request selected (208
// and 209 by their selector byte, 130 and 131 transaction 8 with data, else 0).
struct ServedTransaction {
  BYTE command = 0;
  BYTE transaction = 0;
  bool operator==(const ServedTransaction&) const = default;
};

// One transaction request the device got.
struct ReceivedHartRequest {
  BYTE command = 0;
  std::vector<BYTE> bytes;
};

// Whether a scripted response code comes with the command's regular reply data.
enum class ReplyData { None, Regular };

class SimulatedHartDevice final : public IHartResponder {
 public:
  static constexpr int kUntilCleared = -1;

  SimulatedHartDevice();

  // --- fields ---------------------------------------------------------------------------------------
  bool HasField(const std::string& name) const;
  // The field's bytes as commands carry them (a masked field: its value in its own width).
  std::vector<BYTE> Field(const std::string& name) const;
  void SetField(const std::string& name, const std::vector<BYTE>& bytes);
  // Integer, enumeration and bit-enumeration fields (masked ones too) of up to 4 bytes.
  uint32_t UnsignedField(const std::string& name) const;
  void SetUnsignedField(const std::string& name, uint32_t value);
  float FloatField(const std::string& name) const;
  void SetFloatField(const std::string& name, float value);
  // Packed-ASCII and ASCII fields; the text read back ends before trailing spaces and NULs.
  std::string TextField(const std::string& name) const;
  void SetTextField(const std::string& name, std::string_view text);
  HartDate DateField(const std::string& name) const;
  void SetDateField(const std::string& name, const HartDate& date);

  // --- device status ------------------------------------------------------------------------------
  // The status byte of every reply; bit 0x10 is the device's own (see above) and ignored here.
  void SetDeviceStatus(BYTE status);
  // The status byte the next reply carries.
  BYTE DeviceStatus() const;

  // --- faults -----------------------------------------------------------------------------------------
  // Response code 32 (busy), no data.
  void AnswerBusy(BYTE command, int times = kUntilCleared);
  void AnswerWithResponseCode(BYTE command, BYTE code, ReplyData data = ReplyData::None, int times = kUntilCleared);
  // A communication status byte (HartStatusKind::CommunicationStatus), no data.
  void AnswerWithCommunicationStatus(BYTE command, BYTE status, int times = kUntilCleared);
  // The channel's FDT communication error in place of an answer.
  void AnswerWithCommunicationError(BYTE command, FdtCommunicationError error, int times = kUntilCleared);
  // The regular answer with its last `bytes` data bytes cut off (all of them when it has fewer);
  // carried out in the device like a regular request.
  void AnswerShort(BYTE command, size_t bytes, int times = kUntilCleared);
  // The regular answer, given milliseconds later on the platform clock.
  void AnswerLate(BYTE command, DWORD milliseconds, int times = kUntilCleared);
  // Accepted and never answered.
  void DoNotAnswer(BYTE command, int times = kUntilCleared);
  // The same for one transaction of a command (208 and 209 by their selector byte, 130 and 131
  // transaction 8): the command's other transactions are answered as usual and use up none of the
  // fault's count; a fault of the whole command queued after it waits until it is used up.
  void AnswerBusy(ServedTransaction which, int times = kUntilCleared);
  void AnswerWithResponseCode(ServedTransaction which, BYTE code, ReplyData data = ReplyData::None,
                              int times = kUntilCleared);
  void AnswerLate(ServedTransaction which, DWORD milliseconds, int times = kUntilCleared);
  void DoNotAnswer(ServedTransaction which, int times = kUntilCleared);
  // The device falls silent at the first request of the transaction: that request and every
  // later one, of any command, go unanswered until ClearFaults(). The channel reports each, after
  // its HART time-out (kSilentTimeoutMs), with the communication error "timeout", as a HART master
  // reports a slave that does not answer.
  static constexpr DWORD kSilentTimeoutMs = 300;
  void FallSilentFrom(ServedTransaction which);
  // The connect is refused (the call answers FALSE) or answered late.
  void RefuseConnect(int times = kUntilCleared);
  void AnswerConnectLate(DWORD milliseconds, int times = kUntilCleared);
  void ClearFaults(BYTE command);
  // Every fault, the connect's too.
  void ClearFaults();

  // --- method effects ----------------------------------------------------------------------------
  // The automatic set-up: after command 169 the function-check bits `bits` (within 0x0C00, the
  // "set-up running" bits of `rlm_status_function_check`, byte 1 of 135's group) are set for the
  // next `polls` commands 135 and then clear, the other bits of the group untouched; kUntilCleared
  // keeps them set. Default: 2 polls, 0x0C00. Takes effect at the next 169.
  static constexpr uint32_t kSetupRunningBits = 0x0C00;
  void SetSetupPolls(int polls, uint32_t bits = kSetupRunningBits);
  // Commands 167, 168, 170 and 172 answer code 0 with no data (AnswerWithResponseCode scripts the
  // refusals); 172 sends the one byte 00, any other byte is answered 5.

  // --- what it got ------------------------------------------------------------------------------------
  size_t RequestCount(BYTE command) const;
  // Transactions of all commands.
  size_t RequestCount() const;
  std::vector<ReceivedHartRequest> Requests() const;
  // The transactions it carried out, in order: a request refused before its transaction was
  // known (a scripted fault without data, an unknown command, a bad selector) is not among them.
  std::vector<ServedTransaction> ServedTransactions() const;
  // Clears the requests and the served transactions.
  void ClearRequests();

  // --- factory values ------------------------------------------------------------------------------
  // Every field back to its factory value (SimulatedFactoryProfile.h), as a new device has them.
  void ApplyFactoryProfile();

  HartDecision Decide(const HartRequest& request) override;

 private:
  enum class FaultKind { Busy, ResponseCode, CommunicationStatus, CommunicationError, Late, NoAnswer, Refuse, Short };
  struct Fault {
    FaultKind kind = FaultKind::Busy;
    BYTE code = 0;  // ResponseCode, CommunicationStatus
    ReplyData data = ReplyData::None;
    FdtCommunicationError error = FdtCommunicationError_unknownError;
    DWORD delayMs = 0;
    size_t cut = 0;  // Short
    int remaining = kUntilCleared;
    int transaction = -1;  // the transaction it applies to; -1: every request of the command
  };
  struct FieldInfo {
    simulated::FieldType type = simulated::FieldType::Unsigned;
    size_t width = 1;
    std::string group;  // masked fields: the field whose bits they are; empty for the others
    uint32_t mask = 0;
  };

  static void AddFault(std::deque<Fault>& queue, Fault fault);
  void AddCommandFault(BYTE command, Fault fault);
  void AddConnectFault(Fault fault);
  static bool TakeFault(std::deque<Fault>& queue, Fault& fault, int transaction = -1);
  // The transaction a request selects as ServedTransaction names it (0 for an unknown command).
  BYTE TransactionOfLocked(const HartRequest& request) const;
  const FieldInfo& InfoLocked(const std::string& name) const;
  std::vector<BYTE> FieldLocked(const std::string& name) const;
  void SetFieldLocked(const std::string& name, const std::vector<BYTE>& bytes);
  BYTE DeviceStatusLocked() const;
  HartDecision DecideConnectLocked(const HartRequest& request);
  HartDecision DecideTransactionLocked(const HartRequest& request);
  HartDecision ExecuteLocked(const HartRequest& request);
  const simulated::TransactionSpec* SelectLocked(const simulated::CommandSpec& command,
                                                  const std::vector<BYTE>& bytes, BYTE& code) const;
  HartDecision ReplyLocked(BYTE code, std::vector<BYTE> data = {}) const;

  mutable std::mutex mutex_;
  std::map<std::string, FieldInfo> info_;            // every field, masked ones included
  std::map<std::string, std::vector<BYTE>> values_;  // the stored bytes of the unmasked fields
  std::map<BYTE, const simulated::CommandSpec*> commands_;
  BYTE status_ = 0;
  std::map<BYTE, std::deque<Fault>> faults_;
  std::deque<Fault> connectFaults_;
  std::optional<ServedTransaction> silentFrom_;
  bool silent_ = false;
  std::vector<ReceivedHartRequest> requests_;
  std::vector<ServedTransaction> served_;

  // Method effects.
  void SetupEffectLocked(BYTE command);
  int setupPolls_ = 2;
  uint32_t setupBits_ = kSetupRunningBits;
  int setupRemaining_ = 0;
  bool setupRunning_ = false;
};

}  // namespace frame
