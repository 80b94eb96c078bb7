// ConsoleUserInterface: the command-line frame's user interface of the DTM's online function. It
// stands where the DTM's own online control would be hosted: the frame initializes it with
// IDtmActiveXControl::Init, it registers with the DTM (IDTMBaseServices::RegisterActiveXControl)
// under the ProgID it was made for, records every notification the DTM sends it (IUpdateUI: code
// and text, in order) and unregisters in PrepareToRelease. Its calls arrive in the apartment that
// called Init (the DTM hands them over through the global interface table); a thread that waits
// for them there must serve its queue, which WaitForNotifications does.
//
//   CComPtr<ConsoleUserInterface> console(ConsoleUserInterface::Create(progId));
//   console->Init(invokeId, functionCall, dtm, &ok);       // on the DTM's thread
//   console->WaitForNotifications(count, 10000);           // any thread
#pragma once

#include <atomic>
#include <deque>
#include <iosfwd>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/DispatchWithoutTypeInfo.h"
#include "platform/com/ComPtr.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "platform/fdt/Fdt.h"
#include "platform/fdt/VantrelLib.h"

namespace frame {

// One notification of the DTM (IUpdateUI::UpdateUI): its code and its data as text.
struct UiNotification {
  LONG code = 0;
  std::wstring text;
  bool operator==(const UiNotification&) const = default;
};

// "0x80004005 (Unspecified error)": an HRESULT with its name, as the frame reports a DTM's answer.
std::string HresultText(HRESULT hr);
// A decimal id of up to nine digits (a parameter id, a view id), nothing else; false otherwise.
bool ParseDecimal(const std::wstring& text, LONG& value);

// The notification codes the console reads.
namespace ui_code {
inline constexpr LONG kParameterValue = 100;
inline constexpr LONG kDownloadEnded = 502;
inline constexpr LONG kUploadEnded = 503;
inline constexpr LONG kMethodPage = 5000;
inline constexpr LONG kMethodEnded = 5001;
}  // namespace ui_code

// The answers of a method's pages: the given ones first, in order, then lines of the input (null:
// none).
struct MethodAnswers {
  std::deque<std::string> given;
  std::istream* input = nullptr;
};

// How a method run of the console ended. exitCode 0: the method ended (also when the console
// cancelled it at the end of the answers); 1: the DTM did not answer as expected or sent a page
// that cannot be read (step and answer); 2: an answer fits no control of its page.
struct MethodRun {
  int exitCode = 0;
  std::string step, answer;
  int pages = 0;           // pages shown; a refreshing page's re-sends not counted
  bool cancelled = false;  // the console cancelled the method
  bool ended = false;      // the method's end (5001) arrived
  std::vector<LONG> parameterEvents;  // the parameters of the events 100 that arrived, first arrival order
};

class ConsoleUserInterface final : public DispatchWithoutTypeInfo<IDtmActiveXControl>,
                                   public DispatchWithoutTypeInfo<IUpdateUI> {
 public:
  // A new console for the ProgID, with a reference count of 1.
  static ConsoleUserInterface* Create(std::wstring progId);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDtmActiveXControl. Init keeps the DTM and registers with it without the data-set lock;
  // result TRUE when the DTM took the registration. PrepareToRelease unregisters and lets go
  // of the DTM.
  STDMETHOD(Init)(FdtUUIDString invokeId, FdtXmlDocument functionCall, IDtm* dtm, VARIANT_BOOL* result) override;
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override;
  // IUpdateUI: records the notification; the data is taken as text (a VARIANT of another type is
  // changed to one; one that cannot be is recorded as an empty text).
  STDMETHOD(UpdateUI)(LONG code, VARIANT data) override;

  const std::wstring& ProgId() const { return progId_; }
  std::wstring InvokeId() const;
  bool Registered() const;
  // What RegisterActiveXControl / UnregisterActiveXControl answered (S_OK before either ran).
  HRESULT RegistrationResult() const;
  HRESULT UnregistrationResult() const;
  // The DTM's method face, queried on the DTM given to Init (null before Init or after the release).
  IMethodInteractionPtr MethodInteraction() const;

  // Runs the method as the online user interface does: IMethodInteraction::ExecuteMethod with the
  // console's ProgID, then each page (5000) printed to `out` and answered from `answers`
  // (SetMethodResponse with the whole page), until the end (5001). A count-down page is never
  // answered; a refreshing page is answered on its first arrival only, its re-sends are printed;
  // a modal page is answered each time it comes. When the answers run out the console cancels the
  // method (CancelMethod) and waits for its end. Each wait for the next notification has the bound
  // pageWaitMs (time spent reading the input does not count). The DTM's methods are called
  // through onDtmThread, which runs the work in the DTM's apartment and waits for it.
  MethodRun RunMethod(const std::string& name, MethodAnswers& answers, std::ostream& out,
                      const std::function<void(const std::function<void()>&)>& onDtmThread,
                      DWORD pageWaitMs = 10000);

  // --- the record ---------------------------------------------------------------------------------
  std::vector<UiNotification> Notifications() const;
  size_t NotificationCount() const;
  // Waits until at least `count` notifications arrived (true) or timeoutMs ran out on the platform
  // clock (false; INFINITE waits without bound), serving the calling thread's queue meanwhile.
  bool WaitForNotifications(size_t count, DWORD timeoutMs) const;
  // Waits until the condition holds for the notifications from `from` on; the index of the first
  // notification at or after `from` that satisfies it, or nothing when timeoutMs ran out.
  std::optional<size_t> WaitForNotification(size_t from, const std::function<bool(const UiNotification&)>& condition,
                                            DWORD timeoutMs) const;

 private:
  explicit ConsoleUserInterface(std::wstring progId);
  ~ConsoleUserInterface();

  std::atomic<ULONG> refs_{1};
  const std::wstring progId_;
  HANDLE arrived_;  // auto-reset: set by every notification, taken by the waiter it wakes
  mutable std::mutex mutex_;
  std::wstring invokeId_;
  IDtmPtr dtm_;
  IMethodInteractionPtr methods_;
  bool registered_ = false;
  HRESULT registration_ = S_OK;
  HRESULT unregistration_ = S_OK;
  std::vector<UiNotification> notifications_;
};

}  // namespace frame
