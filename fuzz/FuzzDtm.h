// What the DTM-object targets share: a DTM object of the framework (a CDTMBase core in the tests'
// COM class that forwards the FDT faces to the core's workers), registered as a built-in class,
// and a stand-in frame that creates it on its frame thread and moves it through the frame's order
// of calls. Each input gets a frame of its own; when it goes, every DTM object must have gone with
// it and the frame must have seen nothing wrong in what the DTMs told it.
#pragma once

#include <atomic>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "communication/HART/SlaveAddressInfo.h"
#include "documents/DTMParameterDocument.h"
#include "documents/DeviceType.h"
#include "dtmbase/DTMBase.h"
#include "dtmbase/PersistenceManager.h"
#include "foundation/StringObject.h"
#include "frame/StandInFrame.h"
#include "fuzz/FuzzSupport.h"
#include "platform/com/ComApi.h"
#include "tests/support/DtmComObject.h"

namespace fuzzdtm {

inline constexpr wchar_t kSupportedName[] = L"MXT310-V2 <Rev1>";
inline constexpr CLSID CLSID_FuzzDtm = MakeGuid("3F6B1C2D-8A47-4E59-B0D3-71C5E9A24F18");

// Up to `count` bytes from `from` in hexadecimal, for a report.
inline std::wstring Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (size_t i = from; i < bytes.size() && i < from + count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// A device-type document the core takes.
inline std::wstring SupportedDeviceType() {
  return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='231' deviceTypeId='139'>"
         L"<fdt:VersionInformation name='MXT310-V2 &lt;Rev1&gt;' vendor='Velcora' version='2.1.0' date='2024-03-15'/>"
         L"<fdt:BusCategories><fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9'>"
         L"<fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory></fdt:BusCategories>"
         L"</fdt:DtmDeviceType>";
}

// The device-specific core: takes the device types whose name starts with "MXT" and keeps one
// text in the data set; every other hook answers as the framework does.
class Core : public CDTMBase {
 public:
  bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) override {
    return deviceType->GetVerInfo_Name().wstr().rfind(L"MXT", 0) == 0;
  }
  void Callback_SetDeviceType(CDeviceType*) override { GetPersistenceManager()->AddPersistentObject(&data); }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  _bstr_t Callback_GetVersionInfo() override { return L"2.1.0"; }
  void Callback_GetClassID(CLSID* classId) override { *classId = CLSID_FuzzDtm; }

  CStringObject data;
};

using CFuzzDtm = testsupport::DtmComObject<Core, CLSID_FuzzDtm>;

inline constexpr CLSID CLSID_FuzzParameterDtm = MakeGuid("9C2E4B71-5D08-4A3F-8E61-2B7D0F93C5A4");

// A core that also keeps what a frame writes with a parameter document: the DTM's tag and the
// HART bus information (the device's polling address), both in the data set behind the text of
// the plain core. The document is read whole before anything is taken, so that a document that
// fails to read leaves both as they were. Only on the frame thread.
class ParameterCore : public Core {
 public:
  ParameterCore() { tag.SetValue(L"PV-101"); }
  void Callback_SetDeviceType(CDeviceType* deviceType) override {
    Core::Callback_SetDeviceType(deviceType);
    GetPersistenceManager()->AddPersistentObject(&tag);
    GetPersistenceManager()->AddPersistentObject(&bus);
  }
  _bstr_t Callback_GetTag() override { return tag.GetValue(); }
  void Callback_GetClassID(CLSID* classId) override { *classId = CLSID_FuzzParameterDtm; }
  // The bus information once the device has an address.
  void Callback_GetParameters(CDTMParameterDocument* document) override {
    if (bus.GetSlaveAddressText().length() > 0) document->SetBusInformation(&bus);
  }
  // A tag that is not empty, and the bus information when the document names another address.
  bool Callback_SetParameters(CDTMParameterDocument* document) override {
    const _bstr_t newTag = document->GetTag();
    CSlaveAddressInfo read;
    const bool hasBus = document->GetBusInformation(&read);
    bool changed = false;
    if (newTag.length() > 0 && newTag != tag.GetValue()) {
      tag.SetValue(newTag);
      changed = true;
    }
    if (hasBus && !read.IsEqual(&bus)) {
      bus.Parse(document->GetXML());
      changed = true;
    }
    return changed;
  }

  CStringObject tag;
  CSlaveAddressInfo bus;
};

using CParameterDtm = testsupport::DtmComObject<ParameterCore, CLSID_FuzzParameterDtm>;

// Once per process, after fuzz::Initialize.
inline void Initialize() {
  CFuzzDtm::Register(L"FuzzDtm.1", L"FuzzDtm");
  CParameterDtm::Register(L"FuzzParameterDtm.1", L"FuzzParameterDtm");
}

// A frame for one input, whose DTMs are objects of the class DtmClass. Its end closes the project;
// then no DTM object may be left, and the frame must have found nothing wrong in the DTMs' calls.
template <class DtmClass>
class FrameOf {
 public:
  explicit FrameOf(frame::FrameSettings settings = {}) : frame_(std::make_unique<frame::StandInFrame>(std::move(settings))) {}
  ~FrameOf() {
    std::wstring steps;
    for (const std::wstring& tag : frame_->SystemTags()) {
      Settle(tag);
      steps += tag + L": " + Steps(tag) + L"\n";
    }
    const std::vector<frame::DtmFault> faults = frame_->Faults();
    frame_.reset();
    fuzz::PumpMessages();
    if (!faults.empty())
      fuzz::Fail("the frame found a fault in a DTM's call", faults[0].node + L": " + faults[0].call + L": " + faults[0].fault);
    if (DtmClass::LiveCount() != 0) fuzz::Fail("a DTM object outlived its frame", steps);
  }
  FrameOf(const FrameOf&) = delete;
  FrameOf& operator=(const FrameOf&) = delete;

  frame::StandInFrame& operator*() { return *frame_; }
  frame::StandInFrame* operator->() { return frame_.get(); }

  // The DTM's state, read on the frame thread; -1 without the object.
  LONG State(const std::wstring& tag) {
    LONG state = -1;
    frame_->RunOnFrameThread([&] {
      if (DtmClass* dtm = Object(tag)) state = dtm->core.GetState();
    });
    return state;
  }

  // The steps the frame ran for the DTM with their results, and the DTM's state, for a report.
  std::wstring Steps(const std::wstring& tag) {
    std::wstring text;
    for (const frame::StepOutcome& s : frame_->LifeCycle(tag).steps) {
      wchar_t hr[16];
      swprintf(hr, 16, L"%08X", static_cast<unsigned>(s.hr));
      text += std::wstring(frame::LifeCycleStepName(s.step)) + L" " + hr + (s.result == VARIANT_TRUE ? L" true; " : L" false; ");
    }
    return text + L"state " + std::to_wstring(State(tag));
  }

  // IPersistStreamInit::GetSizeMax and Save (clearing the dirty flag) on the frame thread: the
  // bytes written, or nullopt when either failed. A failure must be clean: a failed HRESULT, and
  // a size that was announced must be the size written.
  std::optional<std::vector<uint8_t>> Save(const std::wstring& tag) {
    std::optional<std::vector<uint8_t>> saved;
    frame_->RunOnFrameThread([&] {
      DtmClass* dtm = Object(tag);
      if (!dtm) return;
      IPersistStreamInit* persist = static_cast<IPersistStreamInit*>(dtm);
      ULARGE_INTEGER size;
      size.QuadPart = 0;
      const HRESULT sized = persist->GetSizeMax(&size);
      CComPtr<IStream> stream = fuzz::StreamOf(nullptr, 0);
      if (FAILED(persist->Save(stream, TRUE))) return;
      saved = fuzz::BytesOf(stream);
      if (FAILED(sized)) fuzz::Fail("a data set saves but its size is unknown");
      if (size.QuadPart != saved->size()) fuzz::Fail("a data set saves in another size than it announces");
    });
    return saved;
  }

  // The framework's object of the project's DTM; null once the frame has let go of it. Only on
  // the frame thread.
  DtmClass* Object(const std::wstring& tag) {
    IDtmPtr dtm = frame_->Dtm(tag);
    return dtm ? static_cast<DtmClass*>(dtm.GetInterfacePtr()) : nullptr;
  }

 private:
  // Brings the DTM to a stage that the frame releases it from.
  void Settle(const std::wstring& tag) {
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

  std::unique_ptr<frame::StandInFrame> frame_;
};

using Frame = FrameOf<CFuzzDtm>;
using ParameterFrame = FrameOf<CParameterDtm>;

}  // namespace fuzzdtm
