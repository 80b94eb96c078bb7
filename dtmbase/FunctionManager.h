// CFunctionManager: the DTM's function list, the functions document that the frame reads, and the
// function-call documents by which the frame names a function and the DTM asks for printing.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class CFunctionActiveX;
class CFunctionBase;
class CUIManager;
class IDTMBaseCallback;
class IDTMNotification;
class IDTMStatus;
class IFunction;

class CFunctionManager {
 public:
  virtual ~CFunctionManager() = default;
  // Keeps the collaborators (none owned) and starts the functions document with an empty
  // "Functions" element.
  virtual void Initialize(IDTMStatus* status, IDTMNotification* notification, CUIManager* uiManager,
                          IDTMBaseCallback* callback) = 0;
  // The class id, without braces, of the user interface that the function-call document names.
  virtual _bstr_t FindActiveXClassId(const _bstr_t& functionCall) = 0;
  // The ProgID of that user interface.
  virtual _bstr_t FindActiveXProgId(const _bstr_t& functionCall) = 0;
  // Runs the function that the function-call document names, for the frame's invoke id.
  virtual void ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall) = 0;
  // The operation phase of an operation-phase document: 0 not supported, 1 engineering,
  // 2 commissioning, 3 runtime, 4 service.
  virtual LONG GetOperationPhase(const _bstr_t& operationPhaseDocument) = 0;
  // Writes every registered function's state into its entries of the functions document.
  virtual void SetFunctionStatus(LONG operationPhase) = 0;
  // Takes the function into the list, which owns it from then on.
  virtual void RegisterFunction(IFunction* function) = 0;
  // The functions document for the operation-phase document, brought up to date.
  virtual _bstr_t GetXML(const _bstr_t& operationPhaseDocument) = 0;
  // Replace the functions document; the registered functions stay.
  virtual void LoadTemplate(const _bstr_t& functionsDocument) = 0;
  virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
  virtual IXMLDOMDocument2Ptr GetDocument() = 0;
  // Returns when the function may be run (or, for printing, printed); throws otherwise.
  virtual void CheckFunctionAvailable(LONG functionId, bool forPrinting) = 0;
  // A function-call document for the function; with check, after CheckFunctionAvailable for
  // running respectively for printing.
  virtual _bstr_t GetFunctionCall(LONG functionId, bool check, LONG operationPhase, LONG applicationId) = 0;
  virtual _bstr_t GetPrintFunctionCall(LONG functionId, bool check, LONG operationPhase, LONG applicationId) = 0;
  // Entries of the functions document with the functions that back them (owned by the list).
  // The availability mode is that of CFunctionBase; the ProgID may be a class id in braces.
  virtual CFunctionBase* AddMenuFunction(LONG functionId, const _bstr_t& labelKey, LONG availabilityMode,
                                         bool printable) = 0;
  virtual CFunctionActiveX* AddFunction(LONG functionId, const _bstr_t& labelKey, const _bstr_t& progId,
                                        LONG availabilityMode, bool printable) = 0;
  virtual CFunctionActiveX* AddStandardFunction(LONG functionId, LONG applicationId, const _bstr_t& progId,
                                                LONG availabilityMode, bool printable) = 0;
  // A document that the frame opens with a program; it has no function.
  virtual void AddDocument(const _bstr_t& labelKey, const _bstr_t& helpKey, const _bstr_t& path,
                           const _bstr_t& programName) = 0;
};
