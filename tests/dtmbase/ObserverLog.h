// State observers for tests that write every change they see into one shared log, so that the
// order of the calls across observers can be checked.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dtmbase/StateObserver.h"

struct ObservedChange {
  std::string observer;
  LONG previousState;
  LONG newState;
  std::wstring argument;
  std::thread::id thread;

  bool operator==(const ObservedChange& other) const {
    return observer == other.observer && previousState == other.previousState && newState == other.newState &&
           argument == other.argument;
  }
};

class ObserverLog {
 public:
  void Add(ObservedChange change) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Changes.push_back(std::move(change));
  }
  std::vector<ObservedChange> Changes() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Changes;
  }

 private:
  mutable std::mutex m_Lock;
  std::vector<ObservedChange> m_Changes;
};

class LoggingObserver : public IStateObserver {
 public:
  LoggingObserver(ObserverLog& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
  void OnStateChanged(LONG previousState, LONG newState, const _bstr_t& argument) override {
    m_Log.Add({m_Name, previousState, newState, argument.wstr(), std::this_thread::get_id()});
  }

 private:
  ObserverLog& m_Log;
  std::string m_Name;
};

// An observer that runs a function of the test for every change it sees.
template <class Function>
class CallingObserver : public IStateObserver {
 public:
  explicit CallingObserver(Function function) : m_Function(std::move(function)) {}
  void OnStateChanged(LONG previousState, LONG newState, const _bstr_t& argument) override {
    m_Function(previousState, newState, argument);
  }

 private:
  Function m_Function;
};

inline std::ostream& operator<<(std::ostream& out, const ObservedChange& change) {
  return out << change.observer << " " << change.previousState << "->" << change.newState;
}
