/*
 * Converts ids to text and back in the braced and the plain form, and checks which malformed texts
 * the parser refuses. One constant id is the reference value for both directions, while a freshly
 * created one makes the round trip through the Uuid functions.
 */
#include <gtest/gtest.h>

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

namespace {
// Parsed at compile time by MakeGuid, so the runtime parser is checked against a value it did not
// produce.
constexpr GUID kDomDocument30 = MakeGuid("F5078F32-C551-11D3-89B9-0000F81FE221");

TEST(Guid, TextForms) {
  EXPECT_EQ(platform::GuidToBracedString(kDomDocument30), L"{F5078F32-C551-11D3-89B9-0000F81FE221}");
  EXPECT_EQ(platform::GuidToUuidString(kDomDocument30), L"f5078f32-c551-11d3-89b9-0000f81fe221");
}

TEST(Guid, ParsesBothFormsAndRejectsOthers) {
  struct Case {
    const wchar_t* text;
    bool ok;
  } cases[] = {
      {L"{F5078F32-C551-11D3-89B9-0000F81FE221}", true},
      {L"f5078f32-c551-11d3-89b9-0000f81fe221", true},
      {L"{f5078f32-c551-11d3-89b9-0000f81fe221", false},
      {L"F5078F32-C551-11D3-89B9-0000F81FE22", false},
      {L"F5078F32-C551-11D3-89B9_0000F81FE221", false},
      {L"G5078F32-C551-11D3-89B9-0000F81FE221", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    GUID g{};
    EXPECT_EQ(platform::ParseGuid(std::wstring(c.text), &g), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(IsEqualGUID(g, kDomDocument30)) << c.text;
    }
  }
}

TEST(Guid, UuidCreateGivesDistinctVersion4Ids) {
  UUID a, b;
  ASSERT_EQ(UuidCreate(&a), RPC_S_OK);
  ASSERT_EQ(UuidCreate(&b), RPC_S_OK);
  EXPECT_NE(a, b);
  // The top four bits of Data3 hold the version number.
  EXPECT_EQ(a.Data3 >> 12, 4);
  RPC_WSTR text = nullptr;
  ASSERT_EQ(UuidToString(&a, &text), RPC_S_OK);
  UUID back;
  ASSERT_EQ(UuidFromString(text, &back), RPC_S_OK);
  // The text is allocated by UuidToString and may be freed only after it has been parsed back.
  RpcStringFree(&text);
  EXPECT_EQ(back, a);
}

TEST(Guid, UuidofFindsTheDeclaredId) {
  EXPECT_EQ(platform::GuidToBracedString(__uuidof(IUnknown)), L"{00000000-0000-0000-C000-000000000046}");
}
}  // namespace
