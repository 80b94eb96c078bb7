/*
 * Implements one channel of a DTM as a COM object that the owning DTM configures and a frame
 * application calls. FDT methods that do real work run through CallChecked, which asks the owner's
 * status whether the call is allowed and logs exceptions instead of letting them cross COM. Bus
 * requests go on to the request handler; parameter and child questions go to the optional
 * parameter handler. Tag, protection and frame application tag live in the owner's repository
 * under keys holding the channel id, and the parameter document is refreshed from there. So Init,
 * SetChannelId and AddSupportedProtocol have to come before calls that need storage or a protocol.
 */
#include "communication/Channel.h"

#include "communication/ChannelHandlers.h"
#include "communication/DTMProxy.h"
#include "communication/DtmDeviceList.h"
#include "documents/DTMParameterDocumentImpl.h"
#include <stdexcept>

#include "documents/FdtEnumerations.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/Repository.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
#include "foundation/Logger.h"
#include "foundation/NamespaceManager.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/fdt/InterfaceDescription.h"

namespace {

constexpr char kFile[] = ".\\Channel";
// These codes are failures in the interface-specific facility (0x8004....), with the DTM error
// number in the low 16 bits.
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80040000 | DTM_E_NOT_INITIALIZED);
constexpr HRESULT kInvalidXml = static_cast<HRESULT>(0x80040000 | DTM_E_INVALID_XML);
constexpr HRESULT kProtected = static_cast<HRESULT>(0x80040000 | DTM_E_CHANNEL_PROTECTED);

// CHANNEL_TAG and CHANNEL_ID are placeholders. SetChannelId writes the real id into the member
// document, and stored properties are laid over the rest before a document is handed out.
constexpr wchar_t kParameterTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<FDTChannelType>\t\t<fdt:VersionInformation name='' />\t"
    L"</FDTChannelType>\t<FDTBasicChannel fdt:tag='CHANNEL_TAG' fdt:id='CHANNEL_ID' /></FDT>";
// The category list starts empty and AddSupportedProtocol fills it. Until it has an entry,
// GetSupportedProtocolsXML answers kNotInitialized.
constexpr wchar_t kProtocolsTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories></fdt:BusCategories></FDT>";

// These names are the last part of the repository keys, so changing one would leave values already
// stored under the old name unread.
constexpr wchar_t kTag[] = L"tag";
constexpr wchar_t kProtection[] = L"protectedByChannelAssignment";
constexpr wchar_t kFrameApplicationTag[] = L"frameApplicationTag";
// Mode bit that gives a channel its protection flag and frame application tag. Without it neither
// is read, stored or applied, and the channel never reports itself protected.
constexpr LONG kProcessValue = 4;

#define OPERATION(name) CODE_LOCATION(L"CChannel::" name, kFile)

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kFile, line); }

// Allocates a string that the caller has to free. A null _bstr_t has length 0 and becomes an empty
// BSTR, so an unset text does not reach the caller as a null pointer.
BSTR Copy(const _bstr_t& text) { return SysAllocString(text.length() ? static_cast<const wchar_t*>(text) : L""); }

}  // namespace

// TryAndLog swallows whatever the loads throw, so success is judged by the documents: if either is
// still null, creation fails with E_FAIL.
HRESULT CChannel::FinalConstruct() {
  HRESULT hr = S_OK;
  TryAndLog(L"", OPERATION(L"FinalConstruct"), [&] {
    m_ParameterDocument = LoadParameterTemplate();
    m_ProtocolsDocument = GetXMLLoader()->LoadFromString(kProtocolsTemplate, false, GetNullNamespaceManager());
  });
  if (!m_ParameterDocument || !m_ProtocolsDocument) hr = E_FAIL;
  return hr;
}

// Must run before the channel is used: without an owner, Status and Repository throw. The modes
// also decide which interfaces LookUpModeFace hands out, so they should be settled before a client
// queries for them, since COM expects the same answer every time. The handler context is passed
// back unchanged with each forwarded request.
void CChannel::Init(LONG modes, CDTMBase* owner, IChannelRequestHandler* requestHandler,
                    IChannelParameterHandler* parameterHandler, LONG handlerContext) {
  m_Modes = modes;
  m_Owner = owner;
  m_RequestHandler = requestHandler;
  m_ParameterHandler = parameterHandler;
  m_HandlerContext = handlerContext;
}

// Loads a new document on each call, so GetChannelParameters can fill in a basic copy without
// touching m_ParameterDocument.
IXMLDOMDocument2Ptr CChannel::LoadParameterTemplate() {
  return GetXMLLoader()->LoadFromString(kParameterTemplate, false, GetNullNamespaceManager());
}

// For id "CH1" and name "tag" the key is "ChannelProperty::CH1::tag". Channels sharing a
// repository stay apart only through the id, which is why properties are stored after the id is
// set.
_bstr_t CChannel::GetPropertyKey(const _bstr_t& name) const {
  return _bstr_t(L"ChannelProperty::") + m_ChannelId + L"::" + name;
}

// The repository is looked up through the owner on every access rather than kept; a missing owner
// or persistence manager throws DTM_E_NOT_INITIALIZED.
CRepository* CChannel::Repository() {
  CPersistenceManager* persistence = m_Owner ? m_Owner->GetPersistenceManager() : nullptr;
  if (!persistence) throw CBaseException(Location(L"CChannel::Repository", __LINE__), DTM_E_NOT_INITIALIZED, L"");
  return persistence->GetRepository();
}

void CChannel::SetItem(const _bstr_t& name, const _bstr_t& value) {
  Repository()->SetItem(GetPropertyKey(name), _variant_t(value));
}

_bstr_t CChannel::GetItem(const _bstr_t& name) {
  _variant_t value = Repository()->GetItem(GetPropertyKey(name));
  // The stored variant may hold another type. Converting it makes bstrVal valid to read, and a
  // failed conversion throws _com_error.
  value.ChangeType(VT_BSTR);
  return _bstr_t(value.bstrVal);
}

// Returns the loaded document or throws; it stores nothing. The validate flag selects schema
// validation: SetParameterXML passes false, SetChannelParameters passes true. A tag such as "A/B"
// is refused because of the slash.
IXMLDOMDocument2Ptr CChannel::ValidateChannelParameters(const _bstr_t& xml, bool validate) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, validate, GetNullNamespaceManager());
  if (!document)
    throw CBaseException(Location(L"CChannel::ValidateChannelParameters", __LINE__), DTM_E_INVALID_XML, xml);
  const _bstr_t tag = CXMLUtilities::GetNodeValue(document, m_TagPath, false);
  if (CStringUtilities::Contains(tag, L"/"))
    throw CBaseException(Location(L"CChannel::ValidateChannelParameters", __LINE__), DTM_E_INVALID_TAG_CHARACTER, tag);
  return document;
}

// Reads without storing, so that a bad value throws while the repository is still unchanged.
// Protection and frame application tag stay unset when their text is empty, which tells
// WriteChannelProperties to keep what is stored. Protection is converted to a boolean and back, so
// that one uniform spelling is stored.
CChannel::Properties CChannel::ReadChannelProperties(IXMLDOMDocument2* document) {
  Properties properties;
  properties.tag = CXMLUtilities::GetNodeValue(document, m_TagPath, false);
  if (m_Modes & kProcessValue) {
    const _bstr_t protection = CXMLUtilities::GetNodeValue(document, m_ProtectionPath, false);
    // A text that is not a boolean throws here, before anything is stored.
    if (protection.length()) properties.protection = CConversions::to_bool_string(CConversions::to_bool(protection));
    const _bstr_t frameApplicationTag = CXMLUtilities::GetNodeValue(document, m_FrameApplicationTagPath, false);
    if (frameApplicationTag.length()) properties.frameApplicationTag = frameApplicationTag;
  }
  return properties;
}

void CChannel::WriteChannelProperties(const Properties& properties) {
  // The tag is written even when it is empty; the two optional properties are written only when
  // the document had a value for them.
  SetItem(kTag, properties.tag);
  if (properties.protection) SetItem(kProtection, *properties.protection);
  if (properties.frameApplicationTag) SetItem(kFrameApplicationTag, *properties.frameApplicationTag);
}

void CChannel::StoreChannelProperties(IXMLDOMDocument2* document) {
  if (!m_ParameterDocument) return;
  // The read finishes before the first write, so a value that fails conversion leaves all stored
  // properties as they were.
  WriteChannelProperties(ReadChannelProperties(document));
}

void CChannel::ApplyStoredProperties(IXMLDOMDocument2* document) {
  // Not guarded like the two below: a failure to read or set the tag reaches the caller and ends
  // the update.
  SetXMLNodeValue(document, m_TagPath, GetItem(kTag));
  if (!(m_Modes & kProcessValue)) return;
  // A property that was never stored leaves the document's value.
  try {
    // Each optional property has its own try block, so a missing protection value does not keep
    // the frame application tag from being applied.
    SetXMLNodeValue(document, m_ProtectionPath, GetItem(kProtection));
  } catch (const std::runtime_error&) {
  }
  try {
    SetXMLNodeValue(document, m_FrameApplicationTagPath, GetItem(kFrameApplicationTag));
  } catch (const std::runtime_error&) {
  }
}

// Brings the kept document up to date before it is handed out: the id comes from m_ChannelId, the
// rest from the repository. This is how a tag set through SetChannelTag, which writes only the
// repository, gets into the XML.
void CChannel::RefreshParameterDocument() {
  if (!m_ParameterDocument) return;
  SetXMLNodeValue(m_ParameterDocument, m_IdPath, m_ChannelId);
  ApplyStoredProperties(m_ParameterDocument);
}

bool CChannel::IsProtocolSupported(const _bstr_t& protocolId) {
  BSTR raw = nullptr;
  GetSupportedProtocolsXML(&raw);
  // Takes over the returned BSTR without copying (false), so the _bstr_t frees it, also when
  // something below throws.
  const _bstr_t text(raw, false);
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, true, GetNullNamespaceManager());
  if (!document) throw CBaseException(Location(L"CChannel::IsProtocolSupported", __LINE__), DTM_E_INVALID_XML, text);
  // Collects the busCategory attributes wherever they stand in the protocol document. An empty
  // result means the protocol is not supported.
  IXMLDOMNodeListPtr categories = document->selectNodes(L"//@busCategory");
  const LONG count = categories ? categories->Getlength() : 0;
  for (LONG i = 0; i < count; ++i) {
    if (CStringUtilities::Compare(categories->Getitem(i)->Gettext(), protocolId, true)) return true;
  }
  return false;
}

// Answers an interface query according to the channel modes. With modes 1 all five interfaces are
// available; with modes 2 only IFdtCommunication and IFdtFunctionBlockData are, because the scan
// and sub-topology tests need bit 1; with modes 4 alone none is, and the answer is E_NOINTERFACE.
HRESULT CChannel::LookUpModeFace(void* self, REFIID iid, void** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  auto* channel = static_cast<CChannel*>(self);
  LONG modes = 0;
  channel->GetChannelModes(&modes);
  IUnknown* face = nullptr;
  // The cast must name the interface that was asked for: each base class has its own vtable
  // pointer inside the object, and the caller uses the result as exactly that interface.
  if (iid == __uuidof(IFdtCommunication) && (modes & 3)) face = static_cast<IFdtCommunication*>(channel);
  else if (iid == __uuidof(IFdtChannelScan) && (modes & 1)) face = static_cast<IFdtChannelScan*>(channel);
  else if (iid == __uuidof(IFdtChannelSubTopology) && (modes & 1)) face = static_cast<IFdtChannelSubTopology*>(channel);
  else if (iid == __uuidof(IFdtChannelSubTopology2) && (modes & 1)) face = static_cast<IFdtChannelSubTopology2*>(channel);
  else if (iid == __uuidof(IFdtFunctionBlockData) && (modes & 3)) face = static_cast<IFdtFunctionBlockData*>(channel);
  if (!face) return E_NOINTERFACE;
  // The caller receives its own reference and has to release it.
  face->AddRef();
  *result = face;
  return S_OK;
}

// Runs the body only if the channel has an owner and VerifyCondition does not throw. Both checks
// sit inside the guard, so a refusal is logged like any other failure; the return value tells
// whether everything completed.
template <class Body>
bool CChannel::CallChecked(const CodeLocation& location, IncomingCondition condition, Body&& body) {
  return TryAndLog(L"", location, [&] {
    Status().VerifyCondition(condition);
    std::forward<Body>(body)();
  });
}

// Form for methods with a VARIANT_BOOL answer. The answer starts as false and the body, or the
// handler it passes the pointer to, has to set it to true. A refused or failed call still returns
// S_OK, so callers must look at the answer and not only at the HRESULT.
template <class Body>
HRESULT CChannel::CallChecked(VARIANT_BOOL* result, const CodeLocation& location, IncomingCondition condition,
                              Body&& body) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  CallChecked(location, condition, std::forward<Body>(body));
  return S_OK;
}

// The function name comes from the caller, so that the logged location names the request that
// found no handler.
IChannelRequestHandler& CChannel::RequestHandler(const wchar_t* function) {
  if (!m_RequestHandler) throw CBaseException(Location(function, __LINE__), DTM_E_NOT_INITIALIZED, L"");
  return *m_RequestHandler;
}

// --- IDispatch -----------------------------------------------------------------------------------

STDMETHODIMP CChannel::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CChannel::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CChannel::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // IDispatch reserves this argument and requires IID_NULL. Names are then looked up in the
  // description of IChannelConfiguration; names of the FDT interfaces are not consulted.
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const platform::fdt::InterfaceDescription* description =
      platform::fdt::FindInterfaceDescription(__uuidof(IChannelConfiguration));
  if (!description) return E_NOTIMPL;
  return platform::fdt::GetIDsOfNames(*description, names, count, ids);
}

STDMETHODIMP CChannel::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// --- IChannelConfiguration -----------------------------------------------------------------------

STDMETHODIMP CChannel::SetParameterXML(BSTR xml) {
  // The id is part of each repository key, so nothing can be stored before it is set.
  if (!m_ChannelId.length()) return kNotInitialized;
  VARIANT_BOOL isProtected = VARIANT_FALSE;
  // The HRESULT needs no check: the flag is preset to false and stays so when no protection value
  // can be read, which leaves a new channel writable.
  IsChannelProtected(&isProtected);
  if (isProtected == VARIANT_TRUE) return kProtected;
  // Every property is read and checked before the document is replaced: a refused document
  // changes neither the document nor the stored properties.
  const bool accepted = TryAndLog(L"", OPERATION(L"SetParameterXML"), [&] {
    IXMLDOMDocument2Ptr document = ValidateChannelParameters(_bstr_t(xml), false);
    const Properties properties = ReadChannelProperties(document);
    // The id inside the new document is not compared here; RefreshParameterDocument writes
    // m_ChannelId over it before the document is given out.
    m_ParameterDocument = document;
    WriteChannelProperties(properties);
  });
  // Any failure in the guarded block is reported as kInvalidXml, also one from the repository; the
  // actual cause is in the log.
  return accepted ? S_OK : kInvalidXml;
}

STDMETHODIMP CChannel::GetParameterXML(BSTR* xml) {
  if (!xml) return E_POINTER;
  *xml = nullptr;
  if (!m_ChannelId.length()) return kNotInitialized;
  // A failure here is logged and the call still returns S_OK, with a null text. Callers have to be
  // ready for that.
  TryAndLog(L"", OPERATION(L"GetParameterXML"), [&] {
    RefreshParameterDocument();
    *xml = Copy(m_ParameterDocument->Getxml());
  });
  return S_OK;
}

STDMETHODIMP CChannel::IsChannelProtected(VARIANT_BOOL* isProtected) {
  if (!isProtected) return E_POINTER;
  *isProtected = VARIANT_FALSE;
  if (!(m_Modes & kProcessValue)) return S_OK;
  // When the value is missing or is not a boolean, the exception is logged and the answer stays
  // false.
  TryAndLog(L"", OPERATION(L"IsChannelProtected"), [&] {
    if (CConversions::to_bool(GetItem(kProtection))) *isProtected = VARIANT_TRUE;
  });
  return S_OK;
}

STDMETHODIMP CChannel::GetChannelModes(LONG* modes) {
  if (!modes) return E_POINTER;
  *modes = m_Modes;
  return S_OK;
}

STDMETHODIMP CChannel::GetChannelId(BSTR* id) {
  if (!id) return E_POINTER;
  *id = Copy(m_ChannelId);
  return S_OK;
}

// The id can be set once. Repeating the same id succeeds silently; a different one is ignored with
// a warning, still with S_OK, because properties already stored under the old id's keys would no
// longer be found.
STDMETHODIMP CChannel::SetChannelId(BSTR id) {
  const _bstr_t newId(id);
  if (newId == m_ChannelId) return S_OK;
  if (m_ChannelId.length()) {
    GetLogger()->Log(LOG_LEVEL_WARNING, L"", Location(L"CChannel::SetChannelId", __LINE__),
                     L"Channel ID ignored. Already set!", newId);
    return S_OK;
  }
  TryAndLog(L"", OPERATION(L"SetChannelId"), [&] {
    SetXMLNodeValue(m_ParameterDocument, m_IdPath, newId);
    // The order matters: the id is written to the document, read back into m_ChannelId, and only
    // then are the properties stored, since their keys are built from m_ChannelId. The store
    // replaces a tag already kept under this id with the one in the document.
    m_ChannelId = CXMLUtilities::GetNodeValue(m_ParameterDocument, m_IdPath, false);
    StoreChannelProperties(m_ParameterDocument);
  });
  return S_OK;
}

STDMETHODIMP CChannel::GetChannelTag(BSTR* tag) {
  if (!tag) return E_POINTER;
  *tag = nullptr;
  _bstr_t text = L"";
  // If the tag cannot be read, the text stays empty and the caller gets an empty string with S_OK.
  TryAndLog(L"", OPERATION(L"GetChannelTag"), [&] { text = GetItem(kTag); });
  *tag = Copy(text);
  return S_OK;
}

STDMETHODIMP CChannel::SetChannelTag(BSTR tag) {
  TryAndLog(L"", OPERATION(L"SetChannelTag"), [&] { SetItem(kTag, _bstr_t(tag)); });
  return S_OK;
}

STDMETHODIMP CChannel::GetSupportedProtocolsXML(BSTR* xml) {
  if (!xml) return E_POINTER;
  *xml = nullptr;
  // At least one protocol must have been added; otherwise the output stays null and the caller
  // gets kNotInitialized.
  if (!m_ProtocolsDocument || !m_ProtocolsDocument->selectSingleNode(L"//fdt:BusCategory")) return kNotInitialized;
  _bstr_t text = L"";
  TryAndLog(L"", OPERATION(L"GetSupportedProtocolsXML"), [&] {
    // The text is taken before validation, so if Validate throws, the problem is logged and the
    // caller still receives the document.
    text = m_ProtocolsDocument->Getxml();
    GetXMLLoader()->Validate(L"CChannel::GetSupportedProtocolsXML", text, true);
  });
  *xml = Copy(text);
  return S_OK;
}

// Appends one category with its communication type entry. Duplicates are not filtered: adding a
// protocol twice lists it twice, which does not change IsProtocolSupported, as that stops at the
// first match.
STDMETHODIMP CChannel::AddSupportedProtocol(BSTR protocolId, BSTR protocolName) {
  TryAndLog(L"", OPERATION(L"AddSupportedProtocol"), [&] {
    IXMLDOMElementPtr category = m_ProtocolsDocument->createElement(L"fdt:BusCategory");
    CXMLUtilities::SetAttributeValue(category, L"busCategory", _bstr_t(protocolId));
    CXMLUtilities::SetAttributeValue(category, L"busCategoryName", _bstr_t(protocolName));
    IXMLDOMElementPtr entry = m_ProtocolsDocument->createElement(L"fdt:CommunicationTypeEntry");
    CXMLUtilities::SetAttributeValue(entry, L"communicationType", FdtCommunicationTypeToString(0));
    // The category is completed before it goes into the document, so a failure up to here leaves
    // the protocol list unchanged.
    AppendXMLNode(category, entry, false, false);
    SelectAndAppendXMLNode(m_ProtocolsDocument, L"//fdt:BusCategories", category, false, false);
  });
  return S_OK;
}

// --- IFdtChannel ---------------------------------------------------------------------------------

IDTMStatus& CChannel::Status() {
  if (!m_Owner) throw CBaseException(Location(L"CChannel::Status", __LINE__), DTM_E_NOT_INITIALIZED, L"");
  return *m_Owner;
}

// The path joins the owner's system tag and the channel id. A refused call returns an empty string
// with S_OK.
STDMETHODIMP CChannel::GetChannelPath(FdtXPath* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  _bstr_t path = L"";
  CallChecked(OPERATION(L"GetChannelPath"), IncomingCondition::IFdtChannel, [&] {
    path = CombineURL(Status().GetSystemTag(), m_ChannelId);
  });
  *result = Copy(path);
  return S_OK;
}

// Looks for the parameters in stages. The parameter handler is asked first: a non-empty answer is
// returned as it is, and "UNSUPPORTED" gives an empty string. If it has nothing to say or there is
// no handler, a supported protocol gets the channel's own document, and any other protocol gets a
// basic document with a warning in the log.
STDMETHODIMP CChannel::GetChannelParameters(FdtXPath, FdtUUIDString protocolId, FdtXmlDocument* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  _bstr_t document = L"";
  CallChecked(OPERATION(L"GetChannelParameters"), IncomingCondition::IFdtChannel, [&] {
    const _bstr_t protocol(protocolId);
    if (m_ParameterHandler) document = m_ParameterHandler->GetChannelParameters(m_ChannelId, protocol);
    if (CStringUtilities::Compare(document, L"UNSUPPORTED", true)) {
      document = L"";
      // Leaves only the lambda; the copy into the result after CallChecked still runs.
      return;
    }
    if (document.length()) return;
    if (IsProtocolSupported(protocol)) {
      BSTR own = nullptr;
      if (SUCCEEDED(GetParameterXML(&own))) document = _bstr_t(own, false);
      return;
    }
    // Built from a fresh template, so the answer carries id and stored properties but nothing else
    // from m_ParameterDocument.
    IXMLDOMDocument2Ptr basic = LoadParameterTemplate();
    ApplyStoredProperties(basic);
    SetXMLNodeValue(basic, m_IdPath, m_ChannelId);
    GetLogger()->Log(LOG_LEVEL_WARNING, L"", Location(L"CChannel::GetChannelParameters", __LINE__),
                     L"Protocol is not supported. Did you forget to call AddSupportedProtocol()?", protocol);
    document = basic->Getxml();
  });
  *result = Copy(document);
  return S_OK;
}

// Takes new parameters from the frame while the data set is locked. Every check comes before
// StoreChannelProperties, so a refused document changes no stored property. m_ParameterDocument is
// not replaced; it picks up the new values at its next refresh.
STDMETHODIMP CChannel::SetChannelParameters(FdtXPath, FdtUUIDString protocolId, FdtXmlDocument xml,
                                            VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Declared outside the guarded body because the unlock below needs them even when the body has
  // thrown.
  bool locked = false;
  CPersistenceManager* persistence = nullptr;
  CallChecked(OPERATION(L"SetChannelParameters"), IncomingCondition::IFdtChannel, [&] {
    // The owner can be used without a test here: CallChecked has already gone through Status,
    // which throws when it is null.
    persistence = m_Owner->GetPersistenceManager();
    locked = persistence && persistence->LockDataSet();
    if (!locked)
      throw CBaseException(Location(L"CChannel::SetChannelParameters", __LINE__), DTM_E_DATASET_LOCK_FAILED, L"");
    const _bstr_t text(xml);
    const _bstr_t protocol(protocolId);
    IXMLDOMDocument2Ptr document = ValidateChannelParameters(text, true);
    // A document made for another channel is refused; otherwise its values would be stored under
    // this channel's id.
    if (CXMLUtilities::GetNodeValue(document, m_IdPath, false) != m_ChannelId)
      throw CBaseException(Location(L"CChannel::ValidateChannelParameters", __LINE__), DTM_E_INVALID_XML, text);
    if (m_ParameterHandler && !m_ParameterHandler->SetChannelParameters(m_ChannelId, protocol, text))
      throw CBaseException(Location(L"CChannel::SetChannelParameters", __LINE__), DTM_E_CHANNEL_PARAMETERS_REJECTED,
                           m_ChannelId);
    if (!IsProtocolSupported(protocol))
      throw CBaseException(Location(L"CChannel::SetChannelParameters", __LINE__), DTM_E_PROTOCOL_NOT_SUPPORTED, protocol);
    StoreChannelProperties(document);
    // Asked for after the properties are in the repository, so the save can include them.
    m_Owner->SignalSaveRequest();
    *result = VARIANT_TRUE;
  });
  // Runs after success and failure alike, in a guard of its own, so that an exception while
  // unlocking or signalling does not cross COM.
  TryAndLog(L"", OPERATION(L"SetChannelParameters"), [&] {
    // Unlocks only if this call obtained the lock; a refused call or a failed lock attempt must
    // not release someone else's.
    if (locked) persistence->UnlockDataSet();
    // The user gets one general rejection text whatever the cause; the specific error was logged
    // by the first guard. The owner is tested because a missing owner is one way to get here.
    if (*result != VARIANT_TRUE && m_Owner)
      m_Owner->SignalError(CBaseException(L"", DTM_E_CHANNEL_PARAMETERS_REJECTED, L"").GetErrorText());
  });
  return S_OK;
}

// --- IFdtChannelSubTopology ----------------------------------------------------------------------

STDMETHODIMP CChannel::ScanRequest(FdtUUIDString invokeId, VARIANT_BOOL* result) {
  // The sub-topology form of ScanRequest, without a request document. The handler sets the answer
  // itself through the result pointer.
  return CallChecked(result, OPERATION(L"ScanRequest"), IncomingCondition::IFdtChannelSubTopology_ScanRequest, [&] {
    RequestHandler(L"CChannel::ScanRequest").SubTopologyScanRequest(invokeId, result, m_HandlerContext);
  });
}

// A child is accepted when one of its relevant bus categories is supported by this channel and the
// parameter handler agrees. Without a parameter handler the answer stays false, even if the
// protocol matches.
STDMETHODIMP CChannel::ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* result) {
  return CallChecked(result, OPERATION(L"ValidateAddChild"),
                     IncomingCondition::IFdtChannelSubTopology_ValidateAddChild, [&] {
    CDTMProxy proxy(m_Owner, _bstr_t(childSystemTag));
    proxy.LoadDTM();
    bool match = false;
    {
      CDTMParameterDocumentImpl parameters;
      proxy.GetBusInformation(parameters);
      IXMLDOMDocument2Ptr document = parameters.GetDocument();
      IXMLDOMNodeListPtr categories =
          document ? document->selectNodes(L"//fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory") : nullptr;
      const LONG count = categories ? categories->Getlength() : 0;
      // Only what the child requires (or leaves unsaid) counts; a category it merely supports does not.
      for (LONG i = 0; i < count && !match; ++i) {
        IXMLDOMNodePtr category = categories->Getitem(i);
        const _bstr_t communication =
            CXMLUtilities::GetAttributeValue(category, L"./fdt:CommunicationTypeEntry", L"communicationType", false);
        // Example: if a child lists protocol A with another communication type and protocol B with
        // type 1, only B is compared with the channel's protocols. A category without a type is
        // compared too.
        if (communication.length() && communication != FdtCommunicationTypeToString(1)) continue;
        match = IsProtocolSupported(CXMLUtilities::GetAttributeValue(category, L"", L"busCategory", false));
      }
    }
    if (!match)
      throw CBaseException(Location(L"CChannel::ValidateAddChild", __LINE__), DTM_E_PROTOCOL_NOT_SUPPORTED, L"");
    // The last argument tells the handler the direction: true for adding, false for removing.
    if (m_ParameterHandler && m_ParameterHandler->ValidateChild(m_ChannelId, proxy, true)) *result = VARIANT_TRUE;
  });
}

STDMETHODIMP CChannel::ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* result) {
  return CallChecked(result, OPERATION(L"ValidateRemoveChild"),
                     IncomingCondition::IFdtChannelSubTopology_ValidateRemoveChild, [&] {
    // Removal needs neither the child loaded nor its protocols compared; the handler alone
    // decides, and without one the answer is false.
    CDTMProxy proxy(m_Owner, _bstr_t(childSystemTag));
    if (m_ParameterHandler && m_ParameterHandler->ValidateChild(m_ChannelId, proxy, false)) *result = VARIANT_TRUE;
  });
}

// A notification after the fact: there is no answer to give, so failures are only logged and the
// frame gets S_OK.
STDMETHODIMP CChannel::OnAddChild(BSTR childSystemTag) {
  CallChecked(OPERATION(L"OnAddChild"), IncomingCondition::IFdtChannelSubTopology_OnAddChild, [&] {
    CDTMProxy proxy(m_Owner, _bstr_t(childSystemTag));
    if (m_ParameterHandler) m_ParameterHandler->OnChildChanged(m_ChannelId, proxy, true);
  });
  return S_OK;
}

STDMETHODIMP CChannel::OnRemoveChild(BSTR childSystemTag) {
  CallChecked(OPERATION(L"OnRemoveChild"), IncomingCondition::IFdtChannelSubTopology_OnRemoveChild, [&] {
    CDTMProxy proxy(m_Owner, _bstr_t(childSystemTag));
    if (m_ParameterHandler) m_ParameterHandler->OnChildChanged(m_ChannelId, proxy, false);
  });
  return S_OK;
}

// --- IFdtChannelSubTopology2 ---------------------------------------------------------------------

STDMETHODIMP CChannel::SetChildrenAdresses(FdtXmlDocument deviceList, FdtXmlDocument* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  _bstr_t answer = L"";
  CallChecked(OPERATION(L"SetChildrenAdresses"),
              IncomingCondition::IFdtChannelSubTopology2_SetChildrenAddresses, [&] {
    if (!m_ParameterHandler)
      throw CBaseException(Location(L"CChannel::SetChildrenAdresses", __LINE__), DTM_E_NOT_INITIALIZED, L"");
    CDtmDeviceList list;
    list.Load(_bstr_t(deviceList));
    // The handler works on the list object itself, and the same object is then written out as the
    // answer.
    m_ParameterHandler->SetChildrenAddresses(m_ChannelId, list);
    const _bstr_t text = list.GetXML();
    GetXMLLoader()->Validate(L"CChannel::SetChildrenAdresses", text, true);
    // Assigned only after validation, so a list that fails it is never returned; the caller gets
    // an empty string instead.
    answer = text;
  });
  *result = Copy(answer);
  return S_OK;
}

// --- IFdtCommunication ---------------------------------------------------------------------------

STDMETHODIMP CChannel::Abort(FdtXmlDocument abortDocument) {
  CallChecked(OPERATION(L"Abort"), IncomingCondition::IFdtCommunication_Abort, [&] {
    RequestHandler(L"CChannel::Abort").Abort(abortDocument, m_HandlerContext);
  });
  return S_OK;
}

STDMETHODIMP CChannel::ConnectRequest(IFdtCommunicationEvents* events, FdtUUIDString invokeId,
                                      FdtUUIDString protocolId, FdtXmlDocument request, VARIANT_BOOL* result) {
  return CallChecked(result, OPERATION(L"ConnectRequest"), IncomingCondition::IFdtCommunication_ConnectRequest, [&] {
    // The handler is fetched before the protocol check, so a channel without one reports
    // DTM_E_NOT_INITIALIZED whatever protocol was asked for.
    IChannelRequestHandler& handler = RequestHandler(L"CChannel::ConnectRequest");
    if (!IsProtocolSupported(_bstr_t(protocolId)))
      throw CBaseException(Location(L"CChannel::ConnectRequest", __LINE__), DTM_E_PROTOCOL_NOT_SUPPORTED,
                           _bstr_t(protocolId));
    handler.ConnectRequest(events, invokeId, protocolId, request, result, m_HandlerContext);
  });
}

STDMETHODIMP CChannel::DisconnectRequest(FdtUUIDString invokeId, FdtXmlDocument request, VARIANT_BOOL* result) {
  return CallChecked(result, OPERATION(L"DisconnectRequest"),
                     IncomingCondition::IFdtCommunication_DisconnectRequest, [&] {
    RequestHandler(L"CChannel::DisconnectRequest").DisconnectRequest(invokeId, request, result, m_HandlerContext);
  });
}

STDMETHODIMP CChannel::TransactionRequest(FdtUUIDString invokeId, FdtXmlDocument request, VARIANT_BOOL* result) {
  return CallChecked(result, OPERATION(L"TransactionRequest"),
                     IncomingCondition::IFdtCommunication_TransactionRequest, [&] {
    RequestHandler(L"CChannel::TransactionRequest").TransactionRequest(invokeId, request, result, m_HandlerContext);
  });
}

STDMETHODIMP CChannel::GetSupportedProtocols(FdtXmlDocument* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  CallChecked(OPERATION(L"GetSupportedProtocols"), IncomingCondition::IFdtCommunication_GetSupportedProtocols, [&] {
    GetSupportedProtocolsXML(result);
  });
  // GetSupportedProtocolsXML leaves null when no protocol was added, and a refused call never
  // reaches it; both become an empty string here.
  if (!*result) *result = Copy(L"");
  return S_OK;
}

// The three sequence methods answer false without asking the owner's status or the handler, so
// they behave the same on a channel that was never initialized.
STDMETHODIMP CChannel::SequenceBegin(FdtXmlDocument, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CChannel::SequenceStart(FdtXmlDocument, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CChannel::SequenceEnd(FdtXmlDocument, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return S_OK;
}

// --- IFdtFunctionBlockData -----------------------------------------------------------------------

STDMETHODIMP CChannel::SelectFBInstance(BSTR, VARIANT_BOOL* result) {
  // The empty body still checks the condition, so a refusal is logged; the answer is false in both
  // cases.
  return CallChecked(result, CODE_LOCATION(L"", kFile), IncomingCondition::IFdtFunctionBlockData, [] {});
}

STDMETHODIMP CChannel::GetFBInstanceData(BSTR, FdtXmlDocument* result) {
  if (!result) return E_POINTER;
  // Null until the condition allows the call, so that a refused call hands out no unset text.
  *result = nullptr;
  CallChecked(CODE_LOCATION(L"", kFile), IncomingCondition::IFdtFunctionBlockData, [&] {
    *result = Copy(L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' "
                   L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' />");
  });
  return S_OK;
}

// --- IFdtChannelScan -----------------------------------------------------------------------------

STDMETHODIMP CChannel::ScanRequest(FdtUUIDString invokeId, FdtXmlDocument request, VARIANT_BOOL* result) {
  // The IFdtChannelScan form, told apart from the sub-topology one by its request document. It has
  // its own condition and its own handler method.
  return CallChecked(result, OPERATION(L"ScanRequest"), IncomingCondition::IFdtChannelScan_ScanRequest, [&] {
    RequestHandler(L"CChannel::ScanRequest").ScanRequest(invokeId, request, result, m_HandlerContext);
  });
}

STDMETHODIMP CChannel::CancelAction(FdtUUIDString invokeId, VARIANT_BOOL* result) {
  return CallChecked(result, OPERATION(L"CancelAction"), IncomingCondition::IFdtChannelScan_CancelAction, [&] {
    RequestHandler(L"CChannel::CancelAction").CancelAction(invokeId, result, m_HandlerContext);
  });
}
