// valvepos-frame: the command-line frame. It does what a frame does with the DTM, on the stand-in
// frame and the real library: registers the DTM and the support library in a registry file of
// its own, creates the DTM by its ProgID, reads its information, starts it for a device type,
// gives it a HART channel with a simulated device behind it, reads (and with --tag / --address
// sets) its parameters, then does the device work of a user: opens the online function with its
// own console user interface in the online control's place, uploads, shows the data set as the
// DTM's views present it, runs a device method and answers its pages, edits a value offline,
// downloads and reads the value back (FrameSteps). Then it takes the channel back, saves,
// releases and reopens the DTM from its data set and checks that it comes back the same. After
// each step it prints what the DTM told the frame.
//
// Exit codes: 0 every step answered as expected; 1 a step did not (the step, its result, the
// messages of the DTM and where its log lies are printed); 2 bad options (with the usage).
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/ConsoleMethodPage.h"
#include "frame/FrameSteps.h"
#include "frame/SimulatedHartDevice.h"
#include "frame/StandInFrame.h"
#include "frame/main/ServerRegistration.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/Registry.h"
#include "platform/fdt/Fdt.h"
#include "platform/win32/Module.h"
#include "platform/win32/Synchronization.h"
#include "platform/win32/ShellFolders.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/MsXml.h"

namespace fs = std::filesystem;

namespace {

// The class is looked up in the registry and created by this one name, so the lookup in Run tests
// the same entry that the creation needs.
constexpr wchar_t kProgId[] = L"ValvePosDtm-V2.1.DTMCore";
// The frame keeps the DTM under this tag: creating, running a step, saving, reopening and
// releasing all name the DTM by it rather than by a pointer.
constexpr wchar_t kSystemTag[] = L"Positioner_1";
constexpr wchar_t kNodeTag[] = L"HART_Modem";
// How long the frame waits for a signal of the DTM, in milliseconds. The failure text of the
// PreparedToReleaseCommunication step spells it out as 10 s, so the two have to change together.
constexpr DWORD kWaitMs = 10000;
// The operation phase of IDtm::GetFunctions: the frame runs the plant.
constexpr wchar_t kRuntime[] = L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='runtime'/>";
// The prefixes of the XPath expressions in this file. XPath matches elements by namespace, so a
// path with a prefix that is not declared here finds nothing, even when the document itself uses
// that prefix.
constexpr wchar_t kSelection[] =
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:info='x-schema:DTMInformationSchema.xml' "
    L"xmlns:par='x-schema:DTMParameterSchema.xml' xmlns:fun='x-schema:DTMFunctionsSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'";

// The parsed command line, with the defaults for what it leaves out. Usage repeats these defaults
// as plain text, so a change here needs the same change there.
struct Options {
  std::wstring deviceType = L"MXT110-V2 <Rev1>";
  // Tag and address are optional so that "not given" differs from every value: only a given one is
  // written into the DTM's parameters, and --address 0 is still a given one.
  std::optional<std::wstring> tag;
  std::optional<int> address;
  bool fdt12 = false;
  bool xml = false;
  std::string registry;
  // The text "none" stands for running no method; any other name is checked against the DTM's
  // navigation before the device work begins.
  std::string method = frame::FrameSteps::kDefaultMethod;
  std::vector<std::string> answers;
  bool listMethods = false;
  std::string setName = "vf_deviation_time";
  std::string setValue = "2.5";
};

// The command line and the console carry UTF-8, the DTM and its documents UTF-16. Text is
// converted at these two borders and compared in the DTM's form.
std::string Narrow(const std::wstring& text) { return platform::ToUtf8(text); }
std::wstring Wide(const std::string& text) { return platform::FromUtf8(text); }

// The stream is the caller's choice: standard output when help was asked for, standard error after
// a bad option.
void Usage(std::ostream& out) {
  out << "usage: valvepos-frame [--device-type NAME] [--tag TAG] [--address N] [--fdt 1.2|1.2.1] [--xml]\n"
         "                      [--registry FILE] [--method NAME|none] [--answer A]... [--list-methods]\n"
         "                      [--set NAME=VALUE]\n"
         "  --device-type NAME  the device type of IDtm::InitNew (default \"MXT110-V2 <Rev1>\")\n"
         "  --tag TAG           a tag the frame sets through IDtmParameter::SetParameters\n"
         "  --address N         the simulated device's polling address (0 to 63), which the frame also\n"
         "                      gives the DTM through SetParameters\n"
         "  --fdt 1.2|1.2.1     the frame's FDT version: schema folder and channel (default 1.2.1)\n"
         "  --xml               print the whole information and parameter documents\n"
         "  --registry FILE     the registry file (default: valvepos-frame.reg beside the program)\n"
         "  --method NAME|none  the device method the frame runs after the upload (default\n"
         "                      \"pre_read_travel_seg\", the one without pages; none: no method)\n"
         "  --answer A          the answer to the method's next page: a button's tag (\"ok\",\n"
         "                      \"cancel\"), a choice's tag, or a value; repeatable, taken in order;\n"
         "                      then lines of standard input (an empty line: ok); at its end the\n"
         "                      frame cancels the method\n"
         "  --list-methods      print the method buttons of the DTM's navigation and end\n"
         "  --set NAME=VALUE    the offline edit before the download (default\n"
         "                      vf_deviation_time=2.5, the deviation alarm's time)\n";
}

// Parses the options; false with a message for a bad one.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  // Arguments are read from left to right and the first bad one ends the parsing. A repeated
  // option replaces its earlier value, except --answer, which adds to the list.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Moves i on to the next argument, so the loop continues behind the value. That argument is
    // taken whatever it looks like: in "--tag --xml" the tag becomes "--xml" and the documents are
    // not printed.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = option + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--device-type") {
      if (!value(text)) return false;
      options.deviceType = Wide(text);
    } else if (option == "--tag") {
      if (!value(text)) return false;
      if (text.empty()) {
        error = "--tag needs a text";
        return false;
      }
      options.tag = Wide(text);
    } else if (option == "--address") {
      if (!value(text)) return false;
      char* end = nullptr;
      // strtol stops at the first character it cannot use, so "12x" leaves end at the x and is
      // refused. The empty text needs its own test, because end then points at the closing zero
      // just as after a full number. A number too large for a long comes back as the largest one
      // and fails the range test.
      const long n = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || n < 0 || n > 63) {
        error = "--address takes a polling address from 0 to 63, not \"" + text + "\"";
        return false;
      }
      options.address = static_cast<int>(n);
    } else if (option == "--fdt") {
      if (!value(text)) return false;
      if (text == "1.2") options.fdt12 = true;
      else if (text == "1.2.1") options.fdt12 = false;
      else {
        error = "--fdt takes 1.2 or 1.2.1, not \"" + text + "\"";
        return false;
      }
    } else if (option == "--xml") {
      options.xml = true;
    } else if (option == "--registry") {
      if (!value(options.registry)) return false;
    } else if (option == "--method") {
      if (!value(options.method)) return false;
      if (options.method.empty()) {
        error = "--method needs a name";
        return false;
      }
    } else if (option == "--answer") {
      if (!value(text)) return false;
      options.answers.push_back(text);
    } else if (option == "--list-methods") {
      options.listMethods = true;
    } else if (option == "--set") {
      if (!value(text)) return false;
      // Splits at the first equals sign, so the value may contain more of them or be empty:
      // "a=b=c" gives the name a and the value "b=c", and "a=" gives an empty value. A text such
      // as "=5" has no name and is refused.
      const size_t equals = text.find('=');
      if (equals == std::string::npos || equals == 0) {
        error = "--set takes NAME=VALUE, not \"" + text + "\"";
        return false;
      }
      options.setName = text.substr(0, equals);
      options.setValue = text.substr(equals + 1);
    } else if (option == "--help" || option == "-h") {
      // False with an empty error is the sign for main that help was asked for, which is no
      // failure. Every other false result carries a message.
      error = "";
      return false;
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  return true;
}

using frame::HresultText;

// A document loaded for reading; null when the text is not XML.
IXMLDOMDocument2Ptr Load(const std::wstring& text) { return frame::LoadDocument(text, kSelection); }

// Gives an empty string for a null context as well as for a path that finds nothing, so callers
// can chain lookups without testing each node. A missing attribute and an empty one therefore look
// the same. A path that begins with "//" searches the whole document even from an inner node; to
// stay within an entry it has to begin with "./".
std::wstring Attribute(IXMLDOMNode* context, const wchar_t* path) {
  if (!context) return L"";
  IXMLDOMNodePtr node = context->selectSingleNode(path);
  return node ? node->Gettext().wstr() : L"";
}

// The part of a parameter document that the frame prints and compares. storageState is left out of
// the comparison because it tells how the data set is stored, not what it holds, and may change
// through a save and a reload.
struct Parameters {
  std::wstring tag, deviceType, slaveAddress, storageState;
  bool operator==(const Parameters& other) const {
    return tag == other.tag && deviceType == other.deviceType && slaveAddress == other.slaveAddress;
  }
};

// Text that is not XML gives four empty fields instead of an error. Run tests the HRESULT and the
// empty text itself before it uses the result.
Parameters ReadParameters(const std::wstring& text) {
  Parameters p;
  IXMLDOMDocument2Ptr document = Load(text);
  if (!document) return p;
  p.tag = Attribute(document, L"//par:DtmDevice/@fdt:tag");
  p.deviceType = Attribute(document, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name");
  p.slaveAddress = Attribute(document, L"//par:BusInformation/par:SlaveAddress/@slaveAddress");
  p.storageState = Attribute(document, L"//par:FDT/@fdt:storageState");
  return p;
}

// Names exactly the fields that operator== compares, so the message about a difference after the
// reload shows the field that differs.
std::string Describe(const Parameters& p) {
  return "tag " + Narrow(p.tag) + ", device type " + Narrow(p.deviceType) + ", slave address " +
         Narrow(p.slaveAddress);
}

// Carries one run of the frame. Run can end at any step, so released_ records whether a DTM is
// still held, and the failing exits lead to ReleaseQuietly, through Failed, through Ended or
// directly.
class MainJob {
 public:
  // Keeps a reference and no copy: the options have to outlive the job.
  explicit MainJob(const Options& options) : options_(options) {}

  int Run();

 private:
  // What the frame received since the last call, as one line; the DTM's messages are kept.
  void PrintEvents();
  // A step of FrameSteps that did not end as expected: 1 as Failed, 2 with the usage.
  int Ended(const frame::WorkOutcome& outcome);
  // The method names the frame can run: the buttons of the DTM's navigation and the pre-read.
  bool MethodNames(std::vector<std::string>& names, std::string& listing, int& code);
  // A step that did not answer as expected: its account, exit code 1.
  int Failed(const std::string& step, const std::string& answer);
  int FailedCall(const std::string& step, HRESULT hr);
  bool Register(std::string& step, HRESULT& hr);
  std::wstring CallText(const std::function<HRESULT(IDtm*, BSTR*)>& call, HRESULT& hr);
  std::string FunctionsLine(const std::wstring& document);
  std::string LogFile() const;
  // Releases the DTM as a frame closes it, when it is still in the project.
  void ReleaseQuietly();

  const Options& options_;
  std::unique_ptr<frame::StandInFrame> frame_;
  // Declared after frame_, on which it is built, because members are destroyed in reverse order.
  // Empty until Run has created it, which PrintEvents and Failed allow for.
  std::unique_ptr<frame::FrameSteps> steps_;
  // True while there is no DTM to release. Run sets it to false as soon as a creation or a
  // reopening was tried, and back to true only after a release that answered S_OK.
  bool released_ = true;
};

// Works out a path for the failure report only; whether the file exists is not looked at. A
// settings file that cannot be opened reads as empty text, and the default name stays.
std::string MainJob::LogFile() const {
  // As the DTM names it: the settings' file name in its folder below the application-data folder.
  wchar_t appData[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
  std::string name = "ValvePosDtm.log";
  std::ifstream settings(fs::path(VALVEPOS_DTM_PATH).parent_path() / "XML" / "DTMSettings.xml");
  std::stringstream text;
  text << settings.rdbuf();
  const std::string content = text.str();
  const size_t at = content.find("LogFilename=\"");
  if (at != std::string::npos) {
    // The searched text is 13 characters long: 11 for the attribute's name, one for the equals
    // sign and one for the opening quote. The value starts right behind it and ends before the
    // next quote.
    const size_t start = at + 13;
    const size_t end = content.find('"', start);
    if (end != std::string::npos) name = content.substr(start, end - start);
  }
  // Only the last part of the path is kept, with either kind of separator: "C:\logs\a.log" becomes
  // "a.log", which is then looked for in the DTM's own folder.
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return (fs::path(Narrow(appData)) / "Velcora Corporation" / "DTMs" / "HART" / "RLM_02_01" / name).string();
}

// Does nothing before the steps exist, so the failures of the registration can use the same path
// as later ones.
void MainJob::PrintEvents() {
  if (steps_) steps_->ReportEvents();
}

// Prints the pending events first, so they stand before the failure they may explain, and releases
// the DTM last, after its messages were collected. It also works before the frame exists: then
// there are no messages and nothing to release.
int MainJob::Failed(const std::string& step, const std::string& answer) {
  PrintEvents();
  std::cout << "FAILED: " << step << ": " << answer << "\n";
  const std::vector<std::string> messages = steps_ ? steps_->Messages() : std::vector<std::string>();
  if (messages.empty()) {
    std::cout << "The DTM sent the frame no message.\n";
  } else {
    std::cout << "Messages of the DTM:\n";
    for (const std::string& message : messages) std::cout << "  " << message << "\n";
  }
  std::cout << "The DTM's log: " << LogFile() << "\n";
  ReleaseQuietly();
  return 1;
}

// Takes any result the caller did not accept, not only a failing HRESULT. A failing one is printed
// with its text, a succeeding one as a refusal.
int MainJob::FailedCall(const std::string& step, HRESULT hr) {
  if (FAILED(hr)) return Failed(step, HresultText(hr));
  // S_FALSE from the stand-in frame, or S_OK with a FALSE answer.
  return Failed(step, "FALSE");
}

// Exit code 2 means that a value of the command line did not fit, for example a name, so the usage
// and the names that would fit are printed instead of the DTM's messages and log. Every other
// failure is handled by Failed.
int MainJob::Ended(const frame::WorkOutcome& outcome) {
  if (outcome.exitCode != 2) return Failed(outcome.step, outcome.answer);
  PrintEvents();
  // Writes out what standard output still holds, so that the progress lines stand before the error
  // when both streams go to the same terminal.
  std::cout << std::flush;
  std::cerr << "valvepos-frame: " << outcome.step << ": " << outcome.answer << "\n";
  if (!outcome.details.empty()) {
    std::cerr << "  the names that fit:";
    for (size_t i = 0; i < outcome.details.size(); ++i) std::cerr << (i ? ", " : " ") << outcome.details[i];
    std::cerr << "\n";
  }
  Usage(std::cerr);
  ReleaseQuietly();
  return 2;
}

// On false the failure has already been printed and the DTM released by Ended, and code holds the
// exit code, so the caller only has to return it. On true code is left as it was.
bool MainJob::MethodNames(std::vector<std::string>& names, std::string& listing, int& code) {
  std::vector<frame::MethodButton> buttons;
  const frame::WorkOutcome read = steps_->ReadMethodButtons(buttons);
  if (read.Failed()) {
    code = Ended(read);
    return false;
  }
  listing = "Methods of the DTM's navigation (" + Narrow(frame::FrameSteps::kOnlineProgId) + "):\n";
  for (const frame::MethodButton& button : buttons) {
    names.push_back(Narrow(button.tag));
    std::string path;
    // Joins the labels from the outermost menu inward: the labels Device and Tests become "Device
    // > Tests".
    for (const std::wstring& label : button.path) path += (path.empty() ? "" : " > ") + Narrow(label);
    listing += "  " + Narrow(button.tag) + " \"" + Narrow(button.label) + "\" in " + path + "\n";
  }
  // This method has no button in the navigation, so it is added by hand. Without it the check in
  // Run would refuse the default of --method.
  names.push_back(frame::FrameSteps::kDefaultMethod);
  listing += std::string("  ") + frame::FrameSteps::kDefaultMethod +
             " (no menu entry; it runs when v_travel_seg1 is read from the device)\n";
  return true;
}

// For the exits that already have a failure to tell: the result of the release is dropped so that
// it cannot hide the first one. Setting released_ makes a second call do nothing.
void MainJob::ReleaseQuietly() {
  if (released_ || !frame_) return;
  frame_->ReleaseDtm(kSystemTag);
  released_ = true;
}

// Stops at the first library that fails and leaves its path in step for the message. Libraries
// registered before it stay registered.
bool MainJob::Register(std::string& step, HRESULT& hr) {
  for (const char* path : {VALVEPOS_DTM_PATH, SUPPORT_LIBRARY_PATH, LEDLAMP_LIBRARY_PATH}) {
    step = std::string("registering ") + path;
    hr = frame::RegisterServer(path);
    if (FAILED(hr)) return false;
  }
  return true;
}

// The text is returned and the HRESULT goes into hr, so the caller has to test hr before it relies
// on the text. Most callers pass the hr of Run, which each call overwrites.
std::wstring MainJob::CallText(const std::function<HRESULT(IDtm*, BSTR*)>& call, HRESULT& hr) {
  std::wstring text;
  hr = frame_->CallDtmForText<IDtm>(kSystemTag, call, text);
  return text;
}

// Puts the DTM's own functions first and the standard functions after them. An entry with
// functionId 3, label Trend and enabled "1" appears as "3 Trend enabled", and entries are
// separated by semicolons.
std::string MainJob::FunctionsLine(const std::wstring& text) {
  IXMLDOMDocument2Ptr document = Load(text);
  std::string line = "Functions:";
  if (!document) return line + " (no document)";
  bool first = true;
  auto add = [&](IXMLDOMNode* entry, const std::wstring& what) {
    // The attribute is an XML boolean, which may be written as "1" or "true". Anything else,
    // including an entry without a Status element, is printed as disabled.
    const std::wstring enabled = Attribute(entry, L"./fun:Status/@enabled");
    line += std::string(first ? " " : "; ") + Narrow(Attribute(entry, L"./@functionId")) + " " + Narrow(what) + " " +
            (enabled == L"1" || enabled == L"true" ? "enabled" : "disabled");
    first = false;
  };
  IXMLDOMNodeListPtr functions = document->selectNodes(L"//fun:Function");
  for (LONG i = 0; functions && i < functions->Getlength(); ++i) {
    IXMLDOMNodePtr entry = functions->Getitem(i);
    add(entry, Attribute(entry, L"./@label"));
  }
  IXMLDOMNodeListPtr standard = document->selectNodes(L"//fun:StandardFunction");
  for (LONG i = 0; standard && i < standard->Getlength(); ++i) {
    IXMLDOMNodePtr entry = standard->Getitem(i);
    // A standard function is named by its application id here, where the DTM's own functions are
    // named by their label.
    add(entry, Attribute(entry, L"./appId:ApplicationId/@applicationId"));
  }
  // first is still true only when neither list had an entry.
  if (first) line += " none";
  return line;
}

int MainJob::Run() {
  const std::string schemaSet = options_.fdt12 ? "1.2" : "1.2.1";
  // --- registration, as an installer does it ----------------------------------------------------
  std::string step;
  HRESULT hr = S_OK;
  // Registration comes before the frame is built, because the class lookup and the creation below
  // depend on the entries it writes. The registry file is named in the message, as a wrong file is
  // one possible cause.
  if (!Register(step, hr)) return Failed(step + " in " + platform::RegistryFilePath(), HresultText(hr));

  frame::FrameSettings settings;
  settings.schemas = options_.fdt12 ? frame::SchemaSet::Fdt12 : frame::SchemaSet::Fdt121;
  settings.signalWaitMs = kWaitMs;
  frame_ = std::make_unique<frame::StandInFrame>(settings);
  steps_ = std::make_unique<frame::FrameSteps>(*frame_, kSystemTag, std::cout);
  steps_->SetPrintDocuments(options_.xml);
  std::cout << "FDT " << schemaSet << " frame, schema folder " << Narrow(frame_->SchemaFolder()) << ", registry "
            << platform::RegistryFilePath() << "\n";

  CLSID clsid{};
  // Reading the class and its server back before the creation separates a registration that left
  // no entry from a DTM that does not start.
  hr = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(hr)) return Failed("reading the class of " + Narrow(kProgId) + " from the registry", HresultText(hr));
  // A GUID in braces takes 38 characters and the closing zero, so 64 leaves room to spare.
  wchar_t clsidText[64] = {};
  StringFromGUID2(clsid, clsidText, 64);
  std::wstring server;
  if (!platform::RegistryReadString(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + clsidText + L"\\InprocServer32",
                                    nullptr, &server))
    return Failed("reading the InprocServer32 of " + Narrow(clsidText) + " from the registry", "no value");
  std::cout << "Registered " << Narrow(kProgId) << " = " << Narrow(clsidText) << " in " << Narrow(server) << "\n";

  // --- creation ------------------------------------------------------------------------------------
  frame::DtmStart start;
  // The creation goes no further than Environment. InitNew needs a device type, and the list of
  // types comes from GetInformation, which can be asked only once the DTM exists.
  start.last = frame::LifeCycleStep::Environment;
  hr = frame_->CreateDtm(kProgId, kSystemTag, start);
  // Set before the result is tested, so a DTM whose creation stopped halfway is released on the
  // failure path too.
  released_ = false;
  // The steps are compared with S_OK and not tested with FAILED, because the frame reports a FALSE
  // answer of the DTM as S_FALSE, which FAILED lets pass.
  if (hr != S_OK) return FailedCall("creating " + Narrow(kSystemTag) + " (InitNew, Environment)", hr);
  std::cout << "Created " << Narrow(kSystemTag) << ": Environment accepted\n";
  PrintEvents();

  // --- the DTM's information -------------------------------------------------------------------------
  const std::wstring information =
      CallText([](IDtm* dtm, BSTR* out) {
        // The smart pointer asks the DTM for the interface and stays null when the DTM does not
        // have it; the next line turns that into E_NOINTERFACE.
        IDtmInformationPtr info(dtm);
        return info ? info->GetInformation(out) : E_NOINTERFACE;
      }, hr);
  if (FAILED(hr)) return FailedCall("IDtmInformation::GetInformation", hr);
  IXMLDOMDocument2Ptr informationDocument = Load(information);
  if (!informationDocument) return Failed("IDtmInformation::GetInformation", "no XML document");
  std::vector<std::wstring> offered;
  std::wstring chosen;
  IXMLDOMNodeListPtr types = informationDocument->selectNodes(L"//fdt:DtmDeviceType");
  for (LONG i = 0; types && i < types->Getlength(); ++i) {
    IXMLDOMNodePtr type = types->Getitem(i);
    const std::wstring name = Attribute(type, L"./fdt:VersionInformation/@name");
    offered.push_back(name);
    // Keeps the whole XML of the first type with the wanted name, since that element is what
    // InitNew is given. The names must match exactly, including case and spaces. An empty chosen
    // after the loop means that no type matched.
    if (name == options_.deviceType && chosen.empty()) chosen = type->Getxml().wstr();
  }
  std::string list;
  for (const std::wstring& name : offered) list += (list.empty() ? "" : ", ") + Narrow(name);
  IXMLDOMNodePtr version = informationDocument->selectSingleNode(L"//info:DtmInfo/fdt:VersionInformation");
  std::cout << "DTM information: " << Narrow(Attribute(version, L"./@name")) << " "
            << Narrow(Attribute(version, L"./@version")) << " (" << Narrow(Attribute(version, L"./@vendor"))
            << "), FDT " << Narrow(Attribute(informationDocument, L"//info:DtmInfo/info:FDTVersion/@major")) << "."
            << Narrow(Attribute(informationDocument, L"//info:DtmInfo/info:FDTVersion/@minor"))
            << "; device types: " << list << "\n";
  if (options_.xml) std::cout << Narrow(information) << "\n";
  PrintEvents();
  // An unknown device type is a bad option and no failure of the DTM, so it ends with 2 and the
  // list of names that would have been accepted.
  if (chosen.empty()) {
    ReleaseQuietly();
    frame_.reset();
    std::cerr << "valvepos-frame: unknown device type \"" << Narrow(options_.deviceType)
              << "\"; the DTM offers: " << list << "\n";
    Usage(std::cerr);
    return 2;
  }

  // --- start-up for the device type --------------------------------------------------------------------
  frame_->ChooseDeviceType(kSystemTag, chosen);
  // Reused by the steps that follow. Their outcome is judged by hr alone; only SetParameters,
  // which calls the DTM directly, looks at this value.
  VARIANT_BOOL result = VARIANT_FALSE;
  hr = frame_->RunStep(kSystemTag, frame::LifeCycleStep::InitNew, &result);
  if (hr != S_OK) return FailedCall("IDtm::InitNew " + Narrow(options_.deviceType), hr);
  std::cout << "InitNew " << Narrow(options_.deviceType) << ": accepted\n";
  PrintEvents();
  hr = frame_->RunStep(kSystemTag, frame::LifeCycleStep::Config, &result);
  if (hr != S_OK) return FailedCall("IDtm::Config (user level planningEngineer)", hr);
  std::cout << "Config (user level planningEngineer): accepted\n";
  PrintEvents();

  // --- the methods the DTM offers ------------------------------------------------------------------
  if (options_.listMethods || options_.method != "none") {
    std::vector<std::string> names;
    std::string listing;
    int code = 0;
    if (!MethodNames(names, listing, code)) return code;
    if (options_.listMethods) {
      std::cout << listing;
      PrintEvents();
      VARIANT_BOOL prepared = VARIANT_FALSE;
      hr = frame_->ReleaseDtm(kSystemTag, &prepared);
      // released_ is still false here, so after a refused release the failure path tries once
      // more.
      if (hr != S_OK) return FailedCall("releasing " + Narrow(kSystemTag) + " (PrepareToRelease)", hr);
      released_ = true;
      std::cout << "Released " << Narrow(kSystemTag) << "\n";
      PrintEvents();
      return 0;
    }
    if (std::find(names.begin(), names.end(), options_.method) == names.end()) {
      std::cout << std::flush;
      std::cerr << "valvepos-frame: --method names no method of the DTM: \"" << options_.method << "\"\n" << listing;
      Usage(std::cerr);
      ReleaseQuietly();
      return 2;
    }
  }

  std::wstring functionsDocument;
  // Fills functionsDocument and hr of Run besides returning the line, so hr has to be tested right
  // after each call. It is called again after SetCommunication because the set of enabled
  // functions can depend on the connection.
  auto functions = [&]() -> std::string {
    functionsDocument = CallText([](IDtm* dtm, BSTR* out) {
      return dtm->GetFunctions(_bstr_t(kRuntime), out);
    }, hr);
    if (FAILED(hr)) return "";
    return FunctionsLine(functionsDocument);
  };
  std::string line = functions();
  if (FAILED(hr)) return FailedCall("IDtm::GetFunctions", hr);
  std::cout << line << "\n";
  PrintEvents();

  // --- communication ---------------------------------------------------------------------------------------
  const int address = options_.address.value_or(0);
  auto device = std::make_shared<frame::SimulatedHartDevice>();
  steps_->SetDevice(device);
  device->SetUnsignedField("polling_address", static_cast<uint32_t>(address));
  hr = frame_->AddCommunicationNode(kNodeTag, device, options_.fdt12 ? frame::HartFdtVersion::Fdt12 : frame::HartFdtVersion::Fdt121);
  if (FAILED(hr)) return FailedCall("creating the HART channel", hr);
  // The channel is referred to by its tag, so its node is added first. The place below it is fixed
  // before SetCommunication, the step that gives the DTM its channel.
  hr = frame_->PlaceBelow(kSystemTag, kNodeTag);
  if (FAILED(hr)) return FailedCall("placing " + Narrow(kSystemTag) + " below the HART channel", hr);
  const std::string communication = "SetCommunication (HART channel, FDT " + schemaSet + "; simulated " +
                                    Narrow(options_.deviceType) + " at address " + std::to_string(address) + ")";
  hr = frame_->RunStep(kSystemTag, frame::LifeCycleStep::SetCommunication, &result);
  if (hr != S_OK) return FailedCall(communication, hr);
  std::cout << communication << ": accepted\n";
  PrintEvents();
  line = functions();
  if (FAILED(hr)) return FailedCall("IDtm::GetFunctions", hr);
  std::cout << line << "\n";
  PrintEvents();

  // --- parameters ---------------------------------------------------------------------------------------------
  auto parameters = [&](std::wstring& text) {
    text = CallText([](IDtm* dtm, BSTR* out) {
      IDtmParameterPtr parameter(dtm);
      return parameter ? parameter->GetParameters(_bstr_t(L""), out) : E_NOINTERFACE;
    }, hr);
    return ReadParameters(text);
  };
  std::wstring parameterText;
  // Holds the latest accepted parameters. It is read again after SetParameters and after the
  // upload, and the comparison after the reload uses whatever was read last.
  Parameters last = parameters(parameterText);
  if (FAILED(hr) || parameterText.empty())
    return FAILED(hr) ? FailedCall("IDtmParameter::GetParameters", hr) : Failed("IDtmParameter::GetParameters", "an empty document");
  std::cout << "Parameters: " << Describe(last) << ", data set " << Narrow(last.storageState) << "\n";
  if (options_.xml) std::cout << Narrow(parameterText) << "\n";
  PrintEvents();

  if (options_.tag || options_.address) {
    // The document the DTM gave is changed in place and sent back whole, so everything except the
    // tag and the address returns as it was received.
    IXMLDOMDocument2Ptr document = Load(parameterText);
    std::string what;
    if (options_.tag) {
      IXMLDOMNodePtr tag = document->selectSingleNode(L"//par:DtmDevice/@fdt:tag");
      if (!tag) return Failed("IDtmParameter::SetParameters", "the parameter document has no fdt:tag");
      tag->PutnodeValue(_variant_t(options_.tag->c_str()));
      what = "tag " + Narrow(*options_.tag);
    }
    if (options_.address) {
      IXMLDOMNodePtr slave = document->selectSingleNode(L"//par:BusInformation/par:SlaveAddress/@slaveAddress");
      if (!slave) return Failed("IDtmParameter::SetParameters", "the parameter document has no slave address");
      slave->PutnodeValue(_variant_t(std::to_wstring(address).c_str()));
      what += (what.empty() ? "" : ", ") + std::string("slave address ") + std::to_string(address);
    }
    const std::wstring changed = document->Getxml().wstr();
    // Reset because earlier steps may have left it at VARIANT_TRUE, and a call that fails without
    // writing an answer would then look accepted.
    result = VARIANT_FALSE;
    // The interface is obtained, used and released inside the function, all on the frame's thread.
    // hr and result are written through references and read right afterwards, which relies on
    // RunOnFrameThread returning only when the function has run.
    frame_->RunOnFrameThread([&] {
      IDtmParameterPtr parameter(frame_->Dtm(kSystemTag));
      hr = parameter ? parameter->SetParameters(_bstr_t(L""), _bstr_t(changed.c_str()), &result) : E_NOINTERFACE;
    });
    const std::string setStep = "SetParameters (" + what + ")";
    // Both have to hold: the call can succeed and still answer FALSE. VARIANT_TRUE is -1, so the
    // answer is compared with the constant and not with 1.
    if (FAILED(hr) || result != VARIANT_TRUE) return FailedCall(setStep, hr);
    std::cout << setStep << ": accepted\n";
    PrintEvents();
    last = parameters(parameterText);
    if (FAILED(hr) || parameterText.empty())
    return FAILED(hr) ? FailedCall("IDtmParameter::GetParameters", hr) : Failed("IDtmParameter::GetParameters", "an empty document");
    std::cout << "Parameters: " << Describe(last) << ", data set " << Narrow(last.storageState) << "\n";
    if (options_.xml) std::cout << Narrow(parameterText) << "\n";
    PrintEvents();
    // An accepted SetParameters does not prove that the values were kept, so they are read back.
    // The address is compared as decimal text: for 5 the document has to say "5", and "05" would
    // count as not kept.
    if ((options_.tag && last.tag != *options_.tag) ||
        (options_.address && last.slaveAddress != std::to_wstring(address)))
      return Failed("IDtmParameter::GetParameters after SetParameters", "the DTM did not keep " + what);
  }

  // The DTM takes the slave address for its connection when the channel is set: after a new
  // address the frame takes the channel back and sets it again.
  if (options_.address) {
    hr = frame_->ReleaseCommunication(kSystemTag);
    if (hr != S_OK) return FailedCall("taking the channel back after the new slave address", hr);
    PrintEvents();
    // The same step as the first time, now with the new address in the DTM's parameters. Later
    // requests on the channel would otherwise go out with the address taken at the first
    // SetCommunication.
    hr = frame_->RunStep(kSystemTag, frame::LifeCycleStep::SetCommunication, &result);
    if (hr != S_OK) return FailedCall(communication + " again", hr);
    std::cout << "Channel taken back and set again for slave address " << address << ": accepted\n";
    PrintEvents();
  }

  // --- the device work, as a user of the online function does it ------------------------------------
  frame::WorkOutcome outcome = steps_->OpenOnlineFunction(functionsDocument);
  if (outcome.Failed()) return Ended(outcome);
  outcome = steps_->Upload();
  if (outcome.Failed()) return Ended(outcome);
  // An upload can replace values of the data set, so the parameters are read again; otherwise the
  // check after the reload would compare with the state before the upload.
  last = parameters(parameterText);
  if (FAILED(hr) || parameterText.empty())
    return FAILED(hr) ? FailedCall("IDtmParameter::GetParameters after the upload", hr)
                      : Failed("IDtmParameter::GetParameters after the upload", "an empty document");
  std::cout << "Parameters: " << Describe(last) << ", data set " << Narrow(last.storageState) << "\n";
  if (options_.xml) std::cout << Narrow(parameterText) << "\n";
  PrintEvents();
  frame::DataSetTable table;
  // The table filled here is the one in which EditOffline and ReadBack look up the name from
  // --set, so it has to be read before them.
  outcome = steps_->ReadDataSet(table, true);
  if (outcome.Failed()) return Ended(outcome);
  PrintEvents();
  if (options_.method != "none") {
    // The answers of the command line are copied into a queue, so taking them from it leaves the
    // options as they are. Standard input supplies further answers when the queue is empty.
    frame::MethodAnswers answers{std::deque<std::string>(options_.answers.begin(), options_.answers.end()), &std::cin};
    outcome = steps_->RunMethod(options_.method, answers);
    if (outcome.Failed()) return Ended(outcome);
  }
  // The order carries the check: the value is edited in the data set, written to the device by the
  // download, and only then read back.
  outcome = steps_->EditOffline(table, options_.setName, options_.setValue);
  if (outcome.Failed()) return Ended(outcome);
  outcome = steps_->Download();
  if (outcome.Failed()) return Ended(outcome);
  outcome = steps_->ReadBack(table, options_.setName);
  if (outcome.Failed()) return Ended(outcome);
  outcome = steps_->CloseOnlineFunction();
  if (outcome.Failed()) return Ended(outcome);

  // --- the channel back ---------------------------------------------------------------------------------------
  hr = frame_->RunStep(kSystemTag, frame::LifeCycleStep::PrepareToReleaseCommunication, &result);
  if (hr != S_OK) return FailedCall("IDtm::PrepareToReleaseCommunication", hr);
  std::cout << "PrepareToReleaseCommunication: accepted\n";
  hr = frame_->RunStep(kSystemTag, frame::LifeCycleStep::PreparedToReleaseCommunication, &result);
  PrintEvents();
  if (hr != S_OK) return FailedCall("waiting for OnPreparedToReleaseCommunication (10 s)", hr);
  hr = frame_->RunStep(kSystemTag, frame::LifeCycleStep::ReleaseCommunication, &result);
  if (hr != S_OK) return FailedCall("IDtm::ReleaseCommunication", hr);
  std::cout << "ReleaseCommunication: accepted\n";
  PrintEvents();

  // --- save, release, reopen -------------------------------------------------------------------------------------
  frame::DataSetTable beforeSave;
  // Read after the channel was taken back, so that both tables come from a DTM without a
  // connection, as the reopened one has none either.
  outcome = steps_->ReadDataSet(beforeSave, false);
  if (outcome.Failed()) return Ended(outcome);
  hr = frame_->SaveDtm(kSystemTag);
  if (FAILED(hr)) return FailedCall("IPersistStreamInit::Save", hr);
  // Kept as a copy, because the save after the reload goes to the same tag and would replace the
  // bytes it is to be compared with.
  const std::vector<BYTE> saved = frame_->ProjectStream(kSystemTag);
  std::cout << "Saved the data set: " << saved.size() << " bytes\n";
  PrintEvents();
  VARIANT_BOOL prepared = VARIANT_FALSE;
  hr = frame_->ReleaseDtm(kSystemTag, &prepared);
  if (hr != S_OK) return FailedCall("releasing " + Narrow(kSystemTag) + " (PrepareToRelease)", hr);
  released_ = true;
  PrintEvents();
  // Reopens from the saved stream and stops at Config. No channel is set again, so the values that
  // follow can come only from the data set and not from the device.
  hr = frame_->ReopenDtm(kSystemTag, frame::LifeCycleStep::Config);
  released_ = false;
  if (hr != S_OK) return FailedCall("reopening " + Narrow(kSystemTag) + " (Load, Environment, Config)", hr);
  std::cout << "Released " << Narrow(kSystemTag) << "; reopened it from its data set: Load, Environment, Config accepted\n";
  PrintEvents();
  const Parameters reloaded = parameters(parameterText);
  if (FAILED(hr) || parameterText.empty())
    return FAILED(hr) ? FailedCall("IDtmParameter::GetParameters after the reload", hr) : Failed("IDtmParameter::GetParameters after the reload", "an empty document");
  if (options_.xml) std::cout << Narrow(parameterText) << "\n";
  if (!(reloaded == last))
    return Failed("IDtmParameter::GetParameters after the reload",
                  Describe(reloaded) + " instead of " + Describe(last));
  frame::DataSetTable afterReload;
  outcome = steps_->ReadDataSet(afterReload, false);
  if (outcome.Failed()) return Ended(outcome);
  std::string differences;
  // Walks the rows in their order before the save, so the differences are listed in a steady
  // order. Each row has to exist again with the same value. at() throws when an id of the order
  // has no row.
  for (LONG id : beforeSave.order) {
    const frame::DataSetRow& before = beforeSave.rows.at(id);
    auto found = afterReload.rows.find(id);
    if (found == afterReload.rows.end())
      differences += (differences.empty() ? "" : ", ") + Narrow(before.name) + " missing";
    else if (found->second.value != before.value)
      differences += (differences.empty() ? "" : ", ") + Narrow(before.name) + " " + Narrow(found->second.value) +
                     " instead of " + Narrow(before.value);
  }
  // Finds rows that exist only after the reload, which the loop above cannot see. With 40 rows
  // before and the same 40 plus a new one afterwards, the loop finds nothing and this line reports
  // "41 parameters instead of 40".
  if (afterReload.rows.size() != beforeSave.rows.size())
    differences += (differences.empty() ? "" : ", ") + std::to_string(afterReload.rows.size()) + " parameters instead of " +
                   std::to_string(beforeSave.rows.size());
  if (!differences.empty()) return Failed("the data set after the reload", differences);
  std::string edited;
  // The edited value is added to the line only when its name is found in the table, and its unit
  // only when it has one.
  if (const frame::DataSetRow* row = afterReload.FindByName(Wide(options_.setName)))
    edited = " (" + Narrow(row->name) + " " + Narrow(row->value) + (row->unit.empty() ? "" : " " + Narrow(row->unit)) + ")";
  std::cout << "Parameters after reload: " << Describe(reloaded) << " (same as before); data set (offline): "
            << afterReload.rows.size() << " parameters, values as before the save" << edited << "\n";
  PrintEvents();
  hr = frame_->SaveDtm(kSystemTag);
  if (FAILED(hr)) return FailedCall("IPersistStreamInit::Save after the reload", hr);
  const std::vector<BYTE> again = frame_->ProjectStream(kSystemTag);
  // A stricter check than the tables: the stream may hold data that the DTM's views do not show,
  // and a loss there appears only in the bytes.
  if (again != saved)
    return Failed("IPersistStreamInit::Save after the reload",
                  std::to_string(again.size()) + " bytes that differ from the " + std::to_string(saved.size()) + " saved before");
  std::cout << "Saved again: " << again.size() << " bytes, identical\n";
  PrintEvents();
  hr = frame_->ReleaseDtm(kSystemTag, &prepared);
  if (hr != S_OK) return FailedCall("releasing " + Narrow(kSystemTag) + " (PrepareToRelease)", hr);
  released_ = true;
  PrintEvents();
  // The channel belongs to the frame and not to the DTM, so its requests can still be counted
  // after the release. The device lives on as well, through the shared pointer held here.
  std::cout << "Released " << Narrow(kSystemTag) << ". HART requests on the channel: "
            << frame_->Channel(kNodeTag)->Requests().size() << "\n";
  // What the simulated device carried out, in order: "command" or "command/transaction".
  const std::vector<frame::ServedTransaction> served = device->ServedTransactions();
  std::cout << "Transactions served by the simulated device: " << served.size() << "\n";
  return 0;
}

int RunMainJob(const Options& options) {
  // The registry file: the option, else the one the environment names, else the program's own.
  if (!options.registry.empty()) setenv("VALVEPOS_REGISTRY", options.registry.c_str(), 1);
  else if (!std::getenv("VALVEPOS_REGISTRY") || !*std::getenv("VALVEPOS_REGISTRY"))
    setenv("VALVEPOS_REGISTRY", VALVEPOS_FRAME_REGISTRY, 1);
  // The registry file is settled before this point, because everything that follows, from the
  // registration to the creation of the DTM, looks up its classes there. A failed start returns
  // without CoUninitialize, which must be paired only with a start that succeeded.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::cerr << "valvepos-frame: COM does not start\n";
    return 1;
  }
  int code = 0;
  {
    // The inner scope destroys the job, and with it the frame and the interfaces it holds, before
    // COM is shut down. A pointer released after CoUninitialize could call into a library that is
    // already unloaded.
    MainJob job(options);
    code = job.Run();
  }
  CoFreeUnusedLibraries();
  CoUninitialize();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  // The options are settled before COM or the registry is touched, so a bad command line leaves no
  // trace in the registry file.
  if (!ParseOptions(argc, argv, options, error)) {
    if (error.empty()) {  // --help
      Usage(std::cout);
      return 0;
    }
    std::cerr << "valvepos-frame: " << error << "\n";
    Usage(std::cerr);
    return 2;
  }
  return RunMainJob(options);
}
