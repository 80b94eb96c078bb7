// CStateTracker: the observers of the DTM's life-cycle state, called after every state change.
#pragma once

#include <map>

#include "dtmbase/StateObserver.h"

class CStateTracker {
 public:
  CStateTracker() = default;
  CStateTracker(const CStateTracker&) = delete;
  CStateTracker& operator=(const CStateTracker&) = delete;
  virtual ~CStateTracker();

  // An observer called on every entry into the state, whatever the state before. Answers the
  // registration id; ids ascend in the order of registration, which is the order of the calls.
  ULONG AddStateObserver(LONG toState, IStateObserver* observer);
  // An observer called only when the state goes from the one given state to the other.
  ULONG AddTransitionObserver(LONG fromState, LONG toState, IStateObserver* observer);
  // An id without a registration changes nothing.
  void RemoveObserver(ULONG registrationId);
  void RemoveAll();

  // Calls the observers that match the change, in registration order. Each observer's exception
  // is logged at level 1 and the next observer is still called. The state machine passes the
  // pair it took under its lock, so every observer of one change sees the same pair.
  // Registrations are made and removed while no other thread changes the state; an observer may
  // add or remove registrations from within its call.
  void Notify(LONG previousState, LONG newState, const _bstr_t& argument) noexcept;

 private:
  enum : BYTE { STATE_OBSERVER = 0, TRANSITION_OBSERVER = 1 };
  struct Registration {
    BYTE kind;
    LONG fromState;  // transition observers only
    LONG toState;
    IStateObserver* observer;  // not owned
  };

  ULONG Add(const Registration& registration);

  std::map<ULONG, Registration> m_Registrations;
};
