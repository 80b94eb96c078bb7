// CStandInChannel: a plain process-value channel of the support library. It answers the frame's
// IFdtChannel and the DTM's IChannelConfiguration as a DTM's own process channel does, without a
// DTM behind it: its path is the owner's system tag, "/" and its id; its parameter document is
// the one it was given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/AtlCom.h"
#include "support/DtmPelliumClasses.h"

class CStandInChannel : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CStandInChannel, &CLSID_CStandInChannel>,
                        public IChannelConfiguration,
                        public IFdtChannel,
                        public IStandInChannel {
 public:
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister);
  DECLARE_NOT_AGGREGATABLE(CStandInChannel)

  BEGIN_COM_MAP(CStandInChannel)
  COM_INTERFACE_ENTRY(IChannelConfiguration)
  COM_INTERFACE_ENTRY2(IDispatch, IChannelConfiguration)
  COM_INTERFACE_ENTRY(IFdtChannel)
  COM_INTERFACE_ENTRY(IStandInChannel)
  END_COM_MAP()

  // The mode flags of a process-value channel.
  static constexpr LONG kProcessValueModes = 4;

  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IFdtChannel. The parameters are the document given with SetParameterXML or
  // SetChannelParameters, for a protocol that the channel supports (compared without case);
  // another protocol answers E_INVALIDARG.
  STDMETHOD(GetChannelPath)(FdtXPath* result) override;
  STDMETHOD(GetChannelParameters)(FdtXPath parameterPath, FdtUUIDString protocolId, FdtXmlDocument* result) override;
  STDMETHOD(SetChannelParameters)(FdtXPath parameterPath, FdtUUIDString protocolId, FdtXmlDocument XmlDocument,
                                  VARIANT_BOOL* result) override;

  // IChannelConfiguration. Without an id the parameter document can be neither set nor read
  // (0x80040210); without a protocol there is no protocols document (0x80040210).
  STDMETHOD(SetParameterXML)(BSTR document) override;
  STDMETHOD(GetParameterXML)(BSTR* document) override;
  STDMETHOD(IsChannelProtected)(VARIANT_BOOL* isProtected) override;
  STDMETHOD(GetChannelModes)(LONG* modes) override;
  STDMETHOD(GetChannelId)(BSTR* id) override;
  STDMETHOD(SetChannelId)(BSTR id) override;
  STDMETHOD(GetChannelTag)(BSTR* tag) override;
  STDMETHOD(SetChannelTag)(BSTR tag) override;
  STDMETHOD(GetSupportedProtocolsXML)(BSTR* document) override;
  STDMETHOD(AddSupportedProtocol)(BSTR protocolId, BSTR protocolName) override;
  STDMETHOD(ReservedOperation1)(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) override { return E_NOTIMPL; }
  STDMETHOD(ReservedOperation2)(VARIANT, VARIANT) override { return E_NOTIMPL; }

  // IStandInChannel
  STDMETHOD(SetOwnerSystemTag)(BSTR systemTag) override;

  // The DTM framework's code for "no id" / "no protocol".
  static constexpr HRESULT kNotConfigured = static_cast<HRESULT>(0x80040210);

 private:
  bool SupportsLocked(const std::wstring& protocolId) const;

  std::wstring m_ownerTag;
  std::wstring m_id;
  std::wstring m_tag;
  std::wstring m_parameters;
  std::vector<std::pair<std::wstring, std::wstring>> m_protocols;  // id, name
};
