/*
 * Keeps the observers in a map sorted by generated id and, on a state change, walks it and calls
 * those whose states fit. The two add methods only fill in different kinds of registration; the
 * choice between them is made in Notify.
 */
#include "dtmbase/StateTracker.h"

#include "foundation/CatchCascade.h"
#include "foundation/IdGenerator.h"

CStateTracker::~CStateTracker() { RemoveAll(); }

ULONG CStateTracker::Add(const Registration& registration) {
  const ULONG id = CIdGenerator::GetId();
  m_Registrations[id] = registration;
  return id;
}

ULONG CStateTracker::AddStateObserver(LONG toState, IStateObserver* observer) {
  return Add({STATE_OBSERVER, 0, toState, observer});
}

ULONG CStateTracker::AddTransitionObserver(LONG fromState, LONG toState, IStateObserver* observer) {
  return Add({TRANSITION_OBSERVER, fromState, toState, observer});
}

void CStateTracker::RemoveObserver(ULONG registrationId) { m_Registrations.erase(registrationId); }

void CStateTracker::RemoveAll() { m_Registrations.clear(); }

void CStateTracker::Notify(LONG previousState, LONG newState, const _bstr_t& argument) noexcept {
  // The next registration is looked up after each call, so an observer that adds or removes a
  // registration does not disturb the walk.
  for (auto it = m_Registrations.begin(); it != m_Registrations.end();) {
    const ULONG id = it->first;
    // A copy, because the observer may remove this very registration during its call.
    const Registration registration = it->second;
    // A transition observer from 1 to 2 is called for 1 to 2 but not for 3 to 2; a state observer
    // of 2 is called for both.
    const bool matches = (registration.kind == STATE_OBSERVER || registration.fromState == previousState) &&
                         registration.toState == newState && registration.observer;
    if (matches) {
      TryAndLog(L"", CATCH_LOCATION(".\\StateTracker"),
                [&] { registration.observer->OnStateChanged(previousState, newState, argument); });
    }
    it = m_Registrations.upper_bound(id);
  }
}
