/*
 * Keeps one parsed user-information document and answers queries on it by XPath. Loading parses
 * and checks a new document before swapping it in, and the swap and the queries take the same
 * mutex.
 */
#include "documents/UserInfo.h"

#include "documents/FdtEnumerations.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/fdt/FdtTypes.h"

namespace {
const char kFile[] = ".\\UserInfo";
const wchar_t kUserInformationNamespace[] = L"x-schema:FDTUserInformationSchema.xml";
}  // namespace

void CUserInfo::LoadFromXML(const _bstr_t& xml) {
  TryAndRethrow(CODE_LOCATION(L"CUserInfo::LoadFromXML", kFile), [&] {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, true, GetFdtCommonNamespaceManager());
    // Checked before it replaces the held document, so that a refused document changes nothing.
    GetXMLLoader()->CheckNamespace(document, kUserInformationNamespace);
    // Locked only for the swap, so readers are not held up while the new text is parsed and
    // validated.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Document = document;
  });
}

LONG CUserInfo::GetUserLevel() {
  std::lock_guard<std::mutex> lock(m_Lock);
  LONG level = FdtUserLevel_observer;
  if (m_Document) StringToFdtUserLevel(CXMLUtilities::GetNodeValue(m_Document, L"//@userLevel"), level);
  return level;
}

// Name and line are passed along so that the exception points at the public method, not at
// IsFlagSet.
bool CUserInfo::IsAdministrator() { return IsFlagSet(L"CUserInfo::IsAdministrator", __LINE__, L"//@administrator"); }

bool CUserInfo::IsOEMService() { return IsFlagSet(L"CUserInfo::IsOEMService", __LINE__, L"//@oemService"); }

bool CUserInfo::IsFlagSet(const wchar_t* function, LONG line, const wchar_t* xpath) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_Document) throw CBaseException(FormatLocation(function, kFile, line), DTM_E_NOT_INITIALIZED, L"");
  // The text must match exactly: "true" answers false.
  return CXMLUtilities::GetNodeValue(m_Document, xpath) == _bstr_t(L"1");
}
