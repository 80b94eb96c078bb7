// CHartUploadService: the upload of the HART device model. It reads the upload list as the
// generic service does, with progress counted over the parameters and the commands together, and
// then executes the commands of its command list (each a HART command and transaction, their
// status not looked at). A successful run leaves the dependency rules alone, and a failed one is
// not written to the framework log again (the failing read logged itself).
#pragma once

#include <memory>
#include <vector>

#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/UploadService.h"

class CHartUploadService : public CUploadService {
 public:
  explicit CHartUploadService(const CUpDownLoadEnvironment& environment);
  ~CHartUploadService() override;

  bool PerformUploadFromDevice(bool& aborted) override;

  // Appends a command to be executed after the upload list; the device description fills none.
  void AddCommand(const CCommandIdentifier& identifier);

 private:
  void Transfer();
  void ProcessParameterList(size_t parameters, size_t total);
  // offset: the number of parameters before the commands.
  void ProcessCommandList(size_t offset, size_t commands, size_t total);

  std::vector<std::unique_ptr<CCommandIdentifier>> m_CommandList;
};
