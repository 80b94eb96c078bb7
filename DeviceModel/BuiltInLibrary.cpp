/*
 * Gives a method body its built-in calls and carries the user's answer back to the method's
 * thread. SetRunState supplies the memories, local variables and context id before the body runs.
 * A page call builds its page on the stack and passes it to ExecuteUIBuiltIn, which makes it
 * current, sends its XML and then either runs it directly or waits for an answer or a cancel.
 * SetUserResponse and Cancel signal two auto-reset events from other threads, and the lock guards
 * the pointer to the current page. Assignments and HART sends show no page here and run at once.
 */
#include "DeviceModel/BuiltInLibrary.h"

#include <memory>
#include <stdexcept>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/BuiltInDelay.h"
#include "DeviceModel/BuiltInGetDevVarValue.h"
#include "DeviceModel/BuiltInMasks.h"
#include "DeviceModel/BuiltInSend.h"
#include "DeviceModel/BuiltInSendCommand.h"
#include "DeviceModel/BuiltInUIBase.h"
#include "DeviceModel/BuiltInValueAssign.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodExceptions.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/UIManager.h"

namespace {

constexpr LONG kUserInterfaceMethodPage = 5000;

}  // namespace

CBuiltInLibraryBase::CBuiltInLibraryBase(const _bstr_t& title, CMethodEnvironment* environment)
    : m_Title(title),
      m_pEnvironment(environment),
      m_hResponseEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_hCancelEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSection(&m_Lock);
}

// No other thread may still be in SetUserResponse or Cancel, since both use what is released here.
CBuiltInLibraryBase::~CBuiltInLibraryBase() {
  CloseHandle(m_hResponseEvent);
  CloseHandle(m_hCancelEvent);
  DeleteCriticalSection(&m_Lock);
}

// The pointers are stored and not owned, so the memories and local variables must stay valid as
// long as the body can use them.
void CBuiltInLibraryBase::SetRunState(ILocalVariableAccess* localVariables, CVirtualMemory* workingMemory,
                                      CVirtualMemory* sourceMemory, bool copyFlag, bool startedAsAbortMethod,
                                      const _bstr_t& contextId) {
  m_pLocalVariables = localVariables;
  m_pWorkingMemory = workingMemory;
  m_pSourceMemory = sourceMemory;
  m_CopyFlag = copyFlag;
  m_StartedAsAbortMethod = startedAsAbortMethod;
  m_ContextId = contextId;
}

void CBuiltInLibraryBase::SetUserResponse(const _bstr_t& responseXml) {
  CAutoLock lock(&m_Lock);
  if (!m_pCurrentUIBuiltIn) return;
  // The answer is stored before the event is set, so the woken thread finds it in the page. Both
  // happen under the lock, which keeps the page from being cleared in between.
  m_pCurrentUIBuiltIn->SetResponse(responseXml);
  SetEvent(m_hResponseEvent);
}

// It touches no page and so needs no lock. Several cancels before the next wait count as one.
void CBuiltInLibraryBase::Cancel() { SetEvent(m_hCancelEvent); }

void CBuiltInLibraryBase::ResetCancel() { ResetEvent(m_hCancelEvent); }

void CBuiltInLibraryBase::ClearCurrentUIBuiltIn() {
  CAutoLock lock(&m_Lock);
  m_pCurrentUIBuiltIn = nullptr;
  // The reset belongs inside the lock. An answer either came earlier, and its signal is erased
  // here, or it comes later and finds no page; in neither case can it wake the next page.
  ResetEvent(m_hResponseEvent);
}

void CBuiltInLibraryBase::ExecuteUIBuiltIn(CBuiltInUIBase* builtIn) {
  _bstr_t page;
  {
    CAutoLock lock(&m_Lock);
    // The page becomes current before it is sent, because an answer may come as soon as a user
    // interface has it.
    m_pCurrentUIBuiltIn = builtIn;
    page = builtIn->GetXML();
  }
  CUIManager* manager = m_pEnvironment && m_pEnvironment->m_pBaseLibraryInterfaces
                            ? m_pEnvironment->m_pBaseLibraryInterfaces->m_pUIManager
                            : nullptr;
  // The notification runs outside the lock, so SetUserResponse on another thread is not held up by
  // it.
  if (manager) {
    if (m_ContextId.length() != 0)
      manager->NotifyControl(m_ContextId, kUserInterfaceMethodPage, page);
    else
      manager->NotifyAll(kUserInterfaceMethodPage, page);
  }

  // A non-modal page does its own waiting inside Execute, while answers can still reach it through
  // the current pointer.
  if (!builtIn->IsModal()) {
    try {
      builtIn->Execute();
    } catch (...) {
      // The page lives on the caller's stack, so the pointer must be cleared before the exception
      // unwinds that frame.
      ClearCurrentUIBuiltIn();
      throw;
    }
    ClearCurrentUIBuiltIn();
    // Execute may return normally after a "cancel" answer, as the count-down does; here it becomes
    // the exception that ends the method.
    if (builtIn->GetAnswer() == CBuiltInUIBase::kCancel) throw cancel_exception();
    return;
  }

  const HANDLE events[2] = {m_hResponseEvent, m_hCancelEvent};
  // If both events are set, the wait reports the lower index, so the answer wins. The cancel then
  // stays set and ends the next modal page.
  const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
  // No answer is taken from here on: Execute reads the page undisturbed.
  ClearCurrentUIBuiltIn();
  if (woken == WAIT_OBJECT_0) {
    if (builtIn->GetAnswer() == CBuiltInUIBase::kCancel) throw cancel_exception();
    builtIn->Execute();
    return;
  }
  if (woken == WAIT_OBJECT_0 + 1) throw cancel_exception();
  // A wait that failed is no answer of the user.
  throw std::runtime_error("The wait for the answer to a method page failed.");
}

LONG CBuiltInLibraryBase::Acknowledge(const _bstr_t& message, const ParameterIdList* variableIds) {
  CBuiltInAcknowledge page(m_Title, m_pEnvironment, m_pLocalVariables, message, variableIds);
  ExecuteUIBuiltIn(&page);
  // The 0 is reached after an answer other than "cancel"; a cancel leaves through
  // cancel_exception.
  return 0;
}

void CBuiltInLibraryBase::Delay(ULONG seconds, const _bstr_t& message, const ParameterIdList* variableIds) {
  CBuiltInDelay page(m_Title, m_pEnvironment, m_pLocalVariables, seconds, message, variableIds);
  // The page gets the same lock that SetUserResponse takes, so its refreshes and an incoming
  // answer exclude each other.
  page.SetWaitContext(&m_Lock, m_hResponseEvent, m_hCancelEvent, m_ContextId);
  ExecuteUIBuiltIn(&page);
}

void CBuiltInLibraryBase::DelayTime(ULONG seconds) {
  CBuiltInDelayTime page(m_Title, seconds);
  page.SetWaitContext(&m_Lock, m_hResponseEvent, m_hCancelEvent, m_ContextId);
  ExecuteUIBuiltIn(&page);
}

void CBuiltInLibraryBase::DisplayDynamics(const _bstr_t& message, const ParameterIdList* variableIds) {
  CBuiltInDisplayDynamics page(m_Title, m_pEnvironment, m_pLocalVariables, message, variableIds);
  page.SetWaitContext(&m_Lock, m_hResponseEvent, m_hCancelEvent, m_ContextId);
  ExecuteUIBuiltIn(&page);
}

LONG CBuiltInLibraryBase::AssignFloat(ULONG parameterId, float value) {
  // Float and integer assignments share one path through double, which holds every float and every
  // 32-bit LONG exactly.
  CBuiltInValueAssign assign(m_pWorkingMemory, parameterId, static_cast<double>(value));
  assign.Execute();
  return assign.GetResult();
}

LONG CBuiltInLibraryBase::AssignInteger(ULONG parameterId, LONG value) {
  CBuiltInValueAssign assign(m_pWorkingMemory, parameterId, static_cast<double>(value));
  assign.Execute();
  return assign.GetResult();
}

LONG CBuiltInLibraryBase::SelectFromList(const _bstr_t& prompt, const ParameterIdList* variableIds,
                                         const _bstr_t& options) {
  CBuiltInSelectFromList page(m_Title, m_pEnvironment, m_pLocalVariables, prompt, variableIds, options);
  ExecuteUIBuiltIn(&page);
  return page.GetResult();
}

LONG CBuiltInLibraryBase::GetDevVarValue(const _bstr_t& prompt, const ParameterIdList* variableIds, ULONG parameterId) {
  // The constructor looks up the parameter and expands the prompt, so its exceptions leave before
  // any user interface is notified.
  CBuiltInGetDevVarValue page(m_Title, m_pEnvironment, m_pLocalVariables, m_pWorkingMemory, prompt, variableIds,
                              parameterId);
  ExecuteUIBuiltIn(&page);
  // Execute has set the result by now, because a cancel does not get this far.
  return page.GetResult();
}

void CBuiltInLibraryBase::PutMessage(const _bstr_t& message, const ParameterIdList* variableIds) {
  CBuiltInPutMessage page(m_Title, m_pEnvironment, m_pLocalVariables, message, variableIds);
  ExecuteUIBuiltIn(&page);
}

// Gives null when no masks are set or when they are of another kind, since SetMasks accepts any
// IBuiltInMasks.
CHARTBuiltInMasks* CHARTBuiltInLibrary::HartMasks() { return dynamic_cast<CHARTBuiltInMasks*>(m_pMasks); }

LONG CHARTBuiltInLibrary::Send(const CCommandIdentifier& identifier, BYTE* status) {
  // The environment must be set for a send, as both of its services are read here.
  CBuiltInSend send(m_pWorkingMemory, m_pEnvironment->m_pCommunicationService, m_pEnvironment->m_pIdentificationService,
                    HartMasks());
  send.SetCommandIdentifier(identifier);
  // The identifier and the status target have to be in place before Execute. The status buffer
  // belongs to the caller and must stay valid until Send returns.
  send.SetStatusTarget(status);
  send.Execute();
  return send.GetState();
}

LONG CHARTBuiltInLibrary::SendCommand(const CCommandIdentifier& identifier) {
  CBuiltInSendCommand send(m_pWorkingMemory, m_pEnvironment->m_pCommunicationService,
                           m_pEnvironment->m_pIdentificationService, HartMasks());
  send.SetCommandIdentifier(identifier);
  send.Execute();
  return send.GetState();
}

void CHARTBuiltInLibrary::DisplayResponseStatus(LONG commandNumber, LONG responseCode) {
  // Unlike the sends, this page can be built without an environment and then gets a null
  // communication service.
  CBuiltInDisplayResponseStatus page(m_Title, m_pEnvironment ? m_pEnvironment->m_pCommunicationService : nullptr,
                                     commandNumber, responseCode);
  ExecuteUIBuiltIn(&page);
}
