// The waiting pages of device methods: CBuiltInDelay (a count-down with a cancel button),
// CBuiltInDelayTime (the same without message or environment) and CBuiltInDisplayDynamics (a
// message whose embedded values are refreshed each second, with an ok button).
//
// A periodic 1000 ms multimedia timer drives them. Its callback only counts the tick and wakes
// the method's thread; that thread reads the answer, rewrites and re-sends the page under the
// library's lock, and for DisplayDynamics re-reads the embedded parameters. So nothing but a
// counter is touched on the timer's thread, and a slow refresh builds no backlog of ticks.
#pragma once

#include <atomic>
#include <functional>

#include "DeviceModel/BuiltInEmbedVarBase.h"
#include "DeviceModel/BuiltInUIBase.h"
#include "platform/win32/Synchronization.h"

class CBuiltInWaitingPage : public CBuiltInUIBase, public CBuiltInEmbedVarBase {
 public:
  ~CBuiltInWaitingPage() override;

  bool IsModal() override { return false; }
  // What the library hands over before the page is shown: its lock (guards the page and the
  // answer), its response and cancel events, and the user interface that gets the page (all
  // user interfaces when empty).
  void SetWaitContext(CRITICAL_SECTION* lock, HANDLE responseEvent, HANDLE cancelEvent, const _bstr_t& contextId);
  _bstr_t GetPageText();

 protected:
  CBuiltInWaitingPage(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                      const ParameterIdList* variableIds);
  // The layout: caption, static text of 400 by 20 per line of the text, one button (id 5) and the
  // ControlData label.
  void WritePage(const _bstr_t& text, const wchar_t* button);
  // Starts the 1000 ms timer; false when the platform refuses it.
  bool StartTimer();
  void StopTimer();
  ULONG Ticks() const { return m_Ticks.load(); }
  LONG LockedAnswer();
  // Under the lock: the page's label becomes the text (one leading line feed removed); then the
  // page goes again to the user interface, when the page has an environment.
  void Refresh(const _bstr_t& text);

  HANDLE m_hTickEvent;
  _bstr_t m_Message;
  _bstr_t m_ContextId;
  CRITICAL_SECTION* m_pLock = nullptr;
  HANDLE m_hResponseEvent = nullptr;
  HANDLE m_hCancelEvent = nullptr;

 private:
  static void CALLBACK OnTick(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

  std::atomic<ULONG> m_Ticks{0};
  UINT m_TimerId = 0;
};

class CBuiltInDelay : public CBuiltInWaitingPage {
 public:
  // The page shows the expanded message and "\nDelay for <seconds> s".
  CBuiltInDelay(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                ULONG seconds, const _bstr_t& message, const ParameterIdList* variableIds);

  // Ends after the seconds, or at the tick after a "cancel" answer; a method cancel does not end
  // it (the next modal page ends at once).
  void Execute() override;

 private:
  _bstr_t CountdownText() const;

  ULONG m_Seconds;
  ULONG m_Elapsed = 0;
};

class CBuiltInDelayTime : public CBuiltInDelay {
 public:
  CBuiltInDelayTime(const _bstr_t& title, ULONG seconds)
      : CBuiltInDelay(title, nullptr, nullptr, seconds, L"", nullptr) {}
};

class CBuiltInDisplayDynamics : public CBuiltInWaitingPage {
 public:
  CBuiltInDisplayDynamics(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                          const _bstr_t& message, const ParameterIdList* variableIds);

  // Refreshes the message each second, its parameters read from the device first. Any answer
  // ends it ("cancel" with cancel_exception, through the library); so does a method cancel, with
  // cancel_exception. A failing refresh ends it with its exception.
  void Execute() override;
};
