// CChannel: the COM object through which the DTM offers one FDT channel to the frame. A channel
// has an id (set once), a tag, a channel parameter document, a list of supported protocols and
// its mode flags (1 communication, 2 module slot, 4 process value). Its tag and, on a process-value
// channel, its protection and frame application tag are kept as items of the data set's repository
// under "ChannelProperty::" + id + "::" + name, so that they are saved with the data set.
//
// Created only as CComObject<CChannel> by CDTMBase::CreateChannel, which calls Init once. The
// object follows the single-threaded model of its apartment and takes no lock. Its operations
// publish no COM error information; after a caught failure they log one level-1 line and answer
// S_OK (SetParameterXML 0x8004020E), with their out values set beforehand.
#pragma once

#include <optional>

#include "platform/com/AtlCom.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/xml/MsXml.h"

class CDTMBase;
class CRepository;
class IDTMStatus;
class IChannelRequestHandler;
class IChannelParameterHandler;
struct CodeLocation;
enum class IncomingCondition : LONG;

class CChannel : public CComObjectRootEx<CComSingleThreadModel>,
                 public IChannelConfiguration,
                 public IFdtChannel,
                 public IFdtChannelSubTopology,
                 public IFdtChannelSubTopology2,
                 public IFdtCommunication,
                 public IFdtFunctionBlockData,
                 public IFdtChannelScan {
 public:
  CChannel() = default;
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  // The faces: IUnknown, IDispatch and IChannelConfiguration give the primary face, IFdtChannel its
  // own; the lookup function answers the faces that depend on the mode flags.
  BEGIN_COM_MAP(CChannel)
  COM_INTERFACE_ENTRY(IChannelConfiguration)
  COM_INTERFACE_ENTRY2(IDispatch, IChannelConfiguration)
  COM_INTERFACE_ENTRY(IFdtChannel)
  {nullptr, nullptr, &CChannel::LookUpModeFace},
  END_COM_MAP()

  // Loads the two templates; a failure makes the creation of the object fail.
  HRESULT FinalConstruct();

  // Stores the creator's values as they are.
  void Init(LONG modes, CDTMBase* owner, IChannelRequestHandler* requestHandler,
            IChannelParameterHandler* parameterHandler, LONG handlerContext);

  // "ChannelProperty::" + channel id + "::" + name.
  _bstr_t GetPropertyKey(const _bstr_t& name) const;
  // The text as a document: 0x20E when it does not load (or, with validate, does not validate),
  // 0x22F when its channel tag contains "/".
  IXMLDOMDocument2Ptr ValidateChannelParameters(const _bstr_t& xml, bool validate);
  // Whether the supported protocols list the id (case ignored). Fails with the loader's 0x20E
  // while the channel has no protocol.
  bool IsProtocolSupported(const _bstr_t& protocolId);
  // Reads every property of the document first (a protection text that is not a boolean throws
  // before anything is written), then stores them.
  void StoreChannelProperties(IXMLDOMDocument2* document);
  // Writes the stored properties into the document where it has their attributes.
  void ApplyStoredProperties(IXMLDOMDocument2* document);
  // The channel id and the stored properties into the parameter document.
  void RefreshParameterDocument();
  static IXMLDOMDocument2Ptr LoadParameterTemplate();

  LONG GetModes() const { return m_Modes; }
  CDTMBase* GetOwner() const { return m_Owner; }
  IChannelRequestHandler* GetRequestHandler() const { return m_RequestHandler; }
  IChannelParameterHandler* GetParameterHandler() const { return m_ParameterHandler; }
  LONG GetHandlerContext() const { return m_HandlerContext; }

  // IDispatch: the interface description stands in for the type library (no type information).
  STDMETHOD(GetTypeInfoCount)(UINT* count) override;
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

  // IChannelConfiguration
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

  // IFdtChannel
  STDMETHOD(GetChannelPath)(FdtXPath* result) override;
  STDMETHOD(GetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument* result) override;
  STDMETHOD(SetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument, VARIANT_BOOL* result) override;

  // IFdtChannelSubTopology
  STDMETHOD(ScanRequest)(FdtUUIDString invokeId, VARIANT_BOOL* result) override;
  STDMETHOD(ValidateAddChild)(BSTR childSystemTag, VARIANT_BOOL* result) override;
  STDMETHOD(ValidateRemoveChild)(BSTR childSystemTag, VARIANT_BOOL* result) override;
  STDMETHOD(OnAddChild)(BSTR childSystemTag) override;
  STDMETHOD(OnRemoveChild)(BSTR childSystemTag) override;

  // IFdtChannelSubTopology2
  STDMETHOD(SetChildrenAdresses)(FdtXmlDocument deviceList, FdtXmlDocument* result) override;

  // IFdtCommunication
  STDMETHOD(Abort)(FdtXmlDocument abortDocument) override;
  STDMETHOD(ConnectRequest)(IFdtCommunicationEvents* events, FdtUUIDString invokeId, FdtUUIDString protocolId,
                            FdtXmlDocument request, VARIANT_BOOL* result) override;
  STDMETHOD(DisconnectRequest)(FdtUUIDString invokeId, FdtXmlDocument request, VARIANT_BOOL* result) override;
  STDMETHOD(TransactionRequest)(FdtUUIDString invokeId, FdtXmlDocument request, VARIANT_BOOL* result) override;
  STDMETHOD(GetSupportedProtocols)(FdtXmlDocument* result) override;
  // Sequences are not supported on channels: VARIANT_FALSE in every state.
  STDMETHOD(SequenceBegin)(FdtXmlDocument, VARIANT_BOOL* result) override;
  STDMETHOD(SequenceStart)(FdtXmlDocument, VARIANT_BOOL* result) override;
  STDMETHOD(SequenceEnd)(FdtXmlDocument, VARIANT_BOOL* result) override;

  // IFdtFunctionBlockData
  STDMETHOD(SelectFBInstance)(BSTR, VARIANT_BOOL* result) override;
  STDMETHOD(GetFBInstanceData)(BSTR, FdtXmlDocument* result) override;

  // IFdtChannelScan
  STDMETHOD(ScanRequest)(FdtUUIDString invokeId, FdtXmlDocument request, VARIANT_BOOL* result) override;
  STDMETHOD(CancelAction)(FdtUUIDString invokeId, VARIANT_BOOL* result) override;

 private:
  // The properties of one parameter document, read and checked before any is stored.
  struct Properties {
    _bstr_t tag;
    std::optional<_bstr_t> protection;  // "1" or "0"
    std::optional<_bstr_t> frameApplicationTag;
  };
  Properties ReadChannelProperties(IXMLDOMDocument2* document);
  void WriteChannelProperties(const Properties& properties);
  // The data set's repository through the owner; 0x210 without an owner or once its frame link is gone.
  CRepository* Repository();
  // The owner's state and system tag; 0x210 without an owner.
  IDTMStatus& Status();
  void SetItem(const _bstr_t& name, const _bstr_t& value);
  _bstr_t GetItem(const _bstr_t& name);

  // The road of a frame request: the guard of the logging form around the state machine's check
  // of the condition and then the body. True when the body ran to its end.
  template <class Body>
  bool CallChecked(const CodeLocation& location, IncomingCondition condition, Body&& body);
  // The same for a request that answers a flag: E_POINTER without one; otherwise the flag starts
  // VARIANT_FALSE, the body may set it, and the answer is S_OK.
  template <class Body>
  HRESULT CallChecked(VARIANT_BOOL* result, const CodeLocation& location, IncomingCondition condition, Body&& body);

  // The request handler; 0x210 at the location without one.
  IChannelRequestHandler& RequestHandler(const wchar_t* function);
  // The faces that depend on the mode flags.
  static HRESULT LookUpModeFace(void* self, REFIID iid, void** result);

  LONG m_Modes = 1;
  _bstr_t m_ChannelId = L"";
  CDTMBase* m_Owner = nullptr;
  IChannelRequestHandler* m_RequestHandler = nullptr;
  IChannelParameterHandler* m_ParameterHandler = nullptr;
  LONG m_HandlerContext = 0;
  IXMLDOMDocument2Ptr m_ParameterDocument;
  IXMLDOMDocument2Ptr m_ProtocolsDocument;
  const _bstr_t m_IdPath = L"/FDT/*/@fdt:id";
  const _bstr_t m_TagPath = L"/FDT/*/@fdt:tag";
  const _bstr_t m_ProtectionPath = L"/FDT/*/@protectedByChannelAssignment";
  const _bstr_t m_FrameApplicationTagPath = L"//@frameApplicationTag";
};
