// CFunctionManagerImpl: the function list of one DTM. A live functions document holds one entry
// per function or document; a map from function id to function object answers for each
// function's state and behaviour. Each time the frame asks for the document, the state of every
// function is written into its entries and the device-specific core may adjust them.
//
// The manager takes no lock: the frame's calling thread uses it, and the core fills it on the
// thread of the call that sets the device type.
#pragma once

#include <map>
#include <memory>

#include "dtmbase/FunctionManager.h"

class CFunctionManagerImpl : public CFunctionManager {
 public:
  CFunctionManagerImpl();
  CFunctionManagerImpl(const CFunctionManagerImpl&) = delete;
  CFunctionManagerImpl& operator=(const CFunctionManagerImpl&) = delete;
  ~CFunctionManagerImpl() override;

  void Initialize(IDTMStatus* status, IDTMNotification* notification, CUIManager* uiManager,
                  IDTMBaseCallback* callback) override;
  _bstr_t FindActiveXClassId(const _bstr_t& functionCall) override;
  _bstr_t FindActiveXProgId(const _bstr_t& functionCall) override;
  void ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall) override;
  LONG GetOperationPhase(const _bstr_t& operationPhaseDocument) override;
  void SetFunctionStatus(LONG operationPhase) override;
  // CBaseException 0x20B when a function of the same id is registered; the caller then keeps it.
  void RegisterFunction(IFunction* function) override;
  _bstr_t GetXML(const _bstr_t& operationPhaseDocument) override;
  void LoadTemplate(const _bstr_t& functionsDocument) override;
  void LoadTemplateFromFile(const _bstr_t& path) override;
  IXMLDOMDocument2Ptr GetDocument() override { return m_Document; }
  // A function is available when its first entry says so: for printing, when it is printable;
  // otherwise when it is enabled, as the function answers now (the entry is brought up to date
  // first, so the check does not depend on when the frame last read the document).
  void CheckFunctionAvailable(LONG functionId, bool forPrinting) override;
  _bstr_t GetFunctionCall(LONG functionId, bool check, LONG operationPhase, LONG applicationId) override;
  _bstr_t GetPrintFunctionCall(LONG functionId, bool check, LONG operationPhase, LONG applicationId) override;
  CFunctionBase* AddMenuFunction(LONG functionId, const _bstr_t& labelKey, LONG availabilityMode,
                                 bool printable) override;
  CFunctionActiveX* AddFunction(LONG functionId, const _bstr_t& labelKey, const _bstr_t& progId,
                                LONG availabilityMode, bool printable) override;
  CFunctionActiveX* AddStandardFunction(LONG functionId, LONG applicationId, const _bstr_t& progId,
                                        LONG availabilityMode, bool printable) override;
  void AddDocument(const _bstr_t& labelKey, const _bstr_t& helpKey, const _bstr_t& path,
                   const _bstr_t& programName) override;

 private:
  IFunction* FindFunction(LONG functionId) const;
  IFunction* FindFunctionByCall(const _bstr_t& functionCall);
  LONG GetFunctionId(const _bstr_t& functionCall);
  _bstr_t BuildFunctionCall(LONG functionId, LONG operationPhase, LONG applicationId);
  // Replaces the braced text keys of the document's attribute values by their language texts.
  void Translate();
  // The document's first "Functions" element, below which new entries go (E_POINTER without a
  // document or such an element).
  IXMLDOMNodePtr FunctionsElement();
  // Writes a function entry ("Function", with its "Status"): the shared part of AddFunction and
  // AddMenuFunction.
  void WriteFunctionEntry(LONG functionId, bool printable, bool hasGUI);
  // Registers a function that an Add operation made and gives it its availability mode; it is
  // deleted when registration fails.
  template <class Function>
  Function* Register(std::unique_ptr<Function> function, LONG availabilityMode);
  _bstr_t LogContext() noexcept;

  std::map<LONG, std::unique_ptr<IFunction>> m_Functions;
  IXMLDOMDocument2Ptr m_Document;
  IDTMNotification* m_Notification = nullptr;
  IDTMStatus* m_Status = nullptr;
  IDTMBaseCallback* m_Callback = nullptr;
  CUIManager* m_UIManager = nullptr;
};
