// CommandRequest: one unit of device work of the DTM core, created with new by its poster and
// owned by the core's request queue once posted.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/com/Bstr.h"

// An action that runs exactly once: when Run is called, or else when its owner destroys it. A
// request that showed something to the user ends it this way whatever becomes of the request
// (served, refused by the queue, removed unserved or failed).
class CFinalAction {
 public:
  explicit CFinalAction(std::function<void()> action) : m_Action(std::move(action)) {}
  CFinalAction(const CFinalAction&) = delete;
  CFinalAction& operator=(const CFinalAction&) = delete;
  ~CFinalAction() { Run(); }

  void Run() noexcept {
    std::function<void()> action = std::move(m_Action);
    m_Action = nullptr;
    if (!action) return;
    try {
      action();
    } catch (...) {
      // Ending what the user sees must not fail the request's owner.
    }
  }
  // From now on the action belongs to someone else: it never runs here.
  void Dismiss() noexcept { m_Action = nullptr; }

 private:
  std::function<void()> m_Action;
};

struct CommandRequest {
  LONG kind = 0;
  _bstr_t invokeId;
  _bstr_t text;
  LONG memoryId = 0;
  LONG subKind = 0;
  _bstr_t caller;
  _bstr_t name;
  // Set on the edit requests that showed the "edit action running" page: it closes the page.
  std::unique_ptr<CFinalAction> pageEnd;
};
