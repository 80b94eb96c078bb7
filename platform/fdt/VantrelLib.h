// The interfaces of the type libraries VANTRELLib and VantrelObserveLib, which the DTM object
// implements for its user interfaces. Dual interfaces; dispatch ids count from 1 in vtable order.
//
// The memory ids select a parameter memory: 0 and 2 the online memory, 1 the offline memory.
// Methods that queue device work return at once; the work runs on the DTM's request queue.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

inline constexpr GUID LIBID_VANTRELLib = MakeGuid("2FBB0091-9B71-4902-A2A1-F7D08E67B874");
inline constexpr GUID LIBID_VantrelObserveLib = MakeGuid("C485C9C2-E5C0-42FB-988A-7BAD27F317D1");

// Messages and questions shown through the frame. The type, buttons, default button and answer
// are the FDT user-message values (FdtMessageType, FdtMessageButtons, FdtDefaultButton,
// FdtResultButton).
struct IUserInteraction : public IDispatch {
  STDMETHOD(ShowUserMessage)(LONG messageType, BSTR title, BSTR text) = 0;                       // 1
  STDMETHOD(ShowUserDialog)(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                            LONG* answer) = 0;                                                   // 2

 protected:
  ~IUserInteraction() = default;
};

// Descriptions of the user interface, parameter values and edit sessions.
struct IParameterAccess : public IDispatch {
  STDMETHOD(GetLayoutDescription)(BSTR progId, LONG memoryId, BSTR* layout) = 0;                 // 1
  STDMETHOD(GetViewDataOfView)(BSTR progId, LONG memoryId, LONG viewId, BSTR* viewData) = 0;     // 2
  STDMETHOD(GetViewData)(LONG memoryId, BSTR listOfControls, BSTR* viewData) = 0;                // 3
  STDMETHOD(GetParameterDescription)(LONG memoryId, LONG parameterId, LONG* parameterType,
                                     BSTR* controlData) = 0;                                     // 4
  // The result is empty when the value was accepted, else the error text for the user.
  STDMETHOD(SetEngineeringValue)(LONG memoryId, LONG parameterId, BSTR value, BSTR* result) = 0;  // 5
  // A read request, queued at the head of the DTM's queue when atHead is VARIANT_TRUE.
  STDMETHOD(ReadParameter)(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                           VARIANT_BOOL* queued) = 0;                                            // 6
  // A request that writes the accepted edit value to the device.
  STDMETHOD(PostEditAction)(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead,
                            VARIANT_BOOL* queued) = 0;                                           // 7
  // Remove the queued reads (post-edit requests) of the ProgID, or all of them.
  STDMETHOD(CancelEditRequests)(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) = 0;        // 8
  STDMETHOD(CancelPostEditRequests)(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) = 0;    // 9
  // The general edit-session requests, by kind (the DTM core's _ManageEditSession).
  STDMETHOD(ManageEditSession)(LONG memoryId, LONG kind, BSTR text, VARIANT_BOOL* accepted) = 0;  // 10
  // The kind of user interface a function-call document opens; other functions leave it as it is.
  STDMETHOD(MapFunctionId)(BSTR functionCall, LONG* value) = 0;                                  // 11
  STDMETHOD(GetViewLayoutDescription)(BSTR progId, LONG memoryId, LONG viewId, BSTR* layout) = 0;  // 12

 protected:
  ~IParameterAccess() = default;
};

// Device methods started from a user interface. Their pages reach the user interface as
// notifications 5000 and their end as 5001.
struct IMethodInteraction : public IDispatch {
  STDMETHOD(ExecuteMethod)(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted) = 0;      // 1
  STDMETHOD(CancelMethod)(BSTR text, VARIANT_BOOL* result) = 0;                                  // 2
  // The answered page of the running method.
  STDMETHOD(SetMethodResponse)(BSTR response, VARIANT_BOOL* result) = 0;                         // 3

  // The names the user interface's code uses for the first and third operations.
  HRESULT StartMethod(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted) {
    return ExecuteMethod(callerProgId, methodName, accepted);
  }
  HRESULT SendMethodPage(BSTR page, VARIANT_BOOL* result) { return SetMethodResponse(page, result); }

 protected:
  ~IMethodInteraction() = default;
};

// VantrelObserveLib: the parameters of the observe page.
struct IObserveUIAccess : public IDispatch {
  // A fresh ObserveUIParams document, owned by the caller.
  STDMETHOD(GetObserveUIParams)(BSTR* parameters) = 0;                                           // 1

 protected:
  ~IObserveUIAccess() = default;
};

DECLARE_INTERFACE_IID(IUserInteraction, "E284CF59-0B86-4F2D-8F59-04C3978E4EE9")
DECLARE_INTERFACE_IID(IParameterAccess, "297E63DA-070A-4064-9894-2612C6A52B72")
DECLARE_INTERFACE_IID(IMethodInteraction, "42A34E9B-8BAD-4A13-9837-791735A5AB49")
DECLARE_INTERFACE_IID(IObserveUIAccess, "E45B55EF-6DAD-423E-951C-8998213BEFAC")
inline constexpr IID IID_IUserInteraction = __uuidof(IUserInteraction);
inline constexpr IID IID_IParameterAccess = __uuidof(IParameterAccess);
inline constexpr IID IID_IMethodInteraction = __uuidof(IMethodInteraction);
inline constexpr IID IID_IObserveUIAccess = __uuidof(IObserveUIAccess);
_COM_SMARTPTR_TYPEDEF(IUserInteraction, __uuidof(IUserInteraction));
_COM_SMARTPTR_TYPEDEF(IParameterAccess, __uuidof(IParameterAccess));
_COM_SMARTPTR_TYPEDEF(IMethodInteraction, __uuidof(IMethodInteraction));
_COM_SMARTPTR_TYPEDEF(IObserveUIAccess, __uuidof(IObserveUIAccess));
