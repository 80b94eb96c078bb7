// What the frame and the DTM's user interfaces ask of the DTM object besides the outgoing
// documents: the incoming parameter document, the device identification, the channels, and the
// services for user interfaces (texts, the data-set lock, the DTM's state, the core's items).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/Channel.h"
#include "dtmbase/UIManager.h"
#include "platform/com/ErrorInfo.h"
#include "support/DtmPelliumClasses.h"
#include "tests/dtmbase/DtmObjectRig.h"
#include "tests/dtmbase/NotifiedControl.h"

namespace dtmobject {
namespace {

using frame::LifeCycleStep;
using frame::SchemaSet;
constexpr wchar_t kTag[] = L"Positioner_1";
constexpr wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
constexpr wchar_t kRejected[] = L"The parameter document was not accepted";

std::wstring AsWritten(const std::wstring& xml) {
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  EXPECT_EQ(document->loadXML(xml.c_str()), VARIANT_TRUE) << xml;
  return document->Getxml().wstr();
}

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::wstring::npos) << from;
  if (at != std::wstring::npos) text.replace(at, from.size(), to);
  return text;
}

std::wstring UserInformation(const std::wstring& attributes) {
  return L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation " + attributes +
         L" administrator='0' oemService='0'/></FDT>";
}

class DtmServicesTest : public DtmObjectTest {
 protected:
  // A frame of these settings in place of the fixture's (before any DTM is made).
  void UseFrame(frame::FrameSettings settings) {
    frame_.reset();
    frame_ = std::make_unique<frame::StandInFrame>(settings);
  }
  void Configured() { ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK); }

  // The error messages the frame has received, in order.
  std::vector<std::wstring> ErrorMessages() {
    std::vector<std::wstring> messages;
    for (const frame::CallRecord& call : frame_->Calls(L"IDtmEvents::OnErrorMessage")) messages.push_back(call.arguments.at(1));
    return messages;
  }

  std::wstring OwnParameters() {
    std::wstring text;
    EXPECT_EQ(OnFrame<IDtmParameter>(kTag, [&](IDtmParameter* p) {
                BSTR out = nullptr;
                const HRESULT hr = p->GetParameters(nullptr, &out);
                text = out ? out : L"";
                SysFreeString(out);
                return hr;
              }),
              S_OK);
    return text;
  }
  VARIANT_BOOL SetParameters(const std::wstring& document) {
    VARIANT_BOOL accepted = 99;
    EXPECT_EQ(OnFrame<IDtmParameter>(kTag, [&](IDtmParameter* p) {
                return p->SetParameters(nullptr, _bstr_t(document.c_str()), &accepted);
              }),
              S_OK);
    return accepted;
  }
  std::wstring Identification(const std::wstring& deviceType, const wchar_t* protocolId) {
    std::wstring text = L"<null>";
    EXPECT_EQ(OnFrame<IDtmInformation2>(kTag, [&](IDtmInformation2* i) {
                BSTR out = nullptr;
                const HRESULT hr = i->GetDeviceIdentificationInformation(_bstr_t(deviceType.c_str()), _bstr_t(protocolId), &out);
                if (out) text = out;
                SysFreeString(out);
                return hr;
              }),
              S_OK);
    return text;
  }
  template <class Call>
  HRESULT Services(Call call) {
    return OnFrame<IDTMBaseServices>(kTag, call);
  }
  LONG DataSetState() {
    LONG state = -1;
    frame_->RunOnFrameThread([&] { state = Core().GetDataSetState(); });
    return state;
  }

  NotifiedControl control;  // outlives the frame
};

// --- the incoming parameter document -------------------------------------------------------------

// An observer, or a frame whose user information names no level, may not write the parameters:
// two error messages, nothing locked.
TEST_F(DtmServicesTest, AnObserverCannotWriteTheParameters) {
  for (const std::wstring& user : {UserInformation(L"userLevel='observer'"), UserInformation(L"")}) {
    SCOPED_TRACE(user);
    frame::FrameSettings settings;
    settings.userInformation = user;
    UseFrame(settings);
    Configured();
    const std::wstring document = OwnParameters();
    frame_->ClearCalls();
    EXPECT_EQ(SetParameters(document), VARIANT_FALSE);
    EXPECT_EQ(ErrorMessages(), (std::vector<std::wstring>{L"Permission not granted due to user level", kRejected}));
    EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), 0u);
    EXPECT_EQ(Core().CallCount(L"Callback_SetParameters()"), 0u);
  }
}

// A document that does not load, or not in the parameter namespace, is refused with the cause and
// the fixed message; a document in the namespace that the frame's schemas refuse too. The lock is
// taken only for a document that loads, and given back.
TEST_F(DtmServicesTest, ARefusedDocumentGivesTwoMessagesAndTheLockBack) {
  Configured();
  const std::wstring own = OwnParameters();
  const struct {
    const char* name;
    std::wstring document;
    size_t locks;
  } cases[] = {
      {"another namespace", L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml'><Functions/></FDT>", 1},
      {"refused by the schemas", Replaced(own, L"<DtmDevice", L"<Unknown/><DtmDevice"), 1},
      {"not XML", L"<FDT xmlns='x-schema:DTMParameterSchema.xml'>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->ClearCalls();
    EXPECT_EQ(SetParameters(c.document), VARIANT_FALSE);
    EXPECT_EQ(ErrorMessages(), (std::vector<std::wstring>{L"Invalid XML format", kRejected}));
    EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), c.locks);
    EXPECT_EQ(frame_->CallCount(L"IFdtContainer::UnlockDataSet"), c.locks);
    EXPECT_EQ(Core().CallCount(L"Callback_SetParameters()"), 0u);
  }
}

// The core takes the document over: a new tag makes the data set validly modified and asks the
// frame once to save it; the same tag changes nothing. A data set held by another party refuses
// the document without a message.
TEST_F(DtmServicesTest, TheCoreTakesOverTheDocument) {
  Configured();
  const std::wstring own = OwnParameters();
  ASSERT_NE(own.find(kDeviceTag), std::wstring::npos) << own;

  // The new DTM's data set is saved first: an unlock saves a data set that is already dirty.
  ASSERT_EQ(frame_->SaveDtm(kTag), S_OK);
  frame_->ClearCalls();
  EXPECT_EQ(SetParameters(own), VARIANT_TRUE);
  EXPECT_EQ(DataSetState(), 0);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::SaveRequest"), 0u);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), 1u);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::UnlockDataSet"), 1u);

  frame_->ClearCalls();
  EXPECT_EQ(SetParameters(Replaced(own, kDeviceTag, L"PV-202")), VARIANT_TRUE);
  EXPECT_EQ(Core().tag, L"PV-202");
  EXPECT_EQ(DataSetState(), 1);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::SaveRequest"), 1u);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), 1u);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::UnlockDataSet"), 1u);
  EXPECT_TRUE(ErrorMessages().empty());

  ASSERT_EQ(frame_->LockByOtherParty(kTag, L"someone"), S_OK);
  frame_->ClearCalls();
  EXPECT_EQ(SetParameters(Replaced(own, kDeviceTag, L"PV-303")), VARIANT_FALSE);
  EXPECT_TRUE(frame_->Calls().empty());
  EXPECT_EQ(Core().tag, L"PV-202");
  ASSERT_EQ(frame_->UnlockByOtherParty(kTag, L"someone"), S_OK);
}


// A core that fails: its error and the fixed message; the hold is given back.
TEST_F(DtmServicesTest, AFailingCoreIsReportedAndTheLockGivenBack) {
  Configured();
  const std::wstring own = OwnParameters();
  Core().Script(L"Callback_SetParameters", HookAnswer{true, true});
  frame_->ClearCalls();
  EXPECT_EQ(SetParameters(own), VARIANT_FALSE);
  const std::vector<std::wstring> messages = ErrorMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], kRejected);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::UnlockDataSet"), 1u);
}

// --- the device identification -------------------------------------------------------------------

TEST_F(DtmServicesTest, DeviceIdentificationAndItsMessages) {
  const struct {
    const char* name;
    SchemaSet schemas;
    std::wstring deviceType;
    const wchar_t* protocol;
    const wchar_t* message;  // null: none
    bool delivered;
  } cases[] = {
      {"supported", SchemaSet::Fdt121, DeviceTypeDocument(kSupportedName), kHart, nullptr, true},
      {"protocol not listed", SchemaSet::Fdt121, DeviceTypeDocument(kSupportedName), L"{OTHER}", L"Protocol is not supported",
       false},
      {"device type not supported", SchemaSet::Fdt121, DeviceTypeDocument(kUnknownName), kHart,
       L"Device type not supported", false},
      {"no protocol schema folder", SchemaSet::None, DeviceTypeDocument(kSupportedName), kHart,
       L"Protocol specific schema not found", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame::FrameSettings settings;
    settings.schemas = c.schemas;
    UseFrame(settings);
    Configured();
    Core().identification = L"<FDT xmlns='x-schema:DTMIdentSchema.xml'/>";
    frame_->ClearCalls();
    EXPECT_EQ(Identification(c.deviceType, c.protocol), c.delivered ? Core().identification : L"<null>");
    EXPECT_EQ(ErrorMessages(), c.message ? std::vector<std::wstring>{c.message} : std::vector<std::wstring>{});
  }
}

// --- the channels ----------------------------------------------------------------------------------

// Each GetChannels hands out its own reference to the one dictionary; the DTM's own code enters
// channels in it.
TEST_F(DtmServicesTest, TheChannelDictionary) {
  Configured();
  IFdtChannelCollection* first = nullptr;
  IFdtChannelCollection* second = nullptr;
  ASSERT_EQ(OnFrame<IDtmChannel>(kTag, [&](IDtmChannel* c) { return c->GetChannels(&first); }), S_OK);
  ASSERT_EQ(OnFrame<IDtmChannel>(kTag, [&](IDtmChannel* c) { return c->GetChannels(&second); }), S_OK);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  frame_->RunOnFrameThread([&] {
    EXPECT_EQ(Core().GetChannelDictionary().GetInterfacePtr(), first);
    first->Release();
    second->Release();
    // The frame link keeps its own reference.
    IFdtChannelCollectionPtr dictionary = Core().GetChannelDictionary();
    ASSERT_TRUE(dictionary);
    IFdtChannelPtr channel;
    ASSERT_EQ(CoCreateInstance(CLSID_CStandInChannel, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFdtChannel),
                               reinterpret_cast<void**>(&channel)),
              S_OK);
    Core().AddChannel(L"PV", channel);
    LONG count = 0;
    EXPECT_EQ(dictionary->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
  });
}

TEST_F(DtmServicesTest, CreateChannelMakesAnInitializedChannel) {
  Configured();
  frame_->RunOnFrameThread([&] {
    IFdtChannelPtr channel = Core().CreateChannel(4, &Core(), nullptr, nullptr, 9);
    ASSERT_TRUE(channel);
    auto* created = static_cast<CChannel*>(channel.GetInterfacePtr());
    EXPECT_EQ(created->GetModes(), 4);
    EXPECT_EQ(created->GetOwner(), &Core());
    EXPECT_EQ(created->GetRequestHandler(), nullptr);
    EXPECT_EQ(created->GetParameterHandler(), nullptr);
    EXPECT_EQ(created->GetHandlerContext(), 9);
  });
}

// --- the services for user interfaces --------------------------------------------------------------

TEST_F(DtmServicesTest, TheDtmInfoDocument) {
  ASSERT_EQ(AddDtm(kTag, LifeCycleStep::Environment), S_OK);
  // Without a device type: "<DTMInfo/>" and the reported failure.
  BSTR document = nullptr;
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->GetDTMInfo(&document); }), static_cast<HRESULT>(0x80040210));
  EXPECT_EQ(std::wstring(document), L"<DTMInfo/>");
  SysFreeString(document);

  ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::InitNew), S_OK);
  ASSERT_EQ(frame_->RunStep(kTag, LifeCycleStep::Config), S_OK);
  document = nullptr;
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->GetDTMInfo(&document); }), S_OK);
  EXPECT_EQ(std::wstring(document),
            AsWritten(L"<DTMInfo state='Configured' dataSetState='default' tag='PV-101' name='MXT310-V2 &lt;Rev1&gt;' "
                      L"userLevel='planningEngineer' isPrivateDialogEnabled='0' modifiedInDevice='0'/>"));
  SysFreeString(document);
}

TEST_F(DtmServicesTest, ItemsOfTheCore) {
  Configured();
  VARIANT value;
  value.vt = VT_I4;
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->GetItem(_bstr_t(L"Unknown"), &value); }), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->GetItem(_bstr_t(L"Tag"), &value); }), S_OK);
  EXPECT_EQ(_variant_t(value, false), _variant_t(kDeviceTag));

  VARIANT_BOOL done = 99;
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->SetItem(_bstr_t(L"ShowHelp"), _variant_t(L"5"), &done); }), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);

  HookAnswer notFound{true, true};
  notFound.code = DTM_E_ITEM_NOT_FOUND;
  Core().Script(L"Callback_SetItem", notFound);
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->SetItem(_bstr_t(L"Unknown"), _variant_t(L"1"), &done); }),
            static_cast<HRESULT>(0x8004020C));
  EXPECT_EQ(done, VARIANT_FALSE);
}

TEST_F(DtmServicesTest, TextsAndVersion) {
  Configured();
  BSTR text = nullptr;
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->GetText(_bstr_t(L"NO_SUCH_KEY"), &text); }), S_OK);
  EXPECT_EQ(std::wstring(text), L"##NO_SUCH_KEY");
  SysFreeString(text);
  text = nullptr;
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->GetVersionInfo(&text); }), S_OK);
  EXPECT_EQ(std::wstring(text), L"2.1.0 (test)");
  SysFreeString(text);
  EXPECT_EQ(Services([](IDTMBaseServices* s) { return s->GetText(nullptr, nullptr); }), E_POINTER);
  EXPECT_EQ(Services([](IDTMBaseServices* s) { return s->GetDTMInfo(nullptr); }), E_POINTER);
}

// A user interface registered with the lock takes a hold of the data-set lock (only VARIANT_TRUE
// asks for it), and its unregistration with unlock gives it back; a refused lock leaves the
// control registered.
TEST_F(DtmServicesTest, UserInterfacesRegisterWithTheDataSetLock) {
  Configured();
  auto registerControl = [&](const wchar_t* invokeId, VARIANT_BOOL lock) {
    VARIANT_BOOL locked = 99;
    EXPECT_EQ(Services([&](IDTMBaseServices* s) {
                return s->RegisterActiveXControl(_bstr_t(L"ValvePosDtm.Online.UICtrl"), _bstr_t(invokeId), control.Unknown(),
                                                 lock, &locked);
              }),
              S_OK);
    return locked;
  };
  auto unregisterControl = [&](const wchar_t* invokeId, VARIANT_BOOL unlock) {
    VARIANT_BOOL unlocked = 99;
    EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->UnregisterActiveXControl(_bstr_t(invokeId), unlock, &unlocked); }),
              S_OK);
    return unlocked;
  };
  auto registered = [&] {
    bool busy = false;
    frame_->RunOnFrameThread([&] { busy = Core().GetUIManager()->IsBusy(); });
    return busy;
  };

  frame_->ClearCalls();
  EXPECT_EQ(registerControl(L"{ui-1}", VARIANT_TRUE), VARIANT_TRUE);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), 1u);
  EXPECT_TRUE(registered());
  EXPECT_EQ(unregisterControl(L"{ui-1}", VARIANT_TRUE), VARIANT_TRUE);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::UnlockDataSet"), 1u);
  EXPECT_FALSE(registered());

  frame_->ClearCalls();
  EXPECT_EQ(registerControl(L"{ui-2}", 1), VARIANT_TRUE);
  EXPECT_EQ(unregisterControl(L"{ui-2}", VARIANT_FALSE), VARIANT_TRUE);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::LockDataSet"), 0u);
  EXPECT_EQ(frame_->CallCount(L"IFdtContainer::UnlockDataSet"), 0u);

  ASSERT_EQ(frame_->LockByOtherParty(kTag, L"someone"), S_OK);
  EXPECT_EQ(registerControl(L"{ui-3}", VARIANT_TRUE), VARIANT_FALSE);
  EXPECT_TRUE(registered());
  EXPECT_EQ(unregisterControl(L"{ui-3}", VARIANT_FALSE), VARIANT_TRUE);
  ASSERT_EQ(frame_->UnlockByOtherParty(kTag, L"someone"), S_OK);

  // The services' own lock calls count the same way.
  VARIANT_BOOL result = 99;
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->LockDataSet(&result); }), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->UnlockDataSet(&result); }), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_EQ(Services([&](IDTMBaseServices* s) { return s->UnlockDataSet(&result); }), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
}

}  // namespace
}  // namespace dtmobject
