// The proxy of a child DTM, through the real frame link and the stand-in frame's child DTMs: the
// child is obtained once on first use and given back once, its parameter document read and
// written over its IDtmParameter, and its bus information set with the read-back check.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "communication/DTMProxy.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "tests/communication/ChildDtmRig.h"

namespace childdtm {
namespace {

// An operation of the proxy, each of which obtains the child first.
struct Use {
  // Becomes the last part of the test's name, where GoogleTest accepts letters, digits and
  // underscores but no spaces. The test without the parameter interface also compares it with
  // LoadDTM.
  const char* name;
  // Gets a proxy that has not loaded its child yet, so the obtaining is part of what is run.
  std::function<void(CDTMProxy&)> run;
};

// GoogleTest finds this through the namespace of Use, so it has to stay beside the type. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const Use& u, std::ostream* out) { *out << u.name; }

// The caller owns the result. In a call such as SetBusInformation(Address(7).get()) the temporary
// lives until the full expression ends, so the pointer is good for that call and no longer.
std::unique_ptr<CSlaveAddressInfo> Address(LONG address) {
  auto info = std::make_unique<CSlaveAddressInfo>();
  info->SetSlaveAddress(address);
  return info;
}

// An entry added here runs in both parameterized tests below, so the four entries make eight
// tests.
const Use kUses[] = {
    {"LoadDTM", [](CDTMProxy& p) { p.LoadDTM(); }},
    {"GetBusInformation",
     [](CDTMProxy& p) {
       CDTMParameterDocumentImpl document;
       p.GetBusInformation(document);
     }},
    {"SetParameterDocument",
     [](CDTMProxy& p) {
       // The content does not matter, since in both tests the call fails before a document is
       // delivered to a child.
       CDTMParameterDocumentImpl document;
       document.Initialize(nullptr, L"");
       p.SetParameterDocument(document);
     }},
    {"SetBusInformation",
     [](CDTMProxy& p) {
       p.SetBusInformation(Address(7).get());
     }},
};

class ProxyUse : public ChildDtmTest, public ::testing::WithParamInterface<Use> {};

// The frame link counts the hand-out it asked for although nothing came; the count stays raised
// (the frame link reports it at its end) until a release for the tag lowers it again.
TEST_P(ProxyUse, OfATagTheFrameDoesNotKnowFailsAndGivesNothingBack) {
  // Set up before the calls are cleared so that its own traffic is not counted. It is needed at
  // the end to lower the count for the unknown tag, as the proxy never obtained a child to give
  // back.
  CDTMBaseImpl& other = AddDtm(L"Positioner_2");
  frame_->ClearCalls();
  {
    // Lives in an inner block so that its destructor has run when the releases are counted.
    CDTMProxy proxy(link_, kUnknownTag);
    const CBaseException error = Thrown([&] { GetParam().run(proxy); });
    ASSERT_TRUE(error.IsSet());
    EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_IN_TOPOLOGY);
    EXPECT_EQ(error.GetAdditionalInfo().wstr(), L"");
    // The location is LoadDTM for each of the uses, which shows that the failure comes from the
    // obtaining step and not from the operation built on it.
    EXPECT_NE(error.GetLocation().wstr().find(L"CDTMProxy::LoadDTM"), std::wstring::npos);
    EXPECT_FALSE(proxy.IsLoaded());
  }
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::GetDtmForSystemTag"), 1u);
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::ReleaseDtmForSystemTag"), 0u);
  // One above the number noted by the fixture: the hand-out that was asked for is counted and has
  // not been balanced.
  EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), count_ + 1);
  EXPECT_TRUE(Has(WarningsAtTheEnd(), kImbalance));

  // Lowers the count again, so that the raised value does not carry over into the tests that
  // follow.
  other.ReleaseDTMForSystemTag(kUnknownTag);
  EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), count_);
}

// Without IDtmParameter every use but LoadDTM fails with 0x21C; the child is given back.
TEST_P(ProxyUse, OfAChildWithoutParameterInterfaceGivesTheChildBack) {
  const std::wstring child = AddChild(ChildDocument(L"TT-1", L"Child", SlaveAddress(3)));
  // Turned off before the proxy is used. The child can still be obtained; only the step from the
  // child to its parameter interface fails.
  frame_->SetInterfaceEnabled(frame::FrameInterface::ChildParameter, false);
  frame_->ClearCalls();
  // The proxy is created inside the lambda, so an exception destroys it on the way out. The child
  // has therefore been given back by the time the calls are counted.
  const CBaseException error = Thrown([&] {
    CDTMProxy proxy(link_, child.c_str());
    GetParam().run(proxy);
  });
  if (std::string(GetParam().name) == "LoadDTM") {
    EXPECT_FALSE(error.IsSet());
  } else {
    ASSERT_TRUE(error.IsSet());
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(error.GetAdditionalInfo().wstr(), L"IDtmParameter");
  }
  // One hand-out and one release in both branches: the child must go back whether the operation
  // succeeded or threw.
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::GetDtmForSystemTag"), 1u);
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::ReleaseDtmForSystemTag"), 1u);
  EXPECT_FALSE(Has(WarningsAtTheEnd(), kImbalance));
}

INSTANTIATE_TEST_SUITE_P(Proxy, ProxyUse, ::testing::ValuesIn(kUses),
                         [](const ::testing::TestParamInfo<Use>& info) { return std::string(info.param.name); });

TEST_F(ChildDtmTest, AProxyThatIsNeverUsedAsksTheFrameNothing) {
  const std::wstring child = AddChild(ChildDocument(L"TT-1", L"Child", SlaveAddress(3)));
  frame_->ClearCalls();
  {
    CDTMProxy unused(link_, child.c_str());
    CDTMProxy released(link_, child.c_str());
    // A release without a load before it must do nothing. Passing it on would lower a count that
    // was never raised for this proxy.
    released.ReleaseDTM();
  }
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::GetDtmForSystemTag"), 0u);
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::ReleaseDtmForSystemTag"), 0u);
}

TEST_F(ChildDtmTest, AProxyUsedTwiceObtainsTheChildOnceAndGivesItBackOnce) {
  const std::wstring document = ChildDocument(L"TT-1", L"Child", SlaveAddress(3));
  const std::wstring child = AddChild(document);
  frame_->ClearCalls();
  // Created before the proxy and outside its block, so that it also catches warnings from the
  // proxy's destructor.
  CapturingLogger log;
  {
    CDTMProxy proxy(link_, child.c_str());
    CDTMParameterDocumentImpl parameters;
    proxy.GetBusInformation(parameters);
    EXPECT_EQ(parameters.GetTag().wstr(), L"TT-1");
    // The changed tag marks the document. Finding TT-2 at the child afterwards proves that this
    // text was sent and kept, not just that a call was made.
    parameters.SetTag(L"TT-2");
    proxy.SetParameterDocument(parameters);
    EXPECT_EQ(frame_->CallCount(L"IFdtTopology::ReleaseDtmForSystemTag"), 0u) << "kept while the proxy holds it";
  }
  const std::vector<frame::CallRecord> obtained = frame_->Calls(L"IFdtTopology::GetDtmForSystemTag");
  const std::vector<frame::CallRecord> released = frame_->Calls(L"IFdtTopology::ReleaseDtmForSystemTag");
  ASSERT_EQ(obtained.size(), 1u);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(obtained[0].arguments, std::vector<std::wstring>{child});
  EXPECT_EQ(released[0].arguments, std::vector<std::wstring>{child});
  // The parameter path is the text FDT for reading as well as for writing; the child gets it as
  // the first argument of both calls.
  EXPECT_EQ(frame_->Calls(L"IDtmParameter::GetParameters").at(0).arguments, std::vector<std::wstring>{L"FDT"});
  const std::vector<frame::CallRecord> sent = frame_->Calls(L"IDtmParameter::SetParameters");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].arguments.at(0), L"FDT");
  EXPECT_NE(frame_->ChildParameters(child).find(L"fdt:tag=\"TT-2\""), std::wstring::npos) << frame_->ChildParameters(child);
  EXPECT_FALSE(Has(Messages(log, LOG_LEVEL_WARNING), L"ReleaseDTMForSystemTag failed!"));
  EXPECT_FALSE(Has(WarningsAtTheEnd(), kImbalance));
}

// Only VARIANT_TRUE, which is -1, counts as taken. The answer 1 would pass a plain test for
// non-zero, so the last case makes sure that it is treated like a refusal.
TEST_F(ChildDtmTest, AChildThatDoesNotTakeTheDocumentFailsWith0x21D) {
  struct Case {
    const char* name;
    frame::Answer answer;
  } const cases[] = {
      {"Refused", frame::Answer::Bool(VARIANT_FALSE)},
      {"Fails", frame::Answer::Fails(E_FAIL)},
      {"AnswersNeitherTrueNorFalse", frame::Answer::Bool(1)},
  };
  const std::wstring document = ChildDocument(L"TT-1", L"Child", SlaveAddress(3));
  const std::wstring child = AddChild(document);
  for (const Case& c : cases) {
    frame_->SetAnswer(L"IDtmParameter::SetParameters", c.answer);
    CDTMProxy proxy(link_, child.c_str());
    CDTMParameterDocumentImpl parameters;
    // Fills the document from the child first, so that what is sent is well formed and the
    // rejection can come only from the child's answer.
    proxy.GetBusInformation(parameters);
    const CBaseException error = Thrown([&] { proxy.SetParameterDocument(parameters); });
    ASSERT_TRUE(error.IsSet()) << c.name;
    EXPECT_EQ(error.GetErrorCode(), DTM_E_PARAMETER_DOCUMENT_REJECTED) << c.name;
    EXPECT_NE(error.GetLocation().wstr().find(L"CDTMProxy::SetParameterDocument"), std::wstring::npos) << c.name;
  }
  EXPECT_EQ(frame_->ChildParameters(child), document) << "the child kept its own";
}

TEST_F(ChildDtmTest, TheBusInformationSetReachesTheChildsDocument) {
  struct Case {
    const char* name;
    std::wstring busElement;
  } const cases[] = {
      {"AnotherAddress", SlaveAddress(3)},
      {"TheSameAddress", SlaveAddress(7)},
      {"NoBusInformation", L""},
  };
  // Each pass adds a child and builds a proxy of its own, so an address written in one pass cannot
  // make the next one succeed.
  for (const Case& c : cases) {
    const std::wstring child = AddChild(ChildDocument(L"TT-1", L"Child", c.busElement));
    CDTMProxy proxy(link_, child.c_str());
    proxy.SetBusInformation(Address(7).get());
    // Read from the frame's child and not from the proxy, so the address checked is the one that
    // arrived. A child that had no bus element before must have one with address 7 now.
    const std::wstring kept = frame_->ChildParameters(child);
    EXPECT_EQ(SlaveAddressOf(kept), L"7") << c.name << ": " << kept;
    CDTMParameterDocumentImpl parameters;
    // Loads the text again to read the tag, which also shows that the stored result is still a
    // document the loader accepts.
    parameters.LoadTemplate(kept.c_str());
    EXPECT_EQ(parameters.GetTag().wstr(), L"TT-1") << c.name << ": the rest of the document stays";
  }
}

// The child takes the document but answers its old address afterwards.
TEST_F(ChildDtmTest, AChildThatKeepsItsOldAddressFailsAfterTheDocumentWasSent) {
  const std::wstring document = ChildDocument(L"TT-1", L"Child", SlaveAddress(3));
  const std::wstring child = AddChild(document);
  // Fixes what the child answers to a read, whatever was written to it. SetParameters still
  // succeeds, so only the read-back can notice that address 3 has not become 7.
  frame_->SetAnswer(L"IDtmParameter::GetParameters", frame::Answer::Text(document));
  frame_->ClearCalls();
  const CBaseException error = Thrown([&] {
    CDTMProxy proxy(link_, child.c_str());
    proxy.SetBusInformation(Address(7).get());
  });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_PARAMETER_DOCUMENT_REJECTED);
  // A search backwards from position 0 gives 0 only when the text starts with the name, so the
  // failure must be raised by SetBusInformation itself and not by a method it calls.
  EXPECT_EQ(error.GetLocation().wstr().rfind(L"CDTMProxy::SetBusInformation", 0), 0u) << error.GetLocation().wstr();
  const std::vector<frame::CallRecord> sent = frame_->Calls(L"IDtmParameter::SetParameters");
  ASSERT_EQ(sent.size(), 1u);
  // The document had gone out with the new address before the failure, so this error does not mean
  // that the child was left untouched.
  EXPECT_EQ(SlaveAddressOf(sent[0].arguments.at(1)), L"7");
  EXPECT_EQ(frame_->CallCount(L"IDtmParameter::GetParameters"), 2u) << "read before and after";
  EXPECT_EQ(frame_->CallCount(L"IFdtTopology::ReleaseDtmForSystemTag"), 1u);
}

TEST_F(ChildDtmTest, AChildDocumentThatDoesNotLoadFailsAsTheLoaderDoes) {
  struct Case {
    const char* name;
    frame::Answer answer;
  } const cases[] = {
      {"NotXml", frame::Answer::Text(L"not a document")},
      {"GetParametersFails", frame::Answer::Fails(E_FAIL)},
  };
  const std::wstring child = AddChild(ChildDocument(L"TT-1", L"Child", SlaveAddress(3)));
  // A failed read and a text that is not XML end in the same code. The caller cannot tell them
  // apart by it, and the HRESULT of the failed call is not what is reported.
  for (const Case& c : cases) {
    frame_->SetAnswer(L"IDtmParameter::GetParameters", c.answer);
    CDTMProxy proxy(link_, child.c_str());
    CDTMParameterDocumentImpl parameters;
    const CBaseException error = Thrown([&] { proxy.GetBusInformation(parameters); });
    ASSERT_TRUE(error.IsSet()) << c.name;
    EXPECT_EQ(error.GetErrorCode(), DTM_E_INVALID_XML) << c.name;
  }
}

TEST_F(ChildDtmTest, AProxyWithoutServicesFailsWithoutCallingAnything) {
  CDTMProxy proxy(nullptr, L"TT-1");
  const CBaseException error = Thrown([&] { proxy.LoadDTM(); });
  ASSERT_TRUE(error.IsSet());
  EXPECT_EQ(error.GetErrorCode(), DTM_E_NOT_INITIALIZED);
  // This proxy has no services either, yet the code is that of the argument: the null address is
  // refused before the child is asked for.
  const CBaseException none = Thrown([&] { proxy.SetBusInformation(nullptr); });
  ASSERT_TRUE(none.IsSet());
  EXPECT_EQ(none.GetErrorCode(), DTM_E_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace childdtm
