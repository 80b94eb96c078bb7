// FrameSteps: the device work of the command-line frame, step by step, as a frame and its user
// interface do it with a DTM of the stand-in frame: open the online function with the frame's
// console user interface, upload, show the data set as the DTM's views present it, run a device
// method and answer its pages, edit offline, download, read a value back, close the function.
// Each step prints what it did (the lines of the main job) and what the DTM told the frame
// meanwhile, and answers how it ended. The DTM is called on the frame thread; the waits run on the
// calling thread, which must not be the frame thread, and each has a bound.
//
//   frame::FrameSteps steps(frame, L"Positioner_1", std::cout);
//   steps.SetDevice(device);                 // the simulated device behind the DTM's channel
//   if (steps.OpenOnlineFunction().Failed()) ...
//   steps.Upload(); steps.ReadDataSet(table, /*print*/ true);
#pragma once

#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/ConsoleUserInterface.h"
#include "frame/SimulatedHartDevice.h"
#include "frame/StandInFrame.h"

namespace frame {

// How a step ended: 0 as expected; 1 a step did not answer as expected (the step and its answer);
// 2 the user's input does not fit (an unknown name, an answer no control takes).
struct WorkOutcome {
  int exitCode = 0;
  std::string step;
  std::string answer;
  // Lines that go with the failure (the names that would fit).
  std::vector<std::string> details;

  bool Failed() const { return exitCode != 0; }
  static WorkOutcome Done() { return {}; }
  static WorkOutcome Failure(std::string step, std::string answer, int exitCode = 1) {
    return {exitCode, std::move(step), std::move(answer), {}};
  }
};

// One parameter row of the data set as a view's ControlData shows it.
struct DataSetRow {
  LONG id = 0;
  std::wstring name, value, unit;
  bool hidden = false;
};

// The data set as the DTM's views present it: the views in the layout's order, each with the
// parameters it shows first and those it shows again.
struct DataSetTable {
  struct View {
    std::wstring viewId;
    std::wstring caption;
    std::vector<LONG> shown;  // rows printed here
    std::vector<LONG> again;  // rows printed in an earlier view
  };
  std::vector<View> views;
  std::map<LONG, DataSetRow> rows;
  std::vector<LONG> order;  // the rows in the order they were first shown

  const DataSetRow* FindByName(const std::wstring& name) const;
};

// One method button of the DTM's navigation: its tag (the method's name), its label and the
// labels of the navigation entries above it.
struct MethodButton {
  std::wstring tag, label;
  std::vector<std::wstring> path;
};

// One entry of a layout's navigation tree: the view it opens, its label and the labels from the
// top entry down to it.
struct NavigationEntry {
  std::wstring viewId, label;
  std::vector<std::wstring> path;
};

// The entries of a UILayoutDescription's navigation, depth first in the layout's order; false
// when the text is no XML document.
bool ReadNavigation(const std::wstring& layout, std::vector<NavigationEntry>& entries);
// Adds the parameter rows of a view's ViewData (the ControlData elements with a name) to the
// table: a parameter new to the table is shown in the view, one it holds is shown again. Method
// buttons carry no name and are passed over. False when the text is no XML document.
bool AddViewRows(DataSetTable& table, DataSetTable::View& view, const std::wstring& viewData);
// The method buttons (FdtButtonControl, FdtLabelButtonControl) of a view's layout; false when the
// text is no XML document.
bool MethodButtonsOfView(const std::wstring& viewLayout, const std::vector<std::wstring>& path,
                       std::vector<MethodButton>& buttons);

// The (command, transaction) text of a served transaction: "208/16" for the commands that the
// simulated device serves with several transactions (208, 209, 130, 131), else the command.
std::string TransactionText(const ServedTransaction& transaction);
std::string TransactionsText(const std::vector<ServedTransaction>& transactions, size_t from = 0);

class FrameSteps {
 public:
  // The ProgID the DTM addresses its online user interface by.
  static constexpr wchar_t kOnlineProgId[] = L"ValvePosDtm.Online.UICtrl";
  // The method the main job runs unless told otherwise: the one without pages.
  static constexpr char kDefaultMethod[] = "pre_read_travel_seg";

  FrameSteps(StandInFrame& frame, std::wstring systemTag, std::ostream& out);
  ~FrameSteps();
  FrameSteps(const FrameSteps&) = delete;
  FrameSteps& operator=(const FrameSteps&) = delete;

  void SetDevice(std::shared_ptr<SimulatedHartDevice> device) { device_ = std::move(device); }
  // The console, once OpenOnlineFunction made it (null before).
  ConsoleUserInterface* Console() const { return console_; }
  // Whether --xml output is wanted: documents instead of rows.
  void SetPrintDocuments(bool documents) { printDocuments_ = documents; }

  // --- what the DTM told the frame ----------------------------------------------------------------
  // Prints one line "  the DTM reports: a; b; ..." with what the frame received since the last
  // call (nothing when it received nothing); OnProgress is left out when asked.
  void ReportEvents(bool withProgress = true);
  // Every message (OnErrorMessage) the DTM sent the frame so far.
  const std::vector<std::string>& Messages() const { return messages_; }

  // --- the steps ------------------------------------------------------------------------------------
  // The ProgID of standard function 3 (IDtmActiveXInformation::GetActiveXProgId), the console
  // hosted in its place and initialized (IDtmActiveXControl::Init: it registers with the DTM).
  WorkOutcome OpenOnlineFunction(const std::wstring& functionsDocument);
  // IDTMCore::UploadRequest: the progress as it arrives, OnUploadFinished and the console's final
  // 503, the transactions the device served.
  WorkOutcome Upload();
  // The views of the console's layout (memory id 1 offline) and their parameter rows; printed
  // when asked.
  WorkOutcome ReadDataSet(DataSetTable& table, bool print);
  // The method buttons of the console's navigation (memory id 2): the layout, then each entry's
  // view layout.
  WorkOutcome ReadMethodButtons(std::vector<MethodButton>& buttons);
  // IMethodInteraction::ExecuteMethod, each page shown and answered, the end, the transactions
  // and the parameter events of the run.
  WorkOutcome RunMethod(const std::string& name, MethodAnswers& answers);
  // IParameterAccess::SetEngineeringValue (offline) of the row with the name, then the commit
  // (_ManageEditSession 1, 2) and, when the value changed, the save it brings.
  WorkOutcome EditOffline(const DataSetTable& table, const std::string& name, const std::string& value);
  // IDTMCore::DownloadRequest: progress, OnDownloadFinished and the final 502, the transactions.
  WorkOutcome Download();
  // IParameterAccess::ReadParameter (online, at the back) of the row with the name, its event 100,
  // the online value beside the offline one and the device's bytes of the field.
  WorkOutcome ReadBack(const DataSetTable& table, const std::string& name);
  // IDtmActiveXControl::PrepareToRelease on the console.
  WorkOutcome CloseOnlineFunction();

  // The transactions the device served since the given count (its ServedTransactions size).
  std::vector<ServedTransaction> ServedSince(size_t from) const;
  size_t ServedCount() const;

 private:
  // A request of IDTMCore with its progress and its end; kind "upload" or "download".
  WorkOutcome Transfer(bool upload);
  std::wstring ParameterDescription(LONG memoryId, LONG id, HRESULT& hr);
  std::wstring AttributeOf(const std::wstring& document, const wchar_t* name);

  StandInFrame& frame_;
  const std::wstring tag_;
  std::ostream& out_;
  std::shared_ptr<SimulatedHartDevice> device_;
  ConsoleUserInterface* console_ = nullptr;  // one reference
  bool printDocuments_ = false;
  size_t seenCalls_ = 0;
  std::vector<std::string> messages_;
  ULONG savesSeen_ = 0;
};

}  // namespace frame
