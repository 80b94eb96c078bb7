/*
 * Keeps a DTM parameter document as a DOM tree in m_Document and fills it from the DTM on request.
 * Initialize stores the context and loads the given text or the built-in template; the single Set
 * and Get methods work on that tree by path. GetParameters runs FillTemplate, which writes the
 * context's current tag, states, device type and channels into the tree and lets the context add
 * its own data, and then returns the text. Without a context nothing is filled and the text comes
 * out as it stands. Device type and channel references are replaced as whole elements, so that
 * repeated filling does not double them.
 */
#include "documents/DTMParameterDocumentImpl.h"

#include "communication/BusInformation.h"
#include "documents/DeviceType.h"
#include "documents/FdtEnumerations.h"
#include "documents/ParameterDocumentContext.h"
#include "documents/Translator.h"
#include "dtmbase/PersistenceManager.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/Logger.h"
#include "foundation/StringUtilities.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/fdt/DtmPelliumLib.h"

namespace {

const char kFile[] = ".\\DTMParameterDocumentImpl";

#define OPERATION(name) CODE_LOCATION(L"CDTMParameterDocumentImpl::" name, kFile)

[[noreturn]] void ThrowAt(const wchar_t* function, LONG line, WORD code) {
  throw CBaseException(FormatLocation(function, kFile, line), code, L"");
}

// The channel interfaces are called raw and only return their HRESULT. A failure becomes a
// _com_error here, so that the operation around the call can report it.
void CheckResult(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// Has to equal the URI that kTemplate binds to the fdt prefix; an attribute made in another
// namespace would not be the one that the path "@fdt:modifiedInDevice" means.
const wchar_t kFdtNamespace[] = L"x-schema:FDTDataTypesSchema.xml";

// What a channel without protocols answers for its supported-protocols document.
constexpr HRESULT kNoProtocols = FrameworkErrorToHResult(DTM_E_NOT_INITIALIZED);

// The channel modes in the order they are written, with their flags.
const struct {
  // Each flag is a bit of its own, so that one number can name several modes.
  LONG flag;
  const wchar_t* mode;
} kChannelModes[] = {{1, L"communication"}, {2, L"moduleSlot"}, {4, L"processValue"}};

}  // namespace

// The tag and the two states stand here already because SetXMLNodeValue writes only into nodes
// that exist; taken out of the template, they would be missing from the filled document.
// "fdt:modifiedInDevice" is left out, since SetModifiedInDevice creates it when needed.
const wchar_t CDTMParameterDocumentImpl::kTemplate[] =
    L"<?xml version='1.0' ?>\n"
    L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'\n"
    L" fdt:storageState='persistent' fdt:dataSetState='default' >\n"
    L"<fdt:DtmDeviceType>\n"
    L"</fdt:DtmDeviceType>\n"
    L"<DtmDevice fdt:tag=''>\n"
    L"</DtmDevice>\n"
    L"</FDT>\n";

// ---------------------------------------------------------------------------------------------
// Loading and single parts

void CDTMParameterDocumentImpl::Initialize(IParameterDocumentContext* context, const _bstr_t& xml) {
  m_Context = context;
  // A text given by the caller has to bring the tag and state attributes itself if they are to be
  // filled later.
  LoadTemplate(xml.length() != 0 ? xml : _bstr_t(kTemplate));
}

void CDTMParameterDocumentImpl::LoadTemplate(const _bstr_t& xml) {
  TryAndRethrow(OPERATION(L"LoadTemplate"), [&] {
    // Released first, so that a failed load leaves no old document: GetXML then returns an empty
    // text, and FillTemplate with a context throws "not initialized".
    m_Document = nullptr;
    m_Document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
    Translate();
  });
}

void CDTMParameterDocumentImpl::LoadTemplateFromFile(const _bstr_t& path) {
  TryAndRethrow(OPERATION(L"LoadTemplateFromFile"), [&] {
    m_Document = nullptr;
    m_Document = GetXMLLoader()->LoadFromFile(path, false, GetNullNamespaceManager());
    Translate();
  });
}

void CDTMParameterDocumentImpl::Translate() {
  TryAndRethrow(OPERATION(L"Translate"), [&] { CTranslator().TranslateAttributeValues(m_Document); });
}

_bstr_t CDTMParameterDocumentImpl::GetXML() { return m_Document ? m_Document->Getxml() : _bstr_t(L""); }

void CDTMParameterDocumentImpl::SetDataSetState(LONG state) {
  SetXMLNodeValue(m_Document, L"//FDT/@fdt:dataSetState", FdtDataSetStateToString(state));
}

LONG CDTMParameterDocumentImpl::GetDataSetState() {
  // The value the caller gets when the attribute is missing or its text names no state.
  LONG state = 0;
  StringToFdtDataSetState(CXMLUtilities::GetNodeValue(m_Document, L"//FDT/@fdt:dataSetState"), state);
  return state;
}

_bstr_t CDTMParameterDocumentImpl::GetTag() { return CXMLUtilities::GetNodeValue(m_Document, L"//FDT/DtmDevice/@fdt:tag"); }

void CDTMParameterDocumentImpl::SetTag(const _bstr_t& tag) { SetXMLNodeValue(m_Document, L"//FDT/DtmDevice/@fdt:tag", tag); }

void CDTMParameterDocumentImpl::SetModifiedInDevice(bool modified) {
  const _bstr_t value = CConversions::to_bool_string(modified);
  // A new attribute is made in the FDT data types' namespace, not by its name alone: in a
  // document that does not declare the fdt prefix the written document then declares it, and
  // loads again.
  if (m_Document) {
    IXMLDOMNodePtr fdt = m_Document->selectSingleNode(L"//FDT");
    // Only a missing attribute is created in this branch; an existing one gets its new value from
    // the call at the end.
    if (fdt && !fdt->selectSingleNode(L"./@fdt:modifiedInDevice")) {
      IXMLDOMNodePtr attribute =
          m_Document->createNode(_variant_t(static_cast<LONG>(NODE_ATTRIBUTE)), L"fdt:modifiedInDevice", kFdtNamespace);
      attribute->PutnodeValue(_variant_t(value));
      fdt->Getattributes()->setNamedItem(attribute);
      return;
    }
  }
  // Reached when the attribute exists, but also without a document or an "FDT" element; those
  // cases are left to SetAttributeValue.
  CXMLUtilities::SetAttributeValue(m_Document, L"//FDT", L"fdt:modifiedInDevice", value);
}

bool CDTMParameterDocumentImpl::GetModifiedInDevice() {
  return CConversions::to_bool(CXMLUtilities::GetNodeValue(m_Document, L"//FDT/@fdt:modifiedInDevice"));
}

bool CDTMParameterDocumentImpl::HasExportedVariables() {
  return m_Document->selectSingleNode(L"/FDT/DtmDevice/ExportedVariables") != nullptr;
}

void CDTMParameterDocumentImpl::SetBusInformation(CBusInformation* busInformation) {
  if (!busInformation) ThrowAt(L"CDTMParameterDocumentImpl::SetBusInformation", __LINE__, DTM_E_INVALID_ARGUMENT);
  // Taken before the document is touched, so that a failure to copy leaves the old element in
  // place.
  IXMLDOMNodePtr copy = busInformation->GetClonedNode();
  // The device is looked up first, so that a document without one keeps its old element.
  IXMLDOMNodePtr device = m_Document->selectSingleNode(L"//DtmDevice");
  if (!device) _com_issue_error(E_POINTER);
  if (IXMLDOMNodePtr previous = m_Document->selectSingleNode(L"//BusInformation")) CXMLUtilities::RemoveXMLElement(previous);
  // FillChannels puts the channel references first in the device and this call goes behind them,
  // so the order holds whichever of the two runs first.
  InsertXMLNodeInOrder(device, copy, {L"fdt:ChannelReferences"});
}

bool CDTMParameterDocumentImpl::GetBusInformation(CBusInformation* busInformation) {
  if (!busInformation) ThrowAt(L"CDTMParameterDocumentImpl::GetBusInformation", __LINE__, DTM_E_INVALID_ARGUMENT);
  // The bus information parses the text and not this tree, so later changes to it reach the
  // document only through SetBusInformation.
  return busInformation->Parse(GetXML());
}

// ---------------------------------------------------------------------------------------------
// Filling from the DTM

_bstr_t CDTMParameterDocumentImpl::GetParameters() {
  return TryAndRethrow(OPERATION(L"GetParameters"), [&] {
    FillTemplate();
    return GetXML();
  });
}

void CDTMParameterDocumentImpl::FillTemplate() {
  TryAndRethrow(OPERATION(L"FillTemplate"), [&] {
    if (!m_Context) return;
    GetLogger()->Log(LOG_LEVEL_LIBRARY_TRACE, L"",
                     FormatLocation(L"CDTMParameterDocumentImpl::FillTemplate", kFile, __LINE__), L"", L"");
    if (!m_Document) ThrowAt(L"CDTMParameterDocumentImpl::FillTemplate", __LINE__, DTM_E_NOT_INITIALIZED);
    // A step that fails ends the filling by exception and nothing is undone: the parts written
    // before it keep their new values.
    FillTag();
    FillStorageState();
    FillDataSetState();
    FillDeviceType();
    FillChannels();
    // Below 1 the frame speaks FDT 1.2 and the attribute is not written; one that a loaded
    // document brought along stays as it is.
    if (m_Context->GetFdtVersion() >= 1) FillModifiedInDevice();
    // Comes last, so that the DTM finds the finished document and may change what the steps wrote.
    // Called earlier, its changes to the device type or the channel references would be replaced
    // again.
    m_Context->Callback_GetParameters(this);
  });
}

void CDTMParameterDocumentImpl::FillTag() {
  TryAndRethrow(OPERATION(L"FillTag"),
                [&] { SetXMLNodeValue(m_Document, L"//FDT/DtmDevice/@fdt:tag", m_Context->Callback_GetTag()); });
}

void CDTMParameterDocumentImpl::FillStorageState() {
  TryAndRethrow(OPERATION(L"FillStorageState"), [&] {
    CPersistenceManager* persistence = m_Context->GetPersistenceManager();
    if (!persistence) ThrowAt(L"CDTMParameterDocumentImpl::FillStorageState", __LINE__, DTM_E_NOT_INITIALIZED);
    SetXMLNodeValue(m_Document, L"//FDT/@fdt:storageState", persistence->IsDirty() ? L"transient" : L"persistent");
  });
}

void CDTMParameterDocumentImpl::FillDataSetState() { SetDataSetState(m_Context->GetDataSetState()); }

void CDTMParameterDocumentImpl::FillModifiedInDevice() { SetModifiedInDevice(m_Context->GetModifiedInDevice()); }

void CDTMParameterDocumentImpl::FillDeviceType() {
  TryAndRethrow(OPERATION(L"FillDeviceType"), [&] {
    CDeviceType* deviceType = m_Context->GetDeviceType();
    if (!deviceType) ThrowAt(L"CDTMParameterDocumentImpl::FillDeviceType", __LINE__, DTM_E_NOT_INITIALIZED);
    // The copy is taken first, so that a device type without element leaves the old one in place.
    IXMLDOMNodePtr copy = deviceType->GetNode();
    if (IXMLDOMNodePtr previous = m_Document->selectSingleNode(L"//fdt:DtmDeviceType"))
      CXMLUtilities::RemoveXMLElement(previous);
    // Goes in as the first child, in front of "DtmDevice", which is the place the template gives
    // it.
    AppendXMLNode(m_Document->selectSingleNode(L"//FDT"), copy, false, true);
  });
}

void CDTMParameterDocumentImpl::FillChannels() {
  TryAndRethrow(OPERATION(L"FillChannels"), [&] {
    // Removed before the channels are asked for, so that a DTM without channels keeps no outdated
    // references. It also has to precede HasChannelReference, which would find the old entries and
    // make the loop skip their channels.
    if (IXMLDOMNodePtr previous = m_Document->selectSingleNode(L"//DtmDevice/fdt:ChannelReferences"))
      CXMLUtilities::RemoveXMLElement(previous);
    IFdtChannelCollectionPtr channels = m_Context->GetChannelDictionary();
    if (!channels) return;
    LONG count = 0;
    CheckResult(channels->get_Count(&count));
    if (count <= 0) return;
    bool hasInternalTopology = m_Document->selectSingleNode(L"//InternalTopology") != nullptr;
    IXMLDOMNodePtr references;
    // The collection counts from 1, so the last position is the count itself.
    for (LONG position = 1; position <= count; ++position) {
      _variant_t index(position);
      IFdtChannel* item = nullptr;
      // An item that cannot be fetched is skipped, whereas a channel that fails to give its path
      // ends the filling.
      if (FAILED(channels->get_Item(&index, &item)) || !item) continue;
      // get_Item hands over a reference of its own; false takes it without another AddRef, so that
      // it is released exactly once.
      IFdtChannelPtr channel(item, false);
      BSTR path = nullptr;
      CheckResult(channel->GetChannelPath(&path));
      // The last segment of the path is the id: "a/b/c1" gives "c1". With false the _bstr_t takes
      // over the BSTR and frees it.
      _bstr_t id = CStringUtilities::SubstringAfterLast(_bstr_t(path, false), L"/");
      // The channels of the internal topology are described there.
      if (hasInternalTopology && HasChannelReference(id)) continue;
      // Created with the first channel that gets an entry, so that no empty
      // "fdt:ChannelReferences" is written when all of them are skipped.
      if (!references) {
        references = m_Document->createElement(L"fdt:ChannelReferences");
        AppendXMLNode(m_Document->selectSingleNode(L"//DtmDevice"), references, false, true);
      }
      IXMLDOMNodePtr reference = m_Document->createElement(L"fdt:ChannelReference");
      CXMLUtilities::SetAttributeValue(reference, L"idref", id);
      // Appended at the end, which keeps the references in the order of the collection.
      AppendXMLNode(references, reference, false, false);
      FillChannelInformation(channel, reference);
    }
  });
}

bool CDTMParameterDocumentImpl::HasChannelReference(const _bstr_t& id) {
  // The id is compared as a value, never put into the selection, so that no id (one with quotes
  // among them) can change what is selected.
  IXMLDOMNodeListPtr references = m_Document->selectNodes(L"//fdt:ChannelReference");
  for (LONG i = 0; i < references->Getlength(); ++i) {
    IXMLDOMNodePtr idref = references->Getitem(i)->selectSingleNode(L"@idref");
    if (idref && idref->Gettext() == id) return true;
  }
  return false;
}

void CDTMParameterDocumentImpl::FillChannelInformation(IFdtChannel* channel, IXMLDOMNode* reference) {
  IChannelConfiguration* face = nullptr;
  HRESULT hr = channel->QueryInterface(IID_IChannelConfiguration, reinterpret_cast<void**>(&face));
  // A channel may lack this interface; its reference then carries the id alone. Another failure is
  // an error and throws.
  if (hr == E_NOINTERFACE) return;
  CheckResult(hr);
  IChannelConfigurationPtr configuration(face, false);
  LONG modes = 0;
  CheckResult(configuration->GetChannelModes(&modes));
  BSTR protocols = nullptr;
  hr = configuration->GetSupportedProtocolsXML(&protocols);
  // Takes over the BSTR before the result is checked, so that the text is freed even when the
  // check throws.
  _bstr_t protocolsText(protocols, false);
  // kNoProtocols is an answer and not an error: it ends below in the same way as an empty text.
  if (hr != kNoProtocols) CheckResult(hr);
  // Without protocols the whole "fdt:ChannelInformation" is left out, and the modes read above are
  // dropped with it.
  if (FAILED(hr) || protocolsText.length() == 0) return;

  IXMLDOMNodePtr information = m_Document->createElement(L"fdt:ChannelInformation");
  AppendXMLNode(reference, information, false, true);
  IXMLDOMDocument2Ptr protocolsDocument = GetXMLLoader()->LoadFromString(protocolsText, true, GetFdtCommonNamespaceManager());
  IXMLDOMNodeListPtr categories = protocolsDocument->selectNodes(L"//fdt:BusCategory");
  // Without categories "fdt:BusCategories" is left out, while "fdt:ChannelModes" below is written
  // even when no mode is set.
  if (categories->Getlength() > 0) {
    IXMLDOMNodePtr busCategories = m_Document->createElement(L"fdt:BusCategories");
    AppendXMLNode(information, busCategories, false, true);
    for (LONG i = 0; i < categories->Getlength(); ++i) {
      // Made anew in this document, because the categories found belong to the protocols document;
      // only the "busCategory" value is carried over.
      IXMLDOMNodePtr category = m_Document->createElement(L"fdt:BusCategory");
      CXMLUtilities::SetAttributeValue(category, L"busCategory",
                                       CXMLUtilities::GetAttributeValue(categories->Getitem(i), L"", L"busCategory"));
      AppendXMLNode(busCategories, category, false, false);
    }
  }
  IXMLDOMNodePtr channelModes = m_Document->createElement(L"fdt:ChannelModes");
  for (const auto& entry : kChannelModes) {
    // With modes 5, 5 & 1 and 5 & 4 are not zero but 5 & 2 is, so "communication" and
    // "processValue" are written and "moduleSlot" is not.
    if ((modes & entry.flag) == 0) continue;
    IXMLDOMNodePtr mode = m_Document->createElement(L"fdt:ChannelMode");
    CXMLUtilities::SetAttributeValue(mode, L"channelMode", entry.mode);
    AppendXMLNode(channelModes, mode, false, false);
  }
  // Appended last, so that the modes stand behind the bus categories when there are any.
  AppendXMLNode(information, channelModes, false, false);
}
