// The core's tag is written on the frame's thread and read on every thread that logs with the
// DTM's context; each reader gets a whole tag, never a torn or freed one.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "ModuleFolderRig.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "dtmcore/DTMCoreImpl.h"
#include "foundation/Logger.h"
#include "tests/support/CapturingLogger.h"

namespace dtmcore_test {
namespace {

std::wstring ParameterDocument(const std::wstring& tag) {
  return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
         L"<DtmDevice fdt:tag='" + tag + L"'/></FDT>";
}

TEST(CoreTagTest, TagWrittenOnOneThreadIsReadWholeAsTheLogContextOnAnother) {
  ComApartment com;
  CapturingLogger log;
  CDTMCoreImpl core;
  const std::wstring tags[] = {L"PT-101 first of the two tags", L"PT-202"};
  std::atomic<bool> done{false};
  std::set<std::wstring> seen;
  std::thread reader([&] {
    while (!done.load()) {
      const _bstr_t context = core.GetDeviceTag();
      seen.insert(context.wstr());
      GetLogger()->Log(LOG_LEVEL_ERROR, context, L"reader", L"", L"");
    }
  });
  for (int i = 0; i < 400; ++i) {
    CDTMParameterDocumentImpl document;
    document.Initialize(nullptr, ParameterDocument(tags[i % 2]).c_str());
    EXPECT_EQ(core.Callback_SetParameters(&document), true) << "each document brings the other tag";
  }
  done = true;
  reader.join();
  for (const std::wstring& tag : seen)
    EXPECT_TRUE(tag.empty() || tag == tags[0] || tag == tags[1]) << "a torn tag: " << tag;
}

}  // namespace
}  // namespace dtmcore_test
