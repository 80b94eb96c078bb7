// The method layer as a parameter sees it: an IOperations that records the methods it is asked to
// run (id and context) and answers, or fails, as a test tells it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/Operations.h"

namespace devicemodel_test {

struct MethodCall {
  LONG methodId;
  std::wstring contextId;
  bool operator==(const MethodCall& other) const { return methodId == other.methodId && contextId == other.contextId; }
};

class RecordingOperations : public IOperations {
 public:
  bool ExecuteMethod(LONG methodId, const _bstr_t& contextId) override {
    executed.push_back({methodId, contextId.length() ? contextId.wstr() : std::wstring()});
    if (onExecute) onExecute();
    return executeAnswer;
  }
  bool ExecuteMethodByName(const _bstr_t&, const _bstr_t&) override { return false; }
  bool CancelMethod() override { return false; }
  bool CanTerminate() override { return true; }
  bool SetMethodResponse(const _bstr_t&) override { return false; }
  IMethod* GetMethod(LONG) override { return nullptr; }
  IMethod* GetMethodByName(const _bstr_t&) override { return nullptr; }
  bool IsMethodRunning() override { return false; }

  std::vector<MethodCall> executed;
  bool executeAnswer = true;
  // Runs inside ExecuteMethod, after the call is recorded; may throw.
  std::function<void()> onExecute;
};

}  // namespace devicemodel_test
