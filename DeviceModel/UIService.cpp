/*
 * Serves user-interface requests by pointing shared builders at the requested memory and letting
 * them produce the document text. The builders remember that memory between calls, so choosing it
 * and building from it happen under one hold of the registry's critical section. Typed values
 * bypass the builders and go straight to the parameter, with the old and new text sent to the
 * audit trail. Edit actions take the section only for the lookup. CUIService adds the layout
 * builder; if its file fails to load it drops all builders, and the null tests in the document
 * methods then select the empty answers.
 */
#include "DeviceModel/UIService.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/AuditService.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/LayoutBuilder.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/ViewBuilder.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/AuditTrailEvent.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMBase.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

constexpr LONG kErrorLevel = 0;
// Given as the failure location by both classes, the derived constructor included.
constexpr const char kFile[] = ".\\UIServiceBase";
constexpr const wchar_t* kPreEditFailure = L"Error in ExecutePreEditActions()";
constexpr const wchar_t* kNoViewBuilder = L"Error in CUIServiceBase::GetViewData - there is no view builder available";
constexpr const wchar_t* kNoDescriptionBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no parameter description builder available";
constexpr const wchar_t* kNoCustomDescriptionBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no custom parameter description builder available";
constexpr const wchar_t* kNullTypePointer =
    L"Error in CUIServiceBase::GetParameterDescription - the pointer for ParameterType is NULL";
constexpr const wchar_t* kNoLayoutBuilder =
    L"Error in CUIService::GetLayoutDescription - there is no layout builder available";
constexpr const wchar_t* kUnknownConstructorError = L"Unknown error in UI Service Constructor";
constexpr const wchar_t* kLoadFailureReport = L"Error Loading UI Description! DTM's User Interfaces won't work!";

}  // namespace

CUIServiceBase::CUIServiceBase(IParameters* parameterRegistry, ICommunication* communicationService,
                               ICommonServices* commonServices, IDocumentationService* documentationService,
                               CDTMBase* dtmBase, IAuditService* auditService, IOperations* operations)
    : m_pParameterRegistry(parameterRegistry),
      m_pCommunicationService(communicationService),
      m_pCommonServices(commonServices),
      m_pDocumentationService(documentationService),
      m_pDTMBase(dtmBase),
      m_pAuditService(auditService),
      m_pOperations(operations) {
  // Without a registry both builders stay null. A non-null builder therefore implies a registry,
  // which is why the document methods test only the builder before they use the registry.
  if (!m_pParameterRegistry) return;
  IVirtualMemory* selected = m_pParameterRegistry->GetSelectedMemory();
  m_pDescriptionBuilder = new CParameterDescriptionBuilder(selected);
  // Made second because it receives the description builder's pointer. Both classes' copies of
  // that pointer must change together, as ReplaceParameterDescriptionBuilder does.
  m_pViewBuilder = new CViewBuilder(m_pDescriptionBuilder, m_pOperations, selected);
}

CUIServiceBase::~CUIServiceBase() {
  delete m_pDescriptionBuilder;
  delete m_pViewBuilder;
}

// Without a logger the line is dropped, and the caller has only the returned text to go by.
void CUIServiceBase::LogError(const _bstr_t& message, const _bstr_t& extra) {
  if (m_pCommonServices && m_pCommonServices->GetLogger())
    m_pCommonServices->GetLogger()->Log(kErrorLevel, message, extra);
}

_bstr_t CUIServiceBase::GetViewData(LONG memoryId, const _bstr_t& listOfControls) {
  if (!m_pViewBuilder) {
    LogError(kNoViewBuilder);
    return EMPTY_VIEW_DATA;
  }
  // Held until the text is built. If it were released after SetVirtualMemory, a request for
  // another memory could redirect the builder halfway through.
  CAutoLock lock(m_pParameterRegistry->GetCriticalSection());
  m_pViewBuilder->SetVirtualMemory(m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId)));
  _bstr_t viewData;
  return m_pViewBuilder->GetViewData(viewData, listOfControls);
}

_bstr_t CUIServiceBase::GetViewData(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) {
  if (!m_pViewBuilder) {
    LogError(kNoViewBuilder);
    return EMPTY_VIEW_DATA;
  }
  // The section is recursive: the layout operation may take it as well.
  CAutoLock lock(m_pParameterRegistry->GetCriticalSection());
  // A virtual call, so the derived service decides where the layout comes from. It comes before
  // the memory is set, and the view builder then works from this text and the view id.
  const _bstr_t layout = GetViewLayoutDescription(userInfo, progId, memoryId, viewId);
  m_pViewBuilder->SetVirtualMemory(m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId)));
  _bstr_t viewData;
  return m_pViewBuilder->GetViewData(viewData, layout, viewId);
}

_bstr_t CUIServiceBase::GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType) {
  if (!parameterType) {
    LogError(kNullTypePointer);
    return EMPTY_CONTROL_DATA;
  }
  // No return here: the cast of a null pointer gives null, so a missing builder logs this line and
  // then takes the same exit as a builder without the typed interface, which logs a second one.
  if (!m_pDescriptionBuilder) LogError(kNoDescriptionBuilder);
  auto* custom = dynamic_cast<ICustomParameterDescriptionBuilder*>(m_pDescriptionBuilder);
  if (!custom) {
    LogError(kNoCustomDescriptionBuilder);
    *parameterType = PARAMETER_TYPE_NOT_PRIMITIVE;
    return EMPTY_CONTROL_DATA;
  }
  CAutoLock lock(m_pParameterRegistry->GetCriticalSection());
  // The registry's error for an unknown memory id reaches the caller.
  custom->SetVirtualMemory(m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId)));
  _bstr_t description;
  return custom->GetParameterDescription(description, static_cast<ULONG>(parameterId), parameterType);
}

_bstr_t CUIServiceBase::GetParameterDescription(LONG memoryId, LONG parameterId) {
  // This form needs only the basic interface, so it also works with a replacement builder that the
  // typed form would turn away.
  if (!m_pDescriptionBuilder) {
    LogError(kNoDescriptionBuilder);
    return EMPTY_CONTROL_DATA;
  }
  CAutoLock lock(m_pParameterRegistry->GetCriticalSection());
  m_pDescriptionBuilder->SetVirtualMemory(m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId)));
  _bstr_t description;
  return m_pDescriptionBuilder->GetParameterDescription(description, static_cast<ULONG>(parameterId), true);
}

// The returned text is the only result: empty means accepted. The same string serves as the
// parameter's message output, so a refusal reaches the user in the parameter's own words.
_bstr_t CUIServiceBase::SetEngineeringValue(LONG memoryId, LONG parameterId, const _bstr_t& value) {
  _bstr_t error(L"");
  if (!m_pParameterRegistry) {
    error = GetText(L"UISERVICE_UNKNOWN_ERROR");
    LogError(error);
    return error;
  }
  CAutoLock lock(m_pParameterRegistry->GetCriticalSection());
  try {
    IVirtualMemory* memory = m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId));
    CParameterBase* parameter = memory->GetParameter(static_cast<ULONG>(parameterId));
    if (!parameter) {
      error = GetText(L"UISERVICE_NONEXISTENT_PARAM");
      LogError(error, _bstr_t(L"ParameterID: ") + CConversions::to_string(parameterId));
      return error;
    }
    // Read before the set, which replaces the value the audit event needs as its old text.
    const _bstr_t before = parameter->GetEngineeringValue();
    if (!parameter->SetFromEngineeringValue(value, error)) {
      // A refusal without a message would return an empty text and look like success, so a general
      // text takes its place. Refusals return from here without an error line in the log.
      if (error.length() == 0) error = GetText(L"UISERVICE_UNKNOWN_FAIL");
      return error;
    }
    // Read back instead of using the typed text, because the parameter may keep another form of
    // it: a packed ASCII parameter upper-cases its input, so "ab" is recorded as "AB".
    const _bstr_t after = parameter->GetEngineeringValue();
    if (m_pAuditService) {
      CAuditTrailEvent event;
      // There is no comparison of the two texts, so accepting an unchanged value is recorded as
      // well.
      event.InitVariableEvent(parameter->GetName(), before, after);
      m_pAuditService->LogAuditTrailEvent(event.GetXML(), true);
    }
    return L"";
  } catch (const std::invalid_argument&) {
    // Chosen by exception type alone: an invalid_argument from any step of the block, not just the
    // memory lookup, gets this text.
    error = GetText(L"UISERVICE_NONEXISTENT_VIEW");
  } catch (...) {
    error = GetText(L"UISERVICE_UNKNOWN_ERROR");
  }
  LogError(error);
  return error;
}

void CUIServiceBase::ReplaceParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) {
  // Passing the builder already in use must do nothing, since the code below would delete it and
  // then keep the dead pointer.
  if (!builder || builder == m_pDescriptionBuilder) return;
  if (!m_pViewBuilder) {
    // Nothing could use it: ownership passed to the service, which has no builders.
    delete builder;
    return;
  }
  CAutoLock lock(m_pParameterRegistry->GetCriticalSection());
  // The view builder is switched before the old builder is deleted, so it never holds a pointer to
  // a destroyed object. The section keeps requests from using either builder in between.
  m_pViewBuilder->SetParameterDescriptionBuilder(builder);
  delete m_pDescriptionBuilder;
  m_pDescriptionBuilder = builder;
}

// For derived code that can run without a registry; the methods that have already established
// there is one ask it directly.
CRITICAL_SECTION* CUIServiceBase::RegistrySection() const {
  return m_pParameterRegistry ? m_pParameterRegistry->GetCriticalSection() : nullptr;
}

CPrimitiveParameter* CUIServiceBase::FindPrimitiveParameter(LONG memoryId, LONG parameterId) {
  if (!m_pParameterRegistry) return nullptr;
  CAutoLock lock(m_pParameterRegistry->GetCriticalSection());
  IVirtualMemory* memory = m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId));
  // One cast covers both misses: a null from GetParameter stays null, and a parameter of another
  // kind becomes null.
  return dynamic_cast<CPrimitiveParameter*>(memory->GetParameter(static_cast<ULONG>(parameterId)));
}

// Exceptions from the lookup or the action pass through. ExecutePreEditActions relies on this and
// catches them control by control.
void CUIServiceBase::ExecutePreEditAction(LONG memoryId, LONG parameterId) {
  if (CPrimitiveParameter* parameter = FindPrimitiveParameter(memoryId, parameterId)) parameter->ExecutePreEditAction();
}

void CUIServiceBase::ExecutePostEditAction(LONG memoryId, LONG parameterId) {
  if (CPrimitiveParameter* parameter = FindPrimitiveParameter(memoryId, parameterId)) parameter->ExecutePostEditAction();
}

void CUIServiceBase::ExecutePreEditActions(LONG memoryId, const _bstr_t& layout, LONG viewId) {
  try {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(layout, false, GetNullNamespaceManager());
    // For view id 12 the path ends in GenericView[@viewId='12']. The first match is used.
    const std::wstring path = L"//UILayoutDescription/ApplicationArea/GenericView[@viewId='" +
                              std::wstring(CConversions::to_long_string(viewId).wstr()) + L"']";
    IXMLDOMNodePtr view = document->selectSingleNode(path.c_str());
    // A view that the layout does not contain is no error: nothing runs and nothing is logged.
    if (!view) return;
    // Only the view's own controls: the tags of the choices of an option control name no parameter.
    ForEachTaggedControl(view, [&](const IXMLDOMNodePtr&, const IXMLDOMNodePtr& tag) {
      // The try sits inside the loop body so that one bad control does not keep the later ones
      // from running.
      try {
        ExecutePreEditAction(memoryId, CConversions::to_long(tag->Gettext(), 10));
      } catch (...) {
        // No parameter id (a method name, an image's empty tag): skipped.
      }
    });
  } catch (...) {
    // Reached by failures outside a single control's action, such as a layout that cannot be
    // parsed.
    LogCurrentException(kPreEditFailure, CATCH_LOCATION(kFile));
  }
}

void CUIServiceBase::ExecutePreEditActions(LONG memoryId, const _bstr_t& listOfControls) {
  try {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(listOfControls, true, GetNullNamespaceManager());
    // Matches only Control elements directly below the root; nested ones are not run.
    IXMLDOMNodeListPtr controls = document->selectNodes(L"/ListOfControls/Control");
    // A missing node list counts as empty, so the loop is skipped.
    const LONG count = controls ? controls->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
      const _bstr_t tag = CXMLUtilities::GetAttributeValue(controls->Getitem(i), L".", L"tag");
      try {
        ExecutePreEditAction(memoryId, CConversions::to_long(tag, 10));
      } catch (...) {
        // No parameter id: skipped.
      }
    }
  } catch (...) {
    LogCurrentException(kPreEditFailure, CATCH_LOCATION(kFile));
  }
}

void CUIServiceBase::SetExpiryTime(ULONG seconds) {
  // Stored even when there is no builder, so GetExpiryTime still answers with it.
  m_ExpiryTime = seconds;
  if (m_pDescriptionBuilder) m_pDescriptionBuilder->SetExpiryTime(seconds);
}

CUIService::CUIService(IParameters* parameterRegistry, ICommunication* communicationService,
                       ICommonServices* commonServices, IDocumentationService* documentationService, CDTMBase* dtmBase,
                       IAuditService* auditService, IOperations* operations, const _bstr_t& layoutFilePath)
    : CUIServiceBase(parameterRegistry, communicationService, commonServices, documentationService, dtmBase,
                     auditService, operations),
      m_LayoutFilePath(layoutFilePath) {
  // The base constructor has already made its builders when this body starts, so a failed load has
  // to take them away again.
  _bstr_t failure;
  try {
    m_pLayoutBuilder = new CLayoutBuilder();
    m_pLayoutBuilder->LoadLayoutFile(layoutFilePath);
    // Success leaves here. Everything after the handlers is the failure path they share, with the
    // reason in the string.
    return;
  } catch (const CBaseException& e) {
    // This handler stands before the std::exception one so that such an error contributes its own
    // error text.
    failure = e.GetErrorText();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = kUnknownConstructorError;
  }
  LogError(failure);
  // The report must not keep the service from being made.
  if (m_pDTMBase) TryAndLog(L"", CATCH_LOCATION(kFile), [&] { m_pDTMBase->SignalError(kLoadFailureReport); });
  // Each pointer is cleared after its delete: the methods test it to choose the empty answer, and
  // the destructors delete it again, which is harmless only for null. The registry pointer stays,
  // so SetEngineeringValue and the edit actions keep working after a failed load.
  delete m_pDescriptionBuilder;
  m_pDescriptionBuilder = nullptr;
  delete m_pViewBuilder;
  m_pViewBuilder = nullptr;
  delete m_pLayoutBuilder;
  m_pLayoutBuilder = nullptr;
}

CUIService::~CUIService() { delete m_pLayoutBuilder; }

_bstr_t CUIService::GetLayoutDescription(CUserInfo*, const _bstr_t& progId, LONG memoryId) {
  if (!m_pLayoutBuilder) {
    LogError(kNoLayoutBuilder);
    return EMPTY_LAYOUT_DESCRIPTION;
  }
  // A service made without a registry has no memory to give and no section to take.
  CAutoLock lock(RegistrySection());
  // The layout builder is made whether or not there is a registry, so unlike the view methods this
  // one can get here without one and has to test for it.
  m_pLayoutBuilder->SetVirtualMemory(
      m_pParameterRegistry ? m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId)) : nullptr);
  return m_pLayoutBuilder->GetLayoutDescription(progId);
}

// The base's GetViewData for a view id calls this, so with this class the view builder is handed
// the empty layout.
_bstr_t CUIService::GetViewLayoutDescription(CUserInfo*, const _bstr_t&, LONG, LONG) { return EMPTY_LAYOUT_DESCRIPTION; }
