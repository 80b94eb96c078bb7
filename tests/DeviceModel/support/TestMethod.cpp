/*
 * Runs a scripted device method: ExecuteBody calls the stored steps in order, and the static
 * factories build those steps as closures that act on whichever instance runs them. An exception
 * from a step ends the run, so later steps are skipped.
 */
#include "tests/DeviceModel/support/TestMethod.h"

#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/CommandIdentifier.h"
#include "DeviceModel/MethodExceptions.h"
#include "platform/com/Format.h"

namespace devicemodel_test {

namespace {

// An empty _bstr_t can hold a null pointer, and a std::wstring must not be built from one.
std::wstring Text(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

}  // namespace

_bstr_t CMethod_test_method::ExecuteBody(const _bstr_t&, IMethod*) {
  // Counted before the steps, so a run that ends in an exception still counts.
  ++bodyRuns;
  for (const Step& step : steps) step(*this);
  return L"done";
}

CMethod_test_method::Step CMethod_test_method::ShowPage(const std::wstring& message) {
  return [message](CMethod_test_method& m) {
    m.GetLibrary()->Acknowledge(message.c_str(), nullptr);
    m.trace.push_back(L"page");
  };
}

CMethod_test_method::Step CMethod_test_method::Send(LONG command) {
  return [command](CMethod_test_method& m) {
    // The 0xEE fill makes status bytes that the call leaves unwritten show up as 238 in the trace.
    BYTE status[3] = {0xEE, 0xEE, 0xEE};
    try {
      const LONG state = m.GetHARTLibrary()->Send(CCommandIdentifier(command, 0), status);
      m.trace.push_back(platform::FormatW(L"state %d bytes %d %d %d", state, status[0], status[1], status[2]));
    } catch (const CBuiltInAbortException& e) {
      m.trace.push_back(platform::FormatW(L"abort %d", e.GetReason()));
      m.abortText = Text(e.GetText());
      m.abortLocation = Text(e.GetLocation());
      throw;
    }
  };
}

CMethod_test_method::Step CMethod_test_method::MethodAbort() {
  return [](CMethod_test_method&) { throw method_abort_exception(); };
}

CMethod_test_method::Step CMethod_test_method::RegisterAbortMethod(IMethod* method) {
  return [method](CMethod_test_method& m) { m.trace.push_back(platform::FormatW(L"add %d", m.CMethodBase::AddAbortMethod(method))); };
}

CMethod_test_method::Step CMethod_test_method::Record(std::vector<std::wstring>* shared) {
  // Only the pointer is captured, so the list must outlive the step.
  return [shared](CMethod_test_method& m) {
    shared->push_back(Text(m.GetName()) + L" " + Text(m.GetContextId()) + (m.GetParentMethod() ? L" sub" : L" top"));
  };
}

}  // namespace devicemodel_test
