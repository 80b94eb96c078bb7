/*
 * Each factory starts from a default decision (regular answer, at once, one copy) and changes only
 * what its case needs, so the timing modifiers can be chained on the returned value.
 */
#include "frame/HartResponder.h"

namespace frame {

const wchar_t* HartRequestKindName(HartRequestKind kind) {
  switch (kind) {
    case HartRequestKind::Connect: return L"ConnectRequest";
    case HartRequestKind::Disconnect: return L"DisconnectRequest";
    case HartRequestKind::Transaction: return L"TransactionRequest";
    case HartRequestKind::Abort: return L"Abort";
    case HartRequestKind::SupportedProtocols: return L"GetSupportedProtocols";
    case HartRequestKind::SequenceBegin: return L"SequenceBegin";
    case HartRequestKind::SequenceStart: return L"SequenceStart";
    case HartRequestKind::SequenceEnd: return L"SequenceEnd";
  }
  // Reached only for a value outside the enumeration; callers get an empty text, not a null
  // pointer.
  return L"";
}

HartDecision HartDecision::Reply(HartReply reply) {
  HartDecision d;
  d.reply = std::move(reply);
  return d;
}

HartDecision HartDecision::Error(FdtCommunicationError error, std::wstring errorCode, std::wstring descriptor) {
  HartDecision d;
  d.outcome = HartOutcome::CommunicationError;
  d.error = HartCommunicationError{error, std::move(errorCode), std::move(descriptor)};
  return d;
}

HartDecision HartDecision::Refused() {
  HartDecision d;
  d.outcome = HartOutcome::Refuse;
  return d;
}

HartDecision HartDecision::Failed(HRESULT hr) {
  HartDecision d;
  d.outcome = HartOutcome::Fail;
  d.hr = hr;
  return d;
}

HartDecision HartDecision::Aborted() {
  HartDecision d;
  d.outcome = HartOutcome::AbortConnection;
  return d;
}

HartDecision HartDecision::WithDocument(std::wstring document) {
  HartDecision d;
  // The outcome stays Answer, so only the text is replaced. An empty string still counts as a
  // replacement, because the optional is then set.
  d.document = std::move(document);
  return d;
}

}  // namespace frame
