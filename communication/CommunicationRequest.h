// CCommunicationRequest: one request sent to the communication channel and, later, the response
// to it. Copies share the strings by reference count.
#pragma once

#include "platform/com/Bstr.h"

class CCommunicationRequest {
 public:
  enum RequestType : LONG {
    RequestConnect = 0,
    RequestDisconnect = 1,
    RequestTransaction = 2,
    RequestAny = 3,
  };

  // Empty strings, RequestAny, neither kept nor aborted.
  CCommunicationRequest() = default;
  // A pending request as it is filed when it is sent.
  CCommunicationRequest(LONG type, const _bstr_t& invokeId, bool keep);
  CCommunicationRequest(const CCommunicationRequest&) = default;
  CCommunicationRequest& operator=(const CCommunicationRequest&) = default;
  virtual ~CCommunicationRequest() = default;

  void SetInvokeId(const _bstr_t& invokeId) { m_InvokeId = invokeId; }
  _bstr_t GetInvokeId() const { return m_InvokeId; }
  void SetType(LONG type) { m_Type = type; }
  LONG GetType() const { return m_Type; }
  // The pending entry stays after a response (several responses are expected).
  bool IsKept() const { return m_Keep; }
  bool IsAborted() const { return m_Aborted; }
  _bstr_t GetResponse() const { return m_Response; }
  // Stores the response and clears the aborted flag.
  void SetResponse(const _bstr_t& response);
  // An abort failed the request: no response, aborted set.
  void MarkAborted();

  // Whether the response record answers this one as a waiter: a waiter without invoke id and of
  // type RequestAny takes any response; one with an invoke id takes the response of the same
  // invoke id (exact, case-sensitive); otherwise a type other than RequestAny takes the
  // responses of that type.
  bool Matches(const CCommunicationRequest& response) const;

 private:
  _bstr_t m_Response = L"";
  _bstr_t m_InvokeId = L"";
  bool m_Aborted = false;
  LONG m_Type = RequestAny;
  bool m_Keep = false;
};
