#include "DeviceModel/CommunicationService.h"

#include <stdexcept>

#include "DeviceModel/CommandAssembler.h"
#include "DeviceModel/CommandSelection.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/CommunicationOptimizer.h"
#include "DeviceModel/Parameters.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/DTMNotification.h"
#include "dtmbase/UIManager.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"

namespace {

const char kSourceFile[] = ".\\CommunicationService";

_bstr_t Location(const wchar_t* function, LONG line) { return FormatLocation(function, kSourceFile, line); }

}  // namespace

CCommunicationService::CCommunicationService(ICommonServices* commonServices, IParameters* parameters,
                                             IDTMNotification* notification, IContainerServices* containerServices,
                                             CUIManager* uiManager)
    : m_Parameters(parameters),
      m_Notification(notification),
      m_UserDialog(containerServices),
      m_CommandSelector(std::make_unique<CCommandSelector>(commonServices)),
      m_CommonServices(commonServices),
      m_UIManager(uiManager) {}

CCommunicationService::~CCommunicationService() {
  m_CommandAssembler.reset();
  m_CommandSelector.reset();
  m_Optimizer.reset();
}

void CCommunicationService::Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra) {
  if (m_CommonServices && m_CommonServices->GetLogger()) m_CommonServices->GetLogger()->Log(levelCode, message, extra);
}

IVirtualMemory& CCommunicationService::SelectedMemory() {
  IVirtualMemory* memory = m_Parameters->GetSelectedMemory();
  if (!memory) throw std::runtime_error(platform::ToUtf8(GetText(L"UNKNOWN_VIRTUAL_MEMORY").wstr()));
  return *memory;
}

// --- reading and writing ----------------------------------------------------------------------------

void CCommunicationService::ReadParameter(LONG parameterId) {
  ExecuteReadCommand(GetCommandIdentifierForParameterRead(parameterId));
}

void CCommunicationService::WriteParameter(LONG parameterId, bool) {
  ExecuteWriteCommand(GetCommandIdentifierForParameterWrite(parameterId));
}

void CCommunicationService::HandleCommunicationRequest(const CCommunicationServiceRequest& request) {
  switch (request.kind) {
    case COMMUNICATION_REQUEST_READ:
      ReadParameter(request.parameterId);
      return;
    case COMMUNICATION_REQUEST_WRITE:
      WriteParameter(request.parameterId, true);
      return;
    default:
      Log(CDeviceModelLogger::kError, L"Unknown request", L"CCommunicationService::HandleCommunicationRequest");
  }
}

ICommunicationOptimizer* CCommunicationService::GetCommunicationOptimizer() { return m_Optimizer.get(); }

void CCommunicationService::SetCommunicationOptimizer(ICommunicationOptimizer* optimizer) { m_Optimizer.reset(optimizer); }

void CCommunicationService::SetActionExecutor(IOperations* operations) { m_ActionExecutor = operations; }

CCommandIdentifier CCommunicationService::GetCommandIdentifierForParameterRead(LONG parameterId) {
  return m_CommandSelector->GetCommandIdentifierForParameter(parameterId, false);
}

CCommandIdentifier CCommunicationService::GetCommandIdentifierForParameterWrite(LONG parameterId) {
  return m_CommandSelector->GetCommandIdentifierForParameter(parameterId, true);
}

// --- the communicating state -------------------------------------------------------------------------

void CCommunicationService::SetIsCommunicating(bool communicating) {
  TryAndLog(L"", CATCH_LOCATION(kSourceFile), [&] {
    try {
      // The change and its notification under one lock, so that the user interfaces receive the
      // changes of several threads in the order in which they were made.
      std::lock_guard<std::mutex> lock(m_CommunicatingLock);
      if (m_Communicating.exchange(communicating) == communicating) return;
      if (m_UIManager)
        m_UIManager->NotifyAll(1, communicating ? L"<DTMInfo isCommunicating='1' />" : L"<DTMInfo isCommunicating='0' />");
    } catch (...) {
      Log(CDeviceModelLogger::kError, L"Unknown Error", L"CCommunicationService::SetIsCommunicating");
    }
  });
}

// --- failures of the raw exchange --------------------------------------------------------------------------

void CCommunicationService::SignalSyncronizerCommunicationError(const CBaseException& error) {
  if (m_CommonServices && m_CommonServices->GetLogger())
    Log(CDeviceModelLogger::kError, L"Error during communication with synchronizer!", error.Format(L"%s %m %d"));
  if (m_Notification) m_Notification->SignalError(GetText(L"DEVICE_COMMUNICATION_ERROR"));
  if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer()) optimizer->Clear();
  SetIsCommunicating(false);
  throw CBaseException(Location(L"CCommunicationService::SignalSyncronizerCommunicationError", __LINE__),
                       _bstr_t(L"Error during communication with synchronizer!"), _bstr_t(L""));
}
