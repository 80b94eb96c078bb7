// The expansion of variables embedded in method messages, and the message pages that use it.
#include <gtest/gtest.h>

#include <optional>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/BuiltInEmbedVarBase.h"
#include "DeviceModel/BuiltInLibrary.h"
#include "DeviceModel/BuiltInUIBase.h"
#include "DeviceModel/Communication.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/ParameterFactory.h"
#include "foundation/BaseException.h"
#include "platform/com/ComApi.h"
#include "tests/DeviceModel/support/MethodRig.h"
#include "tests/DeviceModel/support/PageRig.h"

using namespace devicemodel_test;

namespace {

// The method rig with known online values (21 is 12.5, 24 is 2, 20 is percent) and a local
// variable "count" of 7.
struct ExpansionRig {
  ExpansionRig() {
    // An enumeration is expanded to its display text and not to its number, so the text of the
    // unit has to be known before a message refers to parameter 20.
    rig.t.texts.SetText(L"UNITS_PERCENT", L"Percent");
    rig.t.online.GetPrimitiveParameter(kSensorValue)->GetValueWrapper()->SetFloat(12.5f);
    rig.t.online.GetPrimitiveParameter(kSensorDampingValue)->GetValueWrapper()->SetFloat(2.0f);
    // The factory is only a temporary; the variable it creates stays in locals and is found there
    // by its name.
    CParameterFactory(&locals, nullptr).CreateNumericParameter(1, L"count", 20)->SetInt32Value(7);
  }
  MethodRig rig;  // also COM for the test's thread
  // Must stay declared before locals, which is given its address and is destroyed first.
  CBinaryBuffer buffer;
  CMethodVariableVM locals{&buffer, nullptr, L"MethodLocalVariables"};
};

// A page object that only expands.
class Expander : public CBuiltInEmbedVarBase {
 public:
  using CBuiltInEmbedVarBase::CBuiltInEmbedVarBase;
};

// A communication service that does not work by commands.
class PlainCommunication : public ICommunication {
 public:
  // Empty bodies are enough: the one case that uses this class checks only the label of a page
  // that gets no response text from its service.
  void ReadParameter(LONG) override {}
  void WriteParameter(LONG, bool) override {}
  void HandleCommunicationRequest(const CCommunicationServiceRequest&) override {}
  ICommunicationOptimizer* GetCommunicationOptimizer() override { return nullptr; }
  void SetCommunicationOptimizer(ICommunicationOptimizer*) override {}
  void SetLibraryInterfaces(CBaseLibraryInterfaces*) override {}
  void SetActionExecutor(IOperations*) override {}
};

}  // namespace

TEST(BuiltInMessage, ExpandMessage) {
  const ParameterIdList valueAndDamping{kSensorValue, kSensorDampingValue};
  const ParameterIdList value{kSensorValue};
  const ParameterIdList units{kSensorUnits};
  const ParameterIdList unknown{999};
  struct Case {
    const wchar_t* message;
    const ParameterIdList* ids;
    std::optional<std::wstring> expanded;  // none: "Input message is invalid!"
  };
  // A number in braces is an index into the id list, not a parameter id; any other text names a
  // local variable. A format before the brace is accepted but the parameter's own format wins:
  // %5.2f would print 2 as " 2.00", yet the result is "2.000". In "100%%{0}" the first percent
  // sign is plain text and the second opens the reference. Percent signs and braces that form no
  // reference pass unchanged.
  const Case cases[] = {
      {L"Value %{0} at %5.2f{1}", &valueAndDamping, L"Value 12.50 at 2.000"},
      {L"100%%{0}", &value, L"100%12.50"},
      {L"50 %", nullptr, L"50 %"},
      {L"open { and } and %", nullptr, L"open { and } and %"},
      {L"%{count} times", nullptr, L"7 times"},
      {L"in %{0}", &units, L"in Percent"},
      {L"%{1}", &value, std::nullopt},
      {L"%{0}", nullptr, std::nullopt},
      {L"%{0}", &unknown, std::nullopt},
      {L"%{nobody}", nullptr, std::nullopt},
  };
  ExpansionRig x;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new object for each case because the id list is fixed at construction. The object gets a
    // pointer to the list, so the lists are declared outside the table.
    Expander expander(&x.rig.env, &x.locals, c.ids);
    if (c.expanded) {
      EXPECT_EQ(*c.expanded, WText(expander.ExpandMessage(c.message)));
    } else {
      // Covers an index past the list, an index without a list, an id the memory does not know and
      // a name without a variable. All end in the same exception with the same text, and no partly
      // expanded message is returned.
      try {
        expander.ExpandMessage(c.message);
        ADD_FAILURE() << "expanded";
      } catch (const invalid_message_exception& e) {
        EXPECT_STREQ("Input message is invalid!", e.what());
      }
    }
  }
  // Without local variables a name is invalid too.
  Expander noLocals(&x.rig.env, nullptr, nullptr);
  EXPECT_THROW(noLocals.ExpandMessage(L"%{count}"), invalid_message_exception);
}

// The environment is needed only once a numeric reference has to be looked up: plain text passes
// without one. Its absence is reported as a CBaseException, not as an invalid message, because the
// message itself is well formed.
TEST(BuiltInMessage, ANumericReferenceWithoutEnvironmentIsAFrameworkError) {
  // There is no method rig in this test to set up COM for the thread, so the test does it itself.
  ComScope com;
  const ParameterIdList value{kSensorValue};
  Expander expander(nullptr, nullptr, &value);
  EXPECT_EQ(L"no reference", WText(expander.ExpandMessage(L"no reference")));
  try {
    expander.ExpandMessage(L"%{0}");
    ADD_FAILURE() << "expanded";
  } catch (const CBaseException& e) {
    EXPECT_EQ(0x210, e.GetErrorCode());
    // The reported location names CBuiltInPutMessage although an Expander is running: it is a
    // fixed text and does not depend on the class of the object.
    EXPECT_NE(std::wstring::npos, WText(e.GetLocation()).find(L"CBuiltInPutMessage::ExpandMessage"));
  }
}

TEST(BuiltInMessage, MessagePages) {
  const ParameterIdList value{kSensorValue};
  ExpansionRig x;
  // Acknowledge: 600 wide, ok and cancel; the message is expanded before the line feed goes.
  CBuiltInAcknowledge acknowledge(L"test_method_Label", &x.rig.env, &x.locals, L"\nAt %{0} now", &value);
  std::wstring xml = PageRig::Xml(acknowledge);
  EXPECT_EQ(L"At 12.50 now", PageAttribute(xml, L"/MethodPage/ControlData/@label"));
  EXPECT_EQ(L"600", PageAttribute(xml, L"//FdtStaticTextControl[@controlId='2']/OverwriteSize/@controlWidth"));
  EXPECT_EQ(L"OK", PageAttribute(xml, L"//FdtButtonControl[@controlId='3'][@tag='ok']/@label"));
  EXPECT_EQ(L"Cancel", PageAttribute(xml, L"//FdtButtonControl[@controlId='4'][@tag='cancel']/@label"));

  // PutMessage: 400 by 100 whatever the line count, one ok button.
  CBuiltInPutMessage put(L"test_method_Label", &x.rig.env, &x.locals, L"1\n2\n3\n4\n5\n6\n7 %{count}", nullptr);
  xml = PageRig::Xml(put);
  EXPECT_EQ(L"1\n2\n3\n4\n5\n6\n7 7", PageAttribute(xml, L"/MethodPage/ControlData/@label"));
  EXPECT_EQ(L"static_control", PageAttribute(xml, L"/MethodPage/ControlData/@tag"));
  EXPECT_EQ(L"400", PageAttribute(xml, L"//FdtStaticTextControl[@tag='static_control']/OverwriteSize/@controlWidth"));
  EXPECT_EQ(L"100", PageAttribute(xml, L"//FdtStaticTextControl[@tag='static_control']/OverwriteSize/@controlHeight"));
  EXPECT_EQ(L"Test method", PageAttribute(xml, L"//FdtCaptionControl[@controlId='1']/@label"));
  EXPECT_EQ(L"OK", PageAttribute(xml, L"//FdtButtonControl[@controlId='3'][@tag='ok'][@actionId='0'][@groupType='1']/@label"));
  // An empty answer means that no such button exists: this page can only be confirmed.
  EXPECT_EQ(L"", PageAttribute(xml, L"//FdtButtonControl[@tag='cancel']/@tag"));
  EXPECT_EQ(L"ok", PageAttribute(xml, L"/MethodPage/Response/@clicked"));

  // An invalid reference fails the page while it is built.
  EXPECT_THROW(CBuiltInPutMessage(L"test_method_Label", &x.rig.env, &x.locals, L"%{3}", &value),
               invalid_message_exception);
}

// The list text is split at the semicolons and empty entries are dropped: "a;;b;" offers a as 0
// and b as 1. The answer carries this position and not the text, and it becomes the return value.
// An answer that is not a number fails the run, and the body never assigns its result.
TEST(BuiltInMessage, SelectFromList) {
  struct Case {
    const wchar_t* answer;
    LONG result;  // -1: the run fails
  };
  const Case cases[] = {{L"<MethodPage><Response clicked='ok'><Value value='1'/></Response></MethodPage>", 1},
                        {L"<MethodPage><Response clicked='ok'><Value value='x'/></Response></MethodPage>", -1}};
  for (const Case& c : cases) {
    MethodRig r;
    // Declared before the run because the method's step writes to it. It keeps -1 if the call does
    // not return.
    LONG chosen = -1;
    r.method->steps = {[&](CMethod_test_method& m) { chosen = m.GetLibrary()->SelectFromList(L"\nPick\none", nullptr, L"a;;b;"); }};
    RunningMethod run(r, kTestMethod, L"");
    const std::wstring xml = r.t.events.WaitFor(kListener, kMethodPage).text;
    EXPECT_EQ(L"Pick\none", PageAttribute(xml, L"//FdtComboBoxControl[@controlId='2'][@tag='user_selection']/@label"));
    EXPECT_EQ(L"2", PageAttribute(xml, L"//FdtComboBoxControl/OverwriteLabelLines/@labelLines"));
    // The page is parsed here because PageAttribute gives a single value, while this check needs
    // every Choice element.
    IXMLDOMDocument2Ptr page = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
    IXMLDOMNodeListPtr choices = page->selectNodes(L"//FdtComboBoxControl//Choice");
    // Has to stop the test on a mismatch, since the loop below fetches items 0 and 1.
    ASSERT_EQ(2, choices->Getlength());
    std::vector<std::wstring> offered;
    for (long i = 0; i < 2; ++i) offered.push_back(WText(choices->Getitem(i)->Getxml()));
    // The quotes are part of the search, so only a complete attribute value matches; which
    // attribute holds it is left open.
    EXPECT_NE(std::wstring::npos, offered[0].find(L"\"a\"")) << offered[0];
    EXPECT_NE(std::wstring::npos, offered[0].find(L"\"0\"")) << offered[0];
    EXPECT_NE(std::wstring::npos, offered[1].find(L"\"b\"")) << offered[1];
    EXPECT_NE(std::wstring::npos, offered[1].find(L"\"1\"")) << offered[1];
    EXPECT_EQ(L"user_selection", PageAttribute(xml, L"/MethodPage/Response/Value/@tag"));
    // The page proposes the first entry until the user chooses another.
    EXPECT_EQ(L"0", PageAttribute(xml, L"/MethodPage/Response/Value/@value"));
    EXPECT_EQ(L"0", PageAttribute(xml, L"/MethodPage/ControlData/@value"));
    EXPECT_TRUE(r.ops.SetMethodResponse(c.answer));
    EXPECT_EQ(c.result >= 0, run.Result());
    EXPECT_EQ(c.result, chosen);
  }
}

TEST(BuiltInMessage, DisplayResponseStatusPage) {
  struct Case {
    const char* name;
    bool commandBased;
    LONG command;
    LONG code;
    const wchar_t* label;
  };
  // The label is the title text, a colon and a space, then the text found for the command and
  // code. If either has no entry the lead-in stays and nothing follows it. For a service that does
  // not work by commands the whole label is empty.
  const Case cases[] = {
      {"command 34, code 16", true, kWriteDamping, 16, L"Response status: Access restricted"},
      {"a code without entry", true, kWriteDamping, 5, L"Response status: "},
      {"a command without entry", true, 99, 16, L"Response status: "},
      {"a service not command-based", false, kWriteDamping, 16, L""},
  };
  // One rig serves all cases: the pages are only built and read, so no case changes what the next
  // one sees.
  MethodRig r;
  r.t.texts.SetText(L"DISPLAY_RESPONSE_STATUS", L"Response status");
  PlainCommunication plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cast gives both branches the common interface type; two pointers to unrelated classes
    // could not stand in one conditional expression.
    CBuiltInDisplayResponseStatus page(L"test_method_Label", c.commandBased ? static_cast<ICommunication*>(&r.t.service) : &plain, c.command, c.code);
    EXPECT_TRUE(page.IsModal());
    const std::wstring xml = PageRig::Xml(page);
    EXPECT_EQ(c.label, PageAttribute(xml, L"/MethodPage/ControlData/@label"));
    EXPECT_EQ(L"static_control", PageAttribute(xml, L"/MethodPage/ControlData/@tag"));
    EXPECT_EQ(L"400", PageAttribute(xml, L"//FdtStaticTextControl[@controlId='2'][@tag='static_control']/OverwriteSize/@controlWidth"));
    EXPECT_EQ(L"100", PageAttribute(xml, L"//FdtStaticTextControl[@tag='static_control']/OverwriteSize/@controlHeight"));
    // The caption keeps the title text's white space.
    EXPECT_EQ(L"  Test method \t", PageAttribute(xml, L"//FdtCaptionControl[@controlId='1']/@label"));
    EXPECT_EQ(L"OK", PageAttribute(xml, L"//FdtButtonControl[@controlId='3'][@tag='ok'][@actionId='0'][@groupType='1']/@label"));
    EXPECT_EQ(L"", PageAttribute(xml, L"//FdtButtonControl[@tag='cancel']/@tag"));
    EXPECT_EQ(L"ok", PageAttribute(xml, L"/MethodPage/Response/@clicked"));
  }
}

// The same page reached from a running method: the library call supplies the service and the
// title, so the body passes only the command and the code.
TEST(BuiltInMessage, DisplayResponseStatusThroughTheLibrary) {
  MethodRig r;
  r.t.texts.SetText(L"DISPLAY_RESPONSE_STATUS", L"Response status");
  r.method->steps = {[](CMethod_test_method& m) {
    m.GetHARTLibrary()->DisplayResponseStatus(kWriteDamping, 8);
    m.trace.push_back(L"shown");
  }};
  RunningMethod run(r, kTestMethod, L"");
  // Waits for the page before answering, because the method has to be at its question when the
  // answer arrives.
  EXPECT_EQ(L"Response status: Set to nearest possible value", PageLabel(r.t.events.WaitFor(kListener, kMethodPage)));
  EXPECT_TRUE(r.Answer(L"ok"));
  EXPECT_TRUE(run.Result());
  // The entry is added after the library call, so it shows that confirming the page let the body
  // continue.
  EXPECT_EQ(std::vector<std::wstring>{L"shown"}, r.method->trace);
}
