// CUserDialog: a message box in front of the user, shown by the frame. The DTM writes an FDT
// user-message document (schema "x-schema:FDTUserMessageSchema.xml"), validates it and hands it
// to the frame through the container services; the frame's answer names the button pressed.
//
// The numbers callers pass and receive (the texts are those of FdtEnumerations):
//   message type   0 exclamation, 1 information, 2 question, 3 stop; others: information
//   buttons        0 abort/retry/ignore, 1 OK, 2 OK/cancel, 3 retry/cancel, 4 yes/no,
//                  5 yes/no/cancel; others: OK
//   default button 0 abort, 1 retry, 2 ignore, 3 OK, 4 cancel, 5 yes, 6 no; others write an
//                  empty default, which the schema refuses
//   answer         0 no button, 1 abort, 2 retry, 3 ignore, 4 OK, 5 cancel, 6 yes, 7 no
// The same button is one higher as an answer than as a default (OK: 3 as a default, 4 as an
// answer).
//
// No lock of its own: any thread of the DTM may show a message; the call blocks until the
// frame's dialog is closed.
#pragma once

#include "platform/com/Bstr.h"

class IContainerServices;

class CUserDialog {
 public:
  // The container services are not owned and must outlive the dialog object.
  explicit CUserDialog(IContainerServices* container) : m_Container(container) {}
  virtual ~CUserDialog() = default;
  CUserDialog(const CUserDialog&) = delete;
  CUserDialog& operator=(const CUserDialog&) = delete;

  // A plain message with the one button OK; the frame's answer is not read. Nothing is caught: a
  // document that does not validate throws the loader's CBaseException 0x20E, what the container
  // services throw passes on, and a dialog object without container services throws 0x227. A
  // frame that shows no dialog (an empty answer) is no failure here.
  void ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text);
  // A question with the chosen buttons and default button: the button the user pressed. Never
  // throws: every failure (the document does not validate, the call is refused, the answer is
  // empty, does not parse or names no result) is logged as one level-1 line and answers 0.
  LONG ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton);

 private:
  // Validates the document's text and hands it to the frame; the frame's answer.
  _bstr_t Send(const _bstr_t& xml, LONG line);

  IContainerServices* m_Container;
};
