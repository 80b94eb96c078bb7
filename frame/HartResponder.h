// What answers behind the stand-in frame's HART channel: the channel parses each request document,
// hands the parsed request to its responder and acts on the responder's decision (answer now, later
// on the platform clock, from inside the request call or never; refuse; fail; answer with an FDT
// communication error; abort the connection). A scripted responder (ScriptedHartResponder) serves
// the tests; the simulated HART device plugs in behind the same interface.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"
#include "platform/fdt/FdtTypes.h"

namespace frame {

// The calls of IFdtCommunication as the channel records them.
enum class HartRequestKind {
  Connect,             // ConnectRequest
  Disconnect,          // DisconnectRequest
  Transaction,         // TransactionRequest (one HART command)
  Abort,               // Abort
  SupportedProtocols,  // GetSupportedProtocols
  SequenceBegin,
  SequenceStart,
  SequenceEnd,
};

// "ConnectRequest", "TransactionRequest", ...: the method's name.
const wchar_t* HartRequestKindName(HartRequestKind kind);

// One request as the channel read it from its call and its document.
struct HartRequest {
  HartRequestKind kind = HartRequestKind::Transaction;
  std::wstring invokeId;                // as the caller passed it (connect, disconnect, transaction)
  std::wstring protocolId;              // connect only
  std::wstring document;                // the fieldbus frame document as passed
  // The connection: for a connect the reference the channel gives the new connection; for the
  // others the reference their document names.
  std::wstring communicationReference;
  std::wstring tag;                     // connect: fdt:tag
  std::wstring systemTag;               // connect: fdt:systemTag (1.2.1 frames)
  bool hasShortAddress = false;         // connect: the request named a ShortAddress
  BYTE shortAddress = 0;                // the connection's HART short (polling) address
  BYTE commandNumber = 0;               // transaction: the HART command
  std::vector<BYTE> requestBytes;       // transaction: fdt:CommunicationData/@byteArray as bytes
};

// How the status of a HART answer is written.
enum class HartStatusKind {
  CommandResponse,      // Status/CommandResponse: the command's response code
  CommunicationStatus,  // Status/CommunicationStatus: a communication error the device reported
};

// The answer of one HART command.
struct HartReply {
  std::optional<BYTE> commandNumber;    // the command the answer names; unset: the request's
  std::vector<BYTE> data;               // the reply bytes (written as fdt:CommunicationData when any)
  BYTE deviceStatus = 0;
  HartStatusKind statusKind = HartStatusKind::CommandResponse;
  BYTE status = 0;                      // the response code or the communication status
};

// An FDT communication error (fdt:CommunicationError) in place of an answer.
struct HartCommunicationError {
  FdtCommunicationError error = FdtCommunicationError_unknownError;
  std::wstring errorCode;               // written only when not empty
  std::wstring descriptor;              // written only when not empty
};

// When the answer of an accepted request arrives.
enum class HartTiming {
  AtOnce,  // from the channel's thread, as soon as it gets to it
  Later,   // from the channel's thread, delayMs after the request on the platform clock
  InCall,  // from inside the request call, on the caller's thread, before the call returns
  Never,   // accepted and never answered (until an abort or the channel's end drops it)
};

enum class HartOutcome {
  Answer,              // the regular answer: connection made / closed, or the command's reply
  CommunicationError,  // an FDT communication-error document in place of the answer
  Refuse,              // the call answers S_OK with result VARIANT_FALSE; nothing is pending
  Fail,                // the call fails with hr; nothing is pending
  AbortConnection,     // instead of answering, the channel aborts the connection (OnAbort)
};

// A responder's decision on one request. Built with the factories and the timing modifiers:
//   HartDecision::Reply({.data = {0x01, 0x02}}).After(500)
//   HartDecision::Error(FdtCommunicationError_busy).InCall()
//   HartDecision::Refused()
struct HartDecision {
  HartOutcome outcome = HartOutcome::Answer;
  HartTiming timing = HartTiming::AtOnce;
  DWORD delayMs = 0;                    // HartTiming::Later
  HRESULT hr = E_FAIL;                  // HartOutcome::Fail
  HartReply reply;                      // HartOutcome::Answer of a transaction
  HartCommunicationError error;         // HartOutcome::CommunicationError
  // Replaces the document the channel would write for the answer (a malformed or unusual
  // answer); the connection state changes as for the outcome. For GetSupportedProtocols: the
  // protocol list the channel answers.
  std::optional<std::wstring> document;
  // Replaces the parent information of an FDT 1.2.1 connect answer (OnConnectResponse2).
  std::optional<std::wstring> parentInformation;
  // The answer names the invoke id with the letter case of every letter turned.
  bool otherCaseInvokeId = false;
  // How often the sink receives the answer (2: the same answer twice in a row).
  int copies = 1;
  // The answer still goes out after its connection has closed (an abort or a disconnect came
  // first): a stale answer, to the sink of the connection it belonged to.
  bool stale = false;

  static HartDecision Accept() { return HartDecision{}; }
  static HartDecision Reply(HartReply reply);
  static HartDecision Error(FdtCommunicationError error, std::wstring errorCode = {}, std::wstring descriptor = {});
  static HartDecision Refused();
  static HartDecision Failed(HRESULT hr);
  static HartDecision Aborted();
  static HartDecision WithDocument(std::wstring document);

  HartDecision& After(DWORD milliseconds) {
    timing = HartTiming::Later;
    delayMs = milliseconds;
    return *this;
  }
  HartDecision& InCall() {
    timing = HartTiming::InCall;
    return *this;
  }
  HartDecision& NeverAnswered() {
    timing = HartTiming::Never;
    return *this;
  }
  HartDecision& Now() {
    timing = HartTiming::AtOnce;
    return *this;
  }
  HartDecision& InvokeIdInOtherCase() {
    otherCaseInvokeId = true;
    return *this;
  }
  HartDecision& Twice() {
    copies = 2;
    return *this;
  }
  HartDecision& Stale() {
    stale = true;
    return *this;
  }
  HartDecision& WithParentInformation(std::wstring document) {
    parentInformation = std::move(document);
    return *this;
  }
};

// The interface behind the channel. Decide runs on the thread of the request call, inside it,
// with no lock of the channel held; it is asked for connect, disconnect and transaction requests
// that the channel itself accepted (a well-formed document of the right kind, a known connection),
// for every abort whose document reads (only HartOutcome::Fail counts: the abort then fails and
// the connection stays), and for GetSupportedProtocols (HartOutcome::Fail, or a document in place
// of the channel's protocol list). A responder that several threads use guards itself.
class IHartResponder {
 public:
  virtual ~IHartResponder() = default;
  virtual HartDecision Decide(const HartRequest& request) = 0;
};

}  // namespace frame
