// The test description's device method: test_method (id 20000), a CHARTMethodBase whose body runs
// a scripted list of steps: show a page, send a command, call method_abort, register abort
// methods, throw. Further instances serve as abort methods. The body records what its steps saw
// in its trace, on the method's thread (read it after the run).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/Method.h"

namespace devicemodel_test {

inline constexpr LONG kTestMethod = 20000;

class CMethod_test_method : public CHARTMethodBase {
 public:
  using Step = std::function<void(CMethod_test_method&)>;

  CMethod_test_method(CMethodEnvironment* environment, LONG id, const _bstr_t& name, bool copyFlag = false)
      : CHARTMethodBase(environment, id, name, L"", L"", copyFlag) {}

  _bstr_t ExecuteBody(const _bstr_t& args, IMethod* parent) override;

  // An Acknowledge page with the message; records "page".
  static Step ShowPage(const std::wstring& message);
  // A send of the command (transaction 0) with status bytes: records "state N bytes a b c", or
  // for an abort "abort R" (and keeps the exception's text and location), then rethrows it.
  static Step Send(LONG command);
  static Step MethodAbort();
  static Step RegisterAbortMethod(IMethod* method);
  // Records its own name, context id and whether it runs under a parent, into the shared list.
  static Step Record(std::vector<std::wstring>* shared);

  std::vector<Step> steps;
  std::atomic<int> bodyRuns{0};
  std::vector<std::wstring> trace;
  std::wstring abortText;
  std::wstring abortLocation;
};

}  // namespace devicemodel_test
