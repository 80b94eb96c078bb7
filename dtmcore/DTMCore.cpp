/*
 * Answers the IDispatch side of the DTM object's interfaces from static descriptions, holds its
 * registry script and ties the core's life to that of the COM object. DescriptionOf picks the
 * description for an interface at compile time, and GetIDsOfNames and Invoke look members up in
 * it. FinalConstruct initializes the core before a client receives the object, and FinalRelease
 * terminates it after the last reference is gone.
 */
#include "dtmcore/DTMCore.h"

#include "platform/fdt/InterfaceDescription.h"
#include "platform/win32/Module.h"

namespace {

using platform::fdt::InterfaceDescription;
using platform::fdt::MemberDescription;

constexpr WORD kMethod = DISPATCH_METHOD;

// IDTMCore has no description among the platform's interfaces: it belongs to this library.
const MemberDescription kDTMCoreMembers[] = {
    {L"Cancel", 1, kMethod, L"invokeId,result"},
    {L"DownloadRequest", 2, kMethod, L"invokeId,parameterPath,accepted"},
    {L"UploadRequest", 3, kMethod, L"invokeId,parameterPath,accepted"},
};
// The rows give name, dispatch id, kind and argument names. Looking up DownloadRequest yields 2.
const InterfaceDescription kDTMCoreDescription = {L"IDTMCore", &IID_IDTMCore, &LIBID_ValvePosDtmLib, kDTMCoreMembers};

template <class Itf>
const InterfaceDescription* DescriptionOf() {
  // The test must be "if constexpr": for IDTMCore the platform lookup is then not instantiated at
  // all. The lookup's result may be null, which both callers check.
  if constexpr (std::is_same_v<Itf, IDTMCore>) {
    return &kDTMCoreDescription;
  } else {
    return platform::fdt::FindInterfaceDescription(__uuidof(Itf));
  }
}

// The DTM object's registry script: the two ProgIDs and the class key, which registration
// replaces whole.
constexpr wchar_t kClassScript[] =
    L"HKCR\n"
    L"{\n"
    L"  'ValvePosDtm-V2.1.DTMCore.1' = s 'DTMCore Class'\n"
    L"  {\n"
    L"    CLSID = s '{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_CLSID_TEXT) L"}'\n"
    L"  }\n"
    L"  'ValvePosDtm-V2.1.DTMCore' = s 'DTMCore Class'\n"
    L"  {\n"
    L"    CLSID = s '{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_CLSID_TEXT) L"}'\n"
    L"    CurVer = s 'ValvePosDtm-V2.1.DTMCore.1'\n"
    L"  }\n"
    L"  NoRemove CLSID\n"
    L"  {\n"
    L"    ForceRemove '{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_CLSID_TEXT) L"}' = s 'DTMCore Class'\n"
    L"    {\n"
    L"      ProgID = s 'ValvePosDtm-V2.1.DTMCore.1'\n"
    L"      VersionIndependentProgID = s 'ValvePosDtm-V2.1.DTMCore'\n"
    L"      ForceRemove Programmable\n"
    L"      InprocServer32 = s '%MODULE%'\n"
    L"      {\n"
    L"        val ThreadingModel = s 'Apartment'\n"
    L"      }\n"
    L"      val AppID = s '%APPID%'\n"
    L"      TypeLib = s '{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_LIBID_TEXT) L"}'\n"
    L"    }\n"
    L"  }\n"
    L"}\n";

}  // namespace

template <class Itf>
HRESULT CDTMCoreDispatch<Itf>::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  // A count of 0 tells automation clients that there is no type information to ask for, in
  // agreement with GetTypeInfo's E_NOTIMPL.
  return S_OK;
}

template <class Itf>
HRESULT CDTMCoreDispatch<Itf>::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  // The out pointer is cleared before failing, so a caller that releases it regardless does not
  // touch a stray value.
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;  // the interface description stands in for the type library
}

template <class Itf>
HRESULT CDTMCoreDispatch<Itf>::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  // IDispatch reserves riid, which must be IID_NULL; the same check opens Invoke.
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const InterfaceDescription* description = DescriptionOf<Itf>();
  if (!description) return E_NOTIMPL;
  return platform::fdt::GetIDsOfNames(*description, rgszNames, cNames, rgDispId);
}

// Late-bound calls are not served: the members are known by name and id, the calls go through the
// vtable, as with a dual interface whose type library is not registered.
template <class Itf>
HRESULT CDTMCoreDispatch<Itf>::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD, DISPPARAMS*, VARIANT* pVarResult,
                                      EXCEPINFO*, UINT*) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // The result becomes VT_EMPTY although the call will fail, so the caller can clear it without
  // harm.
  if (pVarResult) VariantInit(pVarResult);
  const InterfaceDescription* description = DescriptionOf<Itf>();
  // Known and unknown ids fail differently. On IDTMCore, id 2 is found and gives E_NOTIMPL, while
  // id 9 gives DISP_E_MEMBERNOTFOUND.
  if (!description || !description->FindMember(dispIdMember)) return DISP_E_MEMBERNOTFOUND;
  return E_NOTIMPL;
}

// The member templates are defined only in this source file, so each interface that CDTMCore wraps
// in CDTMCoreDispatch needs a line here; without it the link fails. The lines must stay below the
// definitions, since an explicit instantiation covers only members already defined.
template class CDTMCoreDispatch<IDTMCore>;
template class CDTMCoreDispatch<IDtm>;
template class CDTMCoreDispatch<IDtmActiveXInformation>;
template class CDTMCoreDispatch<IDtmInformation>;
template class CDTMCoreDispatch<IDtmParameter>;
template class CDTMCoreDispatch<IFdtEvents>;
template class CDTMCoreDispatch<IDtmChannel>;
template class CDTMCoreDispatch<IFdtCommunicationEvents>;
template class CDTMCoreDispatch<IDtmDocumentation>;
template class CDTMCoreDispatch<IDtmInformation2>;
template class CDTMCoreDispatch<IDTMBaseServices>;
template class CDTMCoreDispatch<IUserInteraction>;
template class CDTMCoreDispatch<IParameterAccess>;
template class CDTMCoreDispatch<IMethodInteraction>;
template class CDTMCoreDispatch<IObserveUIAccess>;

HRESULT WINAPI CDTMCore::UpdateRegistry(BOOL doRegister) {
  // One script serves both directions: doRegister selects whether its keys are written or removed.
  // Without an ATL module there is nothing to run it, hence E_UNEXPECTED.
  return _pAtlModule ? _pAtlModule->UpdateRegistryFromScript(kClassScript, doRegister) : E_UNEXPECTED;
}

HRESULT CDTMCore::FinalConstruct() {
  IDtmPtr self;
  const HRESULT hr = _InternalQueryInterface(IID_IDtm, reinterpret_cast<void**>(&self));
  // E_NOINTERFACE is tolerated and leaves self null for Initialize; other failures are raised as
  // _com_error. The local smart pointer drops its reference on return.
  if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  return m_Core.Initialize(platform::ThisModule(), self) ? S_OK : E_FAIL;
}

void CDTMCore::FinalRelease() { m_Core.Terminate(); }
