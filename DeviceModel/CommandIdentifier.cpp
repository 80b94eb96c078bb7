/*
 * Loads an XML text, finds its CommandIdentifier root and converts two attributes into the command
 * and transaction numbers.
 */
#include "DeviceModel/CommandIdentifier.h"

#include "foundation/Conversions.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/ComError.h"

void CCommandIdentifierHelper::ReadCommandIdentifier(const _bstr_t& xmlText) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xmlText, false, GetFdtCommonNamespaceManager());
  if (!document) _com_issue_error(E_POINTER);
  IXMLDOMNodePtr element = document->selectSingleNode(L"CommandIdentifier");
  // Both numbers keep their previous values here, which is -1 if nothing was read before.
  if (!element) return;
  // Conversion through BYTE in base 10 limits each number to 0 to 255.
  const BYTE commandNumber = CConversions::to_uint8(CXMLUtilities::GetNodeValue(element, L"./@commandNumber"), 10);
  m_CommandNumber = commandNumber;
  const BYTE transactionNumber = CConversions::to_uint8(CXMLUtilities::GetNodeValue(element, L"./@commandTransaction"), 10);
  m_TransactionNumber = transactionNumber;
}
