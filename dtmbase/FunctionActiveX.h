// CFunctionActiveX: a function that shows a user interface, the ActiveX control of its ProgID.
// It is available as its base says and while its control is not open, so that its user
// interface is open once at a time.
#pragma once

#include "dtmbase/FunctionBase.h"

class CUIManager;

class CFunctionActiveX : public CFunctionBase, public IFunctionActiveXInfo, public IFunctionCommand {
 public:
  // The ProgID may also be a class id in braces; it is kept as given. The manager of the open
  // user interfaces is not owned.
  CFunctionActiveX(LONG functionId, const _bstr_t& progId, CUIManager* uiManager);

  bool IsEnabled(LONG operationPhase) override;
  _bstr_t GetProgId() override { return m_ProgId; }
  // Asks the user-interface manager to have the frame open the control and tells the frame of
  // the end with the manager's answer.
  void Execute(const _bstr_t& invokeId, IDTMNotification* notification) override;

 private:
  _bstr_t m_ProgId;
  CUIManager* m_UIManager;
};
