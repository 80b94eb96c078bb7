/*
 * Checks the process-wide objects through their public accessors: the order in which they are
 * built, the reverse order in which they go at exit, the answers they give before anything is
 * configured, and the identity of what the accessors return. One list of names serves both order
 * tests, read forwards for construction and backwards for destruction.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/DefaultErrorTexts.h"
#include "foundation/GIT.h"
#include "foundation/LanguageSupport.h"
#include "foundation/Logger.h"
#include "foundation/ProcessObjects.h"

namespace {

// The process-wide objects in the order the framework builds them.
const std::vector<std::string> kConstructionOrder = {
    "XMLLoader", "LanguageSupport", "NullNamespaceManager", "FdtCommonNamespaceManager",
    "Logger",    "DefaultErrorTexts", "GIT", "BusInformationRegistry"};

// Gives one "~Name" line per object, from ~BusInformationRegistry to ~XMLLoader. EXPECT_EXIT takes
// it as a pattern to find in the child's standard error.
std::string DestructionPattern() {
  std::string pattern;
  for (auto it = kConstructionOrder.rbegin(); it != kConstructionOrder.rend(); ++it) pattern += "~" + *it + "\n";
  return pattern;
}

TEST(ProcessObjects, AreBuiltInTheirFixedOrder) { EXPECT_EQ(kConstructionOrder, ProcessObjects::ConstructionOrder()); }

TEST(ProcessObjectsDeathTest, AreDestroyedInTheReverseOrderAtUnload) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, where std::exit runs the static destructors while the
  // parent's objects stay alive.
  EXPECT_EXIT(
      {
        ProcessObjects::TraceDestructionToStandardError();
        std::exit(0);
      },
      testing::ExitedWithCode(0), DestructionPattern());
}

TEST(ProcessObjects, StartInTheirInitialState) {
  CLogger* logger = GetLogger();
  EXPECT_FALSE(logger->Log(LOG_LEVEL_ERROR, L"", L"L", L"M", L""));
  EXPECT_FALSE(logger->Write(L"free text"));
  EXPECT_EQ(L"##ANY_KEY", GetLanguageSupport()->GetText(L"ANY_KEY").wstr());
  EXPECT_EQ(L"##ANY_KEY", GetText(L"ANY_KEY").wstr());
  EXPECT_EQ(L"", GetLanguageSupport()->GetLanguageCode().wstr());
  EXPECT_EQ(L"Device type not supported", GetDefaultErrorTexts()->GetText(0x23F).wstr());
}

TEST(ProcessObjects, AccessorsAnswerTheSameObjectEachTime) {
  EXPECT_EQ(GetLogger(), GetLogger());
  EXPECT_EQ(GetLanguageSupport(), GetLanguageSupport());
  EXPECT_EQ(GetDefaultErrorTexts(), GetDefaultErrorTexts());
  EXPECT_EQ(GetGIT(), GetGIT());
}

}  // namespace
