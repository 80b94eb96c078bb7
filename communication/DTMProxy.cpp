/*
 * Fetches a child DTM on demand and moves its parameter document in and out under one fixed path.
 * Both transfers go through ParameterFace, which loads the child itself, so no LoadDTM call is
 * needed beforehand. SetBusInformation chains them: read, change, write, then read again and
 * compare. After ReleaseDTM the proxy stays usable, because the next transfer fetches the child
 * anew.
 */
#include "communication/DTMProxy.h"

#include <memory>

#include "communication/BusInformation.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "dtmbase/ContainerServices.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"

namespace {

const char kFile[] = ".\\DTMProxy";
const wchar_t kParameterPath[] = L"FDT";

[[noreturn]] void ThrowAt(const wchar_t* function, LONG line, WORD code, const _bstr_t& additionalInfo = L"") {
  throw CBaseException(FormatLocation(function, kFile, line), code, additionalInfo);
}

}  // namespace

CDTMProxy::CDTMProxy(IContainerServices* services, const _bstr_t& systemTag)
    : m_SystemTag(systemTag), m_Services(services) {}

CDTMProxy::~CDTMProxy() {
  try {
    ReleaseDTM();
  } catch (...) {
    // The services never throw; a failing release of the pointer must not leave a destructor.
  }
}

IDtmPtr CDTMProxy::LoadDTM() {
  if (!m_Dtm) {
    if (!m_Services) ThrowAt(L"CDTMProxy::LoadDTM", __LINE__, DTM_E_NOT_INITIALIZED);
    m_Dtm = m_Services->GetDTMForSystemTag(m_SystemTag);
  }
  // A null answer leaves m_Dtm empty, so the next call asks the services again instead of
  // remembering the failure.
  if (!m_Dtm) ThrowAt(L"CDTMProxy::LoadDTM", __LINE__, DTM_E_NOT_IN_TOPOLOGY);
  return m_Dtm;
}

void CDTMProxy::ReleaseDTM() {
  if (!m_Dtm) return;
  // Forgotten first, so that the child is given back once even if the release fails.
  IDtmPtr child = m_Dtm;
  m_Dtm = nullptr;
  // m_Services needs no null test here, since m_Dtm can only be set once LoadDTM has found
  // services.
  m_Services->ReleaseDTMForSystemTag(m_SystemTag);
  child = nullptr;
}

IDtmParameterPtr CDTMProxy::ParameterFace(const wchar_t* function, LONG line) {
  LoadDTM();
  IDtmParameterPtr parameter(m_Dtm);
  if (!parameter) ThrowAt(function, line, DTM_E_INTERFACE_NOT_SUPPORTED, L"IDtmParameter");
  return parameter;
}

void CDTMProxy::GetBusInformation(CDTMParameterDocument& document) {
  IDtmParameterPtr parameter = ParameterFace(L"CDTMProxy::GetBusInformation", __LINE__);
  _bstr_t text;
  // A failed call gives no document, whatever it left in the out text.
  if (FAILED(parameter->GetParameters(_bstr_t(kParameterPath), text.GetAddress()))) text = L"";
  document.LoadTemplate(text);
}

void CDTMProxy::SetParameterDocument(CDTMParameterDocument& document) {
  IDtmParameterPtr parameter = ParameterFace(L"CDTMProxy::SetParameterDocument", __LINE__);
  const _bstr_t text = document.GetXML();
  // Starts as a refusal, so a child that returns success without writing the flag still counts as
  // not having accepted.
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = parameter->SetParameters(_bstr_t(kParameterPath), text, &accepted);
  if (FAILED(hr) || accepted != VARIANT_TRUE)
    ThrowAt(L"CDTMProxy::SetParameterDocument", __LINE__, DTM_E_PARAMETER_DOCUMENT_REJECTED);
}

void CDTMProxy::SetBusInformation(CBusInformation* busInformation) {
  TryAndRethrow(CODE_LOCATION(L"CDTMProxy::SetBusInformation", kFile), [&] {
    if (!busInformation) ThrowAt(L"CDTMProxy::SetBusInformation", __LINE__, DTM_E_INVALID_ARGUMENT);
    CDTMParameterDocumentImpl document;
    document.Initialize(nullptr, L"");
    // The child's present document is the starting point because SetParameterDocument sends a
    // whole document; one holding only the bus information would drop the other parameters.
    GetBusInformation(document);
    document.SetBusInformation(busInformation);
    SetParameterDocument(document);
    // What the child keeps now.
    GetBusInformation(document);
    // The clone is filled from the document read back, which leaves the caller's object untouched
    // as the value to compare against.
    std::unique_ptr<CBusInformation> check(busInformation->Clone());
    document.GetBusInformation(check.get());
    if (!check->IsEqual(busInformation))
      ThrowAt(L"CDTMProxy::SetBusInformation", __LINE__, DTM_E_PARAMETER_DOCUMENT_REJECTED);
  });
}
