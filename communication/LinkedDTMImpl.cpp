/*
 * Keeps a local copy of what a child DTM reports and answers the getters from it without
 * contacting the child. Update fills that copy through a short-lived proxy. SetBusInformation
 * writes to the child first and then reads it again, so the copy shows what the child reports and
 * not merely what was sent.
 */
#include "communication/LinkedDTMImpl.h"

#include "communication/BusInformation.h"
#include "communication/DTMProxy.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/XMLUtilities.h"

namespace {

const char kFile[] = ".\\LinkedDTMImpl";

}  // namespace

CLinkedDTMImpl::CLinkedDTMImpl() = default;
CLinkedDTMImpl::~CLinkedDTMImpl() = default;

bool CLinkedDTMImpl::Initialize(const _bstr_t& systemTag, CBusInformation* busInformation, IContainerServices* services) {
  // Ownership passes before the read, so the caller must not delete the object even when false
  // comes back.
  m_Bus.reset(busInformation);
  m_SystemTag = systemTag;
  m_Services = services;
  return Update();
}

bool CLinkedDTMImpl::Update() {
  return TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    // The proxy gives the child back when it ends, also after a failure.
    CDTMProxy proxy(m_Services, m_SystemTag);
    CDTMParameterDocumentImpl document;
    proxy.GetBusInformation(document);
    IXMLDOMDocument2Ptr dom = document.GetDocument();
    const _bstr_t tag = CXMLUtilities::GetNodeValue(dom, L"//DtmDevice/@fdt:tag");
    const _bstr_t deviceTypeName = CXMLUtilities::GetNodeValue(dom, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name");
    // This is the last step that can fail; the tag and the type name wait in locals until it is
    // done, so the members never mix old and new readings.
    document.GetBusInformation(m_Bus.get());
    m_Tag = tag;
    m_DeviceTypeName = deviceTypeName;
  });
}

void CLinkedDTMImpl::SetBusInformation(const _bstr_t& busInformation) {
  if (!m_Bus)
    throw CBaseException(FormatLocation(L"CLinkedDTMImpl::SetBusInformation", kFile, __LINE__), DTM_E_NOT_INITIALIZED,
                         L"");
  {
    // The inner block ends this proxy before Update opens its own for the same child.
    CDTMProxy proxy(m_Services, m_SystemTag);
    // Parsing into a clone keeps a rejected text from altering the held bus information.
    std::unique_ptr<CBusInformation> copy(m_Bus->Clone());
    // A text without the form's element would send a BusInformation without a place on the bus.
    if (!copy->Parse(busInformation))
      throw CBaseException(FormatLocation(L"CLinkedDTMImpl::SetBusInformation", kFile, __LINE__),
                           DTM_E_INVALID_ARGUMENT, L"");
    proxy.SetBusInformation(copy.get());
  }
  // The write is already done here, so a failed read is only logged and the earlier values stay.
  Update();
}

_bstr_t CLinkedDTMImpl::GetBusInformation() { return m_Bus ? m_Bus->GetXML() : _bstr_t(L""); }
