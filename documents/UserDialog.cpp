/*
 * Fills one of two message templates and sends its text to the frame. Both ShowDialog overloads go
 * through LoadMessage for the common attributes and through Send for validation and the call; the
 * question overload also sets its buttons and reads the button pressed out of the answer document.
 */
#include "documents/UserDialog.h"

#include "documents/FdtEnumerations.h"
#include "dtmbase/ContainerServices.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

const char kFile[] = ".\\UserDialog";

const wchar_t kMessageTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='' messageButtons='buttonsOk' "
    L"messageDefault='buttonOk' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";

// Buttons and default start empty here, so both must be filled in before Send validates the text.
const wchar_t kQuestionTemplate[] =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='' messageButtons='' "
    L"messageDefault='' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";

// The template with the text (whole, in its one TextLine), the title and the message type.
IXMLDOMDocument2Ptr LoadMessage(const wchar_t* templateText, LONG messageType, const _bstr_t& title,
                                const _bstr_t& text) {
  // Loaded without validation, since the template's empty messageType is still to be filled; Send
  // checks the finished text.
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(templateText, false, GetNullNamespaceManager());
  SetXMLNodeValue(document, L"//TextLine/@fdt:string", text);
  SetXMLNodeValue(document, L"//FDTUserMessage/@title", title);
  SetXMLNodeValue(document, L"//FDTUserMessage/@messageType", FdtMessageTypeToString(messageType));
  return document;
}

}  // namespace

// The line is the caller's, so a validation failure is located at the ShowDialog overload that
// built the document rather than in this helper.
_bstr_t CUserDialog::Send(const _bstr_t& xml, LONG line) {
  GetXMLLoader()->Validate(FormatLocation(L"CUserDialog::ShowDialog", kFile, line), xml, true);
  // A dialog object made without container services has no frame to ask.
  if (!m_Container)
    throw CBaseException(FormatLocation(L"CUserDialog::ShowDialog", kFile, __LINE__), DTM_E_INVALID_ARGUMENT, L"");
  return m_Container->UserDialog(xml);
}

void CUserDialog::ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text) {
  IXMLDOMDocument2Ptr document = LoadMessage(kMessageTemplate, messageType, title, text);
  Send(document->Getxml(), __LINE__);
}

LONG CUserDialog::ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons,
                             LONG defaultButton) {
  LONG result = 0;
  TryAndLog(L"", CATCH_LOCATION(kFile), [&] {
    IXMLDOMDocument2Ptr document = LoadMessage(kQuestionTemplate, messageType, title, text);
    // Buttons 4 with default 6 asks yes/no with "no" as the default; pressing "no" then comes back
    // as 7.
    SetXMLNodeValue(document, L"//FDTUserMessage/@messageButtons", FdtMessageButtonsToString(buttons));
    SetXMLNodeValue(document, L"//FDTUserMessage/@messageDefault", FdtDefaultButtonToString(defaultButton));
    _bstr_t answer = Send(document->Getxml(), __LINE__);
    IXMLDOMDocument2Ptr answerDocument = GetXMLLoader()->LoadFromString(answer, false, GetNullNamespaceManager());
    LONG button = 0;
    StringToFdtResultButton(CXMLUtilities::GetNodeValue(answerDocument, L"//@resultMessage", true), button);
    // Copied out only after the conversion, so an exception in an earlier step leaves the 0 set
    // before the block.
    result = button;
  });
  return result;
}
