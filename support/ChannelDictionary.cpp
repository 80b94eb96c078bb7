/*
 * Keeps channels in order of entry under unique names and offers them over COM to direct callers
 * and to scripts that bind late. For a late-bound call the type of the face selects a description
 * of its members, Invoke checks flags and arguments, and an InvokeMember overload calls the same
 * method a direct caller uses. The list is touched only under the object's lock, and channels
 * taken out of it are released after the lock is given up. Enumeration runs on a copy of the list.
 */
#include "support/ChannelDictionary.h"

#include "platform/com/EnumVariant.h"
#include "platform/fdt/InterfaceDescription.h"

namespace {

// The enumerator of _NewEnum: a snapshot of the channels, so that a dictionary changed during an
// enumeration does not disturb it.
class CChannelEnumerator : public CComObjectRootEx<CComMultiThreadModel>, public IEnumVARIANT {
 public:
  BEGIN_COM_MAP(CChannelEnumerator)
  COM_INTERFACE_ENTRY(IEnumVARIANT)
  END_COM_MAP()

  std::vector<IFdtChannelPtr> m_items;
  // Index of the next item to hand out. It stays at or below the item count, which Skip needs for
  // its subtraction.
  size_t m_next = 0;

  // Hands out as many items as are left, each with a reference the caller must release. With three
  // items and m_next at 2, a request for two fetches one and answers S_FALSE. The target variants
  // are initialized, not cleared, so their old contents are not released.
  STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
    if (pCeltFetched) *pCeltFetched = 0;
    if (celt == 0) return S_OK;
    if (!rgVar) return E_POINTER;
    // Windows allows a null count only when one item is asked for.
    if (!pCeltFetched && celt != 1) return E_POINTER;
    ObjectLock lock(this);
    ULONG fetched = 0;
    while (fetched < celt && m_next < m_items.size()) {
      VARIANT& v = rgVar[fetched];
      VariantInit(&v);
      v.vt = VT_DISPATCH;
      v.pdispVal = static_cast<IFdtChannel*>(m_items[m_next]);
      v.pdispVal->AddRef();
      ++fetched;
      ++m_next;
    }
    if (pCeltFetched) *pCeltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG celt) override {
    ObjectLock lock(this);
    size_t left = m_items.size() - m_next;
    // Compared with what is left rather than added first, so a huge count cannot overflow: with
    // three items and m_next at 1, skipping five stops at 3 and answers S_FALSE.
    if (celt > left) {
      m_next = m_items.size();
      return S_FALSE;
    }
    m_next += celt;
    return S_OK;
  }
  STDMETHOD(Reset)() override {
    ObjectLock lock(this);
    m_next = 0;
    return S_OK;
  }
  // The copy starts at the current position and then moves on its own. QueryInterface takes its
  // first reference.
  STDMETHOD(Clone)(IEnumVARIANT** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CChannelEnumerator>* copy = nullptr;
    HRESULT hr = CComObject<CChannelEnumerator>::CreateInstance(&copy);
    if (FAILED(hr)) return hr;
    {
      ObjectLock lock(this);
      copy->m_items = m_items;
      copy->m_next = m_next;
    }
    return copy->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum));
  }
};

}  // namespace

// The class id in the script appears under both ProgIDs and as the CLSID key, and the three must
// agree. NoRemove keeps unregistering from deleting the shared CLSID branch.
HRESULT WINAPI CChannelDictionary::UpdateRegistry(BOOL bRegister) {
  return _pAtlModule->UpdateRegistryFromScript(LR"(
HKCR
{
  dtmPellium_01.ChannelDictionary.1 = s 'CChannelDictionary'
  {
    CLSID = s '{37F9D51A-FBEE-4DA7-AA2B-816E910FADD8}'
  }
  dtmPellium_01.ChannelDictionary = s 'CChannelDictionary'
  {
    CLSID = s '{37F9D51A-FBEE-4DA7-AA2B-816E910FADD8}'
    CurVer = s 'dtmPellium_01.ChannelDictionary.1'
  }
  NoRemove CLSID
  {
    ForceRemove {37F9D51A-FBEE-4DA7-AA2B-816E910FADD8} = s 'CChannelDictionary'
    {
      ProgID = s 'dtmPellium_01.ChannelDictionary.1'
      VersionIndependentProgID = s 'dtmPellium_01.ChannelDictionary'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Both'
      }
    }
  }
}
)",
                                             bRegister);
}

void CChannelDictionary::FinalRelease() {
  // The channels go outside the lock: a channel's release may run its own clean-up.
  std::vector<std::pair<std::wstring, IFdtChannelPtr>> channels;
  {
    // The inner block gives up the lock before the local vector is destroyed, and that destruction
    // is what releases the channels.
    ObjectLock lock(this);
    channels.swap(m_channels);
  }
}

namespace {

// The ids must match the cases in the IChannelDictionary overload of InvokeMember.
const platform::fdt::MemberDescription kDictionaryMembers[] = {
    {L"Add", 1, DISPATCH_METHOD, L"name,channel"},
    {L"RemoveAll", 2, DISPATCH_METHOD, L""},
};
const platform::fdt::InterfaceDescription kDictionaryDescription = {
    L"IChannelDictionary", &IID_IChannelDictionary, &GUID_NULL, kDictionaryMembers};

// Only the pointer's type matters here; it picks the overload. This one relies on a description
// being registered for the interface id.
const platform::fdt::InterfaceDescription& DescriptionOf(IFdtChannelCollection*) {
  return *platform::fdt::FindInterfaceDescription(IID_IFdtChannelCollection);
}
const platform::fdt::InterfaceDescription& DescriptionOf(IChannelDictionary*) { return kDictionaryDescription; }

}  // namespace

template <class Itf>
STDMETHODIMP DictionaryDispatch<Itf>::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                                     DISPID* rgDispId) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return platform::fdt::GetIDsOfNames(DescriptionOf(static_cast<Itf*>(this)), rgszNames, cNames, rgDispId);
}

// Checks the call against the member's description, puts the arguments in order, and maps the
// outcome to what IDispatch callers expect. The locale is ignored.
template <class Itf>
STDMETHODIMP DictionaryDispatch<Itf>::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                                              DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                              UINT* puArgErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const platform::fdt::MemberDescription* member = DescriptionOf(static_cast<Itf*>(this)).FindMember(dispIdMember);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  // A property get may also be invoked as a method, as OLE Automation allows.
  WORD allowed = member->invokeKind == DISPATCH_PROPERTYGET ? (DISPATCH_PROPERTYGET | DISPATCH_METHOD) : DISPATCH_METHOD;
  // A caller may set the method and get flags together, as scripts do when they cannot tell which
  // is meant; one matching flag is enough. Any put flag is refused.
  if (!(wFlags & allowed) || (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!pDispParams) pDispParams = &none;
  if (pDispParams->cNamedArgs) return DISP_E_NONAMEDARGS;
  std::vector<VARIANT*> args;  // first argument first
  // rgvarg holds the last argument first. For Add(name, channel) the name is rgvarg[1] and becomes
  // args[0].
  for (UINT i = pDispParams->cArgs; i > 0; --i) args.push_back(&pDispParams->rgvarg[i - 1]);
  // Owns the returned value until it is detached, so a channel or enumerator is released if the
  // caller passed no place for a result.
  _variant_t result;
  UINT argError = 0;
  HRESULT hr = InvokeMember(static_cast<Itf*>(this), dispIdMember, wFlags, args, &result, &argError);
  // Argument errors go back directly, not as an exception. With two arguments, a bad first one
  // (argError 0) is reported as 1 and a bad second one as 0.
  if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL) {
    // Position counted from the last argument, as rgvarg holds them.
    if (puArgErr && hr == DISP_E_TYPEMISMATCH) *puArgErr = pDispParams->cArgs - 1 - argError;
    return hr;
  }
  if (FAILED(hr)) {
    // The member's own failure travels as an exception, as a standard dispatch reports it.
    if (pExcepInfo) {
      *pExcepInfo = EXCEPINFO{};
      pExcepInfo->scode = hr;
    }
    return DISP_E_EXCEPTION;
  }
  if (pVarResult) {
    VariantInit(pVarResult);
    *pVarResult = result.Detach();
  }
  // Other success codes end here: the S_FALSE of Add for a replaced name reaches a late-bound
  // caller as S_OK.
  return S_OK;
}

// The template's members are defined in this source file, so both faces that CChannelDictionary
// derives from are instantiated here for other users of the header.
template class DictionaryDispatch<IFdtChannelCollection>;
template class DictionaryDispatch<IChannelDictionary>;

HRESULT CChannelDictionary::InvokeMember(IFdtChannelCollection*, DISPID member, WORD, const std::vector<VARIANT*>& args,
                                         VARIANT* result, UINT* argError) {
  switch (member) {
    case 1: {
      if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
      IFdtChannel* channel = nullptr;
      HRESULT hr = get_Item(args[0], &channel);
      if (hr == DISP_E_TYPEMISMATCH) *argError = 0;
      if (FAILED(hr)) return hr;
      // The reference from get_Item passes to the result, so no AddRef is needed.
      result->vt = VT_DISPATCH;
      result->pdispVal = channel;
      return S_OK;
    }
    case 2: {
      if (!args.empty()) return DISP_E_BADPARAMCOUNT;
      // The type can be set first, because get_Count fails only on a null pointer.
      result->vt = VT_I4;
      return get_Count(&result->lVal);
    }
    case DISPID_NEWENUM: {
      if (!args.empty()) return DISP_E_BADPARAMCOUNT;
      IUnknown* enumerator = nullptr;
      HRESULT hr = get__NewEnum(&enumerator);
      if (FAILED(hr)) return hr;
      result->vt = VT_UNKNOWN;
      result->punkVal = enumerator;
      return S_OK;
    }
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT CChannelDictionary::InvokeMember(IChannelDictionary*, DISPID member, WORD, const std::vector<VARIANT*>& args,
                                         VARIANT*, UINT* argError) {
  switch (member) {
    case 1: {
      if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
      _variant_t name, channel;
      // Resolves a by-reference variable, then converts, so a number such as 5 becomes the name
      // "5".
      if (FAILED(VariantCopyInd(&name, args[0])) || FAILED(VariantChangeType(&name, &name, 0, VT_BSTR))) {
        *argError = 0;
        return DISP_E_TYPEMISMATCH;
      }
      if (FAILED(VariantCopyInd(&channel, args[1])) || (channel.vt != VT_UNKNOWN && channel.vt != VT_DISPATCH)) {
        *argError = 1;
        return DISP_E_TYPEMISMATCH;
      }
      // The pointer is borrowed from the local variant, which keeps the object alive during Add. A
      // null object passes this point and is refused there with E_POINTER.
      IUnknown* object = channel.vt == VT_UNKNOWN ? channel.punkVal : static_cast<IUnknown*>(channel.pdispVal);
      return Add(name.bstrVal, object);
    }
    case 2:
      if (!args.empty()) return DISP_E_BADPARAMCOUNT;
      return RemoveAll();
  }
  return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP CChannelDictionary::get_Item(VARIANT* pvarIndex, IFdtChannel** ppRes) {
  if (!ppRes) return E_POINTER;
  *ppRes = nullptr;
  if (!pvarIndex) return E_POINTER;
  // A script passes its variables by reference.
  _variant_t index;
  HRESULT hr = VariantCopyInd(&index, pvarIndex);
  if (FAILED(hr)) return hr;

  IFdtChannelPtr found;
  // A string is matched exactly, including case, and is not tried as a position: "2" finds only a
  // channel named "2".
  if (index.vt == VT_BSTR) {
    std::wstring name = platform::BstrToWString(index.bstrVal);
    ObjectLock lock(this);
    for (const auto& entry : m_channels) {
      if (entry.first == name) {
        found = entry.second;
        break;
      }
    }
  } else {
    _variant_t position;
    // An empty variant would convert to 0, so it is refused here as a wrong type instead of being
    // treated as a position out of range.
    if (index.vt == VT_EMPTY || index.vt == VT_NULL ||
        FAILED(VariantChangeType(&position, &index, 0, VT_I4)))
      return DISP_E_TYPEMISMATCH;
    ObjectLock lock(this);
    LONG p = position.lVal;
    // With three channels, position 3 reads index 2, while 0 and 4 leave found empty and end in
    // E_INVALIDARG.
    if (p >= 1 && static_cast<size_t>(p) <= m_channels.size()) found = m_channels[static_cast<size_t>(p - 1)].second;
  }
  if (!found) return E_INVALIDARG;
  *ppRes = found.Detach();
  return S_OK;
}

STDMETHODIMP CChannelDictionary::get_Count(LONG* plCount) {
  if (!plCount) return E_POINTER;
  ObjectLock lock(this);
  *plCount = static_cast<LONG>(m_channels.size());
  return S_OK;
}

STDMETHODIMP CChannelDictionary::get__NewEnum(IUnknown** ppEnumVariant) {
  if (!ppEnumVariant) return E_POINTER;
  *ppEnumVariant = nullptr;
  CComObject<CChannelEnumerator>* enumerator = nullptr;
  HRESULT hr = CComObject<CChannelEnumerator>::CreateInstance(&enumerator);
  if (FAILED(hr)) return hr;
  {
    // Only the dictionary's lock is needed, since no other caller knows the enumerator yet.
    ObjectLock lock(this);
    for (const auto& entry : m_channels) enumerator->m_items.push_back(entry.second);
  }
  return enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppEnumVariant));
}

// A known name keeps its position and gets the new channel, answered with S_FALSE; a new name goes
// to the end with S_OK. Adding B again to A, B, C leaves three entries with B still second.
STDMETHODIMP CChannelDictionary::Add(BSTR name, IUnknown* channel) {
  if (!channel) return E_POINTER;
  std::wstring key = platform::BstrToWString(name);
  if (key.empty()) return E_INVALIDARG;
  IFdtChannelPtr face;
  // Runs the channel's own code, so it comes before the lock is taken.
  HRESULT hr = channel->QueryInterface(IID_IFdtChannel, reinterpret_cast<void**>(&face));
  if (FAILED(hr) || !face) return E_NOINTERFACE;
  IFdtChannelPtr replaced;  // released outside the lock
  // Must stay below the declaration of replaced: locals are destroyed in reverse order, so the
  // lock is given up before the old channel is released.
  ObjectLock lock(this);
  for (auto& entry : m_channels) {
    if (entry.first == key) {
      replaced = std::move(entry.second);
      entry.second = std::move(face);
      return S_FALSE;
    }
  }
  m_channels.emplace_back(std::move(key), std::move(face));
  return S_OK;
}

// Swaps the list out under the lock and releases the channels at the end of the method. Calls
// arriving meanwhile already see an empty dictionary.
STDMETHODIMP CChannelDictionary::RemoveAll() {
  std::vector<std::pair<std::wstring, IFdtChannelPtr>> channels;
  {
    ObjectLock lock(this);
    channels.swap(m_channels);
  }
  return S_OK;
}
