/*
 * Drives one DTM, found by its system tag, through the work of a frame and prints each step's
 * result. OpenOnlineFunction creates the console user interface that transfers, method runs,
 * read-back and closing need; the data set and the method buttons can be read without it. A step
 * makes its call into the DTM, waits on the frame's call record or the console's notifications
 * where the result comes later, and returns a WorkOutcome naming the call that failed. ReadDataSet
 * fills the table in which EditOffline and ReadBack then look up parameters by name. The steps
 * share a position in the frame's call record, so that ReportEvents prints only what came since
 * the last report.
 */
#include "frame/FrameSteps.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <set>

#include "dtmcore/DTMCoreInterface.h"
#include "frame/ConsoleMethodPage.h"
#include "platform/com/ComError.h"
#include "platform/com/Guid.h"
#include "platform/win32/Time.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/MsXml.h"

namespace frame {

namespace {

// Bounds the wait for a committed edit's save request and for a read parameter's notification. The
// failure texts spell it out as "10 s", so a new value needs new texts.
constexpr DWORD kStepWaitMs = 10000;
// One budget for both waits of a transfer, the finish event and the console's notification; the
// failure texts name it as 60 s.
constexpr DWORD kTransferWaitMs = 60000;
constexpr DWORD kMethodWaitMs = 10000;
// The slice in which a transfer's progress is printed while the frame waits for its end.
constexpr DWORD kProgressSliceMs = 20;
// Memory ids of IParameterAccess: the offline memory and the online memory.
constexpr LONG kOffline = 1;
// The step names in the failure texts write the memory ids as plain 1 and 2, so they have to
// change together with these constants.
constexpr LONG kOnline = 2;
// Binds the prefixes that the XPath queries in OpenOnlineFunction use; without them fun: and
// appId: would be undeclared there.
constexpr wchar_t kFunctionsSelection[] =
    L"xmlns:fun='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'";

std::string Narrow(const std::wstring& text) { return platform::ToUtf8(text); }
std::wstring Wide(const std::string& text) { return platform::FromUtf8(text); }

IXMLDOMDocument2Ptr Load(const std::wstring& text, const wchar_t* selection = nullptr) {
  return LoadDocument(text, selection);
}

// Gives an empty string for a null context, for a path without a match and for an empty node
// alike, so a caller can't tell these apart.
std::wstring Selected(IXMLDOMNode* context, const wchar_t* path) {
  IXMLDOMNodePtr node = context ? context->selectSingleNode(path) : nullptr;
  return node ? std::wstring(node->Gettext().wstr()) : std::wstring();
}

// Each request gets its own id. Transfer compares it with the first argument of the finish event,
// so the end of another request isn't taken for its own.
std::wstring NewInvokeId() {
  GUID id{};
  UuidCreate(&id);
  return platform::GuidToUuidString(id);
}

// Two upper-case digits for each byte with single spaces between: the bytes 10 and 255 give "0A
// FF", and no bytes give an empty string.
std::string Hex(const std::vector<BYTE>& bytes) {
  std::string text;
  char part[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(part, sizeof(part), "%02X", bytes[i]);
    text += (i ? " " : "") + std::string(part);
  }
  return text;
}

// Leaves out the space together with an empty unit: "12.5" and "mA" give "12.5 mA", "12.5" alone
// stays "12.5".
std::string ValueText(const std::wstring& value, const std::wstring& unit) {
  return Narrow(value) + (unit.empty() ? "" : " " + Narrow(unit));
}

// The remaining part of a bound that began at `start` (platform clock); 0 when it has run out.
DWORD Remaining(DWORD start, DWORD bound) {
  // The unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFF00 and a
  // present count of 0x100 give 0x200, that is 512 ms.
  const DWORD elapsed = GetTickCount() - start;
  return elapsed >= bound ? 0 : bound - elapsed;
}

}  // namespace

// Searches in reading order, so of two parameters with the same name the one read first is found.
// The pointer refers into the table and must not be kept across a ReadDataSet, which replaces the
// table's contents.
const DataSetRow* DataSetTable::FindByName(const std::wstring& name) const {
  for (LONG id : order) {
    const DataSetRow& row = rows.at(id);
    if (row.name == name) return &row;
  }
  return nullptr;
}

// For the four commands tested here the transaction number is added, since the command alone
// doesn't tell their transactions apart: command 208 with transaction 3 gives "208/3", command 3
// gives just "3".
std::string TransactionText(const ServedTransaction& transaction) {
  const BYTE command = transaction.command;
  std::string text = std::to_string(command);
  if (command == 208 || command == 209 || command == 130 || command == 131)
    text += "/" + std::to_string(transaction.transaction);
  return text;
}

// `from` is a position in the list; at or past its end the result is an empty string.
std::string TransactionsText(const std::vector<ServedTransaction>& transactions, size_t from) {
  std::string text;
  for (size_t i = from; i < transactions.size(); ++i) text += (text.empty() ? "" : " ") + TransactionText(transactions[i]);
  return text;
}

// Lists the navigation entries depth first, a parent before its children. Only a layout that
// doesn't load gives false; one without a navigation area gives true and no entries. An entry's
// path ends with its own label: "Basic" below "Device" has the path Device, Basic.
bool ReadNavigation(const std::wstring& layout, std::vector<NavigationEntry>& entries) {
  entries.clear();
  IXMLDOMDocument2Ptr document = Load(layout);
  if (!document) return false;
  IXMLDOMNodePtr navigation = document->selectSingleNode(L"/UILayoutDescription/NavigationArea");
  if (!navigation) return true;
  // A std::function because the walk has to call itself by name, which a lambda held in an auto
  // variable can't do.
  std::function<void(IXMLDOMNode*, const std::vector<std::wstring>&)> walk = [&](IXMLDOMNode* parent,
                                                                                 const std::vector<std::wstring>& path) {
    // Selects direct children only; deeper entries are reached by the recursion, which knows their
    // path.
    IXMLDOMNodeListPtr children = parent->selectNodes(L"./Entry");
    for (LONG i = 0; children && i < children->Getlength(); ++i) {
      IXMLDOMNodePtr entry = children->Getitem(i);
      NavigationEntry here{NodeAttribute(entry, L"assignedApplicationViewId"), NodeAttribute(entry, L"label"), path};
      here.path.push_back(here.label);
      entries.push_back(here);
      // Passes the path of the local copy, not of the element just added: the nested call appends
      // to `entries`, which may move its elements and leave a reference into them dangling.
      walk(entry, here.path);
    }
  };
  walk(navigation, {});
  return true;
}

// Sorts the controls of one view into the table. A parameter new to the table becomes a row and is
// shown in this view; one that an earlier view brought is only noted in `again`. The caller adds
// the view to the table itself, after this has succeeded.
bool AddViewRows(DataSetTable& table, DataSetTable::View& view, const std::wstring& viewData) {
  IXMLDOMDocument2Ptr data = Load(viewData);
  if (!data) return false;
  IXMLDOMNodeListPtr controls = data->selectNodes(L"/ViewData/ControlData");
  for (LONG c = 0; controls && c < controls->Getlength(); ++c) {
    IXMLDOMNodePtr control = controls->Getitem(c);
    DataSetRow row;
    row.name = NodeAttribute(control, L"name");
    // A control without a name or without a decimal tag can't be addressed as a parameter and is
    // passed over; the parse also fills the row's id.
    if (row.name.empty() || !ParseDecimal(NodeAttribute(control, L"tag"), row.id)) continue;
    row.value = NodeAttribute(control, L"value");
    row.unit = NodeAttribute(control, L"unit");
    // Only the exact text "0" hides a row; a control without the attribute counts as visible.
    row.hidden = NodeAttribute(control, L"visible") == L"0";
    // The first reading of a parameter stays, and later values for the same id are dropped. If id
    // 7 comes twice in view A and once in view B, A shows it once and B has it in `again`; the
    // test below keeps the repeat within A from being listed again.
    if (table.rows.count(row.id)) {
      const bool here = std::find(view.shown.begin(), view.shown.end(), row.id) != view.shown.end() ||
                        std::find(view.again.begin(), view.again.end(), row.id) != view.again.end();
      if (!here) view.again.push_back(row.id);
      continue;
    }
    table.rows[row.id] = row;
    // `order` and `rows` must grow together: FindByName looks up each id of `order` with at(),
    // which throws for an id that has no row.
    table.order.push_back(row.id);
    view.shown.push_back(row.id);
  }
  return true;
}

// Appends to `buttons` without clearing it, so one list can collect the buttons of several views;
// the caller compares the size before and after to find the new ones.
bool MethodButtonsOfView(const std::wstring& viewLayout, const std::vector<std::wstring>& path,
                       std::vector<MethodButton>& buttons) {
  IXMLDOMDocument2Ptr document = Load(viewLayout);
  if (!document) return false;
  // Takes the elements at any depth below the view, because buttons may sit inside other layout
  // elements; the name test in the loop picks out the two button kinds.
  IXMLDOMNodeListPtr controls = document->selectNodes(L"//GenericView//*");
  for (LONG c = 0; controls && c < controls->Getlength(); ++c) {
    IXMLDOMNodePtr control = controls->Getitem(c);
    const _bstr_t kind = control->GetnodeName();
    const std::wstring name = kind.length() ? std::wstring(kind.wstr()) : std::wstring();
    if (name != L"FdtButtonControl" && name != L"FdtLabelButtonControl") continue;
    std::wstring label = NodeAttribute(control, L"buttonText");
    // The label may still be empty after this; ReadMethodButtons then fills it from the view's
    // data.
    if (label.empty()) label = NodeAttribute(control, L"label");
    buttons.push_back({NodeAttribute(control, L"tag"), label, path});
  }
  return true;
}

// The stream is held by reference and has to outlive this object.
FrameSteps::FrameSteps(StandInFrame& frame, std::wstring systemTag, std::ostream& out)
    : frame_(frame), tag_(std::move(systemTag)), out_(out) {}

// Gives up the reference to the user interface but doesn't ask it to close; that is the work of
// CloseOnlineFunction. The pointer is null when no function was opened.
FrameSteps::~FrameSteps() {
  if (console_) console_->Release();
}

// Serves as a mark: a step takes the count before its request and hands it to ServedSince
// afterwards. Without a simulated device it is 0.
size_t FrameSteps::ServedCount() const { return device_ ? device_->ServedTransactions().size() : 0; }

std::vector<ServedTransaction> FrameSteps::ServedSince(size_t from) const {
  std::vector<ServedTransaction> all = device_ ? device_->ServedTransactions() : std::vector<ServedTransaction>();
  // Also covers a missing device; a start past the end would otherwise form an iterator outside
  // the list.
  if (from >= all.size()) return {};
  return std::vector<ServedTransaction>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// Prints the DTM's calls since the last report on one line, or nothing when none of them is of
// interest. Transfer passes false for withProgress because it has already printed the progress
// itself.
void FrameSteps::ReportEvents(bool withProgress) {
  // Saves first: a request is recorded before its save, so each save counted has its request here.
  const ULONG saves = frame_.SavesDone(tag_);
  const std::vector<CallRecord> calls = frame_.Calls();
  std::vector<std::string> lines;
  // With 12 calls seen and 15 recorded, the calls at positions 12 to 14 are reported, and the next
  // report begins at 15.
  for (size_t i = seenCalls_; i < calls.size(); ++i) {
    const CallRecord& call = calls[i];
    const std::wstring name = call.Name();
    // A missing argument reads as empty text, so a call recorded with fewer arguments doesn't
    // break the report.
    auto argument = [&](size_t n) { return n < call.arguments.size() ? Narrow(call.arguments[n]) : std::string(); };
    std::string line;
    if (name == L"IDtmEvents::OnErrorMessage") {
      line = argument(1);
      // Kept beyond this report as well, even when the text is empty and no line is printed for
      // it.
      messages_.push_back(line);
    } else if (name == L"IDtmEvents::OnFunctionChanged") {
      line = "functions changed";
    } else if (name == L"IDtmEvents::OnPreparedToReleaseCommunication") {
      line = "prepared to release communication";
    } else if (name == L"IFdtContainer::SaveRequest") {
      // The frame saves within the request, so the saves of the step belong to its requests in order.
      const bool saved = savesSeen_ < saves;
      // Each save is used up by one request. With two saves seen, three done and two new requests,
      // the first request is reported as saved and the second as not saved.
      if (saved) ++savesSeen_;
      line = std::string("save requested (") + (saved ? "saved" : "not saved") + ")";
    } else if (name == L"IDtmEvents::OnUploadFinished" || name == L"IDtmEvents::OnDownloadFinished") {
      // The record holds the flag as a number, and VARIANT_TRUE is -1; any other text, or a
      // missing argument, counts as failure.
      line = std::string(name == L"IDtmEvents::OnUploadFinished" ? "upload" : "download") + " finished (" +
             (argument(1) == "-1" ? "success" : "failure") + ")";
    } else if (name == L"IDtmEvents::OnApplicationClosed") {
      line = "application closed";
    } else if (name == L"IDtmEvents::OnProgress") {
      if (withProgress) line = "progress " + argument(2);
    } else if (name == L"IDtmEvents::OnInvokedFunctionFinished" || name == L"IDtmEvents::OnPrint") {
      line = Narrow(call.method);
    }
    if (!line.empty()) lines.push_back(line);
  }
  // Moved on before the early return, so calls that gave no line aren't looked at again by the
  // next report.
  seenCalls_ = calls.size();
  // Saves that no request in this report accounted for are written off here; otherwise a later
  // request would be credited with them.
  savesSeen_ = saves;
  if (lines.empty()) return;
  out_ << "  the DTM reports: ";
  for (size_t i = 0; i < lines.size(); ++i) out_ << (i ? "; " : "") << lines[i];
  out_ << "\n";
}

// The functions document serves only to print the application id, so an unreadable one doesn't
// fail the step. The DTM names the ProgID for function 3, the console user interface is created
// under that name, and its Init has to be accepted by the DTM.
WorkOutcome FrameSteps::OpenOnlineFunction(const std::wstring& functionsDocument) {
  std::wstring application;
  if (IXMLDOMDocument2Ptr functions = Load(functionsDocument, kFunctionsSelection)) {
    IXMLDOMNodeListPtr standard = functions->selectNodes(L"//fun:StandardFunction");
    for (LONG i = 0; standard && i < standard->Getlength(); ++i) {
      IXMLDOMNodePtr entry = standard->Getitem(i);
      if (NodeAttribute(entry, L"functionId") != L"3") continue;
      application = Selected(entry, L"./appId:ApplicationId/@applicationId");
      break;
    }
  }
  const std::wstring call =
      L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
      L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'><FDTFunctionCall func:functionId='3' "
      L"ops:operationPhase='runtime'/></FDT>";
  std::wstring progId;
  HRESULT hr = frame_.CallDtmForText<IDtmActiveXInformation>(
      tag_, [&](IDtmActiveXInformation* information, BSTR* text) {
        return information->GetActiveXProgId(_bstr_t(call.c_str()), text);
      }, progId);
  if (FAILED(hr)) return WorkOutcome::Failure("IDtmActiveXInformation::GetActiveXProgId (function 3)", HresultText(hr));
  // A call that succeeds can still leave the ProgID empty, and then there is no control to stand
  // in for.
  if (progId.empty()) return WorkOutcome::Failure("IDtmActiveXInformation::GetActiveXProgId (function 3)", "an empty ProgID");
  // Opening the function again replaces the earlier user interface, whose reference must be
  // dropped before the pointer is overwritten.
  if (console_) console_->Release();
  console_ = ConsoleUserInterface::Create(progId);
  VARIANT_BOOL initialized = VARIANT_FALSE;
  const std::wstring invokeId = NewInvokeId();
  // The work writes to locals of this method and the results are read right after it, so
  // RunOnFrameThread must not return before the work has run. The DTM pointer is fetched inside so
  // that it is obtained, used and released on the frame's thread.
  frame_.RunOnFrameThread([&] {
    IDtmPtr dtm = frame_.Dtm(tag_);
    hr = console_->Init(_bstr_t(invokeId.c_str()), _bstr_t(call.c_str()), dtm, &initialized);
  });
  const std::string step = "IDtmActiveXControl::Init of the console user interface for " + Narrow(progId);
  if (FAILED(hr)) return WorkOutcome::Failure(step, HresultText(hr));
  // A refusal can come as a failed HRESULT or as a successful call that answers FALSE, so both are
  // tested; the registration result is added because it can tell why.
  if (initialized != VARIANT_TRUE)
    return WorkOutcome::Failure(step, "FALSE (RegisterActiveXControl: " + HresultText(console_->RegistrationResult()) + ")");
  out_ << "Function 3 (" << (application.empty() ? "no application id" : Narrow(application)) << "): " << Narrow(progId)
       << " hosted by the frame's console user interface; Init: accepted, registered with the DTM\n";
  ReportEvents();
  return WorkOutcome::Done();
}

WorkOutcome FrameSteps::Upload() { return Transfer(true); }
WorkOutcome FrameSteps::Download() { return Transfer(false); }

// The request only starts the work. The method then follows the frame's record until the finish
// event with its own invoke id appears, printing progress as it comes, and after a success also
// waits for the console's closing notification.
WorkOutcome FrameSteps::Transfer(bool upload) {
  const char* what = upload ? "upload" : "download";
  const std::string request = upload ? "IDTMCore::UploadRequest" : "IDTMCore::DownloadRequest";
  const std::wstring finished = upload ? L"IDtmEvents::OnUploadFinished" : L"IDtmEvents::OnDownloadFinished";
  const LONG finalCode = upload ? ui_code::kUploadEnded : ui_code::kDownloadEnded;
  if (!console_) return WorkOutcome::Failure(request, "no console user interface is open");
  const std::wstring invokeId = NewInvokeId();
  // These marks are taken before the request, because the DTM may already report while the request
  // is still running; marks taken later could miss it.
  const size_t served = ServedCount();
  const size_t notified = console_->NotificationCount();
  const size_t finishedBefore = frame_.CallCount(finished);
  VARIANT_BOOL accepted = VARIANT_FALSE;
  // Stays a failure unless the work on the frame's thread sets it.
  HRESULT hr = E_UNEXPECTED;
  frame_.RunOnFrameThread([&] {
    // Constructing the pointer asks the DTM for the interface; it is null when the DTM doesn't
    // have it.
    IDTMCorePtr core(frame_.Dtm(tag_));
    if (!core) {
      hr = E_NOINTERFACE;
      return;
    }
    hr = upload ? core->UploadRequest(_bstr_t(invokeId.c_str()), _bstr_t(L""), &accepted)
                : core->DownloadRequest(_bstr_t(invokeId.c_str()), _bstr_t(L""), &accepted);
  });
  if (FAILED(hr)) return WorkOutcome::Failure(request, HresultText(hr));
  if (accepted != VARIANT_TRUE) return WorkOutcome::Failure(request, "FALSE");
  out_ << (upload ? "Upload" : "Download") << ": accepted; progress" << std::flush;

  // Both waits share this start: a finish event after 45 s leaves 15 s for the notification.
  const DWORD start = GetTickCount();
  // A position of its own; seenCalls_ stays where it is, so that ReportEvents can still list the
  // other events of the transfer afterwards.
  size_t printed = seenCalls_;
  // Empty until the finish event has come, then its verdict. The first matching event decides.
  std::optional<bool> success;
  for (;;) {
    const std::vector<CallRecord> calls = frame_.Calls();
    for (size_t i = printed; i < calls.size(); ++i) {
      const CallRecord& call = calls[i];
      if (call.Name() == L"IDtmEvents::OnProgress" && call.arguments.size() > 2)
        out_ << " " << Narrow(call.arguments[2]) << std::flush;
      else if (call.Name() == finished && !call.arguments.empty() && call.arguments[0] == invokeId && !success)
        success = call.arguments.size() > 1 && call.arguments[1] == L"-1";
    }
    printed = calls.size();
    if (success) break;
    const DWORD left = Remaining(start, kTransferWaitMs);
    if (left == 0) {
      out_ << "\n";
      return WorkOutcome::Failure("waiting for " + Narrow(finished) + " (60 s)", "it did not come");
    }
    // Only paces the loop, so its result isn't needed: the next round looks at the record itself.
    // Near the end the slice shrinks, so with 5 ms left it waits 5 ms and not 20.
    frame_.WaitForCalls(finished, finishedBefore + 1, std::min(left, kProgressSliceMs));
  }
  // The console's last word on the request comes after the unlock and the save it brings; a
  // failed request fails the step at once.
  std::optional<size_t> last;
  if (*success)
    last = console_->WaitForNotification(
        notified, [&](const UiNotification& n) { return n.code == finalCode && n.text == L"Success"; },
        Remaining(start, kTransferWaitMs));
  // Progress that came after the finish.
  const std::vector<CallRecord> calls = frame_.Calls();
  // Goes on from where the loop stopped, so no progress value is printed twice.
  for (size_t i = printed; i < calls.size(); ++i)
    if (calls[i].Name() == L"IDtmEvents::OnProgress" && calls[i].arguments.size() > 2)
      out_ << " " << Narrow(calls[i].arguments[2]);
  out_ << "\n";
  ReportEvents(false);
  // Tested before the notification: a failed request never waited for one, and would otherwise be
  // reported as a missing notification.
  if (!*success) return WorkOutcome::Failure(Narrow(finished), "FALSE");
  if (!last)
    return WorkOutcome::Failure("waiting for the console's notification " + std::to_string(finalCode) +
                                    " \"Success\" (60 s in all)",
                                "it did not come");
  const std::vector<ServedTransaction> transactions = ServedSince(served);
  out_ << "HART transactions served for the " << what << ": " << transactions.size() << "\n";
  if (!transactions.empty()) out_ << "  " << TransactionsText(transactions) << "\n";
  return WorkOutcome::Done();
}

// The result comes in two parts: the text is returned and the outcome is left in hr. EditOffline
// and ReadBack test hr before they use a value; RunMethod falls back to the parameter's number
// when the text gives no name.
std::wstring FrameSteps::ParameterDescription(LONG memoryId, LONG id, HRESULT& hr) {
  std::wstring text;
  hr = frame_.CallDtmForText<IParameterAccess>(tag_, [&](IParameterAccess* access, BSTR* data) {
    LONG type = 0;
    return access->GetParameterDescription(memoryId, id, &type, data);
  }, text);
  return text;
}

// Reads from the first ControlData element at any depth, which fits documents that describe a
// single parameter.
std::wstring FrameSteps::AttributeOf(const std::wstring& document, const wchar_t* name) {
  IXMLDOMDocument2Ptr loaded = Load(document);
  if (!loaded) return L"";
  return NodeAttribute(loaded->selectSingleNode(L"//ControlData"), name);
}

// Reads the layout, takes the views from its navigation and then fetches the data of each view.
// The table is emptied first, so after a failure it holds just the views read up to then, and
// pointers to earlier rows are no longer valid. Without `print` nothing is written.
WorkOutcome FrameSteps::ReadDataSet(DataSetTable& table, bool print) {
  table = DataSetTable();
  // With no user interface open the default ProgID is used, so the data set can be read before the
  // online function is opened.
  const std::wstring progId = console_ ? console_->ProgId() : std::wstring(kOnlineProgId);
  std::wstring layout;
  HRESULT hr = frame_.CallDtmForText<IParameterAccess>(tag_, [&](IParameterAccess* access, BSTR* text) {
    return access->GetLayoutDescription(_bstr_t(progId.c_str()), kOffline, text);
  }, layout);
  const std::string layoutStep = "IParameterAccess::GetLayoutDescription (" + Narrow(progId) + ", 1)";
  if (FAILED(hr)) return WorkOutcome::Failure(layoutStep, HresultText(hr));
  IXMLDOMDocument2Ptr layoutDocument = Load(layout);
  if (!layoutDocument) return WorkOutcome::Failure(layoutStep, "no XML document");
  std::vector<std::wstring> documents;
  if (print && printDocuments_) documents.push_back(layout);

  std::vector<NavigationEntry> entries;
  // The result needs no test, as the same text has just been loaded above.
  ReadNavigation(layout, entries);
  for (const NavigationEntry& entry : entries) {
    DataSetTable::View view{entry.viewId, entry.label, {}, {}};
    LONG viewId = 0;
    // An entry whose view id isn't a decimal number has no view to ask for.
    if (!ParseDecimal(view.viewId, viewId)) continue;
    std::wstring viewData;
    hr = frame_.CallDtmForText<IParameterAccess>(tag_, [&](IParameterAccess* access, BSTR* text) {
      return access->GetViewDataOfView(_bstr_t(progId.c_str()), kOffline, viewId, text);
    }, viewData);
    const std::string viewStep = "IParameterAccess::GetViewDataOfView (" + Narrow(progId) + ", 1, " + Narrow(view.viewId) + ")";
    if (FAILED(hr)) return WorkOutcome::Failure(viewStep, HresultText(hr));
    if (!AddViewRows(table, view, viewData)) return WorkOutcome::Failure(viewStep, "no XML document");
    if (print && printDocuments_) documents.push_back(viewData);
    table.views.push_back(std::move(view));
  }
  if (!print) return WorkOutcome::Done();
  // Counts distinct parameters: one that appears in three views counts once.
  out_ << "Data set (offline), " << table.rows.size() << " parameters:\n";
  if (printDocuments_) {
    for (const std::wstring& document : documents) out_ << Narrow(document) << "\n";
    return WorkOutcome::Done();
  }
  for (const DataSetTable::View& view : table.views) {
    out_ << "  " << Narrow(view.caption) << " (view " << Narrow(view.viewId) << "):\n";
    for (LONG id : view.shown) {
      const DataSetRow& row = table.rows.at(id);
      out_ << "    " << row.id << " " << Narrow(row.name) << " " << ValueText(row.value, row.unit)
           << (row.hidden ? " (hidden)" : "") << "\n";
    }
    // Parameters already listed with their value under an earlier view are given here by name
    // only.
    if (!view.again.empty()) {
      out_ << "    also:";
      for (size_t k = 0; k < view.again.size(); ++k)
        out_ << (k ? ", " : " ") << Narrow(table.rows.at(view.again[k]).name);
      out_ << "\n";
    }
  }
  return WorkOutcome::Done();
}

// Collects the method buttons of the online views in two passes for each view: the layout gives
// the buttons, and the view's data supplies labels the layout lacks. After a failure the list
// keeps what was found before it.
WorkOutcome FrameSteps::ReadMethodButtons(std::vector<MethodButton>& buttons) {
  buttons.clear();
  const std::wstring progId = console_ ? console_->ProgId() : std::wstring(kOnlineProgId);
  auto describe = [&](const std::function<HRESULT(IParameterAccess*, BSTR*)>& call, std::wstring& text) {
    return frame_.CallDtmForText<IParameterAccess>(tag_, call, text);
  };
  std::wstring layout;
  const std::string layoutStep = "IParameterAccess::GetLayoutDescription (" + Narrow(progId) + ", 2)";
  HRESULT hr = describe([&](IParameterAccess* a, BSTR* out) { return a->GetLayoutDescription(_bstr_t(progId.c_str()), kOnline, out); },
                        layout);
  if (FAILED(hr)) return WorkOutcome::Failure(layoutStep, HresultText(hr));
  std::vector<NavigationEntry> entries;
  if (!ReadNavigation(layout, entries)) return WorkOutcome::Failure(layoutStep, "no XML document");
  for (const NavigationEntry& entry : entries) {
    LONG viewId = 0;
    if (!ParseDecimal(entry.viewId, viewId)) continue;
    std::wstring view;
    const std::string viewStep =
        "IParameterAccess::GetViewLayoutDescription (" + Narrow(progId) + ", 2, " + std::to_string(viewId) + ")";
    hr = describe([&](IParameterAccess* a, BSTR* out) {
      return a->GetViewLayoutDescription(_bstr_t(progId.c_str()), kOnline, viewId, out);
    }, view);
    if (FAILED(hr)) return WorkOutcome::Failure(viewStep, HresultText(hr));
    const size_t first = buttons.size();
    if (!MethodButtonsOfView(view, entry.path, buttons)) return WorkOutcome::Failure(viewStep, "no XML document");
    // Saves the second request to the DTM for a view that brought no buttons.
    if (first == buttons.size()) continue;
    // A plain button's layout carries no text: its label is the method's, in the view's data.
    std::wstring viewData;
    const std::string dataStep =
        "IParameterAccess::GetViewDataOfView (" + Narrow(progId) + ", 2, " + std::to_string(viewId) + ")";
    hr = describe([&](IParameterAccess* a, BSTR* out) {
      return a->GetViewDataOfView(_bstr_t(progId.c_str()), kOnline, viewId, out);
    }, viewData);
    if (FAILED(hr)) return WorkOutcome::Failure(dataStep, HresultText(hr));
    IXMLDOMDocument2Ptr data = Load(viewData);
    if (!data) return WorkOutcome::Failure(dataStep, "no XML document");
    IXMLDOMNodeListPtr controls = data->selectNodes(L"/ViewData/ControlData");
    // Starts at this view's own buttons; those of earlier views must not be matched with the data
    // of this one.
    for (size_t b = first; b < buttons.size(); ++b) {
      if (!buttons[b].label.empty()) continue;
      for (LONG c = 0; controls && c < controls->Getlength(); ++c) {
        IXMLDOMNodePtr control = controls->Getitem(c);
        // Tags are compared as text, exactly as the two documents write them; a button without a
        // match keeps its empty label.
        if (NodeAttribute(control, L"tag") != buttons[b].tag) continue;
        buttons[b].label = NodeAttribute(control, L"label");
        break;
      }
    }
  }
  return WorkOutcome::Done();
}

// Hands the console a way to run work on the frame's thread. The summary is printed only for a run
// that ended, whereas events are reported in either case and the exit code alone decides the
// outcome, so a run that ended can still fail.
WorkOutcome FrameSteps::RunMethod(const std::string& name, MethodAnswers& answers) {
  if (!console_) return WorkOutcome::Failure("IMethodInteraction::ExecuteMethod", "no console user interface is open");
  const size_t served = ServedCount();
  const MethodRun run = console_->RunMethod(name, answers, out_, [&](const std::function<void()>& work) {
    frame_.RunOnFrameThread(work);
  }, kMethodWaitMs);
  if (run.ended) {
    const std::vector<ServedTransaction> transactions = ServedSince(served);
    out_ << "  " << (run.cancelled ? "cancelled; " : "") << "ended after " << run.pages << " page"
         << (run.pages == 1 ? "" : "s") << "; HART transactions: " << transactions.size();
    if (!transactions.empty()) out_ << " (" << TransactionsText(transactions) << ")";
    out_ << "\n  parameter events:";
    if (run.parameterEvents.empty()) out_ << " none";
    for (size_t i = 0; i < run.parameterEvents.size(); ++i) {
      HRESULT hr = S_OK;
      const std::wstring description = ParameterDescription(kOnline, run.parameterEvents[i], hr);
      const std::wstring parameter = AttributeOf(description, L"name");
      // When the description can't be read or has no name, the parameter's number stands in for
      // it.
      out_ << (i ? ", " : " ") << (parameter.empty() ? std::to_string(run.parameterEvents[i]) : Narrow(parameter)) << " "
           << ValueText(AttributeOf(description, L"value"), AttributeOf(description, L"unit"));
    }
    out_ << "\n";
  }
  ReportEvents();
  if (run.exitCode != 0) return WorkOutcome::Failure(run.step, run.answer, run.exitCode);
  return WorkOutcome::Done();
}

// Sets the value, reads it back, commits the edit and waits for the save it causes. The table
// isn't updated, so its row still has the value from before the edit; it has to be read again for
// the next comparison to be meaningful.
WorkOutcome FrameSteps::EditOffline(const DataSetTable& table, const std::string& name, const std::string& value) {
  const DataSetRow* row = table.FindByName(Wide(name));
  if (!row) {
    // An unknown name gets exit code 2, and the names the data set does have are given as details,
    // in reading order.
    WorkOutcome unknown = WorkOutcome::Failure("--set", "the data set has no parameter \"" + name + "\"", 2);
    for (LONG id : table.order) unknown.details.push_back(Narrow(table.rows.at(id).name));
    return unknown;
  }
  const std::string step = "IParameterAccess::SetEngineeringValue (offline) " + name + " = " + value;
  std::wstring refusal;
  HRESULT hr = frame_.CallDtmForText<IParameterAccess>(tag_, [&](IParameterAccess* access, BSTR* result) {
    return access->SetEngineeringValue(kOffline, row->id, _bstr_t(Wide(value).c_str()), result);
  }, refusal);
  if (FAILED(hr)) return WorkOutcome::Failure(step, HresultText(hr));
  // The call can succeed and still refuse the value; the text it returns is then the DTM's answer.
  if (!refusal.empty()) return WorkOutcome::Failure(step, "the DTM answers: " + Narrow(refusal));
  // Read back from the DTM so that its own text is compared with its own text: entering "5" where
  // the DTM writes "5.0" would otherwise look like a change.
  const std::wstring now = AttributeOf(ParameterDescription(kOffline, row->id, hr), L"value");
  if (FAILED(hr)) return WorkOutcome::Failure("IParameterAccess::GetParameterDescription (offline) " + name, HresultText(hr));
  // Counted before the commit, so a save request that comes at once still counts as the one waited
  // for.
  const size_t saves = frame_.CallCount(L"IFdtContainer::SaveRequest");
  VARIANT_BOOL accepted = VARIANT_FALSE;
  frame_.RunOnFrameThread([&] {
    IParameterAccessPtr access(frame_.Dtm(tag_));
    hr = access ? access->ManageEditSession(kOffline, 2, _bstr_t(L""), &accepted) : E_NOINTERFACE;
  });
  const std::string commit = "IParameterAccess::ManageEditSession (1, 2: commit the offline edit)";
  if (FAILED(hr)) return WorkOutcome::Failure(commit, HresultText(hr));
  if (accepted != VARIANT_TRUE) return WorkOutcome::Failure(commit, "FALSE");
  // The commit runs on the DTM's queue; a changed value is saved before the next step asks for
  // device work.
  if (now != row->value && !frame_.WaitForCalls(L"IFdtContainer::SaveRequest", saves + 1, kStepWaitMs))
    return WorkOutcome::Failure("waiting for the save request of the committed edit (10 s)", "it did not come");
  out_ << "Offline edit " << name << " = " << value << ": accepted (" << Narrow(row->value) << " -> "
       << ValueText(now, row->unit) << "); committed\n";
  ReportEvents();
  return WorkOutcome::Done();
}

// Queues a read of the parameter from the device, waits for the notification that carries its id,
// and then compares the online value with the offline one.
WorkOutcome FrameSteps::ReadBack(const DataSetTable& table, const std::string& name) {
  const DataSetRow* row = table.FindByName(Wide(name));
  if (!row) return WorkOutcome::Failure("reading back " + name, "the data set has no such parameter");
  if (!console_) return WorkOutcome::Failure("IParameterAccess::ReadParameter", "no console user interface is open");
  const std::wstring progId = console_->ProgId();
  const size_t served = ServedCount();
  // Taken before the read is queued, so a notification that comes before the wait begins is still
  // found.
  const size_t from = console_->NotificationCount();
  HRESULT hr = E_UNEXPECTED;
  VARIANT_BOOL queued = VARIANT_FALSE;
  frame_.RunOnFrameThread([&] {
    IParameterAccessPtr access(frame_.Dtm(tag_));
    hr = access ? access->ReadParameter(kOnline, _bstr_t(progId.c_str()), row->id, VARIANT_FALSE, &queued) : E_NOINTERFACE;
  });
  const std::string step = "IParameterAccess::ReadParameter (online) " + name;
  if (FAILED(hr)) return WorkOutcome::Failure(step, HresultText(hr));
  if (queued != VARIANT_TRUE) return WorkOutcome::Failure(step, "FALSE (not queued)");
  // The notification names its parameter by the decimal id as text, so events for other parameters
  // don't end the wait.
  const std::wstring idText = std::to_wstring(row->id);
  if (!console_->WaitForNotification(
          from, [&](const UiNotification& n) { return n.code == ui_code::kParameterValue && n.text == idText; },
          kStepWaitMs))
    return WorkOutcome::Failure("waiting for the parameter event 100 of " + name + " (10 s)", "it did not come");
  // Asked for only after the notification; before it, the online memory could still give the value
  // from an earlier read.
  const std::wstring online = ParameterDescription(kOnline, row->id, hr);
  if (FAILED(hr)) return WorkOutcome::Failure("IParameterAccess::GetParameterDescription (online) " + name, HresultText(hr));
  const std::wstring offline = ParameterDescription(kOffline, row->id, hr);
  if (FAILED(hr)) return WorkOutcome::Failure("IParameterAccess::GetParameterDescription (offline) " + name, HresultText(hr));
  const std::wstring onlineValue = AttributeOf(online, L"value");
  const std::wstring offlineValue = AttributeOf(offline, L"value");
  const std::wstring unit = AttributeOf(online, L"unit");
  const std::vector<ServedTransaction> transactions = ServedSince(served);
  // The values are compared as text, so "5" and "5.0" would count as different. The line is
  // printed before a mismatch fails the step, so both values can be seen either way.
  out_ << "Read back " << name << " from the device: " << ValueText(onlineValue, unit) << ", "
       << (onlineValue == offlineValue ? "as set" : "not as set (offline " + Narrow(offlineValue) + ")")
       << " (HART transactions: " << (transactions.empty() ? "none" : TransactionsText(transactions)) << ")";
  // The raw bytes are added only when a simulated device is attached and has a field of that name.
  if (device_ && device_->HasField(name)) out_ << "; the simulated device holds " << Hex(device_->Field(name));
  out_ << "\n";
  ReportEvents();
  if (onlineValue != offlineValue)
    return WorkOutcome::Failure("reading back " + name, "the device has " + Narrow(onlineValue) + ", the data set " +
                                                           Narrow(offlineValue));
  return WorkOutcome::Done();
}

// Asks the user interface to let go of the DTM. The object itself is kept after a successful
// close; the next OpenOnlineFunction or the destructor releases it.
WorkOutcome FrameSteps::CloseOnlineFunction() {
  if (!console_) return WorkOutcome::Failure("IDtmActiveXControl::PrepareToRelease", "no console user interface is open");
  HRESULT hr = E_UNEXPECTED;
  VARIANT_BOOL released = VARIANT_FALSE;
  frame_.RunOnFrameThread([&] { hr = console_->PrepareToRelease(&released); });
  const std::string step = "IDtmActiveXControl::PrepareToRelease of the console user interface";
  if (FAILED(hr)) return WorkOutcome::Failure(step, HresultText(hr));
  if (released != VARIANT_TRUE)
    return WorkOutcome::Failure(step, "FALSE (UnregisterActiveXControl: " + HresultText(console_->UnregistrationResult()) + ")");
  out_ << "Function 3 closed: PrepareToRelease accepted\n";
  ReportEvents();
  return WorkOutcome::Done();
}

}  // namespace frame
