// IUIService: the device model's user-interface service, the door through which the rest of the
// DTM reaches the builders of the user-interface description: the layout description of a user
// interface and of one of its views, the data of a view, the description of one parameter, the
// engineering values that the user types and the device methods that run around an edit. Every
// document travels as text. The device model creates and owns one service.
//
// CUIServiceBase holds what every service works with and answers every operation but the two
// layout ones; CUIService takes its layouts from a layout file. Without a view builder and a
// description builder the document operations answer the empty documents "<ViewData />" and
// "<ControlData />" after an error line in the device model's log channel.
#pragma once

#include "platform/com/Bstr.h"

class CBrandingManager;
class CDTMBase;
class CUserInfo;
class IAuditService;
class ICommonServices;
class ICommunication;
class IDocumentationService;
class IOperations;
class IParameterDescriptionBuilder;
class IParameters;

class IUIService {
 public:
  virtual ~IUIService() = default;
  // ViewData for the controls of a ListOfControls document.
  virtual _bstr_t GetViewData(LONG memoryId, const _bstr_t& listOfControls) = 0;
  // ViewData of one view of the user interface.
  virtual _bstr_t GetViewData(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) = 0;
  // The UILayoutDescription of the user interface, with its navigation entries.
  virtual _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) = 0;
  // A UILayoutDescription whose application area holds the one view.
  virtual _bstr_t GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) = 0;
  // ControlData of the parameter, with its parameter type written through the pointer.
  virtual _bstr_t GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType) = 0;
  virtual _bstr_t GetParameterDescription(LONG memoryId, LONG parameterId) = 0;
  // Empty when the value was accepted, else the error text.
  virtual _bstr_t SetEngineeringValue(LONG memoryId, LONG parameterId, const _bstr_t& value) = 0;
  // The service owns the builder from then on.
  virtual void ReplaceParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) = 0;
  virtual void ExecutePreEditActions(LONG memoryId, const _bstr_t& layout, LONG viewId) = 0;
  virtual void ExecutePreEditActions(LONG memoryId, const _bstr_t& listOfControls) = 0;
  virtual void ExecutePostEditAction(LONG memoryId, LONG parameterId) = 0;
  // Not owned.
  virtual void SetBrandingManager(CBrandingManager* brandingManager) = 0;
  // The age in seconds after which a shown value counts as expired.
  virtual void SetExpiryTime(ULONG seconds) = 0;
};

inline constexpr const wchar_t* EMPTY_VIEW_DATA = L"<ViewData />";
inline constexpr const wchar_t* EMPTY_CONTROL_DATA = L"<ControlData />";
inline constexpr const wchar_t* EMPTY_LAYOUT_DESCRIPTION = L"<UILayoutDescription />";

class CUIServiceBase : public IUIService {
 public:
  // None is owned; any may be null. The service keeps the registry's memories for its requests,
  // the common services' log channel for its error lines and name lookup, the operations for the
  // device methods; the others are kept for the derived services.
  CUIServiceBase(IParameters* parameterRegistry, ICommunication* communicationService, ICommonServices* commonServices,
                 IDocumentationService* documentationService, CDTMBase* dtmBase, IAuditService* auditService,
                 IOperations* operations);
  // Deletes the description builder.
  ~CUIServiceBase() override;
  CUIServiceBase(const CUIServiceBase&) = delete;
  CUIServiceBase& operator=(const CUIServiceBase&) = delete;

  _bstr_t GetViewData(LONG memoryId, const _bstr_t& listOfControls) override;
  _bstr_t GetViewData(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override;
  // Null type pointer: "<ControlData />", nothing written. A builder without the typed form (or
  // none): type 5 and "<ControlData />".
  _bstr_t GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType) override;
  _bstr_t GetParameterDescription(LONG memoryId, LONG parameterId) override;
  // Stores nothing yet: every value is refused with the language text of "UISERVICE_UNKNOWN_FAIL".
  _bstr_t SetEngineeringValue(LONG memoryId, LONG parameterId, const _bstr_t& value) override;
  // Deletes the current builder and keeps the given one (which may be null).
  void ReplaceParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) override;
  // Run no device method yet.
  void ExecutePreEditActions(LONG memoryId, const _bstr_t& layout, LONG viewId) override;
  void ExecutePreEditActions(LONG memoryId, const _bstr_t& listOfControls) override;
  void ExecutePostEditAction(LONG memoryId, LONG parameterId) override;
  void SetBrandingManager(CBrandingManager* brandingManager) override { m_pBrandingManager = brandingManager; }
  // Kept, and passed to the description builder when there is one.
  void SetExpiryTime(ULONG seconds) override;

  CBrandingManager* GetBrandingManager() const { return m_pBrandingManager; }
  // The last value given to SetExpiryTime; 0 before the first.
  ULONG GetExpiryTime() const { return m_ExpiryTime; }
  IParameterDescriptionBuilder* GetParameterDescriptionBuilder() const { return m_pDescriptionBuilder; }

 protected:
  // An error line (level code 0, empty extra text) when the log channel exists.
  void LogError(const _bstr_t& message);

  IParameters* m_pParameterRegistry;
  IParameterDescriptionBuilder* m_pDescriptionBuilder = nullptr;
  ICommunication* m_pCommunicationService;
  ICommonServices* m_pCommonServices;
  IDocumentationService* m_pDocumentationService;
  CDTMBase* m_pDTMBase;
  IAuditService* m_pAuditService;
  IOperations* m_pOperations;
  CBrandingManager* m_pBrandingManager = nullptr;
  ULONG m_ExpiryTime = 0;
};

// The user-interface service of a device model made for user-interface kind 0: its layouts come
// from a layout file. It does not read the file yet and answers both layouts with the empty
// "<UILayoutDescription />".
class CUIService : public CUIServiceBase {
 public:
  // The seven arguments of CUIServiceBase, then the full path of the layout file.
  CUIService(IParameters* parameterRegistry, ICommunication* communicationService, ICommonServices* commonServices,
             IDocumentationService* documentationService, CDTMBase* dtmBase, IAuditService* auditService,
             IOperations* operations, const _bstr_t& layoutFilePath);
  ~CUIService() override;

  _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) override;
  _bstr_t GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override;

  _bstr_t GetLayoutFilePath() const { return m_LayoutFilePath; }

 private:
  _bstr_t m_LayoutFilePath;
};
