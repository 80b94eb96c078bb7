// CFunctionBase: a function of the function list without a user interface of its own. Its
// availability follows the DTM state by its availability mode; its label is the language text of
// its label key, looked up anew at every call.
#pragma once

#include "dtmbase/Function.h"

class IDTMStatus;

// When a function is available.
namespace FunctionAvailability {
enum : LONG {
  // Only while the DTM communicates (CommunicationSet, GoingOnline, Online, GoingOffline).
  WhileCommunicating = 0,
  // Only while it does not.
  WhileNotCommunicating = 1,
  // Always; every other value means the same.
  Always = 2,
};
}  // namespace FunctionAvailability

class CFunctionBase : public IFunction {
 public:
  // Mode Always, visible, not checked, no label.
  explicit CFunctionBase(LONG functionId);
  CFunctionBase(const CFunctionBase&) = delete;
  CFunctionBase& operator=(const CFunctionBase&) = delete;

  // The DTM status whose state decides the availability of modes 0 and 1 (not owned).
  void SetStatus(IDTMStatus* status) { m_Status = status; }
  void SetAvailabilityMode(LONG mode) { m_AvailabilityMode = mode; }
  // Keeps the key; the function has a label from now on, also with an empty key.
  void SetLabel(const _bstr_t& labelKey);

  LONG GetId() override { return m_Id; }
  // By the availability mode; the phase restricts nothing. Modes 0 and 1 without a status face
  // answer false: the state they depend on is unknown.
  bool IsEnabled(LONG operationPhase) override;
  bool IsVisible(LONG) override { return m_Visible; }
  bool IsChecked(LONG) override { return m_Checked; }
  bool HasLabel() override { return m_HasLabel; }
  // The language text of the label key; the key itself when the language texts have none.
  _bstr_t GetLabel() override;

 private:
  LONG m_Id;
  bool m_Checked = false;
  bool m_Visible = true;
  IDTMStatus* m_Status = nullptr;
  LONG m_AvailabilityMode = FunctionAvailability::Always;
  _bstr_t m_LabelKey = L"";
  bool m_HasLabel = false;
};
