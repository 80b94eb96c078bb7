// IObserveService / CObserveService: the list of parameters that the user watches in the observe
// page, and its description as a small XML document ("ObserveUIParams"): one "Parameter" element
// per watched parameter that the online memory holds, with its id, name, label and unit. Every
// change of the list is announced to the open user interfaces with notification 1700, after which
// the page asks for the document again; the values themselves are read through the parameter
// access. The service has no lock: the DTM core calls it on the thread of its COM object.
#pragma once

#include <vector>

#include "platform/com/Bstr.h"

class CUIManager;
class IParameters;

// Sent with an empty text to every open user interface after the observed list changed.
inline constexpr LONG OBSERVE_NOTIFICATION_LIST_CHANGED = 1700;

// What the service is built from; both borrowed.
class CObserveEnvironment {
 public:
  CObserveEnvironment(IParameters* parameters, CUIManager* uiManager)
      : m_pParameters(parameters), m_pUIManager(uiManager) {}
  virtual ~CObserveEnvironment() = default;

  IParameters* m_pParameters;
  CUIManager* m_pUIManager;
};

class IObserveService {
 public:
  virtual ~IObserveService() = default;
  virtual void AddObservedParameter(ULONG id) = 0;
  virtual void RemoveObservedParameter(ULONG id) = 0;
  virtual _bstr_t GetObserveUIParams() = 0;
};

class CObserveService : public IObserveService {
 public:
  explicit CObserveService(const CObserveEnvironment& environment);
  ~CObserveService() override = default;
  CObserveService(const CObserveService&) = delete;
  CObserveService& operator=(const CObserveService&) = delete;

  // Appends an id not yet observed (not checked against the memories) and sends 1700; an id
  // already observed changes nothing.
  void AddObservedParameter(ULONG id) override;
  // Removes an observed id and sends 1700; any other id changes nothing.
  void RemoveObservedParameter(ULONG id) override;
  // The document for the observed ids in list order, leaving out those the online memory (id 2)
  // lacks; the empty text when it cannot be built. Never throws.
  _bstr_t GetObserveUIParams() override;

  const std::vector<ULONG>& GetObservedParameters() const { return m_ObservedIds; }

 private:
  void NotifyListChanged();

  std::vector<ULONG> m_ObservedIds;
  IParameters* m_pParameters;
  CUIManager* m_pUIManager;
};
