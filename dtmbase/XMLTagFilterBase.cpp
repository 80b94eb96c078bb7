/*
 * Carries out the filters' DOM edits through CXMLUtilities and writes one log line for each, so
 * the filters themselves hold only the rules. The three edits run inside TryAndLog under noexcept
 * signatures: a failure ends that one edit, and the calling filter goes on to its next rule.
 */
#include "dtmbase/XMLTagFilterBase.h"

#include "dtmbase/DTMStatus.h"
#include "foundation/CatchCascade.h"
#include "foundation/Logger.h"
#include "foundation/XMLUtilities.h"

namespace {

constexpr const char* kSourceFile = ".\\XMLTagFilterBase";

_bstr_t Quoted(const _bstr_t& text) { return _bstr_t(L"\"") + text + L"\""; }

}  // namespace

// Falls back to an empty context when there is no status or its tag cannot be read. The exception
// is swallowed here because the edits evaluate this call as an argument of TryAndLog, before its
// protection begins.
_bstr_t CXMLTagFilterBase::LogContext() noexcept {
  try {
    return m_Status ? m_Status->GetDeviceTag() : _bstr_t(L"");
  } catch (...) {
  }
  return L"";
}

void CXMLTagFilterBase::RemoveXMLAttribute(IXMLDOMNode* element, const _bstr_t& name, const _bstr_t& documentName,
                                           LONG level) noexcept {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    CXMLUtilities::RemoveXMLAttribute(element, name);
    GetLogger()->Log(level, LogContext(), FormatLocation(L"CXMLTagFilterBase::RemoveXMLAttribute", kSourceFile, __LINE__),
                     _bstr_t(L"Removed attribute ") + Quoted(name) + L" from node " + Quoted(element->GetnodeName()) +
                         L" in " + documentName,
                     L"");
  });
}

void CXMLTagFilterBase::RemoveXMLElement(IXMLDOMNode* element, const _bstr_t& documentName, LONG level) noexcept {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // The name is read first: the removed element is gone from the document afterwards.
    const _bstr_t nodeName = element ? element->GetnodeName() : _bstr_t(L"");
    CXMLUtilities::RemoveXMLElement(element);
    GetLogger()->Log(level, LogContext(), FormatLocation(L"CXMLTagFilterBase::RemoveXMLElement", kSourceFile, __LINE__),
                     _bstr_t(L"Removed element ") + Quoted(nodeName) + L" from " + documentName, L"");
  });
}

void CXMLTagFilterBase::ReplaceXMLElement(IXMLDOMNode* oldElement, IXMLDOMNode* newElement, const _bstr_t& documentName,
                                          LONG level) noexcept {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    // Read before the swap, while the old element still stands in the document. The new element's
    // name is read afterwards, for the log line only.
    const _bstr_t oldName = oldElement ? oldElement->GetnodeName() : _bstr_t(L"");
    CXMLUtilities::ReplaceXMLElement(oldElement, newElement);
    GetLogger()->Log(level, LogContext(), FormatLocation(L"CXMLTagFilterBase::ReplaceXMLElement", kSourceFile, __LINE__),
                     _bstr_t(L"Replaced element ") + Quoted(oldName) + L" with " + Quoted(newElement->GetnodeName()) +
                         L" from " + documentName,
                     L"");
  });
}
