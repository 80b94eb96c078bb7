// A communication service that only reads: it records the parameters read, runs beforeRead first
// when set, and makes the read with the given number (from 1) throw. Writes and requests are
// failures of the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DeviceModel/Communication.h"
#include "foundation/BaseException.h"
#include "foundation/ErrorCodes.h"

class ScriptedCommunication : public ICommunication {
 public:
  void ReadParameter(LONG parameterId) override {
    reads.push_back(parameterId);
    if (beforeRead) beforeRead(parameterId);
    if (static_cast<int>(reads.size()) == failingRead)
      throw CBaseException(L"ScriptedCommunication::ReadParameter", DTM_E_INTERNAL, L"no answer");
  }
  void WriteParameter(LONG, bool) override { ADD_FAILURE() << "nothing is written"; }
  void HandleCommunicationRequest(const CCommunicationServiceRequest&) override { ADD_FAILURE() << "no requests"; }
  ICommunicationOptimizer* GetCommunicationOptimizer() override { return optimizer; }
  void SetCommunicationOptimizer(ICommunicationOptimizer*) override {}
  void SetLibraryInterfaces(CBaseLibraryInterfaces*) override {}
  void SetActionExecutor(IOperations*) override {}

  std::vector<LONG> reads;
  int failingRead = 0;
  std::function<void(LONG)> beforeRead;
  ICommunicationOptimizer* optimizer = nullptr;
};
