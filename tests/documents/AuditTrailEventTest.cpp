/*
 * Builds audit trail events for a function call or a changed variable and compares the XML they
 * give with the exact expected text. An event gets its document from one of the two Init calls,
 * and GetXML then validates that document and returns its text. The tests therefore follow this
 * order: initialize, take the text, and look at the exception or the log if a step is refused.
 * They also cover repeated initialization, an event without a document, a template that cannot
 * load and texts that the schema forbids.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "documents/AuditTrailEvent.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/foundation/XmlTestSupport.h"
#include "tests/support/CapturingLogger.h"

namespace {

using writers::Text;

// The documents as the DOM writes them: the white space in front of the root is not part of
// the tree; the runs of four tabs and a space between the tags inside FDT stay.
const std::wstring kHead =
    L"<?xml version=\"1.0\"?>\r\n"
    L"<FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
    L"\t\t\t\t <AuditTrailEvent>\t\t\t\t ";
const std::wstring kTail = L"\t\t\t\t </AuditTrailEvent>\t\t\t\t </FDT>\r\n";

// The text goes into the attribute as it is, so a caller passes it already escaped, for example
// a&lt;b where the event was given a<b.
std::wstring FunctionEvent(const std::wstring& display) {
  return kHead + L"<AuditTrailFunctionEvent fdt:display=\"" + display + L"\"/>" + kTail;
}

// Expects the old value in ChangedFrom ahead of the new one in ChangedTo. The three texts must
// already be escaped, as for FunctionEvent.
std::wstring VariableEvent(const std::wstring& name, const std::wstring& from, const std::wstring& to) {
  return kHead + L"<AuditTrailVariableEvent fdt:name=\"" + name + L"\">\t\t\t\t <ChangedFrom>\t\t\t\t " +
         L"<AuditTrailVariable fdt:display=\"" + from + L"\"/>\t\t\t\t </ChangedFrom>\t\t\t\t <ChangedTo>\t\t\t\t " +
         L"<AuditTrailVariable fdt:display=\"" + to + L"\"/>\t\t\t\t </ChangedTo>\t\t\t\t </AuditTrailVariableEvent>" +
         kTail;
}

class AuditTrailEventTest : public ComThreadTest {
 protected:
  CapturingLogger log;  // the loader's warning when it validates without schemas
};

TEST_F(AuditTrailEventTest, WritesTheTemplatesTextsAsTheyStand) {
  using Init = std::function<void(CAuditTrailEvent&)>;
  // Pairs the calls made on a new event with the whole document that GetXML must return, so stray
  // white space or a changed attribute order also fails the case.
  struct Case {
    const char* what;
    Init init;
    std::wstring expected;
  } const cases[] = {
      {"function event", [](auto& e) { e.InitFunctionEvent(L"Download to device"); },
       FunctionEvent(L"Download to device")},
      {"variable event", [](auto& e) { e.InitVariableEvent(L"f_lower_range", L"0.0", L"4.5"); },
       VariableEvent(L"f_lower_range", L"0.0", L"4.5")},
      {"empty old value", [](auto& e) { e.InitVariableEvent(L"tag", L"", L"PV-101"); },
       VariableEvent(L"tag", L"", L"PV-101")},
      {"texts that need escaping", [](auto& e) { e.InitVariableEvent(L"descriptor", L"a<b & \"c\"", L"x\ty"); },
       VariableEvent(L"descriptor", L"a&lt;b &amp; &quot;c&quot;", L"x&#9;y")},
      // Each initialization starts from a fresh template.
      {"function after variable",
       [](auto& e) {
         // The second call must replace the document, not add to it: the expected text has no
         // trace of the variable event.
         e.InitVariableEvent(L"tag", L"old", L"new");
         e.InitFunctionEvent(L"Upload");
       },
       FunctionEvent(L"Upload")},
      {"variable after function",
       [](auto& e) {
         // The same replacement the other way round, since the two calls fill different elements.
         e.InitFunctionEvent(L"Upload");
         e.InitVariableEvent(L"tag", L"old", L"new");
       },
       VariableEvent(L"tag", L"old", L"new")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAuditTrailEvent event;
    c.init(event);
    EXPECT_EQ(Text(event.GetXML()), c.expected);
  }
}

TEST_F(AuditTrailEventTest, EventsAreValidInBothSchemaFolders) {
  for (const char* version : writers::kSchemaFolders) {
    SCOPED_TRACE(version);
    // Declared ahead of both events, so it exists during their GetXML calls and is destroyed after
    // them at the end of each pass.
    writers::ProcessSchemas schemas(writers::SchemaFolder(version));
    CAuditTrailEvent function;
    function.InitFunctionEvent(L"Reset to factory settings");
    EXPECT_EQ(Text(function.GetXML()), FunctionEvent(L"Reset to factory settings"));
    CAuditTrailEvent variable;
    // Empty texts must still be written as empty attributes, and the document must still validate.
    variable.InitVariableEvent(L"tag", L"", L"");
    EXPECT_EQ(Text(variable.GetXML()), VariableEvent(L"tag", L"", L""));
  }
}

TEST_F(AuditTrailEventTest, WithoutADocumentEveryOperationIsRefused) {
  CAuditTrailEvent event;
  // A new event has no document, so GetXML must throw; IsSet is asserted first because the checks
  // after it mean nothing without a caught exception.
  CBaseException error = CaughtBaseException([&] { event.GetXML(); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
  EXPECT_NE(Text(error.GetLocation()).find(L"CAuditTrailEvent::GetXML"), std::wstring::npos);
}

// A template that does not load (here: on a thread without COM, where no DOM document can be
// created) is logged and drops the event held before.
TEST_F(AuditTrailEventTest, ATemplateThatDoesNotLoadLeavesNoEvent) {
  using Init = std::function<void(CAuditTrailEvent&)>;
  struct Case {
    const wchar_t* location;
    Init init;
  } const cases[] = {
      {L"CAuditTrailEvent::InitFunctionEvent", [](auto& e) { e.InitFunctionEvent(L"Upload"); }},
      {L"CAuditTrailEvent::InitVariableEvent", [](auto& e) { e.InitVariableEvent(L"tag", L"a", L"b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(writers::Narrow(c.location));
    CAuditTrailEvent event;
    // Gives the event a valid document first. Without it, the refusal by GetXML further down would
    // not show that the failed initialization dropped that document.
    event.InitFunctionEvent(L"Download");
    // Lines logged up to here, such as warnings from the first initialization, must not count for
    // the failing one.
    size_t before = log.Entries().size();
    CBaseException initError, xmlError;
    // The new thread never initializes COM. It is joined at once, so the references to the locals
    // stay valid and both exceptions are complete when they are read.
    std::thread([&] {
      initError = CaughtBaseException([&] { c.init(event); });
      xmlError = CaughtBaseException([&] { event.GetXML(); });
    }).join();
    ASSERT_TRUE(initError.IsSet());
    EXPECT_EQ(initError.GetErrorCode(), DTM_E_NOT_INITIALIZED);
    EXPECT_NE(Text(initError.GetLocation()).find(c.location), std::wstring::npos) << Text(initError.GetLocation());
    EXPECT_EQ(xmlError.GetErrorCode(), DTM_E_NOT_INITIALIZED);
    std::vector<LoggedEntry> entries = log.Entries();
    // One line for both calls on the thread: the failed initialization logs, and the refused
    // GetXML adds nothing.
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().level, 1);
    EXPECT_EQ(entries.back().message, L"Failed to create a COM object");
  }
}

// Validation belongs to GetXML: against a schema folder whose data types allow only some display
// texts, an event with another text is built and refused only when its text is taken.
TEST_F(AuditTrailEventTest, TextsAreValidatedWhenTheXmlIsTaken) {
  TemporaryFolder folder("audit-schemas");
  // The display attribute accepts just Upload and Download, while name stays a free string, so the
  // name "mode" passes and only the display texts can be refused.
  folder.Write("FDTDataTypesSchema.xml",
               "<?xml version='1.0'?>\n"
               "<Schema name='FDTDataTypesSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
               "xmlns:dt='urn:schemas-microsoft-com:datatypes'>\n"
               "  <AttributeType name='name' dt:type='string'/>\n"
               "  <AttributeType name='display' dt:type='enumeration' dt:values='Upload Download'/>\n"
               "</Schema>\n");
  // The audit trail schema itself is copied unchanged, so a refusal comes from the narrowed data
  // types.
  std::filesystem::copy_file(writers::SchemaFolder("1.2.1") / "DTMAuditTrailSchema.xml",
                             folder.Path() / "DTMAuditTrailSchema.xml");
  writers::ProcessSchemas schemas(folder.Path());

  CAuditTrailEvent accepted;
  accepted.InitVariableEvent(L"mode", L"Upload", L"Download");
  EXPECT_EQ(Text(accepted.GetXML()), VariableEvent(L"mode", L"Upload", L"Download"));

  using Init = std::function<void(CAuditTrailEvent&)>;
  // In the second event the old value Upload is allowed and the new value Auto is not: one
  // forbidden text is enough to refuse the document.
  Init refused[] = {
      [](auto& e) { e.InitFunctionEvent(L"Reset"); },
      [](auto& e) { e.InitVariableEvent(L"mode", L"Upload", L"Auto"); },
  };
  for (const Init& init : refused) {
    CAuditTrailEvent event;
    // Runs outside CaughtBaseException on purpose: an exception thrown here would fail the test,
    // which shows that building the event does not validate it.
    init(event);
    CBaseException error = CaughtBaseException([&] { event.GetXML(); });
    ASSERT_TRUE(error.IsSet());
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML);
    // The text names the operation that asked for the validation, so the refusal can be traced to
    // GetXML.
    EXPECT_NE(Text(error.GetAdditionalInfo()).find(L"XML validation at -->CAuditTrailEvent::GetXML<-- failed!"),
              std::wstring::npos)
        << writers::Narrow(Text(error.GetAdditionalInfo()));
  }
}

}  // namespace
