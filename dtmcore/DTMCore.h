// CDTMCore: the COM class DTMCore, the DTM object that the frame creates. It embeds one
// CDTMCoreImpl and forwards every method of its faces one to one to the core's worker or
// operation; none adds behaviour. Its construction initializes the core with the object's own
// IDtm (a failure makes the creation fail with E_FAIL), its final release terminates the core.
//
// Every face's IDispatch answers from the platform's interface descriptions (names and dispatch
// ids); there is no type information, so callers use the vtable.
#pragma once

#include "dtmcore/DTMCoreImpl.h"
#include "dtmcore/DTMCoreInterface.h"
#include "dtmcore/ValvePosDtmIds.h"
#include "platform/com/AtlCom.h"
#include "platform/com/Persist.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/VantrelLib.h"

// The IDispatch part of one face of DTMCore.
template <class Itf>
class ATL_HIDDEN CDTMCoreDispatch : public Itf {
 public:
  // These four overrides are generated once per interface, so each base of CDTMCore answers from
  // its own description and the class itself writes no IDispatch code.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  // Names resolve only within Itf. A name that belongs to another interface of the object has to
  // be looked up through a pointer to that interface.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  // Checks riid and the id but runs no member; wFlags and the arguments are ignored. Work reaches
  // the core through the vtable methods only.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 protected:
  // Protected and not virtual: nobody outside can delete the object through one of these bases.
  // Its life ends through Release on the complete object.
  ~CDTMCoreDispatch() = default;
};

// CComSingleThreadModel counts references without interlocked operations, which fits the Apartment
// threading model in the registry script. Adding an interface takes four steps: a base here, an
// entry in the COM map, the forwarding methods, and an explicit instantiation beside the dispatch
// definitions.
class ATL_HIDDEN CDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                            public CComCoClass<CDTMCore, &CLSID_DTMCore>,
                            public CDTMCoreDispatch<IDTMCore>,
                            public CDTMCoreDispatch<IDtm>,
                            public CDTMCoreDispatch<IDtmActiveXInformation>,
                            public CDTMCoreDispatch<IDtmInformation>,
                            public CDTMCoreDispatch<IDtmParameter>,
                            public CDTMCoreDispatch<IFdtEvents>,
                            public CDTMCoreDispatch<IDtmChannel>,
                            public CDTMCoreDispatch<IFdtCommunicationEvents>,
                            public CDTMCoreDispatch<IDtmDocumentation>,
                            public CDTMCoreDispatch<IDtmInformation2>,
                            public CDTMCoreDispatch<IDTMBaseServices>,
                            public CDTMCoreDispatch<IUserInteraction>,
                            public CDTMCoreDispatch<IParameterAccess>,
                            public CDTMCoreDispatch<IMethodInteraction>,
                            public CDTMCoreDispatch<IObserveUIAccess>,
                            public IPersistStreamInit {
 public:
  // Static, because registration runs without an object; the WINAPI signature is the one ATL calls
  // through its object map.
  static HRESULT WINAPI UpdateRegistry(BOOL doRegister);
  // Holds an extra reference while FinalConstruct runs. That method queries the object for its own
  // IDtm and releases the pointer again; without the guard the count would fall back to zero and
  // destroy the object during creation. In the map below, IDispatch is routed through IDtm because
  // the many IDispatch bases would make a direct cast ambiguous. A client that asks for plain
  // IDispatch therefore sees the names of IDtm, not those of IDTMCore.
  DECLARE_PROTECT_FINAL_CONSTRUCT()

  BEGIN_COM_MAP(CDTMCore)
  COM_INTERFACE_ENTRY(IDTMCore)
  COM_INTERFACE_ENTRY2(IDispatch, IDtm)
  COM_INTERFACE_ENTRY(IDtm)
  COM_INTERFACE_ENTRY(IDtmActiveXInformation)
  COM_INTERFACE_ENTRY(IDTMBaseServices)
  COM_INTERFACE_ENTRY(IDtmInformation)
  COM_INTERFACE_ENTRY(IDtmParameter)
  COM_INTERFACE_ENTRY(IFdtEvents)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  COM_INTERFACE_ENTRY(IDtmChannel)
  COM_INTERFACE_ENTRY(IDtmDocumentation)
  COM_INTERFACE_ENTRY(IFdtCommunicationEvents)
  COM_INTERFACE_ENTRY(IParameterAccess)
  COM_INTERFACE_ENTRY(IUserInteraction)
  COM_INTERFACE_ENTRY(IMethodInteraction)
  COM_INTERFACE_ENTRY(IDtmInformation2)
  COM_INTERFACE_ENTRY(IObserveUIAccess)
  END_COM_MAP()

  HRESULT FinalConstruct();
  // ATL calls this once the last reference is gone but before the destructor, so m_Core is still
  // whole when it is terminated.
  void FinalRelease();

  // IDTMCore
  STDMETHOD(Cancel)(BSTR invokeId, VARIANT_BOOL* result) override { return m_Core.Cancel(invokeId, result); }
  // The dispatch description calls the second argument parameterPath. It is passed on for the
  // signature's sake, and the core's poster ignores it.
  STDMETHOD(DownloadRequest)(BSTR invokeId, BSTR unused, VARIANT_BOOL* accepted) override {
    return m_Core.DownloadRequest(invokeId, unused, accepted);
  }
  // S_OK does not mean that the upload was accepted; the flag carries that answer.
  STDMETHOD(UploadRequest)(BSTR invokeId, BSTR unused, VARIANT_BOOL* accepted) override {
    return m_Core.UploadRequest(invokeId, unused, accepted);
  }

  // IDtm
  STDMETHOD(Environment)(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    // Most core operations carry a leading underscore, while the posters such as Cancel and
    // UploadRequest do not. Check the core's name when adding a forwarder.
    return m_Core._Environment(systemTag, container, result);
  }
  // One of two InitNew overloads. This one belongs to IDtm and takes the device type; the one
  // without arguments further down belongs to IPersistStreamInit. Both are needed, or the class
  // stays abstract.
  STDMETHOD(InitNew)(FdtXmlDocument deviceType, VARIANT_BOOL* result) override { return m_Core._InitNew(deviceType, result); }
  STDMETHOD(Config)(FdtXmlDocument userInfo, VARIANT_BOOL* result) override { return m_Core._Config(userInfo, result); }
  // The communication pointer is borrowed for the call. By COM rules, whoever keeps it beyond the
  // call must add a reference; this wrapper adds none.
  STDMETHOD(SetCommunication)(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    return m_Core._SetCommunication(communication, result);
  }
  // Only passes the frame's question on. This class terminates the core in FinalRelease, not here,
  // so the object must still answer calls afterwards.
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override { return m_Core._PrepareToRelease(result); }
  // First half of a pair: the frame asks here whether communication may be given up, then calls
  // ReleaseCommunication.
  STDMETHOD(PrepareToReleaseCommunication)(VARIANT_BOOL* result) override {
    return m_Core._PrepareToReleaseCommunication(result);
  }
  STDMETHOD(ReleaseCommunication)(VARIANT_BOOL* result) override { return m_Core._ReleaseCommunication(result); }
  STDMETHOD(PrepareToDelete)(VARIANT_BOOL* result) override { return m_Core._PrepareToDelete(result); }
  STDMETHOD(SetLanguage)(LONG languageId, VARIANT_BOOL* result) override { return m_Core._SetLanguage(languageId, result); }
  // The returned document is a BSTR, which the caller owns and must free, as with the other text
  // results in this class.
  STDMETHOD(GetFunctions)(FdtXmlDocument operationPhase, FdtXmlDocument* result) override {
    return m_Core._GetFunctions(operationPhase, result);
  }
  // The invokeId names this one invocation, so the same functionCall can be open more than once
  // under different ids.
  STDMETHOD(InvokeFunctionRequest)(FdtUUIDString invokeId, FdtXmlDocument functionCall, VARIANT_BOOL* result) override {
    return m_Core._InvokeFunctionRequest(invokeId, functionCall, result);
  }
  STDMETHOD(PrivateDialogEnabled)(VARIANT_BOOL enabled, VARIANT_BOOL* result) override {
    return m_Core._PrivateDialogEnabled(enabled, result);
  }

  // IDtmActiveXInformation
  STDMETHOD(GetActiveXGuid)(FdtXmlDocument functionCall, FdtUUIDString* result) override {
    // Takes the same kind of functionCall document as InvokeFunctionRequest. This method names the
    // control by GUID, the next one by ProgID.
    return m_Core._GetActiveXGuid(functionCall, result);
  }
  STDMETHOD(GetActiveXProgId)(FdtXmlDocument functionCall, BSTR* result) override {
    return m_Core._GetActiveXProgId(functionCall, result);
  }

  // IDTMBaseServices
  STDMETHOD(CloseRequest)(BSTR invokeId) override { return m_Core._CloseRequest(invokeId); }
  STDMETHOD(GetText)(BSTR key, BSTR* text) override { return m_Core._GetText(key, text); }
  // The flag says whether the lock was obtained. Callers must test it in addition to the HRESULT,
  // and balance a lock they got with UnlockDataSet.
  STDMETHOD(LockDataSet)(VARIANT_BOOL* locked) override { return m_Core._LockDataSet(locked); }
  STDMETHOD(UnlockDataSet)(VARIANT_BOOL* unlocked) override { return m_Core._UnlockDataSet(unlocked); }
  STDMETHOD(GetVersionInfo)(BSTR* text) override { return m_Core._GetVersionInfo(text); }
  STDMETHOD(GetDTMInfo)(BSTR* document) override { return m_Core._GetDTMInfo(document); }
  // By COM rules the caller clears the returned VARIANT with VariantClear.
  STDMETHOD(GetItem)(BSTR name, VARIANT* value) override { return m_Core._GetItem(name, value); }
  // The VARIANT is passed by value but stays the caller's, so a string or pointer inside it must
  // be copied or referenced before it is kept.
  STDMETHOD(SetItem)(BSTR name, VARIANT value, VARIANT_BOOL* done) override { return m_Core._SetItem(name, value, done); }
  // Can register a control and lock the data set in one call: lockDataSet asks for the lock, and
  // locked reports on it.
  STDMETHOD(RegisterActiveXControl)(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* locked) override {
    return m_Core._RegisterActiveXControl(progId, invokeId, control, lockDataSet, locked);
  }
  // Takes neither ProgID nor control, so the invokeId given at registration is the only key to the
  // entry. Pass unlockDataSet to undo a lock taken there.
  STDMETHOD(UnregisterActiveXControl)(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unlocked) override {
    return m_Core._UnregisterActiveXControl(invokeId, unlockDataSet, unlocked);
  }

  // IDtmInformation
  STDMETHOD(GetInformation)(FdtXmlDocument* result) override { return m_Core._GetInformation(result); }

  // IDtmParameter
  STDMETHOD(GetParameters)(FdtXPath parameterPath, FdtXmlDocument* result) override {
    return m_Core._GetParameters(parameterPath, result);
  }
  // Counterpart of GetParameters: the path selects the part and the document carries the new
  // content.
  STDMETHOD(SetParameters)(FdtXPath parameterPath, FdtXmlDocument document, VARIANT_BOOL* result) override {
    return m_Core._SetParameters(parameterPath, document, result);
  }

  // IFdtEvents
  STDMETHOD(OnChildParameterChanged)(BSTR systemTag) override { return m_Core._OnChildParameterChanged(systemTag); }
  // Carries the changed parameter as a document, whereas OnChildParameterChanged above passes the
  // system tag alone.
  STDMETHOD(OnParameterChanged)(BSTR systemTag, FdtXmlDocument parameter) override {
    return m_Core._OnParameterChanged(systemTag, parameter);
  }
  STDMETHOD(OnLockDataSet)(BSTR systemTag, BSTR userName) override { return m_Core._OnLockDataSet(systemTag, userName); }
  // Unlike OnLockDataSet, this event has a result to fill, so the two signatures are not
  // interchangeable.
  STDMETHOD(OnUnlockDataSet)(BSTR systemTag, BSTR userName, VARIANT_BOOL* result) override {
    return m_Core._OnUnlockDataSet(systemTag, userName, result);
  }

  // IDtmChannel
  STDMETHOD(GetChannels)(IFdtChannelCollection** result) override { return m_Core._GetChannels(result); }

  // IFdtCommunicationEvents: the frame's channel answers the communication provider's own sink.
  STDMETHOD(OnAbort)(FdtUUIDString) override { return S_OK; }
  // This method and its three neighbours are the exception to the forwarding: they drop their
  // arguments and never touch m_Core. A response delivered here changes nothing in the core, and
  // S_OK only acknowledges the call.
  STDMETHOD(OnConnectResponse)(FdtUUIDString, FdtXmlDocument) override { return S_OK; }
  STDMETHOD(OnDisconnectResponse)(FdtUUIDString, FdtXmlDocument) override { return S_OK; }
  STDMETHOD(OnTransactionResponse)(FdtUUIDString, FdtXmlDocument) override { return S_OK; }

  // IDtmDocumentation
  STDMETHOD(GetDocumentation)(FdtXmlDocument functionCall, FdtXmlDocument* result) override {
    return m_Core._GetDocumentation(functionCall, result);
  }

  // IDtmInformation2
  STDMETHOD(GetDeviceIdentificationInformation)(FdtXmlDocument deviceType, FdtUUIDString protocolId,
                                                FdtXmlDocument* response) override {
    // Arguments go through in the same order. Both inputs are strings, so swapping them would
    // compile unnoticed.
    return m_Core._GetDeviceIdentificationInformation(deviceType, protocolId, response);
  }

  // IPersistStreamInit
  STDMETHOD(GetClassID)(CLSID* classId) override { return m_Core._GetClassID(classId); }
  // The HRESULT is the answer itself: S_OK means changed, S_FALSE means unchanged. Test for S_OK,
  // since SUCCEEDED is true for both.
  STDMETHOD(IsDirty)() override { return m_Core._IsDirty(); }
  // A container initializes the object either with Load or with the InitNew that takes no
  // arguments, not with both.
  STDMETHOD(Load)(LPSTREAM stream) override { return m_Core._Load(stream); }
  // With clearDirty FALSE the object must stay dirty afterwards, as when a copy is written.
  STDMETHOD(Save)(LPSTREAM stream, BOOL clearDirty) override { return m_Core._Save(stream, clearDirty); }
  // The size is an upper bound in bytes, so that a caller can reserve a stream before Save.
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override { return m_Core._GetSizeMax(size); }
  // The IPersistStreamInit overload, for a start without stored data.
  STDMETHOD(InitNew)() override { return m_Core._InitNew(); }

  // IUserInteraction
  STDMETHOD(ShowUserMessage)(LONG messageType, BSTR title, BSTR text) override {
    return m_Core.ShowUserMessage(messageType, title, text);
  }
  // Differs from ShowUserMessage in offering buttons and returning the user's choice through
  // answer.
  STDMETHOD(ShowUserDialog)(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                            LONG* answer) override {
    return m_Core.ShowUserDialog(messageType, title, text, buttons, defaultButton, answer);
  }

  // IParameterAccess
  STDMETHOD(GetLayoutDescription)(BSTR progId, LONG memoryId, BSTR* layout) override {
    return m_Core.GetLayoutDescription(progId, memoryId, layout);
  }
  // Picks the data by ProgID and view id; GetViewData below instead takes an explicit list of
  // controls and no ProgID.
  STDMETHOD(GetViewDataOfView)(BSTR progId, LONG memoryId, LONG viewId, BSTR* viewData) override {
    return m_Core.GetViewDataOfView(progId, memoryId, viewId, viewData);
  }
  STDMETHOD(GetViewData)(LONG memoryId, BSTR listOfControls, BSTR* viewData) override {
    return m_Core.GetViewData(memoryId, listOfControls, viewData);
  }
  // Has two results, the type as a number and the control data as text. memoryId and parameterId
  // are both LONG, so the compiler would not notice if they were exchanged here or in the methods
  // below.
  STDMETHOD(GetParameterDescription)(LONG memoryId, LONG parameterId, LONG* parameterType, BSTR* controlData) override {
    return m_Core.GetParameterDescription(memoryId, parameterId, parameterType, controlData);
  }
  // The value travels as text, and the outcome comes back as text too, not as a flag.
  STDMETHOD(SetEngineeringValue)(LONG memoryId, LONG parameterId, BSTR value, BSTR* result) override {
    return m_Core.SetEngineeringValue(memoryId, parameterId, value, result);
  }
  // ReadParameter and PostEditAction have identical signatures, so forwarding to the wrong one
  // would compile. The flag reports on the queueing; no parameter value is returned here.
  STDMETHOD(ReadParameter)(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead, VARIANT_BOOL* queued) override {
    return m_Core.ReadParameter(memoryId, progId, parameterId, atHead, queued);
  }
  STDMETHOD(PostEditAction)(LONG memoryId, BSTR progId, LONG parameterId, VARIANT_BOOL atHead, VARIANT_BOOL* queued) override {
    return m_Core.PostEditAction(memoryId, progId, parameterId, atHead, queued);
  }
  // Has the same signature as CancelPostEditRequests; keep each paired with the core method of its
  // own name.
  STDMETHOD(CancelEditRequests)(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) override {
    return m_Core.CancelEditRequests(progId, all, result);
  }
  STDMETHOD(CancelPostEditRequests)(BSTR progId, VARIANT_BOOL all, VARIANT_BOOL* result) override {
    return m_Core.CancelPostEditRequests(progId, all, result);
  }
  // The kind argument selects the action, so one entry point serves the whole edit session. Its
  // core method carries the underscore, unlike its neighbours here.
  STDMETHOD(ManageEditSession)(LONG memoryId, LONG kind, BSTR text, VARIANT_BOOL* accepted) override {
    return m_Core._ManageEditSession(memoryId, kind, text, accepted);
  }
  STDMETHOD(MapFunctionId)(BSTR functionCall, LONG* value) override { return m_Core.MapFunctionId(functionCall, value); }
  // Narrows GetLayoutDescription to a single view through the additional viewId.
  STDMETHOD(GetViewLayoutDescription)(BSTR progId, LONG memoryId, LONG viewId, BSTR* layout) override {
    return m_Core.GetViewLayoutDescription(progId, memoryId, viewId, layout);
  }

  // IMethodInteraction
  STDMETHOD(ExecuteMethod)(BSTR callerProgId, BSTR methodName, VARIANT_BOOL* accepted) override {
    return m_Core.ExecuteMethod(callerProgId, methodName, accepted);
  }
  STDMETHOD(CancelMethod)(BSTR text, VARIANT_BOOL* result) override { return m_Core.CancelMethod(text, result); }
  // The response is plain text that passes through unchanged; nothing here checks that a method is
  // waiting for it.
  STDMETHOD(SetMethodResponse)(BSTR response, VARIANT_BOOL* result) override {
    return m_Core.SetMethodResponse(response, result);
  }

  // IObserveUIAccess
  STDMETHOD(GetObserveUIParams)(BSTR* parameters) override { return m_Core.GetObserveUIParams(parameters); }

 private:
  // Held by value, so the core exists exactly as long as the COM object. It is constructed before
  // FinalConstruct initializes it and destroyed after FinalRelease has terminated it, so the
  // forwarders need no null check.
  CDTMCoreImpl m_Core;
};
