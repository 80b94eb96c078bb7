// CManageEditSessionPredicate: selects queued edit-session requests (kind 3) of one sub-kind, and
// optionally only those that one user interface (its ProgID in the request's name) asked for.
#pragma once

#include "dtmbase/WorkerQueue.h"
#include "dtmcore/CommandRequest.h"

class CManageEditSessionPredicate : public Threading::CPredicateBase<CommandRequest> {
 public:
  static constexpr LONG kEditSessionKind = 3;

  // Every request of the sub-kind.
  explicit CManageEditSessionPredicate(LONG subKind) : m_SubKind(subKind), m_CompareName(false) {}
  // The requests of the sub-kind whose name is the given one; every one of them with matchAny.
  CManageEditSessionPredicate(LONG subKind, const _bstr_t& name, bool matchAny)
      : m_SubKind(subKind), m_Name(name), m_CompareName(!matchAny) {}

  bool operator()(CommandRequest* request) const override {
    if (!request || request->kind != kEditSessionKind || request->subKind != m_SubKind) return false;
    return !m_CompareName || request->name == m_Name;
  }

 private:
  LONG m_SubKind;
  _bstr_t m_Name = L"";
  bool m_CompareName;
};
