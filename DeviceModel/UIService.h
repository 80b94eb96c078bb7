// IUIService: the device model's user-interface service, the door through which the rest of the
// DTM reaches the builders of the user-interface description: the layout description of a user
// interface and of one of its views, the data of a view, the description of one parameter, the
// engineering values that the user types and the device methods that run around an edit. Every
// document travels as text. The device model creates and owns one service.
//
// CUIServiceBase holds what every service works with and answers every operation but the two
// layout ones; CUIService takes its layouts from a layout file. Without a view builder and a
// description builder (a service made without a registry, or a layout-file service whose file
// did not load) the document operations answer the empty documents "<ViewData />" and
// "<ControlData />" after an error line in the device model's log channel.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/win32/Synchronization.h"

class CBrandingManager;
class CDTMBase;
class CPrimitiveParameter;
class CUserInfo;
class IAuditService;
class ICommonServices;
class ICommunication;
class IDocumentationService;
class ILayoutBuilder;
class IOperations;
class IParameterDescriptionBuilder;
class IParameters;
class IViewBuilder;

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
  // None is owned; any may be null. With a registry the service makes its description builder and
  // then its view builder on the registry's selected memory; without one it has no builders. The
  // common services' log channel receives the error lines, the operations run the device methods;
  // the others are kept for the derived services.
  CUIServiceBase(IParameters* parameterRegistry, ICommunication* communicationService, ICommonServices* commonServices,
                 IDocumentationService* documentationService, CDTMBase* dtmBase, IAuditService* auditService,
                 IOperations* operations);
  // Deletes the description builder, then the view builder.
  ~CUIServiceBase() override;
  CUIServiceBase(const CUIServiceBase&) = delete;
  CUIServiceBase& operator=(const CUIServiceBase&) = delete;

  // The document operations run under the registry's critical section, which serialises the
  // builders' per-request memory. An unknown memory id raises the registry's error.
  _bstr_t GetViewData(LONG memoryId, const _bstr_t& listOfControls) override;
  _bstr_t GetViewData(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override;
  // Null type pointer: "<ControlData />", nothing written. A builder without the typed form (or
  // none): type 5 and "<ControlData />".
  _bstr_t GetParameterDescription(LONG memoryId, LONG parameterId, LONG* parameterType) override;
  _bstr_t GetParameterDescription(LONG memoryId, LONG parameterId) override;
  // Lets the parameter take the text under the registry's critical section; an accepted value
  // leaves one cached audit-trail variable event. Never throws: every failure is an error text.
  _bstr_t SetEngineeringValue(LONG memoryId, LONG parameterId, const _bstr_t& value) override;
  // A null builder is refused and the current one stays. A service without builders destroys the
  // given one at once. Otherwise the old builder is destroyed and the given one used from then on.
  void ReplaceParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) override;
  // Run the pre-edit actions of the controls of the view (its element children) or of the listed
  // controls, in order; a control that is no parameter, or fails, is skipped. Never throw.
  void ExecutePreEditActions(LONG memoryId, const _bstr_t& layout, LONG viewId) override;
  void ExecutePreEditActions(LONG memoryId, const _bstr_t& listOfControls) override;
  // The parameter's pre-edit action, when it is a primitive parameter. The critical section is
  // held to find the parameter, not while its method runs (the method's pages wait for answers
  // that come through the user interface's thread).
  void ExecutePreEditAction(LONG memoryId, LONG parameterId);
  // As ExecutePreEditAction for the post-edit action; the registry's error for an unknown memory
  // id reaches the caller.
  void ExecutePostEditAction(LONG memoryId, LONG parameterId) override;
  void SetBrandingManager(CBrandingManager* brandingManager) override { m_pBrandingManager = brandingManager; }
  // Kept, and passed to the description builder when there is one.
  void SetExpiryTime(ULONG seconds) override;

  CBrandingManager* GetBrandingManager() const { return m_pBrandingManager; }
  // The last value given to SetExpiryTime; 0 before the first.
  ULONG GetExpiryTime() const { return m_ExpiryTime; }
  IParameterDescriptionBuilder* GetParameterDescriptionBuilder() const { return m_pDescriptionBuilder; }
  IViewBuilder* GetViewBuilder() const { return m_pViewBuilder; }

 protected:
  // An error line (level code 0) when the log channel exists.
  void LogError(const _bstr_t& message, const _bstr_t& extra = L"");
  // The primitive parameter of the memory, found under the registry's critical section; null for
  // no parameter or another kind.
  CPrimitiveParameter* FindPrimitiveParameter(LONG memoryId, LONG parameterId);
  // The registry's critical section; null for a service made without a registry.
  CRITICAL_SECTION* RegistrySection() const;

  IParameters* m_pParameterRegistry;
  IViewBuilder* m_pViewBuilder = nullptr;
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
// from a layout file, which it loads once when it is made. After a failed load it has no builders
// at all and answers every document with the empty one.
class CUIService : public CUIServiceBase {
 public:
  // The seven arguments of CUIServiceBase, then the full path of the layout file. Always
  // completes: a failed load is logged with the failure's text, reported to the frame through the
  // DTM object (when there is one), and leaves the service without builders.
  CUIService(IParameters* parameterRegistry, ICommunication* communicationService, ICommonServices* commonServices,
             IDocumentationService* documentationService, CDTMBase* dtmBase, IAuditService* auditService,
             IOperations* operations, const _bstr_t& layoutFilePath);
  // Deletes the layout builder; the base deletes the other two, each builder once.
  ~CUIService() override;

  // The file's layout for the ProgID, the user information unused; without a layout builder an
  // error line and "<UILayoutDescription />". Runs under the registry's critical section, which
  // serialises the builder's per-request texts; an unknown memory id raises the registry's error.
  _bstr_t GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) override;
  // Always "<UILayoutDescription />": a layout file carries its views inside the whole layout.
  _bstr_t GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId, LONG viewId) override;

  _bstr_t GetLayoutFilePath() const { return m_LayoutFilePath; }
  ILayoutBuilder* GetLayoutBuilder() const { return m_pLayoutBuilder; }

 private:
  ILayoutBuilder* m_pLayoutBuilder = nullptr;
  _bstr_t m_LayoutFilePath;
};
