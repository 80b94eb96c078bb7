/*
 * Keeps a channel's id, tag, owner tag, parameter document and protocol list in memory and answers
 * both channel interfaces from them. What the DTM enters through the configuration methods is what
 * the frame reads: both sides share one parameter document. The order of calls matters: an id must
 * be set before SetParameterXML works, and a protocol must be added before the frame can read or
 * replace the parameters. Methods that touch these fields hold the object lock, because calls may
 * come from several threads.
 */
#include "support/StandInChannel.h"

#include "platform/win32/TextCase.h"

namespace {

// An empty text may yield a null BSTR, which is a valid empty string, so null counts as out of
// memory only when there was text to copy. The caller owns the result.
HRESULT CopyOut(const std::wstring& text, BSTR* out) {
  *out = platform::AllocBstr(text);
  return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

// The apostrophe matters most, since the protocols document quotes its attributes with it. The
// single pass over the input never escapes the ampersands that it has itself added.
std::wstring EscapeAttribute(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'\'': out += L"&apos;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The CLSID in the script must stay equal to CLSID_CStandInChannel. The model 'Both' lets the
// object live in any apartment, which the object lock in the methods supports.
HRESULT WINAPI CStandInChannel::UpdateRegistry(BOOL bRegister) {
  return _pAtlModule->UpdateRegistryFromScript(LR"(
HKCR
{
  dtmPellium_01.StandInChannel.1 = s 'CStandInChannel'
  {
    CLSID = s '{1B738CC9-C6FC-43DC-9AB6-DCF2410720F5}'
  }
  dtmPellium_01.StandInChannel = s 'CStandInChannel'
  {
    CLSID = s '{1B738CC9-C6FC-43DC-9AB6-DCF2410720F5}'
    CurVer = s 'dtmPellium_01.StandInChannel.1'
  }
  NoRemove CLSID
  {
    ForceRemove {1B738CC9-C6FC-43DC-9AB6-DCF2410720F5} = s 'CStandInChannel'
    {
      ProgID = s 'dtmPellium_01.StandInChannel.1'
      VersionIndependentProgID = s 'dtmPellium_01.StandInChannel'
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

// The IDispatch part is a formality: no type information, names or invocation, so callers must use
// the vtable.
STDMETHODIMP CStandInChannel::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP CStandInChannel::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CStandInChannel::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CStandInChannel::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// The caller must already hold the object lock. With no protocols entered the answer is false for
// any id.
bool CStandInChannel::SupportsLocked(const std::wstring& protocolId) const {
  for (const auto& p : m_protocols)
    if (platform::EqualNoCase(p.first, protocolId)) return true;
  return false;
}

STDMETHODIMP CStandInChannel::GetChannelPath(FdtXPath* result) {
  if (!result) return E_POINTER;
  ObjectLock lock(this);
  // As a DTM's channel joins them: one "/" between the system tag and the id.
  std::wstring path = m_ownerTag;
  // The owner tags "A" and "A/" with the id "B" both give "A/B"; an empty tag gives "/B".
  if (path.empty() || path.back() != L'/') path += L'/';
  path += m_id;
  return CopyOut(path, result);
}

STDMETHODIMP CStandInChannel::GetChannelParameters(FdtXPath, FdtUUIDString protocolId, FdtXmlDocument* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  ObjectLock lock(this);
  // The path argument is ignored; the protocol alone decides. Unlike GetParameterXML, this does
  // not ask for an id.
  if (!SupportsLocked(platform::BstrToWString(protocolId))) return E_INVALIDARG;
  return CopyOut(m_parameters, result);
}

STDMETHODIMP CStandInChannel::SetChannelParameters(FdtXPath, FdtUUIDString protocolId, FdtXmlDocument XmlDocument,
                                                   VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  ObjectLock lock(this);
  // An unsupported protocol is not an error here: the call succeeds and VARIANT_FALSE says that
  // nothing was stored.
  if (!SupportsLocked(platform::BstrToWString(protocolId))) return S_OK;
  m_parameters = platform::BstrToWString(XmlDocument);
  *result = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP CStandInChannel::SetParameterXML(BSTR document) {
  ObjectLock lock(this);
  if (m_id.empty()) return kNotConfigured;
  // Replaces the whole document without parsing it.
  m_parameters = platform::BstrToWString(document);
  return S_OK;
}

STDMETHODIMP CStandInChannel::GetParameterXML(BSTR* document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  ObjectLock lock(this);
  if (m_id.empty()) return kNotConfigured;
  return CopyOut(m_parameters, document);
}

STDMETHODIMP CStandInChannel::IsChannelProtected(VARIANT_BOOL* isProtected) {
  if (!isProtected) return E_POINTER;
  // Nothing assigns the channel to a device here, so nothing protects it.
  *isProtected = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CStandInChannel::GetChannelModes(LONG* modes) {
  if (!modes) return E_POINTER;
  *modes = kProcessValueModes;
  return S_OK;
}

STDMETHODIMP CStandInChannel::GetChannelId(BSTR* id) {
  if (!id) return E_POINTER;
  ObjectLock lock(this);
  // A channel without an id answers S_OK and an empty text, not kNotConfigured.
  return CopyOut(m_id, id);
}

STDMETHODIMP CStandInChannel::SetChannelId(BSTR id) {
  ObjectLock lock(this);
  // An empty id takes the channel back to the unconfigured state; the stored parameters stay but
  // SetParameterXML and GetParameterXML refuse until an id is set again.
  m_id = platform::BstrToWString(id);
  return S_OK;
}

STDMETHODIMP CStandInChannel::GetChannelTag(BSTR* tag) {
  if (!tag) return E_POINTER;
  ObjectLock lock(this);
  return CopyOut(m_tag, tag);
}

STDMETHODIMP CStandInChannel::SetChannelTag(BSTR tag) {
  ObjectLock lock(this);
  m_tag = platform::BstrToWString(tag);
  return S_OK;
}

STDMETHODIMP CStandInChannel::GetSupportedProtocolsXML(BSTR* document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  ObjectLock lock(this);
  if (m_protocols.empty()) return kNotConfigured;
  std::wstring text =
      L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>";
  for (const auto& p : m_protocols) {
    // Ids and names come from the caller, so both are escaped to keep the document well formed.
    text += L"<fdt:BusCategory busCategory='" + EscapeAttribute(p.first) + L"' busCategoryName='" +
            EscapeAttribute(p.second) + L"'><fdt:CommunicationTypeEntry communicationType='supported'/></fdt:BusCategory>";
  }
  text += L"</fdt:BusCategories></FDT>";
  return CopyOut(text, document);
}

STDMETHODIMP CStandInChannel::AddSupportedProtocol(BSTR protocolId, BSTR protocolName) {
  ObjectLock lock(this);
  // Appended without a search for the same id, so a protocol added twice is listed twice, in order
  // of entry.
  m_protocols.emplace_back(platform::BstrToWString(protocolId), platform::BstrToWString(protocolName));
  return S_OK;
}

STDMETHODIMP CStandInChannel::SetOwnerSystemTag(BSTR systemTag) {
  ObjectLock lock(this);
  m_ownerTag = platform::BstrToWString(systemTag);
  return S_OK;
}
