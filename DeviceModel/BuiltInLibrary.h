// CBuiltInLibraryBase / CHARTBuiltInLibrary: what a method body reaches through its method's
// library: pages shown by a user interface (notification 5000) with the wait for their answer,
// the run's memories and local variables, and for HART the send built-ins.
//
// The body runs on one thread and blocks in ExecuteUIBuiltIn; SetUserResponse and Cancel come
// from other threads. The lock guards the current page and the hand-over of an answer.
#pragma once

#include "DeviceModel/VirtualMemory.h"
#include "platform/com/Bstr.h"
#include "platform/win32/Synchronization.h"

class CBuiltInUIBase;
class CCommandIdentifier;
class CMethodEnvironment;
class CHARTBuiltInMasks;
class IBuiltInMasks;
class ILocalVariableAccess;

class CBuiltInLibraryBase {
 public:
  CBuiltInLibraryBase(const _bstr_t& title, CMethodEnvironment* environment);
  virtual ~CBuiltInLibraryBase();
  CBuiltInLibraryBase(const CBuiltInLibraryBase&) = delete;
  CBuiltInLibraryBase& operator=(const CBuiltInLibraryBase&) = delete;

  // Called after a method body ended normally.
  virtual void OnMethodFinished() {}
  virtual void SetMasks(IBuiltInMasks* masks) { m_pMasks = masks; }

  // --- for the engine ---
  void SetTitle(const _bstr_t& title) { m_Title = title; }
  _bstr_t GetTitle() const { return m_Title; }
  void SetRunState(ILocalVariableAccess* localVariables, CVirtualMemory* workingMemory, CVirtualMemory* sourceMemory,
                   bool copyFlag, bool startedAsAbortMethod, const _bstr_t& contextId);
  void ClearLocalVariables() { m_pLocalVariables = nullptr; }
  // Under the lock: hands the answer to the current page and wakes its wait; dropped when no page
  // is current. An answer that is not XML throws (0x20E) and wakes nothing.
  void SetUserResponse(const _bstr_t& responseXml);
  // Wakes the waiting page, or ends the next modal page when none waits.
  void Cancel();
  // Forgets a cancel that no page consumed.
  void ResetCancel();
  // Shows the page and, for a modal one, waits for its answer or the cancel; a cancel (or the
  // answer "cancel") throws cancel_exception.
  void ExecuteUIBuiltIn(CBuiltInUIBase* builtIn);

  CMethodEnvironment* GetEnvironment() const { return m_pEnvironment; }
  CVirtualMemory* GetWorkingMemory() const { return m_pWorkingMemory; }
  ILocalVariableAccess* GetLocalVariables() const { return m_pLocalVariables; }
  _bstr_t GetContextId() const { return m_ContextId; }

  // --- for method bodies ---
  // An OK / Cancel page with the message; answers 0.
  LONG Acknowledge(const _bstr_t& message, const ParameterIdList* variableIds);
  // An OK page with the message.
  void PutMessage(const _bstr_t& message, const ParameterIdList* variableIds);
  // A choice among the ";"-separated options; answers the number of the chosen one.
  LONG SelectFromList(const _bstr_t& prompt, const ParameterIdList* variableIds, const _bstr_t& options);
  // A page that proposes the working memory's parameter value; answers 0 when the entered value
  // was stored, 3 when the parameter refused it. An unknown id throws before the page is shown.
  LONG GetDevVarValue(const _bstr_t& prompt, const ParameterIdList* variableIds, ULONG parameterId);
  // A count-down page for the seconds; a "cancel" answer ends it and cancels the method.
  void Delay(ULONG seconds, const _bstr_t& message, const ParameterIdList* variableIds);
  void DelayTime(ULONG seconds);
  // The value stored in the working memory's numeric parameter; 1 when it was stored, else 0.
  LONG AssignFloat(ULONG parameterId, float value);
  LONG AssignInteger(ULONG parameterId, LONG value);
  // The message refreshed each second until an answer or a method cancel.
  void DisplayDynamics(const _bstr_t& message, const ParameterIdList* variableIds);

 protected:
  _bstr_t m_Title;
  CMethodEnvironment* m_pEnvironment;
  _bstr_t m_ContextId;
  CVirtualMemory* m_pWorkingMemory = nullptr;
  CVirtualMemory* m_pSourceMemory = nullptr;
  ILocalVariableAccess* m_pLocalVariables = nullptr;
  bool m_CopyFlag = false;
  bool m_StartedAsAbortMethod = false;
  IBuiltInMasks* m_pMasks = nullptr;
  HANDLE m_hResponseEvent;
  HANDLE m_hCancelEvent;
  CRITICAL_SECTION m_Lock;
  CBuiltInUIBase* m_pCurrentUIBuiltIn = nullptr;

 private:
  // Under the lock: no page is current, and an answer that came for it wakes nothing.
  void ClearCurrentUIBuiltIn();
};

class CHARTBuiltInLibrary : public CBuiltInLibraryBase {
 public:
  CHARTBuiltInLibrary(const _bstr_t& title, CMethodEnvironment* environment)
      : CBuiltInLibraryBase(title, environment) {}

  // One exchange of the command under the masks; the status target (three bytes, or null)
  // receives the code, the code again and the device status. Answers 0; a failure throws
  // CBuiltInAbortException.
  LONG Send(const CCommandIdentifier& identifier, BYTE* status);
  LONG SendCommand(const CCommandIdentifier& identifier);
  // An OK page that names the command's response code.
  void DisplayResponseStatus(LONG commandNumber, LONG responseCode);

 private:
  CHARTBuiltInMasks* HartMasks();
};
