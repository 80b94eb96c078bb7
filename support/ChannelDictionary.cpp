#include "support/ChannelDictionary.h"

#include "platform/com/EnumVariant.h"

namespace {

// The enumerator of _NewEnum: a snapshot of the channels, so that a dictionary changed during an
// enumeration does not disturb it.
class CChannelEnumerator : public CComObjectRootEx<CComMultiThreadModel>, public IEnumVARIANT {
 public:
  BEGIN_COM_MAP(CChannelEnumerator)
  COM_INTERFACE_ENTRY(IEnumVARIANT)
  END_COM_MAP()

  std::vector<IFdtChannelPtr> m_items;
  size_t m_next = 0;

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
    ObjectLock lock(this);
    channels.swap(m_channels);
  }
}

STDMETHODIMP CChannelDictionary::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP CChannelDictionary::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CChannelDictionary::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CChannelDictionary::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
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
    if (index.vt == VT_EMPTY || index.vt == VT_NULL ||
        FAILED(VariantChangeType(&position, &index, 0, VT_I4)))
      return DISP_E_TYPEMISMATCH;
    ObjectLock lock(this);
    LONG p = position.lVal;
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
    ObjectLock lock(this);
    for (const auto& entry : m_channels) enumerator->m_items.push_back(entry.second);
  }
  return enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppEnumVariant));
}

STDMETHODIMP CChannelDictionary::Add(BSTR name, IUnknown* channel) {
  if (!channel) return E_POINTER;
  std::wstring key = platform::BstrToWString(name);
  if (key.empty()) return E_INVALIDARG;
  IFdtChannelPtr face;
  HRESULT hr = channel->QueryInterface(IID_IFdtChannel, reinterpret_cast<void**>(&face));
  if (FAILED(hr) || !face) return E_NOINTERFACE;
  IFdtChannelPtr replaced;  // released outside the lock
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

STDMETHODIMP CChannelDictionary::RemoveAll() {
  std::vector<std::pair<std::wstring, IFdtChannelPtr>> channels;
  {
    ObjectLock lock(this);
    channels.swap(m_channels);
  }
  return S_OK;
}
