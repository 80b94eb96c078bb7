// IDocumentationService / CDocumentationService: the DTM's FDT documentation, the document that the
// frame prints or shows for a function, listing parameters with their labels, values, units and
// ranges. Three kinds, each under a numeric id:
//   - user documentation: a text registered for a function id and returned unchanged;
//   - section documentation: a title and ordered, named sections of parameter ids, documented from
//     the offline memory;
//   - layout documentation: follows the navigation tree and views of a user interface (its layout
//     description from the user-interface service), documented from the memory it names, with the
//     shown parameters read from the device first when asked online.
// The service also forwards print requests to the frame. It has no lock: the DTM core calls it on
// the frame's thread and on its request-queue thread, and parameter reads go through the
// communication service, which serializes device access.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class CDTMBase;
class CDeviceType;
class CDocumentation;
class CFunctionManagerImpl;
class ICommonServices;
class ICommunication;
class IDTMNotification;
class IParameters;
class IUIService;
class IVirtualMemory;

// One section: a caption and parameter ids in the order added (an id may occur more than once).
class CDocumentSection {
 public:
  CDocumentSection(LONG id, const _bstr_t& name) : m_Id(id), m_Name(name) {}
  virtual ~CDocumentSection() = default;

  LONG m_Id;  // 0 is the general section
  _bstr_t m_Name;
  std::list<LONG> m_ParameterIds;
};

// One section or layout documentation: its sections by id, the order they were added in, and a
// title (empty: named after the device type).
class CDMDocumentation {
 public:
  // Creates the general section (id 0) with the name.
  CDMDocumentation(const _bstr_t& title, const _bstr_t& generalSectionName);
  virtual ~CDMDocumentation() = default;
  CDMDocumentation(const CDMDocumentation&) = delete;
  CDMDocumentation& operator=(const CDMDocumentation&) = delete;

  // Null for an unknown id.
  CDocumentSection* FindSection(LONG id);
  // False when the id is taken; the new section goes behind the others.
  bool AddSection(LONG id, const _bstr_t& name);
  // False for an unknown id.
  bool RemoveSection(LONG id);

  std::map<LONG, std::unique_ptr<CDocumentSection>> m_Sections;
  std::list<LONG> m_SectionOrder;
  _bstr_t m_Title;
};

class IDocumentationService {
 public:
  virtual ~IDocumentationService() = default;
  virtual void RequestPrinting(LONG functionId) = 0;
  virtual bool RegisterFunctionDocumentation(LONG functionId, const _bstr_t& documentationXml) = 0;
  virtual bool AddDocumentation(LONG documentationId, const _bstr_t& title, const _bstr_t& generalSectionName) = 0;
  virtual bool AddSection(LONG sectionId, const _bstr_t& sectionName, LONG documentationId) = 0;
  virtual bool RemoveSection(LONG sectionId, LONG documentationId) = 0;
  virtual bool AddParameterToSection(LONG parameterId, LONG documentationId, LONG sectionId) = 0;
  virtual bool RemoveParameterFromSection(LONG parameterId, LONG documentationId, LONG sectionId) = 0;
  virtual _bstr_t GetDocumentation(LONG documentationId, bool online) = 0;
  virtual _bstr_t GetDocumentationForFunctionCall(const _bstr_t& functionCall, bool online) = 0;
  virtual void SetGeneralSectionName(const _bstr_t& name, LONG documentationId) = 0;
  virtual bool UnregisterFunctionDocumentation(LONG functionId) = 0;
  virtual bool AddLayoutDocumentation(LONG documentationId, LONG memoryId, const _bstr_t& title,
                                      const _bstr_t& generalSectionName) = 0;
  virtual void SetUIService(IUIService* uiService) = 0;
};

class CDocumentationService : public IDocumentationService {
 public:
  // All borrowed; they outlive the service. The DTM object gives the user information, the state
  // machine and the notifications (errors, printing, progress) to the frame.
  CDocumentationService(ICommonServices* commonServices, IParameters* parameters, CDeviceType* deviceType,
                        CFunctionManagerImpl* functionManager, ICommunication* communication, CDTMBase* dtmBase);
  ~CDocumentationService() override;
  CDocumentationService(const CDocumentationService&) = delete;
  CDocumentationService& operator=(const CDocumentationService&) = delete;

  // Asks the frame to print the function when it is printable; failures are logged, never thrown.
  void RequestPrinting(LONG functionId) override;
  // False, keeping the stored text, when the function has user documentation already. Not validated.
  bool RegisterFunctionDocumentation(LONG functionId, const _bstr_t& documentationXml) override;
  // False, leaving the entry untouched, when the id exists.
  bool AddDocumentation(LONG documentationId, const _bstr_t& title, const _bstr_t& generalSectionName) override;
  // False when the documentation is unknown or the section id exists.
  bool AddSection(LONG sectionId, const _bstr_t& sectionName, LONG documentationId) override;
  bool RemoveSection(LONG sectionId, LONG documentationId) override;
  // False for an unknown documentation; true otherwise, also when the section is unknown (then
  // nothing is added).
  bool AddParameterToSection(LONG parameterId, LONG documentationId, LONG sectionId) override;
  // False for an unknown documentation or section; otherwise removes every occurrence.
  bool RemoveParameterFromSection(LONG parameterId, LONG documentationId, LONG sectionId) override;
  // The documentation's text: user documentation unchanged (an invalid one after a log line), else
  // the built document; empty for an unknown id or when building fails (after a log line and an
  // error message to the frame). online: a layout documentation of the online memory (or memory
  // 0) first reads its shown parameters that expire, while the DTM is communicating.
  _bstr_t GetDocumentation(LONG documentationId, bool online) override;
  // GetDocumentation of the function id in the function-call document; empty on any failure.
  _bstr_t GetDocumentationForFunctionCall(const _bstr_t& functionCall, bool online) override;
  void SetGeneralSectionName(const _bstr_t& name, LONG documentationId) override;
  bool UnregisterFunctionDocumentation(LONG functionId) override;
  // As AddDocumentation, recording the memory the documentation reads.
  bool AddLayoutDocumentation(LONG documentationId, LONG memoryId, const _bstr_t& title,
                              const _bstr_t& generalSectionName) override;
  void SetUIService(IUIService* uiService) override { m_UIService = uiService; }
  IUIService* GetUIService() const { return m_UIService; }

  // The function id of an FDT function-call document (validated); throws on any failure.
  static LONG GetFunctionIdFromFunctionCall(const _bstr_t& functionCall);

 private:
  CDMDocumentation* FindDocumentation(LONG documentationId);
  _bstr_t BuildSectionDocumentation(CDocumentation& writer, CDMDocumentation& documentation, IVirtualMemory* memory);
  _bstr_t BuildLayoutDocumentation(LONG documentationId, CDocumentation& writer, bool online);
  void DocumentNavigationEntry(IXMLDOMNode* entry, CDocumentation& writer, IVirtualMemory* memory, LONG memoryId,
                               const _bstr_t& progId);
  // The parameter ids of the controls of the view's layout document; tags that are no number are
  // left out.
  static std::vector<LONG> CollectViewParameterIds(IXMLDOMDocument2* viewLayout);
  // False after the first failing read, which is logged and told to the frame.
  bool UploadParametersForOnlinePrinting(const std::vector<LONG>& ids, IVirtualMemory* memory);
  void ReadParameterForPrinting(LONG id, IVirtualMemory* memory);
  // Nothing for a parameter that is missing, not primitive or invisible; a failure is logged and
  // leaves what was written.
  void InsertDocumentVariable(LONG parameterId, IVirtualMemory* memory, CDocumentation& writer);
  void LogChannel(const wchar_t* message, const _bstr_t& extra);
  void FrameError(const wchar_t* key);

  std::map<LONG, _bstr_t> m_UserDocumentation;
  std::map<LONG, std::unique_ptr<CDMDocumentation>> m_Documentations;
  std::map<LONG, LONG> m_MemoryIds;
  CFunctionManagerImpl* m_FunctionManager;
  ICommonServices* m_CommonServices;
  CDTMBase* m_DTMBase;
  IDTMNotification* m_Notification;
  CDeviceType* m_DeviceType;
  IUIService* m_UIService = nullptr;
  IParameters* m_Parameters;
  ICommunication* m_Communication;
  bool m_UploadBeforePrint = false;
};
