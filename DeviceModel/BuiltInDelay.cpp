/*
 * Runs the method pages that stay up while time passes: a count-down and a message refreshed from
 * live values. A constructor writes the page's XML, SetWaitContext lends it the library's lock and
 * events, and Execute then starts the timer and loops on the method's thread. OnTick raises an
 * atomic counter and signals an event; the loop wakes, looks at the answer under the lock and
 * calls Refresh, which rewrites the label and sends the page again. Execute reads what
 * SetWaitContext stored, so a library has to call that first.
 */
#include "DeviceModel/BuiltInDelay.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodExceptions.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "dtmbase/AutoLock.h"
#include "dtmbase/UIManager.h"
#include "foundation/Conversions.h"
#include "platform/win32/MultimediaTimer.h"

namespace {

constexpr LONG kUserInterfaceMethodPage = 5000;
// One tick is one second, which lets the count-down use the tick count directly as elapsed
// seconds.
constexpr UINT kTickPeriod = 1000;
constexpr UINT kTickResolution = 500;

// The lock when there is one (a page shown without a library has none).
class OptionalLock {
 public:
  explicit OptionalLock(CRITICAL_SECTION* lock) : m_Lock(lock) {
    if (m_Lock) EnterCriticalSection(m_Lock);
  }
  ~OptionalLock() {
    if (m_Lock) LeaveCriticalSection(m_Lock);
  }
  // A copy would leave the critical section a second time without having entered it.
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

 private:
  CRITICAL_SECTION* m_Lock;
};

// Stops the timer on every way out of Execute.
class TimerStop {
 public:
  explicit TimerStop(std::function<void()> stop) : m_Stop(std::move(stop)) {}
  ~TimerStop() { m_Stop(); }
  TimerStop(const TimerStop&) = delete;
  TimerStop& operator=(const TimerStop&) = delete;

 private:
  std::function<void()> m_Stop;
};

}  // namespace

CBuiltInWaitingPage::CBuiltInWaitingPage(const _bstr_t& title, CMethodEnvironment* environment,
                                         ILocalVariableAccess* localVariables, const ParameterIdList* variableIds)
    : CBuiltInUIBase(title),
      CBuiltInEmbedVarBase(environment, localVariables, variableIds),
      m_hTickEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

CBuiltInWaitingPage::~CBuiltInWaitingPage() {
  // The timer goes first, because OnTick signals the handle that is closed next.
  StopTimer();
  CloseHandle(m_hTickEvent);
}

// The lock and both events are borrowed: the destructor closes only the page's own tick event, so
// the others must outlive the page.
void CBuiltInWaitingPage::SetWaitContext(CRITICAL_SECTION* lock, HANDLE responseEvent, HANDLE cancelEvent,
                                         const _bstr_t& contextId) {
  m_pLock = lock;
  m_hResponseEvent = responseEvent;
  m_hCancelEvent = cancelEvent;
  m_ContextId = contextId;
}

_bstr_t CBuiltInWaitingPage::GetPageText() {
  // An answer from another thread may change the page's document, so even this read takes the
  // lock. A page without a label gives an empty text.
  OptionalLock lock(m_pLock);
  IXMLDOMNodePtr label = m_Page->selectSingleNode(L"/MethodPage/ControlData/@label");
  return label ? label->Gettext() : _bstr_t(L"");
}

void CBuiltInWaitingPage::WritePage(const _bstr_t& text, const wchar_t* button) {
  CMethodPageLayoutBuilder builder(m_Page);
  BeginLayout(builder);
  builder.AddStaticTextControl(2, L"static_control", L"");
  builder.SetOverwriteSize(400, 20 * static_cast<LONG>(LineCount(text)));
  AddButton(builder, 5, button);
  IXMLDOMElementPtr data = Element(L"/MethodPage/ControlData");
  data->setAttribute(L"tag", _variant_t(L"static_control"));
  // With an empty message the text "\nDelay for 5 s" becomes the label "Delay for 5 s"; the height
  // above is still taken from the full text.
  data->setAttribute(L"label", _variant_t(WithoutLeadingLineFeed(text)));
}

void CALLBACK CBuiltInWaitingPage::OnTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* page = reinterpret_cast<CBuiltInWaitingPage*>(user);
  // Counting comes before the signal, so the woken thread finds this tick in the counter. Ticks
  // that arrive while the event is still set merge into one wake-up but stay counted.
  page->m_Ticks.fetch_add(1);
  SetEvent(page->m_hTickEvent);
}

bool CBuiltInWaitingPage::StartTimer() {
  // Both leftovers of an earlier run are dropped before the timer starts; otherwise the first wait
  // could return at once for an old tick.
  m_Ticks = 0;
  ResetEvent(m_hTickEvent);
  m_TimerId = timeSetEvent(kTickPeriod, kTickResolution, &OnTick, reinterpret_cast<DWORD_PTR>(this),
                           TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  return m_TimerId != 0;
}

void CBuiltInWaitingPage::StopTimer() {
  // From the method's thread this also waits for a running tick, so the page may go afterwards.
  if (m_TimerId) timeKillEvent(m_TimerId);
  // Zero means that no timer runs, so the destructor's call after TimerStop has already stopped it
  // does nothing.
  m_TimerId = 0;
}

LONG CBuiltInWaitingPage::LockedAnswer() {
  OptionalLock lock(m_pLock);
  return m_Answer;
}

void CBuiltInWaitingPage::Refresh(const _bstr_t& text) {
  _bstr_t xml;
  {
    OptionalLock lock(m_pLock);
    // An answer may have replaced the page; without ControlData there is no label to rewrite.
    IXMLDOMElementPtr data = m_Page->selectSingleNode(L"//ControlData");
    if (data) data->setAttribute(L"label", _variant_t(WithoutLeadingLineFeed(text)));
    // The XML is taken as text inside the lock and sent outside it, so another thread can hand
    // over an answer while the user interfaces are being notified.
    xml = m_Page->Getxml();
  }
  CUIManager* manager = m_pEnvironment && m_pEnvironment->m_pBaseLibraryInterfaces
                            ? m_pEnvironment->m_pBaseLibraryInterfaces->m_pUIManager
                            : nullptr;
  if (!manager) return;
  if (m_ContextId.length() != 0)
    manager->NotifyControl(m_ContextId, kUserInterfaceMethodPage, xml);
  else
    manager->NotifyAll(kUserInterfaceMethodPage, xml);
}

CBuiltInDelay::CBuiltInDelay(const _bstr_t& title, CMethodEnvironment* environment,
                             ILocalVariableAccess* localVariables, ULONG seconds, const _bstr_t& message,
                             const ParameterIdList* variableIds)
    : CBuiltInWaitingPage(title, environment, localVariables, variableIds), m_Seconds(seconds) {
  // The message is expanded once, so its embedded values stay as they were at construction and
  // only the remaining seconds change later.
  m_Message = ExpandMessage(message);
  WritePage(CountdownText(), L"cancel");
  IXMLDOMElementPtr response = Element(L"/MethodPage/Response");
  response->setAttribute(L"clicked", _variant_t(L"cancel"));
  IXMLDOMNodePtr value = m_Page->createElement(L"Value");
  response->appendChild(value);
}

_bstr_t CBuiltInDelay::CountdownText() const {
  std::wstring text = m_Message.length() ? m_Message.wstr() : std::wstring();
  text += L"\nDelay for ";
  // Execute keeps m_Elapsed at or below m_Seconds, so this unsigned difference cannot wrap: 10
  // seconds with 3 elapsed give "Delay for 7 s".
  text += std::to_wstring(m_Seconds - m_Elapsed);
  text += L" s";
  return _bstr_t(text.c_str());
}

void CBuiltInDelay::Execute() {
  m_Elapsed = 0;
  // Without this exit a delay of zero would still wait for the first tick.
  if (m_Seconds == 0) return;
  if (!StartTimer()) throw std::runtime_error("The timer of a method page could not be started.");
  TimerStop stop([this] { StopTimer(); });
  for (;;) {
    if (WaitForSingleObject(m_hTickEvent, INFINITE) != WAIT_OBJECT_0)
      throw std::runtime_error("The wait for the timer of a method page failed.");
    const ULONG ticks = Ticks();
    // Elapsed time follows the tick count, not the number of wake-ups. With 5 seconds, if ticks 3
    // and 4 pass during the refresh for tick 2, the next round takes 4 and the label goes from 3 s
    // to 1 s. A count beyond m_Seconds is cut to m_Seconds, which also makes the equality test
    // below reliable.
    m_Elapsed = ticks < m_Seconds ? ticks : m_Seconds;
    // Testing the end before the refresh means that no refresh is sent for 0 s. The answer is
    // looked at once per wake-up, so a "cancel" can take about a second to act.
    if (LockedAnswer() == kCancel || m_Elapsed == m_Seconds) return;
    Refresh(CountdownText());
  }
}

CBuiltInDisplayDynamics::CBuiltInDisplayDynamics(const _bstr_t& title, CMethodEnvironment* environment,
                                                 ILocalVariableAccess* localVariables, const _bstr_t& message,
                                                 const ParameterIdList* variableIds)
    : CBuiltInWaitingPage(title, environment, localVariables, variableIds) {
  // Kept unexpanded, unlike the count-down's message, because every refresh expands it again.
  m_Message = message;
  WritePage(ExpandMessage(message), L"ok");
  Element(L"/MethodPage/Response")->setAttribute(L"clicked", _variant_t(L"ok"));
}

void CBuiltInDisplayDynamics::Execute() {
  // Set here and not in the constructor, so the first page shows values already in memory and the
  // device is read from the first refresh on.
  m_ReadFromDevice = true;
  if (!StartTimer()) throw std::runtime_error("The timer of a method page could not be started.");
  TimerStop stop([this] { StopTimer(); });
  HANDLE events[3] = {m_hTickEvent};
  DWORD count = 1;
  DWORD responseAt = 0;  // 0: none (the tick is always first)
  DWORD cancelAt = 0;
  // Optional events take the next free slot. With a cancel event but no response event, cancelAt
  // is 1, count is 2 and responseAt stays 0.
  if (m_hResponseEvent) events[responseAt = count++] = m_hResponseEvent;
  if (m_hCancelEvent) events[cancelAt = count++] = m_hCancelEvent;
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(count, events, FALSE, INFINITE);
    // WAIT_FAILED is the largest DWORD value, so this range check catches it before the result is
    // used as an index.
    if (woken >= WAIT_OBJECT_0 + count) throw std::runtime_error("The wait for the timer of a method page failed.");
    const DWORD index = woken - WAIT_OBJECT_0;
    if (cancelAt && index == cancelAt) throw cancel_exception();
    // The answer needs no look here, since ExecuteUIBuiltIn turns "cancel" into cancel_exception
    // afterwards. If tick and response are signalled together, the wait reports the tick as the
    // lower index, and the answer test below ends the loop instead.
    if (responseAt && index == responseAt) return;
    // An answer that came without a response event (a page shown without a library).
    if (LockedAnswer() != kOther) return;
    Refresh(ExpandMessage(m_Message));
  }
}
