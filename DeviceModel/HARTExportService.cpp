/*
 * Publishes exported device parameters as FDT process channels, each described by an XML document
 * naming the HART commands that read and write it. PrepareExportedChannels groups the exported
 * parameters under as few read commands as a greedy choice finds, then makes one channel per
 * parameter. Writing a command's items into a document queues the other parameters that command
 * carries, and these get channels too, until the queue runs dry. The processed set stops repeats,
 * and the set of chosen commands steers later choices towards commands already in use. Parameters
 * must be added before the preparation runs.
 */
#include "DeviceModel/HARTExportService.h"

#include <algorithm>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/CommunicationService.h"
#include "DeviceModel/DeviceModelLogger.h"
#include "DeviceModel/HARTCommand.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/VirtualMemory.h"
#include "dtmbase/ChannelAdministration.h"
#include "dtmbase/DTMBase.h"
#include "foundation/BaseException.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/FdtInterfaces.h"

namespace {

constexpr char kFile[] = ".\\ExportServiceBase";
constexpr LONG kProcessChannel = 4;
constexpr wchar_t kHartProtocolId[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
constexpr wchar_t kDataTypesNamespace[] = L"x-schema:FDTDataTypesSchema.xml";

// The attributes filled in later already exist here with empty or default values, because
// BuildChannelParameterDocument addresses them by path. Renaming or dropping one here means
// changing the matching path there. Command elements that turn out not to apply are removed from
// the loaded copy.
constexpr wchar_t kChannelTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTChannelParameterSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTChannelType><fdt:VersionInformation name='' "
    L"date='2008-04-03'/></FDTChannelType><FDTChannel fdt:tag='' fdt:id='' protectedByChannelAssignment='0' "
    L"fdt:dataType='' byteLength='' fdt:signalType='input'><ReadCommand commandNumber=''><Request/><Reply/>"
    L"<ResponseCodes/></ReadCommand><WriteCommand commandNumber=''><Request/><Reply/><ResponseCodes/>"
    L"</WriteCommand></FDTChannel></FDT>";

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kFile, line); }

// A failing call of the channel object fails the channel.
void Check(HRESULT hr, const wchar_t* function, LONG line) {
  // Only failure codes throw; other success codes such as S_FALSE pass.
  if (FAILED(hr)) throw CBaseException(Location(function, line), DTM_E_INTERNAL, L"");
}

// Both members point to string literals, so the structure can be copied and returned without
// anyone owning the text.
struct ChannelDataType {
  const wchar_t* dataType;
  const wchar_t* byteLength;
};

// The channel's data type and byte length by value type: fixed lengths, not the parameter's size.
ChannelDataType DataTypeOf(LONG valueType) {
  // Each integer family is four consecutive value types, for 1 to 4 bytes, so the offset from the
  // family's first type picks the length. Value type 12 gives kLengths[2], hence "unsigned" with
  // length "3"; value type 21 gives "int" with length "4".
  static const wchar_t* const kLengths[] = {L"1", L"2", L"3", L"4"};
  if (valueType >= 10 && valueType <= 13) return {L"unsigned", kLengths[valueType - 10]};
  if (valueType >= 18 && valueType <= 21) return {L"int", kLengths[valueType - 18]};
  if (valueType >= 40 && valueType <= 43) return {L"index", kLengths[valueType - 40]};
  if (valueType >= 60 && valueType <= 63) return {L"enumerator", kLengths[valueType - 60]};
  if (valueType >= 70 && valueType <= 73) return {L"bitEnumerator", kLengths[valueType - 70]};
  switch (valueType) {
    case 50: return {L"float", L"4"};
    case 51: return {L"double", L"8"};
    case 80: return {L"packedAscii", L"0"};
    case 81: return {L"ascii", L"0"};
    case 90: return {L"date", L"10"};
    case 91: return {L"time", L"8"};
    default: return {L"dtmSpecific", L"0"};
  }
}

// The one place where a channel identifier is formed. The channel object, the fdt:id attribute and
// the references in other channels' documents all use it, and a reference finds its channel only
// while they agree.
_bstr_t ChannelId(CParameterBase* parameter) { return parameter->GetName() + L"_Id"; }

}  // namespace

// The DTM object plays two roles here: it administers the channels and is passed as owner to the
// channels created. The other constructor takes the two separately.
CHARTExportService::CHARTExportService(ICommonServices* commonServices, IParameters* parameters,
                                       IAuditService* auditService, CDTMBase* dtmBase,
                                       ICommandBasedCommunication* communication)
    : CHARTExportService(commonServices, parameters, auditService, static_cast<IChannelAdministration*>(dtmBase),
                         dtmBase, communication) {}

// Without a command-based communication both command pointers stay null. Candidates then answers
// an empty list, so no group forms and no channel is attempted.
CHARTExportService::CHARTExportService(ICommonServices* commonServices, IParameters* parameters,
                                       IAuditService* auditService, IChannelAdministration* channels,
                                       CDTMBase* owner, ICommandBasedCommunication* communication)
    : CExportServiceBase(commonServices, parameters, auditService),
      m_Channels(channels),
      m_Owner(owner),
      m_CommandSelector(communication ? communication->GetCommandSelector() : nullptr),
      m_CommandAssembler(communication ? communication->GetCommandAssembler() : nullptr) {}

// Duplicates are dropped and the order of adding is kept; the first grouping pass walks the
// parameters in that order.
void CHARTExportService::AddExportedParameter(LONG parameterId) {
  if (std::find(m_ExportedParameters.begin(), m_ExportedParameters.end(), parameterId) == m_ExportedParameters.end())
    m_ExportedParameters.push_back(parameterId);
}

// False means that there was nothing to export, that the channel administration was missing or
// failed, or that at least one attempted channel could not be made. One failure does not stop the
// others. True does not promise a channel for every exported parameter, since one without a read
// candidate joins no group.
bool CHARTExportService::PrepareExportedChannels() {
  if (m_ExportedParameters.empty()) return false;
  m_PendingParameters.clear();
  m_ProcessedParameters.clear();
  m_ChosenCommands.clear();
  bool result = true;
  try {
    // Thrown inside the try block on purpose of one exit: a missing administration ends in the
    // same false as a failing call.
    if (!m_Channels) throw CBaseException(Location(L"CHARTExportService::PrepareExportedChannels", __LINE__),
                                          DTM_E_NOT_INITIALIZED, L"");
    m_Channels->InvokeOnChannelDictionary();
  } catch (...) {
    // Without a channel administration no channel can be made.
    return false;
  }
  const Groups groups = GroupByReadCommand();
  // All group commands are entered before the first channel is made, so that ChooseCommand can
  // prefer the command of a later group while the first group is still being processed.
  for (const auto& [command, parameters] : groups) m_ChosenCommands.insert(command);
  for (const auto& [command, parameters] : groups) {
    for (LONG id : parameters) {
      // The queue belongs to one exported parameter at a time. The walk below uses an index
      // because ProcessParameter can append to the vector, which may move its storage and would
      // invalidate iterators.
      m_PendingParameters.clear();
      if (!ProcessParameter(id, command)) result = false;
      // The list grows while it is walked: parameters carried by the commands just chosen.
      for (size_t i = 0; i < m_PendingParameters.size(); ++i)
        if (!ProcessParameter(m_PendingParameters[i], command)) result = false;
    }
  }
  return result;
}

// Answers the command numbers in the selector's order, which ChooseCommand relies on for its last
// resort. A failing selector counts as offering no candidate, so one parameter cannot abort the
// whole export.
std::vector<LONG> CHARTExportService::Candidates(LONG parameterId, bool write) {
  std::vector<LONG> numbers;
  if (!m_CommandSelector) return numbers;
  try {
    for (const CCommandIdentifier& candidate : m_CommandSelector->GetCommandIdentifiersForParameter(parameterId, write))
      numbers.push_back(candidate.GetCommandNumber());
  } catch (...) {
    // No candidate.
  }
  return numbers;
}

// Greedy grouping: each pass lists the remaining parameters under every command that can read
// them, takes the command with the longest list and continues with the rest. Say parameter 1 can
// be read by command 3, parameter 2 by 3 and 9, parameter 3 by 9. Both lists hold two entries, the
// tie goes to command 3 with parameters 1 and 2, and the next pass puts parameter 3 under command
// 9.
CHARTExportService::Groups CHARTExportService::GroupByReadCommand() {
  Groups groups;
  std::vector<LONG> remaining = m_ExportedParameters;
  while (!remaining.empty()) {
    std::map<LONG, std::vector<LONG>> lists;
    std::vector<LONG> withCandidates;
    for (LONG id : remaining) {
      const std::vector<LONG> numbers = Candidates(id, false);
      if (numbers.empty()) continue;  // belongs to no group, now or later
      withCandidates.push_back(id);
      for (LONG number : numbers) {
        std::vector<LONG>& list = lists[number];
        // The search keeps a parameter from counting twice when its candidates name the same
        // command number more than once; a double entry would distort the comparison of list
        // lengths.
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
      }
    }
    // A pass without any read candidate forms no group: the grouping ends with what it found.
    if (lists.empty()) break;
    auto chosen = lists.begin();
    for (auto it = lists.begin(); it != lists.end(); ++it)
      if (it->second.size() > chosen->second.size()) chosen = it;  // ties keep the lower number
    groups[chosen->first] = chosen->second;
    std::vector<LONG> next;
    // A chosen list holds at least one parameter, so each pass shortens the remainder and the loop
    // ends.
    for (LONG id : withCandidates)
      if (std::find(chosen->second.begin(), chosen->second.end(), id) == chosen->second.end()) next.push_back(id);
    std::sort(next.begin(), next.end());
    remaining = next;
  }
  return groups;
}

bool CHARTExportService::ProcessParameter(LONG parameterId, LONG groupCommand) {
  // Marked before the channel is built, so FillItems does not queue the parameter again when its
  // own command carries it. The queue may hold an identifier twice; the second visit stops here
  // and reports true, even if the first attempt failed, which the caller has already noted.
  if (!m_ProcessedParameters.insert(parameterId).second) return true;
  const LONG readCommand = ChooseCommand(parameterId, groupCommand, false);
  const LONG writeCommand = ChooseCommand(parameterId, groupCommand, true);
  if (readCommand != -1) m_ChosenCommands.insert(readCommand);
  if (writeCommand != -1) m_ChosenCommands.insert(writeCommand);
  return CreateProcessChannel(parameterId, readCommand, writeCommand);
}

// Prefers the group's command, then the first candidate already chosen elsewhere, then the first
// candidate; -1 means there is none. With candidates 5 and 9, group command 3 and chosen commands
// 3 and 9, the answer is 9; if only 3 were chosen, it would be 5.
LONG CHARTExportService::ChooseCommand(LONG parameterId, LONG groupCommand, bool write) {
  const std::vector<LONG> numbers = Candidates(parameterId, write);
  if (numbers.empty()) return -1;
  if (std::find(numbers.begin(), numbers.end(), groupCommand) != numbers.end()) return groupCommand;
  for (LONG number : numbers)
    if (m_ChosenCommands.count(number)) return number;
  return numbers.front();
}

// Every failure below, including those thrown while the document is built, becomes false, so the
// caller can go on with the next parameter.
bool CHARTExportService::CreateProcessChannel(LONG parameterId, LONG readCommand, LONG writeCommand) {
  const wchar_t* const function = L"CHARTExportService::CreateProcessChannel";
  try {
    IVirtualMemory* memory = m_Parameters ? m_Parameters->GetSelectedMemory() : nullptr;
    if (!memory) return false;
    CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(static_cast<ULONG>(parameterId));
    if (!parameter) return false;
    const _bstr_t channelId = ChannelId(parameter);
    IFdtChannelPtr channel = m_Channels->CreateChannel(kProcessChannel, m_Owner, nullptr, nullptr, 0);
    // Asks the channel object for its configuration interface; the pointer is empty when the
    // object does not offer it.
    IChannelConfigurationPtr configuration(channel);
    if (!configuration) throw CBaseException(Location(function, __LINE__), DTM_E_INTERNAL, channelId);
    Check(configuration->SetChannelId(channelId), function, __LINE__);
    Check(configuration->AddSupportedProtocol(_bstr_t(kHartProtocolId), _bstr_t(L"HART")), function, __LINE__);
    const _bstr_t document = BuildChannelParameterDocument(memory, readCommand, parameter, writeCommand);
    Check(configuration->SetParameterXML(document), function, __LINE__);
    // Comes last so that the administration receives only channels whose identifier, protocol and
    // document were all accepted.
    m_Channels->AddChannel(channelId, channel);
    return true;
  } catch (...) {
    return false;
  }
}

// Fills a fresh copy of the template. A command number of -1 removes the whole command element,
// and FillCommand must then be skipped, because its paths would find no node and FillItems would
// throw.
_bstr_t CHARTExportService::BuildChannelParameterDocument(IVirtualMemory* memory, LONG readCommand,
                                                          CPrimitiveParameter* parameter, LONG writeCommand) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kChannelTemplate, false, GetFdtCommonNamespaceManager());
  if (!document)
    throw CBaseException(Location(L"CHARTExportService::BuildChannelParameterDocument", __LINE__), DTM_E_INVALID_XML,
                         L"");
  const _bstr_t name = parameter->GetName();
  const ChannelDataType type = DataTypeOf(parameter->GetValueType());
  CXMLUtilities::SetNodeValue(document, L"/FDT/FDTChannelType/fdt:VersionInformation/@name", name + L"_ProcessChannel");
  CXMLUtilities::SetNodeValue(document, L"/FDT/FDTChannel/@fdt:tag", name + L"_Tag");
  CXMLUtilities::SetNodeValue(document, L"/FDT/FDTChannel/@fdt:id", ChannelId(parameter));
  CXMLUtilities::SetNodeValue(document, L"/FDT/FDTChannel/@fdt:dataType", type.dataType);
  CXMLUtilities::SetNodeValue(document, L"/FDT/FDTChannel/@byteLength", type.byteLength);
  if (readCommand == -1) CXMLUtilities::RemoveXMLElement(document, L"//FDTChannel/ReadCommand");
  else CXMLUtilities::SetAttributeValue(document, L"/FDT/FDTChannel/ReadCommand", L"commandNumber",
                                        CConversions::to_ulong_string(static_cast<ULONG>(readCommand)));
  if (writeCommand == -1) CXMLUtilities::RemoveXMLElement(document, L"//FDTChannel/WriteCommand");
  else CXMLUtilities::SetAttributeValue(document, L"/FDT/FDTChannel/WriteCommand", L"commandNumber",
                                        CConversions::to_ulong_string(static_cast<ULONG>(writeCommand)));
  if (readCommand != -1) FillCommand(memory, document, L"ReadCommand", readCommand);
  if (writeCommand != -1) FillCommand(memory, document, L"WriteCommand", writeCommand);
  // Replaces the template's "input" in every case, as SignalType always answers a value.
  CXMLUtilities::SetNodeValue(document, L"/FDT/FDTChannel/@fdt:signalType", SignalType(parameter));
  return document->Getxml();
}

void CHARTExportService::FillCommand(IVirtualMemory* memory, IXMLDOMDocument2* document, const wchar_t* element,
                                     LONG command) {
  const _bstr_t path = _bstr_t(L"//") + element;
  FillItems(memory, document->selectSingleNode(path + L"/Request"), command, true);
  FillItems(memory, document->selectSingleNode(path + L"/Reply"), command, false);
  FillResponseCodes(document->selectSingleNode(path + L"/ResponseCodes"), command);
}

// Writes one channel reference for each primitive parameter in the command's first transaction and
// queues those not yet processed, which is how the export spreads to parameters nobody added.
// Constants and other item kinds, parameters absent from this memory and non-primitive ones are
// passed over.
void CHARTExportService::FillItems(IVirtualMemory* memory, IXMLDOMNode* element, LONG command, bool request) {
  const wchar_t* const function = L"CHARTExportService::FillItems";
  if (!element) throw CBaseException(Location(function, __LINE__), DTM_E_INVALID_XML, L"");
  CCommand* found = m_CommandAssembler ? m_CommandAssembler->GetCommand(command) : nullptr;
  CTransaction* transaction = found ? found->GetTransaction(0) : nullptr;
  if (!transaction) throw CBaseException(Location(function, __LINE__), DTM_E_INTERNAL, CConversions::to_long_string(command));
  const CTransactionItems& items = request ? transaction->GetRequestItems() : transaction->GetReplyItems();
  // Only a list without items removes the element; when items exist but all are passed over, the
  // element stays, empty.
  if (items.empty()) {
    CXMLUtilities::RemoveXMLElement(element);
    return;
  }
  IXMLDOMDocumentPtr owner = element->GetownerDocument();
  for (const auto& item : items) {
    if (item->GetKind() != ITEM_KIND_PARAMETER) continue;
    const LONG id = item->GetParameterId();
    if (!memory->Contains(static_cast<ULONG>(id))) continue;
    CParameterBase* carried = memory->GetParameter(static_cast<ULONG>(id));
    if (!carried || carried->GetKind() != PARAMETER_KIND_PRIMITIVE) continue;
    // Only the queueing depends on the processed set. The reference is written either way, since a
    // parameter with a channel of its own still belongs to this command's data.
    if (!m_ProcessedParameters.count(id)) m_PendingParameters.push_back(id);
    IXMLDOMNodePtr reference =
        owner->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), L"fdt:ChannelReference", kDataTypesNamespace);
    CXMLUtilities::SetAttributeValue(reference, L"idref", ChannelId(carried));
    AppendXMLNode(element, reference, false, false);
  }
}

// Copies the command's response codes as index and name pairs, and removes the element when the
// command has none.
void CHARTExportService::FillResponseCodes(IXMLDOMNode* element, LONG command) {
  const wchar_t* const function = L"CHARTExportService::FillResponseCodes";
  if (!element) throw CBaseException(Location(function, __LINE__), DTM_E_INVALID_XML, L"");
  // The cast of a null pointer is null, so a missing assembler, an unknown command and a command
  // that is not of the HART form all end in the exception below.
  auto* hartCommand = dynamic_cast<CHARTCommand*>(m_CommandAssembler ? m_CommandAssembler->GetCommand(command) : nullptr);
  if (!hartCommand) throw CBaseException(Location(function, __LINE__), DTM_E_INTERNAL, CConversions::to_long_string(command));
  const CResponseCodes& codes = hartCommand->GetResponseCodes();
  if (codes.empty()) {
    CXMLUtilities::RemoveXMLElement(element);
    return;
  }
  IXMLDOMDocumentPtr owner = element->GetownerDocument();
  for (const auto& [code, responseCode] : codes) {
    IXMLDOMNodePtr entry =
        owner->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), L"fdt:EnumeratorEntry", kDataTypesNamespace);
    CXMLUtilities::SetAttributeValue(entry, L"index", CConversions::to_long_string(code));
    CXMLUtilities::SetAttributeValue(entry, L"name", GetText(responseCode->GetDescription()));
    AppendXMLNode(element, entry, false, false);
  }
}

// Flags other than exactly 1 or 2, a combination of both included, fall to the default: a warning
// when a logger is available, and "output".
_bstr_t CHARTExportService::SignalType(CPrimitiveParameter* parameter) {
  switch (parameter->GetExtraFlags()) {
    case 2: return L"output";
    case 1: return L"input";
    default:
      if (m_CommonServices && m_CommonServices->GetLogger())
        m_CommonServices->GetLogger()->Log(CDeviceModelLogger::kWarning,
                                           L"No signal type defined for the process channel parameter.",
                                           L"We set it to output by default.");
      return L"output";
  }
}
