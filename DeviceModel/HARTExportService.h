// CHARTExportService: the HART export service. Besides the exported variables of its base it
// offers the frame one process channel per listed parameter and per further parameter that the
// chosen HART commands carry. Preparing covers the listed parameters greedily by read commands,
// chooses for each parameter one read and one write command so that few commands serve all
// channels, and creates each channel through the DTM base's channel administration: channel id
// name + "_Id", the HART protocol, and a FDTHARTChannelParameterSchema document naming the
// commands with their request and reply layouts and response codes.
//
// The preparation runs once on the thread that starts the device model and takes no lock.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "DeviceModel/ExportServiceBase.h"

class CCommandAssembler;
class CCommandSelector;
class CDTMBase;
class ICommandBasedCommunication;
class IChannelAdministration;
class IVirtualMemory;

class CHARTExportService : public CExportServiceBase {
 public:
  // All borrowed. The DTM base creates and registers the channels and owns them.
  CHARTExportService(ICommonServices* commonServices, IParameters* parameters, IAuditService* auditService,
                     CDTMBase* dtmBase, ICommandBasedCommunication* communication);
  // The same with the channel administration apart from the owner that the channels are given.
  CHARTExportService(ICommonServices* commonServices, IParameters* parameters, IAuditService* auditService,
                     IChannelAdministration* channels, CDTMBase* owner, ICommandBasedCommunication* communication);
  ~CHARTExportService() override = default;

  // Appends the id unless it is listed already.
  void AddExportedParameter(LONG parameterId);
  // The listed ids, in the order they were added.
  const std::vector<LONG>& GetExportedParameters() const { return m_ExportedParameters; }
  // Drops the channels of an earlier preparation and creates the channels anew. False when no
  // parameter is listed (then nothing is done) or when at least one channel could not be made
  // (it is left out; the others are made).
  bool PrepareExportedChannels();

 private:
  // Read command number -> the listed parameters it reads, in the order they were met.
  using Groups = std::map<LONG, std::vector<LONG>>;
  Groups GroupByReadCommand();
  // The command numbers of the parameter's candidates; empty when it has none.
  std::vector<LONG> Candidates(LONG parameterId, bool write);
  bool ProcessParameter(LONG parameterId, LONG groupCommand);
  LONG ChooseCommand(LONG parameterId, LONG groupCommand, bool write);
  bool CreateProcessChannel(LONG parameterId, LONG readCommand, LONG writeCommand);
  _bstr_t BuildChannelParameterDocument(IVirtualMemory* memory, LONG readCommand, CPrimitiveParameter* parameter,
                                        LONG writeCommand);
  void FillCommand(IVirtualMemory* memory, IXMLDOMDocument2* document, const wchar_t* element, LONG command);
  void FillItems(IVirtualMemory* memory, IXMLDOMNode* element, LONG command, bool request);
  void FillResponseCodes(IXMLDOMNode* element, LONG command);
  _bstr_t SignalType(CPrimitiveParameter* parameter);

  IChannelAdministration* m_Channels;
  CDTMBase* m_Owner;
  CCommandSelector* m_CommandSelector;
  CCommandAssembler* m_CommandAssembler;
  std::vector<LONG> m_ExportedParameters;
  std::vector<LONG> m_PendingParameters;
  std::set<LONG> m_ProcessedParameters;
  std::set<LONG> m_ChosenCommands;
};
