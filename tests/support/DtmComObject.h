// A DTM object around a CDTMBase core, as the tests and the fuzz targets make one: a small COM
// class that embeds the core and forwards each FDT method it offers to the core's worker of the
// same name (IDtm, IPersistStreamInit, IFdtEvents, IDtmParameter, IDtmInformation,
// IDtmActiveXInformation, IDtmInformation2, IDtmChannel, IDTMBaseServices). Its construction
// initializes the core with the object's own IDtm, its final release terminates the core. The
// class is registered as a built-in class under `ClassId`, which the core's Callback_GetClassID
// should answer.
#pragma once

#include <atomic>

#include "dtmbase/DTMBase.h"
#include "frame/DispatchWithoutTypeInfo.h"
#include "platform/com/Activation.h"
#include "platform/com/AtlCom.h"
#include "platform/com/ComApi.h"
#include "platform/com/Persist.h"
#include "platform/win32/Module.h"

namespace testsupport {

// Most bases here derive from IDispatch separately, so the interface map has to name one of them,
// IDtm, as the answer to a query for IDispatch. The forwarding methods pass arguments, output
// pointers and the HRESULT through unchanged, so what a test observes is the behaviour of the
// core.
template <class Core, const CLSID& ClassId>
class DtmComObject : public CComObjectRootEx<CComMultiThreadModel>,
                     public frame::DispatchWithoutTypeInfo<IDtm>,
                     public IPersistStreamInit,
                     public frame::DispatchWithoutTypeInfo<IFdtEvents>,
                     public frame::DispatchWithoutTypeInfo<IDtmParameter>,
                     public frame::DispatchWithoutTypeInfo<IDtmInformation>,
                     public frame::DispatchWithoutTypeInfo<IDtmActiveXInformation>,
                     public frame::DispatchWithoutTypeInfo<IDtmInformation2>,
                     public frame::DispatchWithoutTypeInfo<IDtmChannel>,
                     public frame::DispatchWithoutTypeInfo<IDTMBaseServices> {
 public:
  // Holds a reference while FinalConstruct runs. A new object starts with a count of zero, so
  // without it the Release of the queried IDtm would destroy the object in the middle of its
  // construction.
  DECLARE_PROTECT_FINAL_CONSTRUCT()
  BEGIN_COM_MAP(DtmComObject)
  COM_INTERFACE_ENTRY(IDtm)
  COM_INTERFACE_ENTRY2(IDispatch, IDtm)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  COM_INTERFACE_ENTRY(IFdtEvents)
  COM_INTERFACE_ENTRY(IDtmParameter)
  COM_INTERFACE_ENTRY(IDtmInformation)
  COM_INTERFACE_ENTRY(IDtmActiveXInformation)
  COM_INTERFACE_ENTRY(IDtmInformation2)
  COM_INTERFACE_ENTRY(IDtmChannel)
  COM_INTERFACE_ENTRY(IDTMBaseServices)
  END_COM_MAP()

  static void Register(const wchar_t* progId, const wchar_t* versionIndependentProgId) {
    // Create becomes the factory for ClassId. Unregister needs nothing but the same ClassId, so a
    // test should pair the two calls.
    platform::RegisterBuiltinClass(ClassId, progId, versionIndependentProgId, &Create);
  }
  static void Unregister() { platform::UnregisterBuiltinClass(ClassId); }
  // The objects that exist now, constructed or not.
  static int LiveCount() { return live_.load(); }
  // The object whose construction succeeded last, while it lives.
  static DtmComObject* Latest() { return latest_.load(); }

  // Counted here and not in FinalConstruct, so an object whose core fails to initialize is
  // included until it is destroyed. A count that stays above its starting value points to a leaked
  // reference.
  DtmComObject() { ++live_; }
  ~DtmComObject() { --live_; }

  // Gives the core the object's own IDtm and drops the local reference once Initialize has
  // returned. If the core reports failure, creation fails with E_FAIL and latest_ still names the
  // earlier object, if there is one.
  HRESULT FinalConstruct() {
    IDtm* self = nullptr;
    QueryInterface(IID_IDtm, reinterpret_cast<void**>(&self));
    const bool initialized = core.Initialize(platform::ThisModule(), self);
    self->Release();
    if (!initialized) return E_FAIL;
    latest_ = this;
    return S_OK;
  }
  // Clears latest_ before the core shuts down, so that Latest does not return an object that is
  // being terminated.
  void FinalRelease() {
    DtmComObject* me = this;
    // Clears the pointer only if it still names this object. With A created before B, releasing A
    // leaves B as the latest; releasing B then gives null, not A. The local copy is needed because
    // the exchange writes to its first argument when the values differ.
    latest_.compare_exchange_strong(me, nullptr);
    core.Terminate();
  }

  // IPersistStreamInit
  STDMETHOD(GetClassID)(CLSID* classId) override { return core._GetClassID(classId); }
  STDMETHOD(IsDirty)() override { return core._IsDirty(); }
  STDMETHOD(Load)(LPSTREAM stream) override { return core._Load(stream); }
  STDMETHOD(Save)(LPSTREAM stream, BOOL clearDirty) override { return core._Save(stream, clearDirty); }
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override { return core._GetSizeMax(size); }
  // IPersistStreamInit and IDtm both have an InitNew. They differ in their parameters, so they are
  // overloads here, and the arguments choose the matching _InitNew of the core: none for the
  // stream interface, a device type document and a result for IDtm.
  STDMETHOD(InitNew)() override { return core._InitNew(); }

  // IDtm
  STDMETHOD(Environment)(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    return core._Environment(systemTag, container, result);
  }
  STDMETHOD(InitNew)(FdtXmlDocument deviceType, VARIANT_BOOL* result) override { return core._InitNew(deviceType, result); }
  STDMETHOD(Config)(FdtXmlDocument userInformation, VARIANT_BOOL* result) override {
    return core._Config(userInformation, result);
  }
  STDMETHOD(SetCommunication)(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    return core._SetCommunication(communication, result);
  }
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override { return core._PrepareToRelease(result); }
  STDMETHOD(PrepareToReleaseCommunication)(VARIANT_BOOL* result) override {
    return core._PrepareToReleaseCommunication(result);
  }
  STDMETHOD(ReleaseCommunication)(VARIANT_BOOL* result) override { return core._ReleaseCommunication(result); }
  STDMETHOD(PrepareToDelete)(VARIANT_BOOL* result) override { return core._PrepareToDelete(result); }
  STDMETHOD(SetLanguage)(LONG languageId, VARIANT_BOOL* result) override { return core._SetLanguage(languageId, result); }
  STDMETHOD(GetFunctions)(FdtXmlDocument operationPhase, FdtXmlDocument* result) override {
    return core._GetFunctions(operationPhase, result);
  }
  STDMETHOD(InvokeFunctionRequest)(FdtUUIDString invokeId, FdtXmlDocument functionCall, VARIANT_BOOL* result) override {
    return core._InvokeFunctionRequest(invokeId, functionCall, result);
  }
  STDMETHOD(PrivateDialogEnabled)(VARIANT_BOOL enabled, VARIANT_BOOL* result) override {
    return core._PrivateDialogEnabled(enabled, result);
  }

  // IFdtEvents
  STDMETHOD(OnChildParameterChanged)(BSTR systemTag) override { return core._OnChildParameterChanged(systemTag); }
  STDMETHOD(OnParameterChanged)(BSTR systemTag, FdtXmlDocument parameter) override {
    return core._OnParameterChanged(systemTag, parameter);
  }
  STDMETHOD(OnLockDataSet)(BSTR systemTag, BSTR userName) override { return core._OnLockDataSet(systemTag, userName); }
  STDMETHOD(OnUnlockDataSet)(BSTR systemTag, BSTR userName, VARIANT_BOOL* result) override {
    return core._OnUnlockDataSet(systemTag, userName, result);
  }

  // IDtmParameter
  STDMETHOD(GetParameters)(FdtXPath parameterPath, FdtXmlDocument* result) override {
    return core._GetParameters(parameterPath, result);
  }
  STDMETHOD(SetParameters)(FdtXPath parameterPath, FdtXmlDocument document, VARIANT_BOOL* result) override {
    return core._SetParameters(parameterPath, document, result);
  }

  // IDtmInformation
  STDMETHOD(GetInformation)(FdtXmlDocument* result) override { return core._GetInformation(result); }

  // IDtmActiveXInformation
  STDMETHOD(GetActiveXGuid)(FdtXmlDocument functionCall, FdtUUIDString* result) override {
    return core._GetActiveXGuid(functionCall, result);
  }
  STDMETHOD(GetActiveXProgId)(FdtXmlDocument functionCall, BSTR* result) override {
    return core._GetActiveXProgId(functionCall, result);
  }

  // IDtmInformation2
  STDMETHOD(GetDeviceIdentificationInformation)(FdtXmlDocument request, FdtUUIDString protocolId,
                                                FdtXmlDocument* response) override {
    return core._GetDeviceIdentificationInformation(request, protocolId, response);
  }

  // IDtmChannel
  STDMETHOD(GetChannels)(IFdtChannelCollection** result) override { return core._GetChannels(result); }

  // IDTMBaseServices
  STDMETHOD(CloseRequest)(BSTR invokeId) override { return core._CloseRequest(invokeId); }
  STDMETHOD(GetText)(BSTR key, BSTR* text) override { return core._GetText(key, text); }
  STDMETHOD(LockDataSet)(VARIANT_BOOL* locked) override { return core._LockDataSet(locked); }
  STDMETHOD(UnlockDataSet)(VARIANT_BOOL* unlocked) override { return core._UnlockDataSet(unlocked); }
  STDMETHOD(GetVersionInfo)(BSTR* text) override { return core._GetVersionInfo(text); }
  STDMETHOD(GetDTMInfo)(BSTR* document) override { return core._GetDTMInfo(document); }
  STDMETHOD(GetItem)(BSTR name, VARIANT* value) override { return core._GetItem(name, value); }
  // The VARIANT is passed by value, but by COM convention its content still belongs to the caller,
  // who clears it after the call.
  STDMETHOD(SetItem)(BSTR name, VARIANT value, VARIANT_BOOL* done) override { return core._SetItem(name, value, done); }
  STDMETHOD(RegisterActiveXControl)(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* locked) override {
    return core._RegisterActiveXControl(progId, invokeId, control, lockDataSet, locked);
  }
  STDMETHOD(UnregisterActiveXControl)(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unlocked) override {
    return core._UnregisterActiveXControl(invokeId, unlockDataSet, unlocked);
  }

  // Public, so that a test can reach the core's own members through Latest. Being embedded, it is
  // constructed and destroyed with the object.
  Core core;

 private:
  // The creation function behind Register. It refuses aggregation, builds the object through
  // CComObject, which supplies the IUnknown methods, and returns the interface that was asked for.
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    CComObject<DtmComObject>* dtm = nullptr;
    HRESULT hr = CComObject<DtmComObject>::CreateInstance(&dtm);
    if (FAILED(hr)) return hr;
    // CreateInstance returns an object with a count of zero. This reference keeps it alive during
    // QueryInterface; the Release below then leaves the caller's reference as the remaining one
    // or, if the interface is not supported, destroys the object.
    dtm->AddRef();
    hr = dtm->QueryInterface(iid, ppv);
    dtm->Release();
    return hr;
  }

  // Being static members of a template, the counter and the pointer exist separately for each
  // combination of Core and ClassId. They are atomic because objects may be created and released
  // on different threads.
  static inline std::atomic<int> live_{0};
  static inline std::atomic<DtmComObject*> latest_{nullptr};
};

}  // namespace testsupport
