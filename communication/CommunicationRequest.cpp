/*
 * Records how a request ended, by response or by abort, and decides whether a waiting record
 * accepts a given response.
 */
#include "communication/CommunicationRequest.h"

CCommunicationRequest::CCommunicationRequest(LONG type, const _bstr_t& invokeId, bool keep)
    : m_InvokeId(invokeId), m_Type(type), m_Keep(keep) {}

void CCommunicationRequest::SetResponse(const _bstr_t& response) {
  m_Response = response;
  m_Aborted = false;
}

void CCommunicationRequest::MarkAborted() {
  m_Response = L"";
  m_Aborted = true;
}

bool CCommunicationRequest::Matches(const CCommunicationRequest& response) const {
  const bool anyId = m_InvokeId.length() == 0;
  if (anyId && m_Type == RequestAny) return true;
  if (!anyId) {
    if (m_InvokeId == response.m_InvokeId) return true;
  }
  // Reached after an id mismatch too: a waiter of type 2 takes another id's type 2 response.
  return m_Type != RequestAny && m_Type == response.m_Type;
}
