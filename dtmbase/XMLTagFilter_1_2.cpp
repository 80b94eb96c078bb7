/*
 * Parses a document text into a DOM, removes or renames nodes found by XPath, writes the DOM back
 * into the caller's string and passes that string to m_Next. The parameter and information
 * documents share FilterDeviceType, which edits the caller's DOM in place. Each rule queries the
 * DOM as the rules before it left it, so their order matters, above all in the functions document:
 * groups are converted first, then single functions, then the id lists are thinned out.
 */
#include "dtmbase/XMLTagFilter_1_2.h"

#include <vector>

#include "foundation/CatchCascade.h"
#include "foundation/Logger.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

constexpr const char* kSourceFile = ".\\XMLTagFilter_1_2";

// These names, like kDeviceType, serve only as the document name in the log lines; the XPath
// queries spell out their own node names.
constexpr wchar_t kParameterDocument[] = L"ParameterDocument";
constexpr wchar_t kInformationDocument[] = L"InformationDocument";
constexpr wchar_t kFunctionsDocument[] = L"FunctionsDocument";
constexpr wchar_t kDeviceType[] = L"fdt:DtmDeviceType";

// The classification ids that an FDT 1.2 frame does not know.
constexpr const wchar_t* kNewClassificationIds[] = {
    L"universal", L"analyser", L"remoteIO", L"analogCombinedIO", L"digitalCombinedIO", L"recorder",
    L"controller", L"angle", L"limitSwitch", L"converter", L"motor", L"switchboard", L"circuitBreaker",
    L"powerMonitoring", L"distributionPanel", L"contactor", L"protectionStarter", L"softStarter", L"drive",
    L"axisControl", L"motorControlCenter", L"controlValve", L"electrical", L"density", L"quality",
    L"speedOrRotaryFrequency", L"radiation", L"weightMass", L"distanceOrPositionPresence", L"pushButton",
    L"joystick", L"keypad", L"pilotLight", L"stackLight", L"display", L"combinedButtonsAndLights",
    L"operatorStation", L"generalInput", L"generalOutput", L"combinedInputOutput", L"relay", L"timer",
    L"scanner", L"programmableController"};

// The application ids of the FDT 1.2.1 standard functions, which an FDT 1.2 frame does not know.
constexpr const wchar_t* kStandardApplicationIds[] = {L"fdtIdentify", L"fdtCalibration", L"fdtMainOperation",
                                                      L"fdtNetworkManagement"};

// The array size is deduced, so a list can grow without a count to maintain. The comparison is
// exact, including case: "motor" is found, "Motor" is not. An empty value, which is what a missing
// attribute gives, matches no entry, so such a node is left alone.
template <size_t N>
bool IsOneOf(const _bstr_t& value, const wchar_t* const (&list)[N]) {
  for (const wchar_t* entry : list)
    if (value == _bstr_t(entry)) return true;
  return false;
}

// The nodes the XPath selects, taken once: removing one of them later does not change the list.
std::vector<IXMLDOMNodePtr> Select(IXMLDOMNode* context, const wchar_t* xpath) {
  std::vector<IXMLDOMNodePtr> nodes;
  IXMLDOMNodeListPtr list = context->selectNodes(xpath);
  // No list counts as no match, so the callers' loops simply do nothing.
  if (!list) return nodes;
  while (IXMLDOMNodePtr node = list->nextNode()) nodes.push_back(node);
  return nodes;
}

// The attribute "applicationId" of the element's child "appId:ApplicationId"; empty without one.
_bstr_t ApplicationId(IXMLDOMNode* element) {
  return CXMLUtilities::GetAttributeValue(element, L"./appId:ApplicationId", L"applicationId");
}

// The queries use the prefixes fdt: and appId:, which MSXML resolves only if they are declared to
// the document. The namespace manager passed here is the one source of such declarations in these
// filters.
IXMLDOMDocument2Ptr Load(const _bstr_t& document) {
  return GetXMLLoader()->LoadFromString(document, false, GetFdtCommonNamespaceManager());
}

}  // namespace

void CXMLTagFilter_1_2::FilterParameterDocument(_bstr_t& document) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IXMLDOMDocument2Ptr dom = Load(document);

    RemoveXMLAttribute(dom->selectSingleNode(L"//FDT"), L"fdt:modifiedInDevice", kParameterDocument, LOG_LEVEL_INFO);
    // FilterDeviceType has its own TryAndLog, so a failure inside it does not stop the rules that
    // follow here.
    FilterDeviceType(IXMLDOMElementPtr(dom->selectSingleNode(L"//FDT/fdt:DtmDeviceType")));
    for (IXMLDOMNodePtr& node : Select(dom, L"//fdt:ChannelInformation"))
      RemoveXMLElement(node, kParameterDocument, LOG_LEVEL_INFO);

    // One bus information per device, and of one kind.
    const std::vector<IXMLDOMNodePtr> busInformation = Select(dom, L"//DtmDevice/BusInformation");
    // Starting at 1 keeps the first node in document order: of three bus informations, numbers 1
    // and 2 go and number 0 stays.
    for (size_t i = 1; i < busInformation.size(); ++i)
      RemoveXMLElement(busInformation[i], kParameterDocument, LOG_LEVEL_WARNING);
    // Queried anew after the surplus nodes are gone, so the removed ones are not edited again.
    // This path also reaches a BusInformation that stands outside a DtmDevice.
    for (IXMLDOMNodePtr& bus : Select(dom, L"//BusInformation")) {
      RemoveXMLAttribute(bus, L"fdt:busCategory", kParameterDocument, LOG_LEVEL_INFO);
      if (IXMLDOMNodePtr redundancy = bus->selectSingleNode(L"./fdt:BusRedundancy"))
        RemoveXMLElement(redundancy, kParameterDocument, LOG_LEVEL_INFO);
      // The union returns the three kinds in document order, whatever their order in the
      // expression. With a SlaveAddress followed by a UserDefinedBus, the SlaveAddress stays and
      // the UserDefinedBus goes.
      const std::vector<IXMLDOMNodePtr> kinds = Select(bus, L"(SlaveAddress|MasterSlaveBus|UserDefinedBus)");
      for (size_t i = 1; i < kinds.size(); ++i) RemoveXMLElement(kinds[i], kParameterDocument, LOG_LEVEL_WARNING);
    }

    for (IXMLDOMNodePtr& node : Select(dom, L"//fdt:SemanticInformation"))
      RemoveXMLElement(node, kParameterDocument, LOG_LEVEL_INFO);
    for (IXMLDOMNodePtr& node : Select(dom, L"(//fdt:LowerRawValue|//fdt:UpperRawValue)"))
      RemoveXMLElement(node, kParameterDocument, LOG_LEVEL_INFO);
    // Only the string and time values inside a range are removed; the LowerRange or UpperRange
    // element itself stays, with its other content.
    for (IXMLDOMNodePtr& node : Select(dom, L"(//fdt:LowerRange/fdt:StringData|//fdt:LowerRange/fdt:TimeData|"
                                            L"//fdt:UpperRange/fdt:StringData|//fdt:UpperRange/fdt:TimeData)"))
      RemoveXMLElement(node, kParameterDocument, LOG_LEVEL_INFO);

    // The one place where the caller's text changes, after the last rule. The next filter receives
    // the same string by reference, so whatever it changes reaches the caller too.
    document = dom->Getxml();
    m_Next.FilterParameterDocument(document);
  });
}

void CXMLTagFilter_1_2::FilterInformationDocument(_bstr_t& document) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IXMLDOMDocument2Ptr dom = Load(document);

    if (IXMLDOMNodePtr paths = dom->selectSingleNode(L"//DtmSchemaPaths"))
      RemoveXMLElement(paths, kInformationDocument, LOG_LEVEL_INFO);
    IXMLDOMNodePtr version = dom->selectSingleNode(L"//FDTVersion");
    RemoveXMLAttribute(version, L"release", kInformationDocument, LOG_LEVEL_INFO);
    RemoveXMLAttribute(version, L"build", kInformationDocument, LOG_LEVEL_INFO);
    // Each device type is filtered under its own TryAndLog: a failure in one is logged and the
    // remaining ones are still processed.
    for (IXMLDOMNodePtr& deviceType : Select(dom, L"//DtmDeviceTypes/fdt:DtmDeviceType"))
      FilterDeviceType(IXMLDOMElementPtr(deviceType));

    document = dom->Getxml();
    m_Next.FilterInformationDocument(document);
  });
}

void CXMLTagFilter_1_2::FilterFunctionsDocument(_bstr_t& document) {
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    IXMLDOMDocument2Ptr dom = Load(document);

    RemoveXMLAttribute(dom->selectSingleNode(L"//FDT"), L"defaultFunctionId", kFunctionsDocument, LOG_LEVEL_INFO);
    // Done before the conversion below, so the copies made from these groups start without a
    // moduleId.
    for (IXMLDOMNodePtr& group : Select(dom, L"(//Functions|//StandardFunctions)"))
      RemoveXMLAttribute(group, L"moduleId", kFunctionsDocument, LOG_LEVEL_INFO);

    // Standard function groups and standard functions of the FDT 1.2.1 application ids become
    // plain ones, labelled with the id.
    for (IXMLDOMNodePtr& group : Select(dom, L"//StandardFunctions")) {
      // Kept in a local because the ApplicationId child is removed from the copy later, while its
      // text is still needed as the label. A group with the id fdtIdentify ends as a Functions
      // element with label="fdtIdentify"; a group with an id outside the list stays a
      // StandardFunctions.
      const _bstr_t applicationId = ApplicationId(group);
      if (!IsOneOf(applicationId, kStandardApplicationIds)) continue;
      // The rules work on a copy under the new name, since a DOM node cannot be renamed. The
      // original stays in the document until ReplaceXMLElement puts the finished copy in its
      // place.
      IXMLDOMNodePtr copy = CXMLUtilities::CloneNode(group, L"Functions");
      CXMLUtilities::SetAttributeValue(copy, L"label", applicationId);
      RemoveXMLElement(copy->selectSingleNode(L"./appId:ApplicationId"), kFunctionsDocument, LOG_LEVEL_WARNING);
      ReplaceXMLElement(group, copy, kFunctionsDocument, LOG_LEVEL_WARNING);
    }
    // This query must run after the group loop: the children of a converted group now live in its
    // copy, and a list taken earlier would hold nodes that are no longer part of the document.
    for (IXMLDOMNodePtr& function : Select(dom, L"//StandardFunction")) {
      const _bstr_t applicationId = ApplicationId(function);
      if (!IsOneOf(applicationId, kStandardApplicationIds)) continue;
      IXMLDOMNodePtr copy = CXMLUtilities::CloneNode(function, L"Function");
      CXMLUtilities::SetAttributeValue(copy, L"label", applicationId);
      RemoveXMLElement(copy->selectSingleNode(L"./appId:ApplicationId"), kFunctionsDocument, LOG_LEVEL_WARNING);
      // The test for the attribute keeps an absent one absent; without it the copy would get an
      // empty printable attribute. The value moves before the old attribute is removed:
      // printableStandardFunction="1" becomes printable="1". The resizable attribute below is
      // treated the same way.
      if (IXMLDOMNodePtr printable = copy->selectSingleNode(L"./@printableStandardFunction")) {
        CXMLUtilities::SetAttributeValue(copy, L"printable", CXMLUtilities::GetAttributeValue(copy, L"", L"printableStandardFunction"));
        RemoveXMLAttribute(copy, L"printableStandardFunction", kFunctionsDocument, LOG_LEVEL_WARNING);
      }
      if (IXMLDOMNodePtr resizable = copy->selectSingleNode(L"./@resizableStandardFunction")) {
        CXMLUtilities::SetAttributeValue(copy, L"resizable", CXMLUtilities::GetAttributeValue(copy, L"", L"resizableStandardFunction"));
        RemoveXMLAttribute(copy, L"resizableStandardFunction", kFunctionsDocument, LOG_LEVEL_WARNING);
      }
      ReplaceXMLElement(function, copy, kFunctionsDocument, LOG_LEVEL_WARNING);
    }
    // Runs last so that it also covers the functions that the loop above has just turned into
    // plain ones. Only the listed ids go; the surrounding FDTApplicationIds element stays, even
    // when it loses its last id.
    for (IXMLDOMNodePtr& id : Select(dom, L"//Function/appId:FDTApplicationIds/appId:ApplicationId")) {
      if (IsOneOf(CXMLUtilities::GetAttributeValue(id, L"", L"applicationId"), kStandardApplicationIds))
        RemoveXMLElement(id, kFunctionsDocument, LOG_LEVEL_WARNING);
    }

    document = dom->Getxml();
    m_Next.FilterFunctionsDocument(document);
  });
}

void CXMLTagFilter_1_2::FilterDeviceType(IXMLDOMElement* element) {
  IXMLDOMNodePtr deviceType(element);
  TryAndLog(LogContext(), CATCH_LOCATION(kSourceFile), [&] {
    RemoveXMLAttribute(deviceType, L"deviceTypeInformationPath", kDeviceType, LOG_LEVEL_INFO);
    // The attribute goes only when its value is in the list: "motor" is removed, while an id
    // outside the list is kept.
    if (IsOneOf(CXMLUtilities::GetAttributeValue(deviceType, L"", L"classificationId"), kNewClassificationIds))
      RemoveXMLAttribute(deviceType, L"classificationId", kDeviceType, LOG_LEVEL_INFO);
    RemoveXMLAttribute(deviceType, L"dtmDevTypeID", kDeviceType, LOG_LEVEL_INFO);
    RemoveXMLAttribute(deviceType, L"dtmDevTypeIDVersion", kDeviceType, LOG_LEVEL_INFO);
    for (IXMLDOMNodePtr& layer : Select(deviceType, L".//fdt:BusCategories/fdt:BusCategory/fdt:PhysicalLayer"))
      RemoveXMLElement(layer, kDeviceType, LOG_LEVEL_INFO);

    // One icon, without a graphic state: the one that has none, else the first.
    const std::vector<IXMLDOMNodePtr> icons = Select(deviceType, L".//fdt:DeviceIcon");
    // Example: with icons A (with a state), B and C (both without), B is the first stateless one,
    // so A and C are removed. With only A and B, both with a state, A loses its deviceGraphicState
    // and B is removed. Either way one icon without a state remains; with no icons at all nothing
    // happens.
    IXMLDOMNodePtr stateless = deviceType->selectSingleNode(L".//fdt:DeviceIcon[not(@deviceGraphicState)]");
    if (stateless) {
      for (const IXMLDOMNodePtr& icon : icons)
        if (icon != stateless) RemoveXMLElement(icon, kDeviceType, LOG_LEVEL_INFO);
    } else if (!icons.empty()) {
      RemoveXMLAttribute(icons[0], L"deviceGraphicState", kDeviceType, LOG_LEVEL_INFO);
      for (size_t i = 1; i < icons.size(); ++i) RemoveXMLElement(icons[i], kDeviceType, LOG_LEVEL_INFO);
    }

    if (IXMLDOMNodePtr documents = deviceType->selectSingleNode(L".//fdt:DtmDocuments"))
      RemoveXMLElement(documents, kDeviceType, LOG_LEVEL_INFO);
    for (IXMLDOMNodePtr& bitmap : Select(deviceType, L".//fdt:DeviceBitmap")) RemoveXMLElement(bitmap, kDeviceType, LOG_LEVEL_INFO);
    if (IXMLDOMNodePtr ids = deviceType->selectSingleNode(L".//fdt:ClassificationIds"))
      RemoveXMLElement(ids, kDeviceType, LOG_LEVEL_INFO);
    if (IXMLDOMNodePtr formats = deviceType->selectSingleNode(L".//fdt:DataSetFormats"))
      RemoveXMLElement(formats, kDeviceType, LOG_LEVEL_INFO);
    // The first match in document order is taken. Where the variants stand inside a
    // DeviceTypeVariants element, that container comes first, and removing it takes its variants
    // along.
    if (IXMLDOMNodePtr variants = deviceType->selectSingleNode(L"(.//fdt:DeviceTypeVariants|.//fdt:DeviceTypeVariant)"))
      RemoveXMLElement(variants, kDeviceType, LOG_LEVEL_INFO);
  });
}
