// The command-line frame's device work (frame::FrameSteps) with the shipped DTM library in the
// stand-in frame against the simulated device: the console user interface hosted for function 3,
// the upload, device methods whose pages the console answers, the offline edit with its commit,
// the download and the read-back, with the data-set table the DTM's views give.
#include <gtest/gtest.h>

#include <sstream>

#include "DtmLibraryRig.h"
#include "frame/FrameSteps.h"
#include "frame/SimulatedHartDevice.h"
#include "platform/fdt/VantrelLib.h"
#include "platform/xml/MsXml.h"

namespace dtmcore_test {
namespace {

constexpr wchar_t kStepsTag[] = L"Positioner_1";
constexpr wchar_t kStepsNode[] = L"Modem";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Brings the DTM online below a communication node and uploads from the device before each test. A
// test therefore starts with the device's values in the data set, and with the output of the
// opening and the upload already in out_.
class FrameStepsTest : public DtmLibraryTest {
 protected:
  const char* LibraryPath() const override { return VALVEPOS_DTM_PATH; }
  void SetUp() override {
    DtmLibraryTest::SetUp();
    Register();
    ASSERT_EQ(AddDtm(kStepsTag, frame::LifeCycleStep::PrivateDialogEnabled), S_OK);
    // The node has to exist before the DTM can be placed below it, and the DTM is placed before
    // the step that sets its communication.
    ASSERT_EQ(Frame().AddCommunicationNode(kStepsNode, device_), S_OK);
    ASSERT_EQ(Frame().PlaceBelow(kStepsTag, kStepsNode), S_OK);
    ASSERT_EQ(Frame().RunStep(kStepsTag, frame::LifeCycleStep::SetCommunication), S_OK);
    steps_ = std::make_unique<frame::FrameSteps>(Frame(), kStepsTag, out_);
    steps_->SetDevice(device_);
    const frame::WorkOutcome opened = steps_->OpenOnlineFunction(L"");
    ASSERT_FALSE(opened.Failed()) << opened.step << ": " << opened.answer;
    const frame::WorkOutcome uploaded = steps_->Upload();
    ASSERT_FALSE(uploaded.Failed()) << uploaded.step << ": " << uploaded.answer << "\n" << out_.str();
  }
  void TearDown() override {
    // The console holds the DTM until it is released.
    if (steps_ && steps_->Console() && steps_->Console()->Registered()) steps_->CloseOnlineFunction();
    // The steps were built on the base fixture's frame, so they go before the base fixture is torn
    // down.
    steps_.reset();
    DtmLibraryTest::TearDown();
  }
  frame::DataSetTable Table() {
    frame::DataSetTable table;
    const frame::WorkOutcome read = steps_->ReadDataSet(table, false);
    // A fatal assertion cannot be used in a function that returns a value. A failed read is
    // therefore recorded and the table is still returned, so callers check the entries they need.
    EXPECT_FALSE(read.Failed()) << read.step << ": " << read.answer;
    return table;
  }

  std::shared_ptr<frame::SimulatedHartDevice> device_ = std::make_shared<frame::SimulatedHartDevice>();
  // Declared before steps_, which was given this stream, so that it is destroyed after it.
  std::ostringstream out_;
  std::unique_ptr<frame::FrameSteps> steps_;
};

TEST_F(FrameStepsTest, TheEditIsCommittedDownloadedAndReadBackAsSet) {
  // This line was printed by the upload in SetUp, not by a step of the test.
  EXPECT_TRUE(Contains(out_.str(), "HART transactions served for the upload: 71\n")) << out_.str();
  const frame::DataSetTable table = Table();
  ASSERT_NE(table.FindByName(L"vf_deviation_time"), nullptr);
  EXPECT_EQ(table.FindByName(L"vf_deviation_time")->value, L"30.00");

  frame::WorkOutcome outcome = steps_->EditOffline(table, "vf_deviation_time", "2.5");
  ASSERT_FALSE(outcome.Failed()) << outcome.step << ": " << outcome.answer << "\n" << out_.str();
  EXPECT_TRUE(Contains(out_.str(), "Offline edit vf_deviation_time = 2.5: accepted (30.00 -> 2.50 s); committed\n"))
      << out_.str();
  // The commit's save came before the download.
  EXPECT_TRUE(Contains(out_.str(), "committed\n  the DTM reports: save requested (saved)\n")) << out_.str();
  outcome = steps_->Download();
  ASSERT_FALSE(outcome.Failed()) << outcome.step << ": " << outcome.answer << "\n" << out_.str();
  EXPECT_TRUE(Contains(out_.str(), "HART transactions served for the download: 58\n")) << out_.str();
  // Exact comparison is fine here because 2.5 has an exact binary float representation.
  EXPECT_EQ(device_->FloatField("vf_deviation_time"), 2.5f);
  outcome = steps_->ReadBack(table, "vf_deviation_time");
  ASSERT_FALSE(outcome.Failed()) << outcome.step << ": " << outcome.answer << "\n" << out_.str();
  EXPECT_TRUE(Contains(out_.str(), "Read back vf_deviation_time from the device: 2.50 s, as set (HART transactions: 0 208/32)"))
      << out_.str();
  // The four bytes are 2.5 as an IEEE 754 single, high byte first: 1.25 times 2 to the power 1
  // gives 0x40200000.
  EXPECT_TRUE(Contains(out_.str(), "; the simulated device holds 40 20 00 00\n")) << out_.str();
  outcome = steps_->CloseOnlineFunction();
  ASSERT_FALSE(outcome.Failed()) << outcome.step << ": " << outcome.answer;
  EXPECT_FALSE(steps_->Console()->Registered());
  EXPECT_TRUE(Contains(out_.str(), "Function 3 closed: PrepareToRelease accepted\n")) << out_.str();
}

TEST_F(FrameStepsTest, EachSaveRequestSaysWhetherTheFrameSavedForIt) {
  // Both requests of the upload were saved, the second as well as the first.
  EXPECT_TRUE(Contains(out_.str(), "save requested (saved); upload finished (success); save requested (saved)\n"))
      << out_.str();
  const frame::DataSetTable table = Table();
  // Switched off only after SetUp's upload, so the requests checked above were saved and those of
  // the edit are not.
  Frame().SetSavesOnRequest(false);
  const frame::WorkOutcome outcome = steps_->EditOffline(table, "vf_deviation_time", "2.5");
  ASSERT_FALSE(outcome.Failed()) << outcome.step << ": " << outcome.answer << "\n" << out_.str();
  // The DTM may ask once more before the step ends; no request of the step was saved.
  const std::string text = out_.str();
  const size_t committed = text.find("committed\n");
  ASSERT_NE(committed, std::string::npos) << text;
  // The searched text is 10 characters long with its newline, so the next line starts at committed
  // + 10. With a match at 100 and the next newline at 150, this takes 40 characters from 110.
  const std::string line = text.substr(committed + 10, text.find('\n', committed + 10) - committed - 10);
  EXPECT_EQ(line.rfind("  the DTM reports: save requested (not saved)", 0), 0u) << text;
  // The refused form does not match this search, because there "not" stands between the bracket
  // and "saved".
  EXPECT_FALSE(Contains(line, "(saved)")) << text;
}

TEST_F(FrameStepsTest, ARefusedValueAndAnUnknownNameEndTheEdit) {
  const frame::DataSetTable table = Table();
  const frame::WorkOutcome refused = steps_->EditOffline(table, "vf_deviation_time", "abc");
  EXPECT_EQ(refused.exitCode, 1);
  // A reverse search limited to position 0 succeeds only if the text starts with the prefix. The
  // size check that follows demands some answer from the DTM behind it.
  EXPECT_EQ(refused.answer.rfind("the DTM answers: ", 0), 0u) << refused.answer;
  EXPECT_GT(refused.answer.size(), std::string("the DTM answers: ").size());
  const frame::WorkOutcome unknown = steps_->EditOffline(table, "nosuch", "1");
  EXPECT_EQ(unknown.exitCode, 2);
  // For an unknown name the outcome carries one detail for each row of the table, and its exit
  // code 2 differs from the 1 of a value the DTM refused.
  EXPECT_EQ(unknown.details.size(), table.rows.size());
  // Nothing was downloaded, so the device keeps the value it had at the upload.
  EXPECT_EQ(device_->FloatField("vf_deviation_time"), 30.0f);
}

// Device methods run from the console: the pages it answered and the transactions they took.
struct StepsMethodCase {
  const char* name;
  // Answers used up first, one for each page; they are printed as "option". Once they are gone the
  // lines of input are read and printed as "input", and when both are exhausted the method is
  // cancelled.
  std::deque<std::string> given;
  std::string input;
  int exitCode;
  std::string printed;
};

TEST_F(FrameStepsTest, MethodsRunWithThePagesTheConsoleAnswers) {
  // The cases run in order against one DTM and one device. Running out of answers cancels on the
  // first page with exit code 0, while an answer that fits no control gives 2.
  const StepsMethodCase cases[] = {
      {"dp_clear_stick_slip_count_method", {"ok", "ok"}, "", 0,
       "-> ok (option)\n  ended after 2 pages; HART transactions: 3 (196 208/2 209/2)\n"},
      {"clear_travel_rate_count_method", {}, "ok\nok\n", 0, "-> ok (input)\n  ended after 2 pages; HART transactions: 1 (184)\n"},
      {"manual_adjust_method", {"ok", "0", "ok", "ok", "ok", "2"}, "", 0,
       "-> 2 (option)\n  ended after 6 pages; HART transactions: 3 (196 194 165)\n"},
      {"manual_adjust_method", {}, "", 0,
       " -> end of input\n  the frame cancelled the method (IMethodInteraction::CancelMethod: accepted)\n"
       "  cancelled; ended after 1 page; HART transactions: 0\n"},
      {"dp_clear_stick_slip_count_method", {"7"}, "", 2, "\"7\" (option) fits no control of the page\n"},
  };
  for (const StepsMethodCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the expected text cannot be found in the output of an earlier
    // one.
    out_.str("");
    std::istringstream input(c.input);
    // The answers get a copy of the case's deque, which the run empties, and a pointer to the
    // stream, which must outlive the call.
    frame::MethodAnswers answers{c.given, &input};
    const frame::WorkOutcome outcome = steps_->RunMethod(c.name, answers);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.step << ": " << outcome.answer << "\n" << out_.str();
    EXPECT_TRUE(Contains(out_.str(), c.printed)) << out_.str();
    // No prepared answer may be left over, not even the "7" that fits no control.
    EXPECT_TRUE(answers.given.empty()) << out_.str();
  }
}

}  // namespace
}  // namespace dtmcore_test
