/*
 * Keeps the ids of the observed parameters in the order they were added and describes them as XML
 * on request. Adding or removing an id changes only the list and sends a notification; names,
 * labels and units are looked up afresh each time the document is built.
 */
#include "DeviceModel/ObserveService.h"

#include <algorithm>

#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/Parameters.h"
#include "dtmbase/UIManager.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

constexpr ULONG kOnlineMemoryId = 2;

}  // namespace

CObserveService::CObserveService(const CObserveEnvironment& environment)
    : m_pParameters(environment.m_pParameters), m_pUIManager(environment.m_pUIManager) {}

void CObserveService::NotifyListChanged() {
  // Without a UI manager the list still changes, only unannounced.
  if (m_pUIManager) m_pUIManager->NotifyAll(OBSERVE_NOTIFICATION_LIST_CHANGED, L"");
}

void CObserveService::AddObservedParameter(ULONG id) {
  // Keeps each id unique, which is why removal can stop at the first match.
  if (std::find(m_ObservedIds.begin(), m_ObservedIds.end(), id) != m_ObservedIds.end()) return;
  m_ObservedIds.push_back(id);
  NotifyListChanged();
}

void CObserveService::RemoveObservedParameter(ULONG id) {
  const auto found = std::find(m_ObservedIds.begin(), m_ObservedIds.end(), id);
  if (found == m_ObservedIds.end()) return;
  m_ObservedIds.erase(found);
  NotifyListChanged();
}

_bstr_t CObserveService::GetObserveUIParams() {
  try {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(L"<ObserveUIParams/>", false, GetNullNamespaceManager());
    IXMLDOMNodePtr root = document->selectSingleNode(L"//ObserveUIParams");
    if (!root) return L"";
    for (ULONG id : m_ObservedIds) {
      // The memory writes its own line for an id it lacks.
      CParameterBase* parameter = m_pParameters->GetMemory(kOnlineMemoryId)->GetParameter(id);
      // The id is skipped but stays in the list, so it appears in a later document once the memory
      // holds it.
      if (!parameter) continue;
      IXMLDOMElementPtr element = document->createElement(L"Parameter");
      CXMLUtilities::SetAttributeValue(element, L"parameterID", CConversions::to_uint_string(id));
      CXMLUtilities::SetAttributeValue(element, L"name", parameter->GetName());
      CXMLUtilities::SetAttributeValue(element, L"label", GetText(parameter->GetLabel()));
      CXMLUtilities::SetAttributeValue(element, L"unit", parameter->GetUnitText());
      root->appendChild(element);
    }
    return document->Getxml();
  } catch (...) {
    // A failure at any parameter discards the whole document, so callers never get a partial one.
    return L"";
  }
}
