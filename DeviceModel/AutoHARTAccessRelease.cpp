/*
 * Ties ownership of the HART access object to a scope, with m_Held telling whether anything is
 * left to release. A constructor that throws leaves no object behind, so ownership that was not
 * obtained is not given back.
 */
#include "DeviceModel/AutoHARTAccessRelease.h"

#include "communication/HART/HartAccessSynchron.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"

namespace {
const char kSourceFile[] = ".\\AutoHARTAccessRelease";
}  // namespace

CAutoHARTAccessRelease::CAutoHARTAccessRelease(CHartAccessSynchron* access, DWORD timeoutMs) : m_Access(access) {
  if (!m_Access->ObtainOwnership(timeoutMs))
    throw CBaseException(FormatLocation(L"CAutoHARTAccessRelease::CAutoHARTAccessRelease", kSourceFile, __LINE__),
                         _bstr_t(L"Timeout on Device Access object occured."), _bstr_t(L""));
  m_Held = 1;
}

CAutoHARTAccessRelease::~CAutoHARTAccessRelease() {
  // A destructor lets nothing out: a failed release is logged.
  TryAndLog(L"", CATCH_LOCATION(kSourceFile), [this] { Release(); });
}

void CAutoHARTAccessRelease::Release() {
  if (!m_Held) return;
  // Cleared before the call, so a release that throws is not tried again by the destructor.
  m_Held = 0;
  m_Access->ReleaseOwnership();
}
