// User messages through the real frame link (CDTMBaseImpl) to the stand-in frame's IFdtDialog,
// from a thread of the DTM other than the frame's: the documents the frame receives, the buttons
// its user presses and the answers it gives instead.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "documents/UserDialog.h"
#include "dtmbase/FdtVersionExtenderBase.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/dtmbase/FrameLinkRig.h"

namespace {

using writers::Attributes;
using writers::Narrow;
using writers::Parse;
using writers::Text;
using Strings = std::vector<std::wstring>;

const wchar_t kDialogCall[] = L"IFdtDialog::UserDialog";

struct FrameOf {
  frame::SchemaSet schemas;
  const char* folder;
};
const FrameOf kFrames[] = {{frame::SchemaSet::Fdt12, "1.2"}, {frame::SchemaSet::Fdt121, "1.2.1"}};

class UserDialogThroughFrameLink : public framelink::FrameLinkTest {
 protected:
  // A DTM of the project in a frame of the schema set, whose schemas the DTM loads when the frame
  // introduces itself; the DTM speaks the FDT version and is in the state.
  CDTMBaseImpl& Dtm(frame::SchemaSet schemas = frame::SchemaSet::Fdt121, LONG fdtVersion = FDT_VERSION_1_2_1,
                    LONG state = DTMState::Running) {
    GetXMLLoader()->ReleaseSchemaCache();
    frame_->SetSchemaSet(schemas);
    CDTMBaseImpl& link = AddDtm(L"Positioner_" + std::to_wstring(++dtms_));
    frame_->RunOnFrameThread([&] {
      link.SetFdtVersion(fdtVersion);
      link.SetState(state, true, L"");
    });
    frame_->ClearCalls();
    return link;
  }
  // The user-message documents that reached the frame's IFdtDialog.
  Strings Received() {
    Strings documents;
    for (const frame::CallRecord& call : frame_->Calls(kDialogCall)) {
      EXPECT_EQ(call.arguments.size(), 2u);
      if (call.arguments.size() == 2) documents.push_back(call.arguments[1]);
    }
    return documents;
  }
  static Strings Lines(const CapturingLogger& log, LONG level) {
    Strings lines;
    for (const LoggedEntry& entry : log.Entries())
      if (entry.level == level) lines.push_back(entry.message);
    return lines;
  }
  static std::wstring ErrorText(WORD code) { return Text(CBaseException(code).GetErrorText()); }

  int dtms_ = 0;
};

// The frame receives each message once, valid in both schema folders, whichever folder it names.
TEST_F(UserDialogThroughFrameLink, TheFrameReceivesValidMessages) {
  for (const FrameOf& f : kFrames) {
    SCOPED_TRACE(f.folder);
    CUserDialog dialog(&Dtm(f.schemas));
    frame_->SetDialogButton(L"buttonNo");
    dialog.ShowDialog(3, L"Response code", L"Access restricted. The device is write protected!");
    EXPECT_EQ(dialog.ShowDialog(2, L"Download", L"Unapplied data will be lost. Continue?", 4, 5), 7);
    Strings received = Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(Attributes(Parse(received[0])->selectSingleNode(L"//FDTUserMessage")),
              (Strings{L"messageType=messageStop", L"messageButtons=buttonsOk", L"messageDefault=buttonOk",
                       L"title=Response code"}));
    EXPECT_EQ(Attributes(Parse(received[1])->selectSingleNode(L"//FDTUserMessage")),
              (Strings{L"messageType=messageQuestion", L"messageButtons=buttonsYesNo", L"messageDefault=buttonYes",
                       L"title=Download"}));
    for (const std::wstring& document : received)
      for (const FrameOf& other : kFrames)
        EXPECT_TRUE(writers::IsValidIn(writers::SchemaFolder(other.folder), document.c_str())) << other.folder;
    EXPECT_TRUE(frame_->Faults().empty());
  }
}

TEST_F(UserDialogThroughFrameLink, TheQuestionAnswersTheButtonTheUserPressed) {
  struct Case {
    LONG buttons;
    LONG defaultButton;
    const wchar_t* pressed;  // empty: the frame's user takes the default button
    LONG result;
  } const cases[] = {
      {4, 5, L"buttonYes", 6}, {4, 5, L"buttonNo", 7},   {2, 4, L"buttonOk", 4},    {2, 4, L"", 5},
      {1, 3, L"", 4},          {0, 1, L"", 2},            {4, 5, L"nobutton", 0},    {4, 5, L"buttonMaybe", 0},
  };
  CUserDialog dialog(&Dtm());
  CapturingLogger log;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.pressed) + " " + std::to_string(c.buttons) + "/" + std::to_string(c.defaultButton));
    frame_->SetDialogButton(c.pressed);
    EXPECT_EQ(dialog.ShowDialog(2, L"Question", L"Go on?", c.buttons, c.defaultButton), c.result);
  }
  EXPECT_EQ(Received().size(), std::size(cases));
  EXPECT_TRUE(Lines(log, LOG_LEVEL_ERROR).empty());
  EXPECT_TRUE(frame_->Faults().empty());
}

// Whatever the frame answers, or fails to, the plain message goes on and the question answers 0
// after one line of its cascade.
TEST_F(UserDialogThroughFrameLink, AnswersThatNameNoButton) {
  struct Case {
    const char* what;
    std::function<void(frame::StandInFrame&)> script;
    bool failureLine;     // the frame link's "UserDialog failed!"
    std::wstring error;   // the question's line
  } const cases[] = {
      {"frame without IFdtDialog", [](auto& f) { f.SetInterfaceEnabled(frame::FrameInterface::Dialog, false); },
       true, ErrorText(DTM_E_INVALID_XML)},
      {"dialog call fails", [](auto& f) { f.SetAnswer(kDialogCall, frame::Answer::Fails(E_FAIL)); }, true,
       ErrorText(DTM_E_INVALID_XML)},
      {"empty answer", [](auto& f) { f.SetAnswer(kDialogCall, frame::Answer::Text(L"")); }, false,
       ErrorText(DTM_E_INVALID_XML)},
      {"answer that does not parse",
       [](auto& f) { f.SetAnswer(kDialogCall, frame::Answer::Text(L"<FDT resultMessage='buttonYes'")); }, false,
       ErrorText(DTM_E_INVALID_XML)},
      {"answer without resultMessage",
       [](auto& f) {
         f.SetAnswer(kDialogCall, frame::Answer::Text(L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml'/>"));
       },
       false, ErrorText(DTM_E_INVALID_XPATH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUserDialog dialog(&Dtm());
    c.script(*frame_);
    {
      CapturingLogger log;
      EXPECT_NO_THROW(dialog.ShowDialog(1, L"Note", L"Done."));
      EXPECT_TRUE(Lines(log, LOG_LEVEL_ERROR).empty());
      EXPECT_EQ(Lines(log, LOG_LEVEL_WARNING), c.failureLine ? Strings{L"UserDialog failed!"} : Strings{});
    }
    {
      CapturingLogger log;
      EXPECT_EQ(dialog.ShowDialog(2, L"Question", L"Go on?", 4, 5), 0);
      EXPECT_EQ(Lines(log, LOG_LEVEL_ERROR), Strings{c.error});
      EXPECT_EQ(Lines(log, LOG_LEVEL_WARNING), c.failureLine ? Strings{L"UserDialog failed!"} : Strings{});
    }
    frame_->ClearAnswers();
    frame_->SetInterfaceEnabled(frame::FrameInterface::Dialog, true);
  }
}

// A default button outside its table writes an empty messageDefault, which the frame's schemas
// refuse: the question stops before the frame, which shows nothing.
TEST_F(UserDialogThroughFrameLink, AQuestionTheSchemaRefusesNeverReachesTheFrame) {
  for (const FrameOf& f : kFrames) {
    SCOPED_TRACE(f.folder);
    CUserDialog dialog(&Dtm(f.schemas));
    CapturingLogger log;
    EXPECT_EQ(dialog.ShowDialog(2, L"Question", L"Go on?", 4, 9), 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(Lines(log, LOG_LEVEL_ERROR), Strings{ErrorText(DTM_E_INVALID_XML)});
  }
}

// In a state in which an FDT 1.2.1 DTM makes no dialog call, the frame link refuses the call and
// logs the refusal itself, answering no document: the frame shows nothing, the plain message
// goes on and the question answers 0. An FDT 1.2 DTM in the same state may ask.
TEST_F(UserDialogThroughFrameLink, AStateThatForbidsTheCallShowsNothing) {
  const LONG states[] = {DTMState::Up, DTMState::NewCreated, DTMState::Destroyed, DTMState::Zombie};
  for (LONG state : states) {
    SCOPED_TRACE(state);
    CUserDialog dialog(&Dtm(frame::SchemaSet::Fdt121, FDT_VERSION_1_2_1, state));
    CapturingLogger log;
    EXPECT_NO_THROW(dialog.ShowDialog(1, L"Note", L"Done."));
    EXPECT_EQ(dialog.ShowDialog(2, L"Question", L"Go on?", 4, 5), 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(Lines(log, LOG_LEVEL_ERROR),
              (Strings{ErrorText(DTM_E_REJECTED_BY_STATE_MACHINE), ErrorText(DTM_E_REJECTED_BY_STATE_MACHINE),
                       ErrorText(DTM_E_INVALID_XML)}));
  }
  frame_->SetDialogButton(L"buttonYes");
  CUserDialog dialog(&Dtm(frame::SchemaSet::Fdt121, FDT_VERSION_1_2, DTMState::Up));
  EXPECT_EQ(dialog.ShowDialog(2, L"Question", L"Go on?", 4, 5), 6);
  EXPECT_EQ(Received().size(), 1u);
}

}  // namespace
