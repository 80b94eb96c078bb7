// The device list that the frame passes to a channel: loaded with validation against the frame's
// DTMDeviceListSchema (the process-wide schema cache loaded from the frame's schema folder), its
// Device elements in document order with or without the devList prefix, and written back with
// the changes made to the elements.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "communication/DtmDeviceList.h"
#include "foundation/BaseException.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "tests/foundation/XmlTestSupport.h"

namespace {

// The same three devices as in kDefaultNamespace, with the namespace bound to a prefix. Both texts
// must give the same tags, so a change to the devices here belongs there too.
const std::wstring kPrefixed =
    L"<?xml version='1.0'?>\n"
    L"<devList:FDT xmlns:devList='x-schema:DTMDeviceListSchema.xml'>\n"
    L"<devList:DeviceList>\n"
    L"<devList:Device tag='TV-1' address='1'/>\n"
    L"<devList:Device tag='TV-2' address='2'/>\n"
    L"<devList:Device tag='TV-3' address='3'/>\n"
    L"</devList:DeviceList>\n"
    L"</devList:FDT>\n";

const std::wstring kDefaultNamespace =
    L"<?xml version='1.0'?>\n"
    L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'>\n"
    L"<DeviceList>\n"
    L"<Device tag='TV-1' address='1'/>\n"
    L"<Device tag='TV-2' address='2'/>\n"
    L"<Device tag='TV-3' address='3'/>\n"
    L"</DeviceList>\n"
    L"</FDT>\n";

// DeviceList is present but holds nothing except a line break, so the document is loaded and the
// count is still 0. That differs from a list that was never loaded, which has no text at all.
const std::wstring kWithoutDevices =
    L"<?xml version='1.0'?>\n<FDT xmlns='x-schema:DTMDeviceListSchema.xml'>\n<DeviceList>\n</DeviceList>\n</FDT>\n";

// What the operation threw; not set when it returned.
CBaseException Thrown(const std::function<void()>& operation) {
  // Other exception types are not caught here. They leave the helper and fail the test, so they
  // cannot pass for the expected error.
  try {
    operation();
  } catch (const CBaseException& error) {
    return error;
  }
  // A default-constructed exception reports IsSet() as false, which is why the tests assert
  // IsSet() before they look at the code.
  return CBaseException();
}

std::wstring AttributeOf(const CDtmDevice& device, const wchar_t* name) {
  IXMLDOMElementPtr element = device.GetElement();
  if (!element) return L"<no element>";
  _variant_t value = element->getAttribute(name);
  // MSXML returns a null variant for an attribute that does not exist, so the type is checked
  // before bstrVal is read. The markers in angle brackets keep a missing element or attribute
  // apart from an empty value.
  return value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"<absent>";
}

std::vector<std::wstring> Tags(const CDtmDeviceList& list) {
  std::vector<std::wstring> tags;
  for (size_t i = 0; i < list.GetCount(); ++i) tags.push_back(AttributeOf(*list.GetAt(i), L"tag"));
  return tags;
}

// The text as the platform DOM writes it back.
std::wstring Serialized(const std::wstring& xml) {
  // The expected text takes the same way through the DOM as the list's own text. The DOM does not
  // keep the source literally, for example it writes attribute values in double quotes, so
  // comparing with the raw literal would fail.
  return GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager())->Getxml().wstr();
}

class DtmDeviceListTest : public ComThreadTest {
 protected:
  // The base class is set up first and the schemas are loaded after it; TearDown goes the other
  // way round. The lists are validated against this cache, so a folder that does not load stops
  // the test here.
  void SetUp() override {
    ComThreadTest::SetUp();
    const std::filesystem::path folder = std::filesystem::path(PROJECT_SOURCE_ROOT) / "data" / "FDTSchemas" / "1.2.1";
    ASSERT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(folder.wstring().c_str(), true));
  }
  void TearDown() override {
    // The cache belongs to the process and not to the fixture. Releasing it keeps these schemas
    // from reaching tests that run later.
    GetXMLLoader()->ReleaseSchemaCache();
    ComThreadTest::TearDown();
  }
};

TEST_F(DtmDeviceListTest, DevicesAreTakenInDocumentOrderWithOrWithoutThePrefix) {
  // The text is printed on a mismatch of the tags, since both rounds share the same assertions.
  for (const std::wstring* text : {&kPrefixed, &kDefaultNamespace}) {
    CDtmDeviceList list;
    list.Load(text->c_str());
    EXPECT_EQ(Tags(list), (std::vector<std::wstring>{L"TV-1", L"TV-2", L"TV-3"})) << *text;
    EXPECT_EQ(list.GetXML().wstr(), Serialized(*text));
  }
}

TEST_F(DtmDeviceListTest, AListWithoutDevicesGivesBackTheLoadedDocument) {
  CDtmDeviceList list;
  list.Load(kWithoutDevices.c_str());
  EXPECT_EQ(list.GetCount(), 0u);
  // The written text still has the empty DeviceList, so it comes from the loaded document and not
  // from the devices found in it.
  EXPECT_EQ(list.GetXML().wstr(), Serialized(kWithoutDevices));
}

TEST_F(DtmDeviceListTest, ADeviceChangedInPlaceShowsInTheWrittenList) {
  CDtmDeviceList list;
  list.Load(kPrefixed.c_str());
  // Index 1 is the second device, TV-2. GetElement gives access to the node in the list's own
  // document, so the change needs no call back to the list.
  IXMLDOMElementPtr second = list.GetAt(1)->GetElement();
  second->setAttribute(L"address", _variant_t(L"12"));

  CDtmDeviceList reread;
  // The written text is loaded into a second list, which also shows that it still passes
  // validation after the change. The neighbours keep 1 and 3, so just the one address moved to 12.
  reread.Load(list.GetXML());
  ASSERT_EQ(reread.GetCount(), 3u);
  EXPECT_EQ(AttributeOf(*reread.GetAt(0), L"address"), L"1");
  EXPECT_EQ(AttributeOf(*reread.GetAt(1), L"address"), L"12");
  EXPECT_EQ(AttributeOf(*reread.GetAt(2), L"address"), L"3");
}

TEST_F(DtmDeviceListTest, ALoadReplacesWhatWasLoadedBefore) {
  CDtmDeviceList list;
  list.Load(kPrefixed.c_str());
  // The second load does not append. Three devices followed by none gives 0, and the text is that
  // of the second document.
  list.Load(kWithoutDevices.c_str());
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetXML().wstr(), Serialized(kWithoutDevices));
}

TEST_F(DtmDeviceListTest, ANullDeviceIsRefusedAndTheListStaysAsItWas) {
  CDtmDeviceList list;
  list.Load(kDefaultNamespace.c_str());
  // The text is taken before the failing call, so the comparison at the end shows that neither the
  // devices nor the document were touched.
  const std::wstring before = list.GetXML().wstr();
  const CBaseException error = Thrown([&] { list.AddDtmDevice(nullptr); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_ARGUMENT);
  EXPECT_NE(error.GetLocation().wstr().find(L"CDtmDeviceList::AddDtmDevice"), std::wstring::npos);
  EXPECT_EQ(Tags(list), (std::vector<std::wstring>{L"TV-1", L"TV-2", L"TV-3"}));
  EXPECT_EQ(list.GetXML().wstr(), before);
}

TEST_F(DtmDeviceListTest, NothingLoadedHasNoText) {
  // One list was never loaded and the other was loaded and then cleared. Both must behave the
  // same, so Clear leaves nothing of the earlier document behind.
  CDtmDeviceList never;
  CDtmDeviceList cleared;
  cleared.Load(kPrefixed.c_str());
  cleared.Clear();
  for (CDtmDeviceList* list : {&never, &cleared}) {
    const CBaseException error = Thrown([&] { list->GetXML(); });
    ASSERT_TRUE(error.IsSet());
    EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
    EXPECT_NE(error.GetLocation().wstr().find(L"CDtmDeviceList::GetXML"), std::wstring::npos);
    EXPECT_EQ(list->GetCount(), 0u);
  }
}

TEST_F(DtmDeviceListTest, APositionBeyondTheDevicesIsRefused) {
  CDtmDeviceList list;
  list.Load(kPrefixed.c_str());
  // Three devices occupy positions 0 to 2, so 3 is the first position that is refused.
  const CBaseException error = Thrown([&] { list.GetAt(3); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_INDEX);
}

// Lists the schema refuses, or that are no XML: the load fails as the loader does, and what was
// loaded before is gone.
TEST_F(DtmDeviceListTest, ARefusedListDoesNotLoad) {
  // The first two texts are well-formed and break the schema, with text where the schema allows
  // none. The third stops before its closing tags and fails in the parser. All three must end in
  // the same error code.
  struct Case {
    const char* name;
    std::wstring xml;
  } const cases[] = {
      {"TextInAnElementOnlyElement",
       L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList>three devices</DeviceList></FDT>"},
      {"TextInADevice", L"<devList:FDT xmlns:devList='x-schema:DTMDeviceListSchema.xml'><devList:DeviceList>"
                        L"<devList:Device>TV-1</devList:Device></devList:DeviceList></devList:FDT>"},
      {"NotXml", L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList>"},
  };
  for (const Case& c : cases) {
    CDtmDeviceList list;
    // A good list is loaded first. Without it, a count of 0 after the failure would not show that
    // the earlier devices were dropped.
    list.Load(kPrefixed.c_str());
    const CBaseException error = Thrown([&] { list.Load(c.xml.c_str()); });
    ASSERT_TRUE(error.IsSet()) << c.name;
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML) << c.name;
    EXPECT_EQ(list.GetCount(), 0u) << c.name;
    // After the failed load the list answers as if nothing had been loaded: it returns neither the
    // old text nor the refused one.
    EXPECT_EQ(Thrown([&] { list.GetXML(); }).GetErrorCode(), DTM_E_NOT_INITIALIZED) << c.name;
  }
}

}  // namespace
