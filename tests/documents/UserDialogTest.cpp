/*
 * Tests CUserDialog against a container double that takes the place of the frame. ShowDialog
 * builds a user-message document, validates it and passes it to the container's UserDialog, which
 * records it and returns an answer document. The three-argument form is a plain message that
 * ignores the answer and lets exceptions out. The five-argument form is a question that reads
 * resultMessage from the answer, returns a button number, and turns failures into 0 and one logged
 * error. Validation needs the schemas that the fixture loads before each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "documents/UserDialog.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/dtmbase/SilentFrameLink.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

using writers::AsXml;
using writers::Attributes;
using writers::Narrow;
using writers::Parse;
using writers::Text;
using Strings = std::vector<std::wstring>;

// The container services as far as the dialog uses them: they record each message and answer
// with the message carrying the chosen button as its resultMessage, as a frame does, or with a
// fixed text; refuse and comFailure make them throw instead (the refusal of the state machine, a
// COM error).
class DialogContainer : public SilentContainerServices {
 public:
  // The order matters for the counts the tests expect: both failures are thrown before the message
  // is recorded, so a failed call leaves messages unchanged. A message whose answer turns out to
  // be unusable is still recorded.
  _bstr_t UserDialog(const _bstr_t& userMessage) override {
    // This raises a _com_error, not a CBaseException, and so reaches a different handler of the
    // question than the refusal below.
    if (FAILED(comFailure)) _com_issue_error(comFailure);
    if (refuse)
      throw CBaseException(L"CDTMBaseImpl::UserDialog", DTM_E_REJECTED_BY_STATE_MACHINE, L"UserDialog [State:Zombie]");
    messages.push_back(Text(userMessage));
    // Tests whether an answer was set, not whether it has text: an answer of L"" is returned as it
    // is and stands for a frame that showed no dialog.
    if (answer) return answer->c_str();
    IXMLDOMDocument2Ptr document = Parse(Text(userMessage));
    // The answer is the received message itself with one attribute added, so the dialog must find
    // resultMessage on the nested FDTUserMessage element.
    IXMLDOMElementPtr(document->selectSingleNode(L"//FDTUserMessage"))->setAttribute(L"resultMessage", button.c_str());
    return document->Getxml();
  }

  std::wstring button = L"buttonOk";
  // Without a value the container echoes the message with the pressed button; with one, button is
  // ignored.
  std::optional<std::wstring> answer;
  bool refuse = false;
  HRESULT comFailure = S_OK;
  Strings messages;
};

// The attributes of the message's FDTUserMessage and the texts of its text lines.
struct Message {
  Strings attributes;
  Strings lines;
};

// Splits a recorded message into name=value attributes and line texts, so that a test can compare
// both without depending on how the XML is written out.
Message Read(const std::wstring& xml) {
  IXMLDOMDocument2Ptr document = Parse(xml);
  Message message{Attributes(document->selectSingleNode(L"//FDTUserMessage")), {}};
  IXMLDOMNodeListPtr lines = document->selectNodes(L"//TextLine/@fdt:string");
  for (LONG i = 0; i < lines->Getlength(); ++i) message.lines.push_back(Text(lines->Getitem(i)->Gettext()));
  return message;
}

// Several sentences with quotes, an ampersand and angle brackets: the text must survive the XML
// escaping and arrive as one line, not be split at the sentence ends.
const wchar_t kSentences[] = L"The valve will move. Keep clear of the actuator! Continue? 'Yes' & \"No\" <here>";

class UserDialogTest : public ComThreadTest {
 protected:
  void SetUp() override {
    ComThreadTest::SetUp();
    schemas.emplace(writers::SchemaFolder("1.2.1"));
  }
  void TearDown() override {
    // Released before the base class tears down, in the reverse order of SetUp.
    schemas.reset();
    ComThreadTest::TearDown();
  }
  // Every message the container received is valid in both schema folders.
  void ExpectMessagesValid() {
    for (const std::wstring& message : container.messages)
      for (const char* version : writers::kSchemaFolders)
        EXPECT_TRUE(writers::IsValidIn(writers::SchemaFolder(version), message.c_str())) << version << Narrow(message);
  }
  // Picks the entries of level 1, the errors; entries of other levels do not disturb the counts.
  std::vector<LoggedEntry> ErrorLines() {
    std::vector<LoggedEntry> lines;
    for (const LoggedEntry& entry : log.Entries())
      if (entry.level == 1) lines.push_back(entry);
    return lines;
  }

  CapturingLogger log;
  std::optional<writers::ProcessSchemas> schemas;  // the messages are validated before they are sent
  DialogContainer container;
  // Keeps a pointer to container, so it is declared after it and destroyed before it.
  CUserDialog dialog{&container};
};

// ---------------------------------------------------------------------------------------------
// The plain message

TEST_F(UserDialogTest, PlainMessageHasTheOneButtonOkWhateverTheType) {
  // Types 0 to 3 each have their own text, and the values outside that range, 7 and -1, fall back
  // to messageInformation. The other columns show that empty strings are accepted, that a line
  // break does not start a second TextLine and that {title} is sent with its braces.
  struct Case {
    LONG type;
    const wchar_t* typeText;
    const wchar_t* title;
    const wchar_t* text;
  } const cases[] = {
      {0, L"messageExclamation", L"Device response", kSentences},
      {1, L"messageInformation", L"Device response", L"Done."},
      {2, L"messageQuestion", L"Device response", kSentences},
      {3, L"messageStop", L"Response code 16", L"Access restricted.\nThe device is locked."},
      {7, L"messageInformation", L"", L""},
      {-1, L"messageInformation", L"{title}", kSentences},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    container.messages.clear();
    // This string would fail to parse, so the empty error list at the end shows that the plain
    // message leaves the answer alone.
    container.answer = L"not a document";  // not read
    dialog.ShowDialog(c.type, c.title, c.text);
    ASSERT_EQ(container.messages.size(), 1u);
    Message message = Read(container.messages[0]);
    EXPECT_EQ(message.attributes, (Strings{std::wstring(L"messageType=") + c.typeText, L"messageButtons=buttonsOk",
                                           L"messageDefault=buttonOk", std::wstring(L"title=") + c.title}));
    EXPECT_EQ(message.lines, (Strings{c.text}));
    ExpectMessagesValid();
  }
  EXPECT_TRUE(ErrorLines().empty());
}

// Pins the complete text of the document, including the declaration, the namespaces and the
// attribute order, which the comparisons by attribute do not cover in full.
TEST_F(UserDialogTest, PlainMessageDocument) {
  dialog.ShowDialog(3, L"Stop", L"Loop current fixed.");
  ASSERT_EQ(container.messages.size(), 1u);
  EXPECT_EQ(container.messages[0],
            AsXml(L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
                  L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='messageStop' "
                  L"messageButtons='buttonsOk' messageDefault='buttonOk' title='Stop'>"
                  L"<TextLine fdt:string='Loop current fixed.'/></FDTUserMessage></FDT>"));
}

TEST_F(UserDialogTest, PlainMessageFailures) {
  // A frame that shows no dialog answers nothing: no failure.
  container.answer = L"";
  EXPECT_NO_THROW(dialog.ShowDialog(1, L"t", L"x"));

  container.refuse = true;
  // The plain message passes the refusal on to its caller, where the question would log it and
  // return 0.
  CBaseException refused = CaughtBaseException([&] { dialog.ShowDialog(1, L"t", L"x"); });
  EXPECT_EQ(refused.GetErrorCode(), DTM_E_REJECTED_BY_STATE_MACHINE);
}

// ---------------------------------------------------------------------------------------------
// The question

TEST_F(UserDialogTest, QuestionSendsButtonsAndDefaultAndAnswersThePressedButton) {
  // Defaults and answers use different numbers: in these rows a button's answer is its default
  // number plus one, so buttonYes is 5 as a default and 6 as an answer. A button set outside its
  // table, such as 9, becomes buttonsOk. The result is 0 for nobutton, for an unknown name and for
  // ButtonYes, because the names are compared with case.
  struct Case {
    LONG buttons;
    LONG defaultButton;
    const wchar_t* pressed;
    const wchar_t* buttonsText;
    const wchar_t* defaultText;
    LONG result;
  } const cases[] = {
      {4, 5, L"buttonYes", L"buttonsYesNo", L"buttonYes", 6},
      {4, 6, L"buttonNo", L"buttonsYesNo", L"buttonNo", 7},
      // The download service's question: OK is 3 as a default and 4 as an answer.
      {2, 4, L"buttonOk", L"buttonsOkCancel", L"buttonCancel", 4},
      {2, 3, L"buttonCancel", L"buttonsOkCancel", L"buttonOk", 5},
      {0, 0, L"buttonAbort", L"buttonsAbortRetryIgnore", L"buttonAbort", 1},
      {3, 1, L"buttonRetry", L"buttonsRetryCancel", L"buttonRetry", 2},
      {0, 2, L"buttonIgnore", L"buttonsAbortRetryIgnore", L"buttonIgnore", 3},
      {5, 5, L"buttonYes", L"buttonsYesNoCancel", L"buttonYes", 6},
      {9, 3, L"buttonOk", L"buttonsOk", L"buttonOk", 4},
      {4, 5, L"nobutton", L"buttonsYesNo", L"buttonYes", 0},
      {4, 5, L"buttonMaybe", L"buttonsYesNo", L"buttonYes", 0},
      {4, 5, L"ButtonYes", L"buttonsYesNo", L"buttonYes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.pressed) + " " + std::to_string(c.buttons) + "/" + std::to_string(c.defaultButton));
    container.messages.clear();
    // The pressed button is independent of the default: the row {2, 4} offers buttonCancel as
    // default, the user presses buttonOk and the result is 4.
    container.button = c.pressed;
    EXPECT_EQ(dialog.ShowDialog(2, L"Download", kSentences, c.buttons, c.defaultButton), c.result);
    ASSERT_EQ(container.messages.size(), 1u);
    Message message = Read(container.messages[0]);
    EXPECT_EQ(message.attributes,
              (Strings{L"messageType=messageQuestion", std::wstring(L"messageButtons=") + c.buttonsText,
                       std::wstring(L"messageDefault=") + c.defaultText, L"title=Download"}));
    EXPECT_EQ(message.lines, (Strings{kSentences}));
    ExpectMessagesValid();
  }
  // A button name that is not recognised gives 0 without an error line, so 0 alone does not tell a
  // failure from an unknown button.
  EXPECT_TRUE(ErrorLines().empty());
}

// Every failure of the question answers 0 (no button) after one line of the catch cascade: a
// CBaseException with its own location and error text, any other kind at the place where the
// question caught it, named by source file and line only.
TEST_F(UserDialogTest, QuestionFailuresAnswerNoButton) {
  auto errorText = [](WORD code) { return Text(CBaseException(code).GetErrorText()); };
  // The column sent tells how far the question came: 1 when the container recorded the message and
  // the answer was unusable, 0 when validation or the call itself failed. Default 9 is outside the
  // table and is used only for the validation row.
  struct Case {
    const char* what;
    std::function<void(DialogContainer&)> prepare;
    LONG defaultButton;
    size_t sent;
    std::wstring message;
    std::wstring locationStart;
  } const cases[] = {
      {"empty answer: the frame showed no dialog", [](auto& c) { c.answer = L""; }, 5, 1,
       errorText(DTM_E_INVALID_XML), L"CXMLLoaderImpl::LoadFromString"},
      {"answer that does not parse", [](auto& c) { c.answer = L"<FDT resultMessage='buttonYes'"; }, 5, 1,
       errorText(DTM_E_INVALID_XML), L"CXMLLoaderImpl::LoadFromString"},
      {"answer without resultMessage",
       [](auto& c) { c.answer = L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml'><FDTUserMessage/></FDT>"; }, 5, 1,
       errorText(DTM_E_INVALID_XPATH), L"CXMLUtilities::GetNodeValue"},
      {"default outside its table: the schema refuses the empty default", [](auto&) {}, 9, 0,
       errorText(DTM_E_INVALID_XML), L"CXMLLoaderImpl::Validate"},
      {"call refused by the state machine", [](auto& c) { c.refuse = true; }, 5, 0,
       errorText(DTM_E_REJECTED_BY_STATE_MACHINE), L"CDTMBaseImpl::UserDialog"},
      {"COM failure below", [](auto& c) { c.comFailure = E_UNEXPECTED; }, 5, 0, L"COM exception",
       L" (.\\UserDialog:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These locals hide the fixture's members of the same names, so that neither a prepared
    // failure nor a logged line carries over to the next case.
    DialogContainer container;
    container.button = L"buttonYes";
    c.prepare(container);
    CapturingLogger log;
    CUserDialog dialog(&container);
    EXPECT_EQ(dialog.ShowDialog(2, L"Question", L"Go on?", 4, c.defaultButton), 0);
    EXPECT_EQ(container.messages.size(), c.sent);
    std::vector<LoggedEntry> errors;
    for (const LoggedEntry& entry : log.Entries())
      if (entry.level == 1) errors.push_back(entry);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, c.message);
    // Only the start is compared, because the text after it can contain source line numbers that
    // move with each edit.
    EXPECT_EQ(errors[0].location.find(c.locationStart), 0u) << Narrow(errors[0].location);
    if (c.defaultButton == 9) {  // the document is refused where the question validates it
      EXPECT_EQ(errors[0].additionalInfo.find(L"XML validation at -->CUserDialog::ShowDialog (.\\UserDialog:"), 0u)
          << Narrow(errors[0].additionalInfo);
    }
  }
}

// Without a container the two forms differ as they do for other failures: the plain message throws
// and the question returns 0. The single error line counted at the end belongs to the question,
// since the exception of the plain message is left to the caller.
TEST_F(UserDialogTest, WithoutContainerServicesNothingIsShown) {
  CUserDialog withoutContainer(nullptr);
  CBaseException missing = CaughtBaseException([&] { withoutContainer.ShowDialog(1, L"t", L"x"); });
  EXPECT_EQ(missing.GetErrorCode(), DTM_E_INVALID_ARGUMENT);
  EXPECT_EQ(Text(missing.GetLocation()).find(L"CUserDialog::ShowDialog"), 0u);
  EXPECT_EQ(withoutContainer.ShowDialog(2, L"Question", L"Go on?", 4, 5), 0);
  EXPECT_EQ(ErrorLines().size(), 1u);
}

}  // namespace
