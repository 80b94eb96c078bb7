#include "DtmSpecific/InitializerGuard.h"

#include "foundation/ErrorCodes.h"

void CInitializerGuard::Record() noexcept {
  m_Failed = true;
  try {
    m_Error = TranslateCurrentException(m_Location.Format());
  } catch (...) {
    // Translating failed itself (no memory for the texts): the failure stays, as an unknown error.
    m_Error = CBaseException(DTM_E_UNKNOWN);
  }
}

void CInitializerGuard::LogFailure() noexcept {
  if (!m_Failed || m_Logged) return;
  m_Logged = true;
  LogException(L"", m_Error);
}
