/*
 * Uploads from the device in two stages, first the listed parameters, then the listed HART
 * commands. The public method passes the transfer to the base's upload run as a callback, and the
 * stages report failure to it by exception. Both stages count progress against one common total
 * and ask for cancellation before each item, so an item already started is not interrupted by
 * them.
 */
#include "DeviceModel/HartUploadService.h"

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/HARTCommunicationService.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "platform/com/Format.h"

namespace {

const char kSourceFile[] = ".\\HartUploadService";

// Gives an empty string for an empty text without calling wstr() on it.
std::wstring Wide(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

}  // namespace

CHartUploadService::CHartUploadService(const CUpDownLoadEnvironment& environment) : CUploadService(environment) {}

CHartUploadService::~CHartUploadService() { m_CommandList.clear(); }

void CHartUploadService::AddCommand(const CCommandIdentifier& identifier) {
  // The list owns its own copy, so the caller's identifier need not outlive this call.
  m_CommandList.push_back(std::make_unique<CCommandIdentifier>(identifier));
}

bool CHartUploadService::PerformUploadFromDevice(bool& aborted) {
  return RunUpload(aborted,
                   UploadForm{L"CHartUploadService::PerformUploadFromDevice", [this] { Transfer(); }, false, false});
}

void CHartUploadService::Transfer() {
  const size_t parameters = m_UploadList.size();
  const size_t commands = m_CommandList.size();
  // With 3 parameters and 2 commands, the parameters count as steps 0 to 2 of 5 and the commands
  // as 3 and 4.
  ProcessParameterList(parameters, parameters + commands);
  ProcessCommandList(parameters, commands, parameters + commands);
}

void CHartUploadService::ProcessParameterList(size_t parameters, size_t total) {
  if (parameters == 0) {
    ReportProgress(50);
    return;
  }
  for (size_t i = 0; i < parameters; ++i) {
    // Returning ends only this stage; the command stage is still entered and asks for itself
    // before its first command.
    if (IsCancelled()) return;
    ReadListedParameter(m_UploadList[i], L"CHartUploadService::ProcessParameterList");
    ReportProgress(Percent(i, total));
  }
}

void CHartUploadService::ProcessCommandList(size_t offset, size_t commands, size_t total) {
  if (commands == 0) {
    ReportProgress(99);
    return;
  }
  for (size_t i = 0; i < commands; ++i) {
    if (IsCancelled()) return;
    const CCommandIdentifier& identifier = *m_CommandList[i];
    try {
      // The cast is inside the try, so a service without the HART interface is reported like a
      // failed command, with the command's name and number.
      IHARTCommunication* hart = dynamic_cast<IHARTCommunication*>(m_pCommunicationService);
      if (!hart) throw CBaseException(L"", 0x200, L"No HART communication service");
      hart->ExecuteCommand(identifier);
    } catch (...) {
      const CBaseException error = TranslateCurrentException(L"");
      const std::wstring name = Wide(NameForId(static_cast<ULONG>(identifier.GetCommandNumber())));
      const std::wstring message =
          platform::FormatW(L"Error executing the read command '%s' with command number:\t%d, transaction number:\t%d.",
                            name, identifier.GetCommandNumber(), identifier.GetTransactionNumber());
      Log(CDeviceModelLogger::kError, L"Error during upload", message.c_str());
      // The translated error is nested in the new exception, and the throw ends the loop, so later
      // commands are not executed.
      throw CBaseException(FormatLocation(L"CHartUploadService::ProcessCommandList", kSourceFile, __LINE__), error);
    }
    // Counted after the parameters, so that the frame's progress does not run backwards.
    ReportProgress(Percent(offset + i, total));
  }
}
