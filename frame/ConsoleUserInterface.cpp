/*
 * Acts as a DTM's user interface on a text console. Init registers it with the DTM and
 * PrepareToRelease undoes that; in between, UpdateUI appends each notification under mutex_ and
 * signals arrived_, which wakes the wait functions. RunMethod starts a device method, reads the
 * notifications from that point on by index, prints the pages and sends the answers back through
 * onDtmThread. It needs an earlier Init, because the method interface is fetched there. The mutex
 * is not held while the DTM registers or unregisters the control.
 */
#include "frame/ConsoleUserInterface.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>

#include "frame/ConsoleMethodPage.h"

#include "frame/MessagePump.h"
#include "platform/com/Variant.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/Time.h"
#include "platform/win32/Utf16.h"

namespace frame {

std::string HresultText(HRESULT hr) {
  char code[16];
  // The cast gives %X the unsigned value it expects: E_FAIL prints as 0x80004005. A code without a
  // system message stays a bare number.
  std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
  std::string text = code;
  const std::wstring name = platform::SystemMessageText(hr);
  if (!name.empty()) text += " (" + platform::ToUtf8(name) + ")";
  return text;
}

bool ParseDecimal(const std::wstring& text, LONG& value) {
  // Nine digits are at most 999999999, which fits a 32-bit LONG; ten could overflow. Signs and
  // blanks are refused, and value is written only on success. "42" runs 0 * 10 + 4 = 4, then 4 *
  // 10 + 2 = 42.
  if (text.empty() || text.size() > 9) return false;
  LONG n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    n = n * 10 + (c - L'0');
  }
  value = n;
  return true;
}

ConsoleUserInterface* ConsoleUserInterface::Create(std::wstring progId) {
  return new ConsoleUserInterface(std::move(progId));
}

ConsoleUserInterface::ConsoleUserInterface(std::wstring progId)
    : progId_(std::move(progId)), arrived_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

ConsoleUserInterface::~ConsoleUserInterface() { CloseHandle(arrived_); }

HRESULT ConsoleUserInterface::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Both base interfaces contain an IUnknown, so one of them has to answer for the object every
  // time; otherwise identity comparisons would fail.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IDtmActiveXControl)
    *ppv = static_cast<IDtmActiveXControl*>(this);
  else if (riid == IID_IUpdateUI)
    *ppv = static_cast<IUpdateUI*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG ConsoleUserInterface::AddRef() { return ++refs_; }

ULONG ConsoleUserInterface::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT ConsoleUserInterface::Init(FdtUUIDString invokeId, FdtXmlDocument, IDtm* dtm, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!dtm) return E_POINTER;
  IDTMBaseServicesPtr services(dtm);
  if (!services) return E_NOINTERFACE;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // dtm_ stays set even when the registration below fails, so another Init is refused until
    // PrepareToRelease has cleared it.
    if (dtm_) return E_UNEXPECTED;  // initialized once
    invokeId_ = invokeId ? invokeId : L"";
    dtm_ = dtm;
    // Null when the DTM has no IMethodInteraction. Init still goes on, and a later RunMethod
    // reports E_NOINTERFACE.
    methods_ = IMethodInteractionPtr(dtm);
  }
  // Without the data-set lock: the console only reads and asks the DTM for device work.
  VARIANT_BOOL locked = VARIANT_FALSE;
  // Called without mutex_, which is not recursive: a DTM that calls UpdateUI from inside the
  // registration would otherwise block itself.
  const HRESULT hr = services->RegisterActiveXControl(_bstr_t(progId_.c_str()), _bstr_t(invokeId_.c_str()),
                                                     static_cast<IDtmActiveXControl*>(this), VARIANT_FALSE, &locked);
  std::lock_guard<std::mutex> lock(mutex_);
  // A refused registration shows in *result and RegistrationResult(), while Init itself still
  // returns S_OK.
  registration_ = hr;
  registered_ = SUCCEEDED(hr);
  *result = registered_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ConsoleUserInterface::PrepareToRelease(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  IDtmPtr dtm;
  std::wstring invokeId;
  bool registered = false;
  {
    // Copies are taken so that the DTM can be called without the lock; the copied pointer also
    // keeps it alive during that call.
    std::lock_guard<std::mutex> lock(mutex_);
    dtm = dtm_;
    invokeId = invokeId_;
    registered = registered_;
  }
  // A console that was not registered has nothing to undo and reports success.
  HRESULT hr = S_OK;
  if (registered) {
    IDTMBaseServicesPtr services(dtm);
    VARIANT_BOOL unlocked = VARIANT_FALSE;
    hr = services ? services->UnregisterActiveXControl(_bstr_t(invokeId.c_str()), VARIANT_FALSE, &unlocked)
                  : E_NOINTERFACE;
  }
  {
    // The state is cleared whatever the DTM answered. The local dtm still holds a reference here,
    // so the last one is not dropped under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    unregistration_ = hr;
    registered_ = false;
    methods_ = nullptr;
    dtm_ = nullptr;
  }
  *result = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ConsoleUserInterface::UpdateUI(LONG code, VARIANT data) {
  std::wstring text;
  // Text is taken by its BSTR length and other types are converted to text. Empty, null and
  // inconvertible data are recorded too, with an empty text.
  if (data.vt == VT_BSTR) {
    text = data.bstrVal ? std::wstring(data.bstrVal, SysStringLen(data.bstrVal)) : std::wstring();
  } else if (data.vt != VT_EMPTY && data.vt != VT_NULL) {
    VARIANT converted;
    VariantInit(&converted);
    if (SUCCEEDED(VariantChangeType(&converted, &data, 0, VT_BSTR)) && converted.bstrVal)
      text.assign(converted.bstrVal, SysStringLen(converted.bstrVal));
    VariantClear(&converted);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notifications_.push_back({code, std::move(text)});
  }
  // Signalled only after the record is stored, so a woken waiter finds it.
  SetEvent(arrived_);
  return S_OK;
}

std::wstring ConsoleUserInterface::InvokeId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return invokeId_;
}

bool ConsoleUserInterface::Registered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registered_;
}

HRESULT ConsoleUserInterface::RegistrationResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registration_;
}

HRESULT ConsoleUserInterface::UnregistrationResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unregistration_;
}

IMethodInteractionPtr ConsoleUserInterface::MethodInteraction() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The returned smart pointer holds its own reference and stays usable after PrepareToRelease
  // clears methods_.
  return methods_;
}

std::vector<UiNotification> ConsoleUserInterface::Notifications() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, which the caller can read while UpdateUI appends more.
  return notifications_;
}

size_t ConsoleUserInterface::NotificationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifications_.size();
}

bool ConsoleUserInterface::WaitForNotifications(size_t count, DWORD timeoutMs) const {
  if (count == 0) return true;
  // There are count notifications as soon as index count - 1 exists: for 3 the search starts at
  // index 2 and accepts whatever is there.
  return WaitForNotification(count - 1, [](const UiNotification&) { return true; }, timeoutMs).has_value();
}

std::optional<size_t> ConsoleUserInterface::WaitForNotification(
    size_t from, const std::function<bool(const UiNotification&)>& condition, DWORD timeoutMs) const {
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
  // to 0x10 is 32 ms.
  const DWORD start = GetTickCount();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The condition runs with mutex_ held, so it must not call the console's own locking
      // methods. The index returned counts from the start of the list, not from `from`.
      for (size_t i = from; i < notifications_.size(); ++i)
        if (condition(notifications_[i])) return i;
    }
    DWORD wait = INFINITE;
    if (timeoutMs != INFINITE) {
      const DWORD elapsed = GetTickCount() - start;
      // Checked after the look above, so a timeout of 0 still examines what has already arrived.
      if (elapsed >= timeoutMs) return std::nullopt;
      wait = timeoutMs - elapsed;
    }
    // The event is auto-reset and set after each record: a notification that came after the look
    // above ends this wait at once.
    if (WaitServingQueue(arrived_, wait) == WAIT_FAILED) return std::nullopt;
  }
}

MethodRun ConsoleUserInterface::RunMethod(const std::string& name, MethodAnswers& answers, std::ostream& out,
                                          const std::function<void(const std::function<void()>&)>& onDtmThread,
                                          DWORD pageWaitMs) {
  MethodRun run;
  auto fail = [&](int code, std::string step, std::string answer) {
    // The first failure is kept: when an answer fits no control and the cancel that follows is
    // refused too, the exit code remains 2.
    if (run.exitCode == 0) {
      run.exitCode = code;
      run.step = std::move(step);
      run.answer = std::move(answer);
    }
  };
  auto call = [&](const std::function<HRESULT(IMethodInteraction*, VARIANT_BOOL*)>& work, VARIANT_BOOL& result) {
    HRESULT hr = E_UNEXPECTED;
    result = VARIANT_FALSE;
    // onDtmThread has to finish the work before it returns, because hr and result are captured by
    // reference and read right afterwards.
    onDtmThread([&] {
      IMethodInteractionPtr methods = MethodInteraction();
      hr = methods ? work(methods.GetInterfacePtr(), &result) : E_NOINTERFACE;
    });
    return hr;
  };
  // Cancels the method once; false when the DTM did not take the cancel.
  auto cancel = [&]() {
    if (run.cancelled) return true;
    VARIANT_BOOL done = VARIANT_FALSE;
    const HRESULT hr = call([](IMethodInteraction* m, VARIANT_BOOL* r) { return m->CancelMethod(_bstr_t(L""), r); }, done);
    if (FAILED(hr) || done != VARIANT_TRUE) {
      fail(1, "IMethodInteraction::CancelMethod", FAILED(hr) ? HresultText(hr) : "FALSE");
      return false;
    }
    run.cancelled = true;
    return true;
  };

  // Counted before the method starts, so that notifications sent during ExecuteMethod are seen and
  // those of an earlier method are skipped.
  const size_t from = NotificationCount();
  VARIANT_BOOL accepted = VARIANT_FALSE;
  HRESULT hr = call([&](IMethodInteraction* m, VARIANT_BOOL* r) {
    return m->ExecuteMethod(_bstr_t(progId_.c_str()), _bstr_t(platform::FromUtf8(name).c_str()), r);
  }, accepted);
  if (FAILED(hr) || accepted != VARIANT_TRUE) {
    fail(1, "IMethodInteraction::ExecuteMethod " + name, FAILED(hr) ? HresultText(hr) : "FALSE");
    return run;
  }
  out << "Method " << name << ": started\n" << std::flush;

  size_t next = from;
  // The last page shown, when its re-sends are printed without an answer: a count-down page, or a
  // refreshing page that was answered.
  std::optional<ConsoleMethodPage::Kind> waiting;
  for (;;) {
    // The limit applies to each gap between notifications, not to the whole method. With 5 old
    // records next is 5, so this waits for a sixth and reads index 5.
    if (!WaitForNotifications(next + 1, pageWaitMs)) {
      const bool wasCancelled = run.cancelled;
      if (!wasCancelled) cancel();
      fail(1, "waiting for the next notification of method " + name + " (" + std::to_string(pageWaitMs / 1000) + " s)",
           "none came");
      return run;
    }
    const UiNotification n = Notifications()[next++];
    if (n.code == ui_code::kParameterValue) {
      // Each parameter id is kept once, in order of first arrival; a text that is no plain decimal
      // number is passed over.
      LONG id = 0;
      if (ParseDecimal(n.text, id) &&
          std::find(run.parameterEvents.begin(), run.parameterEvents.end(), id) == run.parameterEvents.end())
        run.parameterEvents.push_back(id);
      continue;
    }
    if (n.code == ui_code::kMethodEnded) {
      run.ended = true;
      break;
    }
    if (n.code != ui_code::kMethodPage) continue;
    const ConsoleMethodPage page(n.text);
    if (!page.Valid()) {
      out << "  page " << run.pages + 1 << ": malformed (" << page.Fault() << ")\n" << std::flush;
      fail(1, "page " + std::to_string(run.pages + 1) + " of method " + name, page.Fault());
      // An accepted cancel does not end the loop: it reads on until the method reports its end or
      // the wait runs out. The malformed page is not counted, so the next readable one gets the
      // same number.
      if (!cancel()) return run;
      continue;
    }
    // A page of the same kind as the waiting one is taken as its re-send: it is printed under the
    // old number and uses up no answer. A page of another kind counts as new and ends the waiting.
    if (waiting && page.PageKind() == *waiting) {
      out << "  page " << run.pages << " again: " << page.Describe() << "\n" << std::flush;
      continue;
    }
    ++run.pages;
    waiting.reset();
    out << "  page " << run.pages << ": " << page.Describe() << std::flush;
    if (page.PageKind() == ConsoleMethodPage::Kind::CountDown) {
      out << " (counting down)\n" << std::flush;
      waiting = page.PageKind();
      continue;
    }
    if (run.cancelled) {
      out << " (cancelled, not answered)\n" << std::flush;
      continue;
    }
    std::string answer, source;
    bool have = false;
    // Given answers are used up first, in order; only then is a line read from the input. An empty
    // line is an answer as well and presses "ok".
    if (!answers.given.empty()) {
      answer = answers.given.front();
      answers.given.pop_front();
      source = "option";
      have = true;
    } else if (answers.input && std::getline(*answers.input, answer)) {
      // getline removes only the line feed, so the carriage return of a Windows line end would
      // otherwise become part of the answer.
      if (!answer.empty() && answer.back() == '\r') answer.pop_back();
      source = "input";
      have = true;
    }
    if (!have) {
      out << " -> end of input\n";
      // Running out of answers is not a failure in itself: the exit code changes only if the
      // cancel is refused.
      if (!cancel()) return run;
      out << "  the frame cancelled the method (IMethodInteraction::CancelMethod: accepted)\n" << std::flush;
      continue;
    }
    std::wstring pressed;
    const std::optional<std::wstring> response = page.Answer(platform::FromUtf8(answer), &pressed);
    if (!response) {
      out << " -> \"" << answer << "\" (" << source << ") fits no control of the page\n" << std::flush;
      fail(2, "--answer", "\"" + answer + "\" fits no control of page " + std::to_string(run.pages) + " (" +
                              page.Describe() + ")");
      if (!cancel()) return run;
      continue;
    }
    VARIANT_BOOL taken = VARIANT_FALSE;
    hr = call([&](IMethodInteraction* m, VARIANT_BOOL* r) { return m->SetMethodResponse(_bstr_t(response->c_str()), r); },
              taken);
    // An empty answer is shown as the button it pressed, for example "-> ok (input)".
    out << " -> " << (answer.empty() ? platform::ToUtf8(pressed) : answer) << " (" << source << ")\n" << std::flush;
    if (FAILED(hr) || taken != VARIANT_TRUE) {
      fail(1, "IMethodInteraction::SetMethodResponse (page " + std::to_string(run.pages) + ")",
           FAILED(hr) ? HresultText(hr) : "FALSE");
      if (!cancel()) return run;
      continue;
    }
    // Set only once the DTM has taken the response, so that re-sends already under way are not
    // asked about again.
    if (page.PageKind() == ConsoleMethodPage::Kind::Refreshing) waiting = page.PageKind();
  }
  return run;
}

}  // namespace frame
