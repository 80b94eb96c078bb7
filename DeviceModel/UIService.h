// IUIService: the device model's user-interface service, the door through which the rest of the
// DTM reaches the builders of the user-interface description: the layout description of a user
// interface and of one of its views, the data of a view, the description of one parameter, the
// engineering values that the user types and the device methods that run around an edit. Every
// document travels as text. The device model creates and owns one service.
#pragma once

#include "platform/com/Bstr.h"

class CBrandingManager;
class CUserInfo;
class IParameterDescriptionBuilder;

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
