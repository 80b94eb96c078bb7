/*
 * Guards the start of device methods with one atomic claim and publishes the running method in an
 * atomic pointer. ExecuteMethod takes the claim, finds the method in the store and runs it on the
 * caller's thread. Meanwhile CancelMethod, CanTerminate and SetMethodResponse reach it through the
 * pointer, which is null between runs.
 */
#include "DeviceModel/Operations.h"

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Method.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodStore.h"

COperations::COperations(CMethodEnvironment* environment)
    : m_pEnvironment(environment), m_pMethodStore(new CMethodStore(environment->m_pCommonServices)) {
  m_pEnvironment->m_pMethodStore = m_pMethodStore;
}

COperations::~COperations() {
  // The entry is cleared only while it still names this store, so a store entered later by someone
  // else stays.
  if (m_pEnvironment->m_pMethodStore == m_pMethodStore) m_pEnvironment->m_pMethodStore = nullptr;
  delete m_pMethodStore;
}

void COperations::Log(LONG level, const _bstr_t& message, const _bstr_t& extra) {
  if (m_pEnvironment->m_pCommonServices) m_pEnvironment->m_pCommonServices->GetLogger()->Log(level, message, extra);
}

bool COperations::ExecuteMethod(LONG methodId, const _bstr_t& contextId) {
  // The exchange tests and claims in one step, so of two simultaneous starts just one gets past
  // it. The context id only picks the log level of the refusal.
  if (m_Claimed.exchange(true)) {
    if (contextId.length() != 0)
      Log(CDeviceModelLogger::kError, L"Possible Corruption in Method Layer.",
          L"There is a method call while another method is running. The Method is not executed!");
    else
      Log(CDeviceModelLogger::kWarning, L"Possible endless recursion in Method Layer. The Method is not executed!",
          L"There is a method call while another method is running. This is probably an Action which is calling "
          L"another action");
    return true;
  }
  // The destructor runs on every way out, exceptions included. It clears the pointer before the
  // claim; in the reverse order it could wipe the pointer of a run that had just started.
  struct Release {
    COperations* self;
    ~Release() {
      self->m_pRunningMethod = nullptr;
      self->m_Claimed = false;
    }
  } release{this};
  IMethod* method = m_pMethodStore->FindMethod(methodId);
  if (!method) return false;
  // A cancel left over from an earlier run is forgotten before the method becomes the running
  // one: a cancel that arrives from then on is meant for this run.
  auto* base = dynamic_cast<CMethodBase*>(method);
  if (base) base->PrepareRun();
  m_pRunningMethod = method;
  method->Run(L"", contextId, nullptr);
  // A method that is not a CMethodBase reports no outcome, so its return from Run counts as a
  // normal end.
  return !base || base->GetRunOutcome() == CMethodBase::RunOutcome::Normal;
}

bool COperations::ExecuteMethodByName(const _bstr_t& name, const _bstr_t& contextId) {
  const ULONG id = m_pEnvironment->m_pCommonServices->GetNameLookup()->GetIDForName(name);
  return ExecuteMethod(static_cast<LONG>(id), contextId);
}

bool COperations::CancelMethod() {
  if (IMethod* method = m_pRunningMethod.load()) {
    method->Cancel();
    return true;
  }
  Log(CDeviceModelLogger::kWarning, L"Corruption in Method Layer", L"There is a cancel but no method is running.");
  return false;
}

bool COperations::CanTerminate() {
  // The pointer is loaded once, so the null test and the call see the same method even if the run
  // ends in between.
  IMethod* method = m_pRunningMethod.load();
  return !(method && method->HasAbortMethods());
}

bool COperations::SetMethodResponse(const _bstr_t& responseXml) {
  if (IMethod* method = m_pRunningMethod.load()) {
    method->SetResponse(_bstr_t(responseXml.length() ? responseXml.wstr().c_str() : L""));
    return true;
  }
  Log(CDeviceModelLogger::kError, L"There was a response for a method which is not running", responseXml);
  return false;
}

IMethod* COperations::GetMethod(LONG methodId) { return m_pMethodStore->FindMethod(methodId); }

IMethod* COperations::GetMethodByName(const _bstr_t& name) {
  const ULONG id = m_pEnvironment->m_pCommonServices->GetNameLookup()->GetIDForName(name);
  return m_pMethodStore->FindMethod(static_cast<LONG>(id));
}
