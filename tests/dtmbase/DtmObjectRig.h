// The DTM object in its setting: a stand-in for the device-specific core (a CDTMBase whose hooks
// answer as a test scripts them and record every call), a small COM class that embeds one core
// and forwards each FDT method it offers to the core's worker, registered as a built-in class and
// created by the stand-in frame on its frame thread, and a fixture that closes every DTM it made
// as a frame closes its project.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "documents/DeviceType.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/DTMBaseImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "foundation/BaseException.h"
#include "foundation/StringObject.h"
#include "foundation/XMLLoader.h"
#include "frame/DispatchWithoutTypeInfo.h"
#include "frame/StandInFrame.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "platform/com/Activation.h"
#include "platform/com/AtlCom.h"
#include "platform/com/ComApi.h"
#include "platform/com/Persist.h"
#include "platform/win32/Module.h"
#include "tests/platform/com/PrivateRegistry.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/DtmComObject.h"

namespace dtmobject {

inline constexpr wchar_t kDeviceTag[] = L"PV-101";
inline constexpr wchar_t kSupportedName[] = L"MXT310-V2 <Rev1>";
inline constexpr wchar_t kUnknownName[] = L"TV-100 <Rev1>";

// An FDT device-type document of the name, as the frame passes it to IDtm::InitNew.
inline std::wstring DeviceTypeDocument(const std::wstring& name) {
  std::wstring escaped;
  for (wchar_t c : name) escaped += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : std::wstring(1, c);
  return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='231' deviceTypeId='139'>"
         L"<fdt:VersionInformation name='" + escaped + L"' vendor='Velcora' version='2.1.0' date='2024-03-15'/>"
         L"<fdt:BusCategories><fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9'>"
         L"<fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory></fdt:BusCategories>"
         L"</fdt:DtmDeviceType>";
}

// How a scripted hook of the stand-in core answers.
struct HookAnswer {
  bool answer = true;
  bool throws = false;         // throws CBaseException `code` instead of answering
  bool signalsItself = false;  // Callback_PrepareToReleaseCommunication: the core tells the frame later
  WORD code = DTM_E_INTERNAL;
};

// The device-specific core as the tests need it: it accepts the device types named in
// `supported`, registers one text object with the data set for an accepted device type, and
// answers its boolean hooks as scripted (unscripted: the framework's default). Every hook call is
// recorded as "name(argument)".
class StandInCore : public CDTMBase {
 public:
  StandInCore() { supported.insert(kSupportedName); }

  // --- scripting and the record (any thread) -----------------------------------------------------
  void Script(const std::wstring& hook, HookAnswer answer) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Answers[hook] = answer;
  }
  void ClearScripts() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Answers.clear();
  }
  std::vector<std::wstring> Calls() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Calls;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Calls.clear();
  }
  size_t CallCount(const std::wstring& call) {
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t count = 0;
    for (const std::wstring& c : m_Calls) count += c == call;
    return count;
  }

  std::set<std::wstring> supported;  // set before the frame uses the DTM
  // The data the core keeps in the data set, registered at the device type's set-up.
  CStringObject data;
  // Runs inside Callback_PrepareToRelease, on the frame thread.
  std::function<void()> duringPrepareToRelease;
  // The core's own information document; empty: the framework builds one.
  std::wstring informationDocument;
  // The core's part of the parameter document.
  std::function<void(CDTMParameterDocument*)> fillParameters;
  // The tag that the core took over from the last parameter document it accepted (under m_Lock).
  std::wstring tag = kDeviceTag;
  // The identification document the core answers for a supported device type.
  std::wstring identification = L"<FDT/>";

  // --- the hooks ------------------------------------------------------------------------------------
  void ConfigureLogger() override { Note(L"ConfigureLogger()"); }
  void Callback_SetLanguage(const _bstr_t& language) override { Note(L"Callback_SetLanguage(" + language.wstr() + L")"); }
  bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) override {
    const std::wstring name = deviceType->GetVerInfo_Name().wstr();
    Note(L"Callback_IsDeviceTypeSupported(" + name + L")");
    return supported.count(name) > 0;
  }
  void Callback_SetDeviceType(CDeviceType* deviceType) override {
    Note(L"Callback_SetDeviceType(" + deviceType->GetVerInfo_Name().wstr() + L")");
    GetPersistenceManager()->AddPersistentObject(&data);
  }
  _bstr_t Callback_GetTag() override { return kDeviceTag; }
  void Callback_GetClassID(CLSID* classId) override;
  bool Callback_SetCommunication() override { return Answer(L"Callback_SetCommunication", [&] { return CDTMBase::Callback_SetCommunication(); }); }
  bool Callback_PrepareToReleaseCommunication(bool& signalsItself) override {
    Note(L"Callback_PrepareToReleaseCommunication()");
    HookAnswer scripted;
    if (!Scripted(L"Callback_PrepareToReleaseCommunication", scripted))
      return CDTMBase::Callback_PrepareToReleaseCommunication(signalsItself);
    if (scripted.throws) Throw(scripted.code);
    if (scripted.signalsItself) signalsItself = true;
    return scripted.answer;
  }
  bool Callback_ReleaseCommunication() override {
    return Answer(L"Callback_ReleaseCommunication", [&] { return CDTMBase::Callback_ReleaseCommunication(); });
  }
  bool Callback_PrepareToRelease() override {
    if (duringPrepareToRelease) duringPrepareToRelease();
    return Answer(L"Callback_PrepareToRelease", [&] { return CDTMBase::Callback_PrepareToRelease(); });
  }
  bool Callback_PrepareToDelete() override { return Answer(L"Callback_PrepareToDelete", [&] { return CDTMBase::Callback_PrepareToDelete(); }); }
  _bstr_t Callback_GetInformationDocument() override {
    return informationDocument.empty() ? CDTMBase::Callback_GetInformationDocument() : _bstr_t(informationDocument.c_str());
  }
  void Callback_GetParameters(CDTMParameterDocument* document) override {
    if (fillParameters) fillParameters(document);
  }
  // Takes over the document's tag (the answer: whether it changed) unless scripted.
  bool Callback_SetParameters(CDTMParameterDocument* document) override {
    const _bstr_t newTag = document->GetTag();
    return Answer(L"Callback_SetParameters", [&] {
      std::lock_guard<std::mutex> lock(m_Lock);
      const bool changed = newTag != _bstr_t(tag.c_str());
      tag = newTag.wstr();
      return changed;
    });
  }
  _bstr_t Callback_GetDeviceIdentification(CDeviceType* deviceType, const _bstr_t& protocolId) override {
    Note(L"Callback_GetDeviceIdentification(" + deviceType->GetVerInfo_Name().wstr() + L"," + protocolId.wstr() + L")");
    return identification.c_str();
  }
  _bstr_t Callback_GetVersionInfo() override { return L"2.1.0 (test)"; }
  void Callback_GetItem(const _bstr_t& name, _variant_t& value) override {
    Note(L"Callback_GetItem(" + name.wstr() + L")");
    if (name == _bstr_t(L"Tag")) value = _variant_t(kDeviceTag);
  }
  bool Callback_SetItem(const _bstr_t& name, const _variant_t& value) override {
    return Answer(L"Callback_SetItem", [&] { return CDTMBase::Callback_SetItem(name, value); });
  }
  void Callback_OnChildParameterChanged(const _bstr_t& systemTag) override {
    Note(L"Callback_OnChildParameterChanged(" + systemTag.wstr() + L")");
  }

 private:
  void Note(const std::wstring& call) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Calls.push_back(call);
  }
  bool Scripted(const std::wstring& hook, HookAnswer& answer) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Answers.find(hook);
    if (it == m_Answers.end()) return false;
    answer = it->second;
    return true;
  }
  [[noreturn]] static void Throw(WORD code) { throw CBaseException(L"StandInCore (.\\StandInCore:1)", code, L"scripted"); }
  template <class Default>
  bool Answer(const std::wstring& hook, Default byDefault) {
    Note(hook + L"()");
    HookAnswer scripted;
    if (!Scripted(hook, scripted)) return byDefault();
    if (scripted.throws) Throw(scripted.code);
    return scripted.answer;
  }

  std::mutex m_Lock;
  std::map<std::wstring, HookAnswer> m_Answers;
  std::vector<std::wstring> m_Calls;
};

inline constexpr CLSID CLSID_DtmObject = MakeGuid("8E4D2A61-3B7C-4F05-9A1E-6C2B5D8F7A30");

inline void StandInCore::Callback_GetClassID(CLSID* classId) { *classId = CLSID_DtmObject; }

// The COM class of the tests' DTM: one stand-in core behind the FDT faces.
using CDtmObject = testsupport::DtmComObject<StandInCore, CLSID_DtmObject>;

// The log lines of one level.
inline std::vector<LoggedEntry> LinesAt(const CapturingLogger& log, LONG level) {
  std::vector<LoggedEntry> lines;
  for (const LoggedEntry& e : log.Entries())
    if (e.level == level) lines.push_back(e);
  return lines;
}

// A stand-in frame with the DTM class registered, a private registry and a log of the test's
// own. At the end every DTM of the project is brought to a stage in which the frame can release
// it and the project is closed; no DTM object may be left.
class DtmObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CDtmObject::Register(L"DtmObject.Test.1", L"DtmObject.Test");
    frame_ = std::make_unique<frame::StandInFrame>();
  }
  void TearDown() override {
    for (const std::wstring& tag : frame_->SystemTags()) Settle(tag);
    frame_.reset();
    EXPECT_EQ(CDtmObject::LiveCount(), 0) << "a DTM object was not released";
    CDtmObject::Unregister();
    GetXMLLoader()->ReleaseSchemaCache();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // A new DTM of the project, its sequence run up to `last` with the device type of the name.
  HRESULT AddDtm(const std::wstring& tag, std::optional<frame::LifeCycleStep> last,
                 const std::wstring& deviceType = kSupportedName, const std::wstring& parent = L"") {
    frame::DtmStart start;
    start.deviceType = DeviceTypeDocument(deviceType);
    start.parent = parent;
    start.last = last;
    const HRESULT hr = frame_->CreateDtm(CLSID_DtmObject, tag, start);
    dtm_ = CDtmObject::Latest();
    return hr;
  }
  // The released DTM opened again from its project stream, its sequence run up to `last`.
  HRESULT Reopen(const std::wstring& tag, std::optional<frame::LifeCycleStep> last) {
    const HRESULT hr = frame_->ReopenDtm(tag, last);
    dtm_ = ObjectOf(tag);
    return hr;
  }
  // The core of the DTM made (or opened) last.
  StandInCore& Core() { return dtm_->core; }
  // The DTM state, read on the frame thread.
  LONG State() {
    LONG state = -1;
    frame_->RunOnFrameThread([&] { state = Core().GetState(); });
    return state;
  }
  // Runs a call of the DTM's COM object on the frame thread.
  template <class Itf, class Call>
  HRESULT OnFrame(const std::wstring& tag, Call call) {
    HRESULT hr = E_UNEXPECTED;
    frame_->RunOnFrameThread([&] {
      _com_ptr_t<Itf> face = frame_->DtmObject(tag);
      hr = face ? call(face.GetInterfacePtr()) : E_NOINTERFACE;
    });
    return hr;
  }

  // The DTM object of the project's DTM; null once the frame has let go of it.
  CDtmObject* ObjectOf(const std::wstring& tag) {
    IDtmPtr dtm = frame_->Dtm(tag);
    return dtm ? static_cast<CDtmObject*>(dtm.GetInterfacePtr()) : nullptr;
  }

  // Brings the DTM to a stage that the frame releases it from, with the core's own answers.
  void Settle(const std::wstring& tag) {
    if (CDtmObject* object = ObjectOf(tag)) object->core.ClearScripts();
    for (int step = 0; step < 6; ++step) {
      switch (frame_->Stage(tag)) {
        case frame::DtmStage::Up: frame_->RunStep(tag, frame::LifeCycleStep::PersistInitNew); break;
        case frame::DtmStage::NewCreated:
        case frame::DtmStage::ExistingCreated: frame_->RunStep(tag, frame::LifeCycleStep::Environment); break;
        case frame::DtmStage::Running: frame_->RunStep(tag, frame::LifeCycleStep::Config); break;
        case frame::DtmStage::CommunicationSet: frame_->ReleaseCommunication(tag); break;
        default: return;
      }
    }
  }

  PrivateRegistry registry_;
  CapturingLogger log_;
  std::unique_ptr<frame::StandInFrame> frame_;
  CDtmObject* dtm_ = nullptr;
};

}  // namespace dtmobject
