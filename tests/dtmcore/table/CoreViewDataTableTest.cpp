// The online user interface's document and edit requests as the shipped library answers them over the
// device's whole parameter table: its calls of IParameterAccess go through the stand-in frame on the
// frame thread to the device model's own user-interface service. The description of the instrument
// mode, its engineering value with the core's announcement to every open user interface, the
// ViewData of a list, and the edit session that reads the pre-edit flag of that ViewData.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/fdt/VantrelLib.h"
#include "tests/dtmbase/NotifiedControl.h"
#include "tests/dtmcore/DtmLibraryRig.h"

namespace dtmcore_test {
namespace {

const wchar_t kTag[] = L"PV-62";
const wchar_t kOnlineProgId[] = L"ValvePosDtm.Online.UICtrl";
constexpr LONG kOnline = 2;
constexpr LONG kInstrumentMode = 87;      // f_inst_mode, an enumeration that starts at 1
constexpr LONG kTravel = 19;              // rlm_travel_data4, a float
constexpr LONG kModeChanged = 0x10000000;  // the core's announcement of an accepted instrument mode
constexpr LONG kEditActionPage = 1600;    // the page shown while pre-edit actions run
const wchar_t kList[] = L"<ListOfControls><Control tag='19'/><Control tag='87'/></ListOfControls>";

class CoreViewDataTableTest : public DtmLibraryTest {
 protected:
  const char* LibraryPath() const override { return VALVEPOS_DTM_PATH; }

  void TearDown() override {
    if (frame_) {
      for (const wchar_t* id : {L"ui-1", L"ui-2"}) {
        VARIANT_BOOL unlocked = VARIANT_FALSE;
        OnFrame<IDTMBaseServices>(kTag, [&](IDTMBaseServices* s) {
          return s->UnregisterActiveXControl(_bstr_t(id), VARIANT_FALSE, &unlocked);
        });
      }
    }
    DtmLibraryTest::TearDown();
  }

  // A new DTM of the shipped library with two online user interfaces open.
  void Start() {
    Register();
    ASSERT_EQ(AddDtm(kTag, frame::LifeCycleStep::PrivateDialogEnabled), S_OK);
    const struct {
      const wchar_t* invokeId;
      NotifiedControl* control;
    } controls[] = {{L"ui-1", &first_}, {L"ui-2", &second_}};
    for (const auto& c : controls) {
      VARIANT_BOOL locked = VARIANT_FALSE;
      ASSERT_EQ(OnFrame<IDTMBaseServices>(kTag, [&](IDTMBaseServices* s) {
                  return s->RegisterActiveXControl(_bstr_t(kOnlineProgId), _bstr_t(c.invokeId), c.control->Unknown(),
                                                   VARIANT_FALSE, &locked);
                }),
                S_OK);
    }
  }

  std::wstring Description(LONG parameterId, LONG* type) {
    BSTR out = nullptr;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) {
                return access->GetParameterDescription(kOnline, parameterId, type, &out);
              }),
              S_OK);
    return Take(out);
  }
  std::wstring SetValue(LONG parameterId, const wchar_t* value) {
    BSTR out = nullptr;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) {
                return access->SetEngineeringValue(kOnline, parameterId, _bstr_t(value), &out);
              }),
              S_OK);
    return Take(out);
  }
  std::wstring ViewData(const std::wstring& list) {
    BSTR out = nullptr;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) {
                return access->GetViewData(kOnline, _bstr_t(list.c_str()), &out);
              }),
              S_OK);
    return Take(out);
  }
  VARIANT_BOOL ManageEditSession(LONG subKind, const std::wstring& text) {
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(OnFrame<IParameterAccess>(kTag, [&](IParameterAccess* access) {
                return access->ManageEditSession(kOnline, subKind, _bstr_t(text.c_str()), &accepted);
              }),
              S_OK);
    return accepted;
  }

  static std::wstring Take(BSTR text) {
    std::wstring copy = text ? text : L"";
    SysFreeString(text);
    return copy;
  }
  static IXMLDOMDocument2Ptr Parse(const std::wstring& xml) {
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
    EXPECT_TRUE(document) << platform::ToUtf8(xml);
    return document;
  }
  static std::wstring Attribute(IXMLDOMNode* node, const wchar_t* xpath) {
    IXMLDOMNodePtr found = node ? node->selectSingleNode(xpath) : nullptr;
    return found ? std::wstring(found->Gettext().length() ? found->Gettext().wstr() : L"") : L"(none)";
  }
  static std::wstring Xml(IXMLDOMNode* node) { return node ? std::wstring(node->Getxml().wstr()) : L"(none)"; }

  static size_t CountOf(NotifiedControl& control, LONG code) {
    size_t count = 0;
    for (const ControlUpdate& update : control.Updates()) count += update.code == code;
    return count;
  }
  // Waits, pumping, until the control has `count` notifications of the code.
  static void AwaitCount(NotifiedControl& control, LONG code, size_t count) {
    control.PumpUntil([&](const std::vector<ControlUpdate>& updates) {
      size_t seen = 0;
      for (const ControlUpdate& update : updates) seen += update.code == code;
      return seen >= count;
    });
  }
  // Pumps the test thread a short while: for the checks that nothing more arrives.
  static void PumpAWhile() {
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Threading::WaitWithMessagePump(1, &never, FALSE, 200);
    CloseHandle(never);
  }

  // Outlive the DTM's user-interface manager, which may hold them until it ends.
  NotifiedControl first_;
  NotifiedControl second_;
};

TEST_F(CoreViewDataTableTest, TheInstrumentModesDescriptionIsAnEnumerationAtItsStartValue) {
  Start();
  LONG type = -1;
  const std::wstring description = Description(kInstrumentMode, &type);
  EXPECT_EQ(type, 2);
  IXMLDOMDocument2Ptr document = Parse(description);
  ASSERT_TRUE(document);
  EXPECT_EQ(Attribute(document, L"/ControlData/@parameterID"), L"87");
  EXPECT_EQ(Attribute(document, L"/ControlData/@value"), L"1");
}

// A refused value answers the enumeration's text and tells no user interface; an accepted one
// answers nothing and is announced to each open one, once. The refused value comes first: had it
// been announced, its notification would stand before the accepted one's in the one queue of the
// user-interface manager and a second one would follow.
TEST_F(CoreViewDataTableTest, AnAcceptedInstrumentModeIsAnnouncedToEveryOpenUserInterface) {
  Start();
  EXPECT_EQ(SetValue(kInstrumentMode, L"5"), L"The value is not defined.");
  EXPECT_EQ(SetValue(kInstrumentMode, L"0"), L"");
  for (NotifiedControl* control : {&first_, &second_}) AwaitCount(*control, kModeChanged, 1);
  PumpAWhile();
  EXPECT_EQ(CountOf(first_, kModeChanged), 1u);
  EXPECT_EQ(CountOf(second_, kModeChanged), 1u);

  LONG type = -1;
  IXMLDOMDocument2Ptr document = Parse(Description(kInstrumentMode, &type));
  ASSERT_TRUE(document);
  EXPECT_EQ(Attribute(document, L"/ControlData/@value"), L"0");
}

// The ViewData of a list holds the descriptions of its parameters, in its order, as the
// parameters' own descriptions give them, and no listed parameter has a pre-edit action.
TEST_F(CoreViewDataTableTest, TheViewDataOfAListHoldsTheDescriptionsOfItsParameters) {
  Start();
  IXMLDOMDocument2Ptr viewData = Parse(ViewData(kList));
  ASSERT_TRUE(viewData);
  EXPECT_EQ(Attribute(viewData, L"/ViewData/@preEditActionFlag"), L"0");
  IXMLDOMNodeListPtr elements = viewData->selectNodes(L"/ViewData/ControlData");
  ASSERT_EQ(elements->Getlength(), 2);
  const LONG ids[] = {kTravel, kInstrumentMode};
  for (long i = 0; i < 2; ++i) {
    SCOPED_TRACE(ids[i]);
    IXMLDOMNodePtr element = elements->Getitem(i);
    EXPECT_EQ(Attribute(element, L"@parameterID"), std::to_wstring(ids[i]));
    LONG type = -1;
    IXMLDOMDocument2Ptr own = Parse(Description(ids[i], &type));
    ASSERT_TRUE(own);
    EXPECT_EQ(Xml(element), Xml(own->GetdocumentElement()));
  }
  EXPECT_EQ(Attribute(elements->Getitem(1), L"@value"), L"1");
}

// Request 12 over parameters without pre-edit actions: the ViewData's flag is "0", so the session
// shows no page and queues nothing.
TEST_F(CoreViewDataTableTest, AnEditSessionOverParametersWithoutPreEditActionsSendsNoPage) {
  Start();
  EXPECT_EQ(ManageEditSession(12, kList), VARIANT_FALSE);
  PumpAWhile();
  EXPECT_EQ(CountOf(first_, kEditActionPage), 0u);
  EXPECT_EQ(CountOf(second_, kEditActionPage), 0u);
  EXPECT_TRUE(Frame().Faults().empty());
}

}  // namespace
}  // namespace dtmcore_test
