#include "DeviceModel/UIService.h"

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/Parameters.h"
#include "foundation/LanguageSupport.h"

namespace {

constexpr LONG kErrorLevel = 0;
constexpr const wchar_t* kNoViewBuilder = L"Error in CUIServiceBase::GetViewData - there is no view builder available";
constexpr const wchar_t* kNoDescriptionBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no parameter description builder available";
constexpr const wchar_t* kNoCustomDescriptionBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no custom parameter description builder available";
constexpr const wchar_t* kNullTypePointer =
    L"Error in CUIServiceBase::GetParameterDescription - the pointer for ParameterType is NULL";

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
      m_pOperations(operations) {}

CUIServiceBase::~CUIServiceBase() { delete m_pDescriptionBuilder; }

void CUIServiceBase::LogError(const _bstr_t& message) {
  if (m_pCommonServices && m_pCommonServices->GetLogger())
    m_pCommonServices->GetLogger()->Log(kErrorLevel, message, L"");
}

// No view builder is made yet, so both forms answer the empty document.
_bstr_t CUIServiceBase::GetViewData(LONG, const _bstr_t&) {
  LogError(kNoViewBuilder);
  return EMPTY_VIEW_DATA;
}

_bstr_t CUIServiceBase::GetViewData(CUserInfo*, const _bstr_t&, LONG, LONG) {
  LogError(kNoViewBuilder);
  return EMPTY_VIEW_DATA;
}

_bstr_t CUIServiceBase::GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType) {
  if (!parameterType) {
    LogError(kNullTypePointer);
    return EMPTY_CONTROL_DATA;
  }
  if (!m_pDescriptionBuilder) LogError(kNoDescriptionBuilder);
  auto* custom = dynamic_cast<ICustomParameterDescriptionBuilder*>(m_pDescriptionBuilder);
  if (!custom) {
    LogError(kNoCustomDescriptionBuilder);
    *parameterType = PARAMETER_TYPE_NOT_PRIMITIVE;
    return EMPTY_CONTROL_DATA;
  }
  // The registry's error for an unknown memory id reaches the caller.
  if (m_pParameterRegistry) custom->SetVirtualMemory(m_pParameterRegistry->GetMemory(memoryId));
  _bstr_t description;
  return custom->GetParameterDescription(description, static_cast<ULONG>(parameterId), parameterType);
}

_bstr_t CUIServiceBase::GetParameterDescription(LONG memoryId, LONG parameterId) {
  if (!m_pDescriptionBuilder) {
    LogError(kNoDescriptionBuilder);
    return EMPTY_CONTROL_DATA;
  }
  if (m_pParameterRegistry) m_pDescriptionBuilder->SetVirtualMemory(m_pParameterRegistry->GetMemory(memoryId));
  _bstr_t description;
  return m_pDescriptionBuilder->GetParameterDescription(description, static_cast<ULONG>(parameterId), true);
}

_bstr_t CUIServiceBase::SetEngineeringValue(LONG, LONG, const _bstr_t&) { return GetText(L"UISERVICE_UNKNOWN_FAIL"); }

// The given builder is kept even when it is null, so that the service never answers through a
// builder it has deleted, and never drops one it was given.
void CUIServiceBase::ReplaceParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) {
  if (builder == m_pDescriptionBuilder) return;
  delete m_pDescriptionBuilder;
  m_pDescriptionBuilder = builder;
}

void CUIServiceBase::ExecutePreEditActions(LONG, const _bstr_t&, LONG) {}

void CUIServiceBase::ExecutePreEditActions(LONG, const _bstr_t&) {}

void CUIServiceBase::ExecutePostEditAction(LONG, LONG) {}

void CUIServiceBase::SetExpiryTime(ULONG seconds) {
  m_ExpiryTime = seconds;
  if (m_pDescriptionBuilder) m_pDescriptionBuilder->SetExpiryTime(seconds);
}

CUIService::CUIService(IParameters* parameterRegistry, ICommunication* communicationService,
                       ICommonServices* commonServices, IDocumentationService* documentationService, CDTMBase* dtmBase,
                       IAuditService* auditService, IOperations* operations, const _bstr_t& layoutFilePath)
    : CUIServiceBase(parameterRegistry, communicationService, commonServices, documentationService, dtmBase,
                     auditService, operations),
      m_LayoutFilePath(layoutFilePath) {}

CUIService::~CUIService() = default;

_bstr_t CUIService::GetLayoutDescription(CUserInfo*, const _bstr_t&, LONG) { return EMPTY_LAYOUT_DESCRIPTION; }

_bstr_t CUIService::GetViewLayoutDescription(CUserInfo*, const _bstr_t&, LONG, LONG) { return EMPTY_LAYOUT_DESCRIPTION; }
