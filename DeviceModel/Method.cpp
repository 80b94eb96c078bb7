/*
 * Runs a device method: it picks the memory, sets up local variables, executes the body and cleans
 * up whatever the outcome. The body works either directly on a device memory or on a private copy,
 * depending on the copy flag. Exceptions from the body become a run outcome, and any outcome but
 * the normal one runs the registered abort methods. These run through the same Run with this
 * method as parent, so they share its user interface context. Cancel and SetResponse reach a
 * running method through its library.
 */
#include "DeviceModel/Method.h"

#include <stdexcept>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/BuiltInMasks.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/HARTParameterInitializer.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodExceptions.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/Parameters.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/UIManager.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"
#include "platform/win32/Utf16.h"

namespace {

constexpr const char* kSourceFile = "..\\..\\..\\DeviceModel\\Method";
constexpr LONG kUserInterfaceMethodFinished = 5001;

}  // namespace

CMethodBase::CMethodBase(CMethodEnvironment* environment, LONG id, const _bstr_t& label, const _bstr_t& help,
                         bool copyFlag, const _bstr_t& name)
    : m_pEnvironment(environment), m_Name(name), m_Label(label), m_Help(help), m_MethodId(id), m_CopyFlag(copyFlag) {}

CMethodBase::~CMethodBase() { DeleteWorkingCopy(); }

void CMethodBase::Cancel() {
  if (m_pLibrary) m_pLibrary->Cancel();
}

void CMethodBase::PrepareRun() {
  // Run does not reset a cancel itself, so this has to be called before a run that should start
  // without one.
  if (m_pLibrary) m_pLibrary->ResetCancel();
}

void CMethodBase::SetResponse(const _bstr_t& responseXml) {
  // The answer goes to the innermost running method, as each level passes it on to its own active
  // one. The pointer is loaded once, so that clearing it in between cannot turn the call into one
  // on null.
  if (IMethod* sub = m_pActiveSubMethod.load()) {
    sub->SetResponse(responseXml);
    return;
  }
  if (m_pLibrary) m_pLibrary->SetUserResponse(responseXml);
}

void CMethodBase::SetLabel(const _bstr_t& text) {
  m_Label = text;
  // The library's title follows the label in mode 0 and the button text in mode 1, so a change of
  // the other text is only stored.
  if (m_TitleMode == 0 && m_pLibrary) m_pLibrary->SetTitle(text);
}

void CMethodBase::SetButtonText(const _bstr_t& text) {
  m_ButtonText = text;
  if (m_TitleMode == 1 && m_pLibrary) m_pLibrary->SetTitle(text);
}

void CMethodBase::SetTitleMode(LONG mode) {
  m_TitleMode = mode;
  if (m_pLibrary) m_pLibrary->SetTitle(mode == 0 ? m_Label : m_ButtonText);
}

void CMethodBase::SetIcon(const _bstr_t& text) {
  m_Icon = text;
  m_HasIcon = true;
}

// Returns 0 when added and 3 when the list is full. The method is not owned, and one added twice
// runs twice.
LONG CMethodBase::AddAbortMethod(IMethod* method) {
  std::lock_guard<std::mutex> lock(m_AbortListLock);
  if (m_AbortMethods.size() >= static_cast<size_t>(kMaxAbortMethods)) return 3;
  m_AbortMethods.push_back(method);
  return 0;
}

bool CMethodBase::HasAbortMethods() {
  std::lock_guard<std::mutex> lock(m_AbortListLock);
  return !m_AbortMethods.empty();
}

void CMethodBase::DeleteWorkingCopy() {
  // Without the copy flag the working memory belongs to the registry and must not be deleted here.
  if (!m_CopyFlag) return;
  // The memory goes before the buffer it was built on.
  delete m_pWorkingMemory;
  m_pWorkingMemory = nullptr;
  delete m_pWorkingBuffer;
  m_pWorkingBuffer = nullptr;
  delete m_pWorkingServices;
  m_pWorkingServices = nullptr;
}

// Needs a source memory that is not null, and an earlier copy already deleted, since the pointers
// are simply overwritten.
void CMethodBase::CreateWorkingCopy() {
  m_pWorkingBuffer = new CBinaryBuffer();
  m_pWorkingMemory = new CVirtualMemory(m_pWorkingBuffer, m_pEnvironment->m_pCommonServices, L"WorkingVM",
                                        m_pSourceMemory->IsOnline());
  m_pWorkingServices = new CCommonServices();
  // The same table as the device's memories (the standard parameters first), so that the copied
  // buffer lays out as the source's.
  CHARTParameterInitializer(m_pWorkingMemory, m_pWorkingServices,
                            dynamic_cast<COperations*>(m_pEnvironment->m_pOperations))
      .Initialize();
  {
    // The source's values as one consistent image: other threads write it under the registry's lock.
    CAutoLock lock(m_pSourceMemory->GetLock());
    // The exception is held as a value, so that the lock is released before the error is raised
    // again.
    CBaseException error =
        TryAndTranslate([&] { m_pSourceMemory->GetBufferAdministration()->CopyOut(m_pWorkingMemory->GetBuffer(false)); });
    lock.Unlock();
    if (error.IsSet()) error.Rethrow(L"CMethodBase::CreateWorkingCopy");
  }
  // The updaters see the copied values and finish before this run's context is attached as a
  // listener.
  m_pWorkingMemory->RunAllUpdaters();
  m_pWorkingMemory->AddListener(m_ContextId);
  if (m_pEnvironment->m_pBaseLibraryInterfaces)
    m_pWorkingMemory->SetEventSink(m_pEnvironment->m_pBaseLibraryInterfaces->m_pUIManager);
}

_bstr_t CMethodBase::Run(const _bstr_t& args, const _bstr_t& contextId, IMethod* parent) {
  m_pParent = parent;
  // A sub-method talks to the user through its parent's context; its own argument is then ignored.
  m_ContextId = parent ? parent->GetContextId() : contextId;
  const bool asAbortMethod = m_RunAsAbortMethod;
  // The mark is good for one run only, so it is cleared before anything can fail.
  m_RunAsAbortMethod = false;
  m_RunOutcome = RunOutcome::None;

  IParameters* registry = m_pEnvironment->m_pParameters;
  // Selector 1 takes memory 2, selector 0 takes memory 1, and every other value takes the selected
  // memory.
  IVirtualMemory* chosen = m_MemorySelector == 1   ? registry->GetMemory(2)
                           : m_MemorySelector == 0 ? registry->GetMemory(1)
                                                   : registry->GetSelectedMemory();
  auto* chosenMemory = dynamic_cast<CVirtualMemory*>(chosen);
  if (m_CopyFlag) {
    // A working copy outlives its run and is replaced here at the next one.
    DeleteWorkingCopy();
    m_pSourceMemory = chosenMemory;
    if (chosenMemory) CreateWorkingCopy();
  } else {
    m_pWorkingMemory = chosenMemory;
  }
  // Thrown before the local variables are created, so there is nothing to clean up. Neither abort
  // methods nor the final notification run in this case.
  if (!m_pWorkingMemory) throw std::runtime_error(platform::ToUtf8(GetText(L"UNKNOWN_VIRTUAL_MEMORY").wstr()));

  m_pLocalBuffer = new CBinaryBuffer();
  m_pLocalVariables = new CMethodVariableVM(m_pLocalBuffer, m_pEnvironment->m_pCommonServices, L"MethodLocalVariables");
  m_pLibrary->SetRunState(m_pLocalVariables, m_pWorkingMemory, m_pSourceMemory, m_CopyFlag, asAbortMethod, m_ContextId);
  // Every run starts with the default masks: a body that ignored a status ignores it for its
  // own run only.
  if (m_pMasks) m_pMasks->ResetMasks();

  bool endAbortList = false;
  _bstr_t result;
  try {
    // The start screen needs a user interface context and is not shown for abort methods. It lies
    // inside the try block, so a cancel raised there ends the run before the body starts.
    if (GetShowStartScreen() && m_ContextId.length() != 0 && !asAbortMethod) {
      _bstr_t text = GetText(m_Help.length() != 0 ? m_Help : _bstr_t(L"METHOD_START_NO_HELP_AVAILABLE"));
      text += L"\n\n";
      text += GetText(L"METHOD_START_SCREEN_NOTE");
      m_pLibrary->Acknowledge(text, nullptr);
    }
    result = ExecuteBody(args, parent);
    m_RunOutcome = RunOutcome::Normal;
  } catch (const cancel_exception&) {
    m_RunOutcome = RunOutcome::Cancelled;
  } catch (const method_abort_exception&) {
    m_RunOutcome = RunOutcome::Aborted;
  } catch (const CBuiltInAbortException& e) {
    m_RunOutcome = RunOutcome::Aborted;
    // The reason counts only while this run is itself an abort method; in an ordinary run it is a
    // plain abort.
    endAbortList = e.GetReason() == CBuiltInAbortException::kEndAbortList && asAbortMethod;
  } catch (...) {
    m_RunOutcome = RunOutcome::Failed;
  }
  if (m_RunOutcome != RunOutcome::Normal) result = L"";

  // The library holds a pointer to the local variables and has to let go of it before they are
  // deleted.
  m_pLibrary->ClearLocalVariables();
  delete m_pLocalVariables;
  m_pLocalVariables = nullptr;
  delete m_pLocalBuffer;
  m_pLocalBuffer = nullptr;

  if (endAbortList) {
    // This run's own list is emptied as at every end, so that the next run starts without it.
    {
      std::lock_guard<std::mutex> lock(m_AbortListLock);
      m_AbortMethods.clear();
    }
    m_pActiveSubMethod = nullptr;
    // Leaves this Run and ends the loop in the parent's RunAbortMethods, so the remaining abort
    // methods are not run.
    throw std::runtime_error("Abort method list processing is terminated by method_abort() builtin.");
  }
  if (m_RunOutcome == RunOutcome::Normal)
    m_pLibrary->OnMethodFinished();
  else
    RunAbortMethods();
  {
    std::lock_guard<std::mutex> lock(m_AbortListLock);
    // The list lasts for one run; abort methods for the next one must be added again.
    m_AbortMethods.clear();
  }
  // Only the outermost run reports its end, so a finished sub-method does not look like the end of
  // the whole method.
  if (!parent && m_ContextId.length() != 0 && m_pEnvironment->m_pBaseLibraryInterfaces &&
      m_pEnvironment->m_pBaseLibraryInterfaces->m_pUIManager)
    m_pEnvironment->m_pBaseLibraryInterfaces->m_pUIManager->NotifyControl(m_ContextId, kUserInterfaceMethodFinished, L"");
  m_pActiveSubMethod = nullptr;
  return result;
}

void CMethodBase::RunAbortMethods() {
  std::vector<IMethod*> list;
  {
    std::lock_guard<std::mutex> lock(m_AbortListLock);
    // Works on a copy, because the mutex is not recursive and a running method may need it.
    // Methods added meanwhile do not join this pass.
    list = m_AbortMethods;
  }
  // One guard surrounds the whole loop: an exception that leaves a Run stops the rest and is
  // logged. A body that merely fails is dealt with inside its own Run, and the next method
  // follows.
  const CBaseException error =
      TryAndTranslate(CodeLocation{L"CMethodBase::RunAbortMethods", kSourceFile, 155}, [&] {
        for (IMethod* method : list) {
          m_pActiveSubMethod = method;
          method->SetRunAsAbortMethod(true);
          // A cancel left over from the method's own earlier run must not end its pages here.
          if (auto* base = dynamic_cast<CMethodBase*>(method)) base->PrepareRun();
          method->Run(L"", L"", this);
        }
      });
  m_pActiveSubMethod = nullptr;
  if (error.IsSet() && m_pEnvironment->m_pCommonServices)
    m_pEnvironment->m_pCommonServices->GetLogger()->Log(CDeviceModelLogger::kError,
                                                        L"There is an exception while processing abort method list.",
                                                        error.GetErrorText());
}

CHARTMethodBase::CHARTMethodBase(CMethodEnvironment* environment, LONG id, const _bstr_t& name, const _bstr_t& label,
                                 const _bstr_t& help, bool copyFlag)
    : CMethodBase(environment, id, label, help, copyFlag, name),
      m_pHARTLibrary(new CHARTBuiltInLibrary(label, environment)),
      m_pHARTMasks(new CHARTBuiltInMasks()) {
  // The base class works through these pointers but does not own them; this class creates and
  // deletes the objects.
  m_pLibrary = m_pHARTLibrary;
  m_pMasks = m_pHARTMasks;
  m_pHARTMasks->ResetMasks();
  m_pHARTLibrary->SetMasks(m_pHARTMasks);
}

CHARTMethodBase::~CHARTMethodBase() {
  delete m_pHARTLibrary;
  delete m_pHARTMasks;
  // The base destructor runs after this one, so its pointers are cleared rather than left pointing
  // at deleted objects.
  m_pLibrary = nullptr;
  m_pMasks = nullptr;
}
