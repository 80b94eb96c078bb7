// The frame's topology: child DTMs below a DTM's channels, created and deleted as the DTM asks,
// handed out by system tag, and listed in system-tag documents.
#include "FrameTestSupport.h"
#include "platform/xml/MsXml.h"

namespace {

using frame::Answer;

// The system tags a DTM reads from the frame's answer ("//DtmSystemTag/@systemTag").
std::vector<std::wstring> TagsIn(const std::wstring& document) {
  MSXML2::IXMLDOMDocumentPtr doc;
  EXPECT_EQ(doc.CreateInstance(CLSID_DOMDocument30), S_OK);
  // Parsing is synchronous here only in that the checks follow at once; loadXML reports malformed
  // text through its return value, so the comparison catches it and prints the document.
  EXPECT_EQ(doc->loadXML(_bstr_t(document.c_str())), VARIANT_TRUE) << document;
  std::vector<std::wstring> tags;
  MSXML2::IXMLDOMNodeListPtr nodes = doc->selectNodes(L"//DtmSystemTag/@systemTag");
  // The loop also ends at once if selectNodes gave no list. Tags keep document order, which the
  // tests rely on when they compare whole vectors.
  for (LONG i = 0; nodes && i < nodes->Getlength(); ++i) tags.push_back(nodes->Getitem(i)->Gettext().wstr());
  return tags;
}

// Gives each test a project with one DTM, Positioner_1, and the topology interface of that DTM's
// container. Requests made through topology_ therefore count as asked by Positioner_1, which
// decides whose children may be created or deleted.
class FrameTopology : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    parent_ = AddDtm(L"Positioner_1");
    ASSERT_NE(parent_, nullptr);
    // Constructing the smart pointer from another interface queries for IFdtTopology and leaves it
    // null if the container lacks it, hence the check below.
    topology_ = IFdtTopologyPtr(parent_->container.p);
    ASSERT_TRUE(topology_);
  }
  void TearDown() override {
    // Must go before the base TearDown, which destroys the frame and then calls CoUninitialize;
    // the interface may not be released after that.
    topology_ = nullptr;
    FrameTest::TearDown();
  }
  // Creates a child on the frame thread and returns its system tag. hr starts as a failure, so
  // only a call that really succeeded leads to Take, which also frees the returned string. A
  // failure yields "<failed>", which no test expects as a tag.
  std::wstring CreateChild(const wchar_t* channel) {
    BSTR tag = nullptr;
    HRESULT hr = E_UNEXPECTED;
    frame_->RunOnFrameThread([&] { hr = topology_->CreateChild(_bstr_t(L"<DtmDeviceType/>"), _bstr_t(channel), &tag); });
    return SUCCEEDED(hr) ? Take(tag) : L"<failed>";
  }
  // An empty channel asks for the children below all channels of the DTM, in order of creation.
  std::vector<std::wstring> ChildNodes(const wchar_t* tag, const wchar_t* channel) {
    BSTR doc = nullptr;
    EXPECT_EQ(topology_->GetChildNodes(_bstr_t(tag), _bstr_t(channel), &doc), S_OK);
    return TagsIn(Take(doc));
  }

  IFdtContainerPtr ContainerOf(const std::wstring& tag) { return frame_->ContainerOf(tag); }

  // Holds no reference of its own, so it is usable only while something else keeps the DTM alive.
  CTestDtm* parent_ = nullptr;
  IFdtTopologyPtr topology_;
};

TEST_F(FrameTopology, CreatesChildDtmsBelowTheAskingDtmsChannelsAndIntroducesThem) {
  std::wstring a = CreateChild(L"Positioner_1/pv_Id");
  std::wstring b = CreateChild(L"Positioner_1/sv_Id");
  std::wstring c = CreateChild(L"Positioner_1/pv_Id");
  // Numbers run per parent, not per channel: the two pv_Id children get 1 and 3 because the sv_Id
  // child took 2 in between.
  EXPECT_EQ(a, L"Positioner_1.1");
  EXPECT_EQ(b, L"Positioner_1.2");
  EXPECT_EQ(c, L"Positioner_1.3");
  EXPECT_EQ(ChildNodes(L"Positioner_1", L"Positioner_1/pv_Id"), (std::vector<std::wstring>{a, c}));
  EXPECT_EQ(ChildNodes(L"Positioner_1", L"Positioner_1/sv_Id"), std::vector<std::wstring>{b});
  EXPECT_EQ(ChildNodes(L"Positioner_1", L""), (std::vector<std::wstring>{a, b, c}));
  EXPECT_EQ(frame_->ChildDeviceType(a), L"<DtmDeviceType/>");

  // The frame introduced the child as it introduces any new DTM, on its own thread.
  auto environment = frame_->Calls(L"IDtm::Environment");
  // Three calls for three children; the parent's own introduction is not among them. Index 1 below
  // is thus child b.
  ASSERT_EQ(environment.size(), 3u);
  EXPECT_EQ(environment[0].node, a);
  EXPECT_EQ(environment[0].arguments, std::vector<std::wstring>{a});
  EXPECT_EQ(environment[0].threadId, frame_->FrameThreadId());
  EXPECT_EQ(frame_->Calls(L"IDtm::InitNew")[1].arguments, std::vector<std::wstring>{L"<DtmDeviceType/>"});

  BSTR doc = nullptr;
  ASSERT_EQ(topology_->GetParentNodes(_bstr_t(b.c_str()), &doc), S_OK);
  EXPECT_EQ(TagsIn(Take(doc)), std::vector<std::wstring>{L"Positioner_1"});
  BSTR none = nullptr;
  EXPECT_EQ(topology_->GetChildNodes(_bstr_t(L"Unknown"), _bstr_t(L""), &none), E_INVALIDARG);
}

TEST_F(FrameTopology, AChildThatRefusesItsDeviceTypeIsNotCreated) {
  frame_->QueueAnswer(L"IDtm::InitNew", Answer::Bool(VARIANT_FALSE));
  EXPECT_EQ(CreateChild(L"Positioner_1/pv_Id"), L"<failed>");
  EXPECT_TRUE(frame_->Children(L"Positioner_1").empty());
  // The refused child used up number 1, so the next one becomes Positioner_1.2. The queued answer
  // served one call only, and this child is accepted by default.
  EXPECT_EQ(CreateChild(L"Positioner_1/pv_Id"), L"Positioner_1.2");
}

TEST_F(FrameTopology, HandsOutADtmBySystemTagAndTakesItBackOnce) {
  std::wstring child = CreateChild(L"Positioner_1/pv_Id");
  frame_->SetChildParameters(child, L"<FDT child='1'/>");
  IDtm* dtm = nullptr;
  ASSERT_EQ(topology_->GetDtmForSystemTag(_bstr_t(child.c_str()), &dtm), S_OK);
  ASSERT_NE(dtm, nullptr);
  IDtmParameterPtr parameters = IDtmParameterPtr(dtm);
  ASSERT_TRUE(parameters);
  BSTR document = nullptr;
  ASSERT_EQ(parameters->GetParameters(_bstr_t(L"FDT"), &document), S_OK);
  EXPECT_EQ(Take(document), L"<FDT child='1'/>");
  EXPECT_EQ(frame_->Calls(L"IDtmParameter::GetParameters")[0].arguments, std::vector<std::wstring>{L"FDT"});
  // Gives back the COM reference from GetDtmForSystemTag. The frame's record of the hand-out is
  // separate and ends only with ReleaseDtmForSystemTag.
  dtm->Release();

  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that left the output untouched
  // would fail the check.
  VARIANT_BOOL released = 7;
  ASSERT_EQ(topology_->ReleaseDtmForSystemTag(_bstr_t(child.c_str()), &released), S_OK);
  EXPECT_EQ(released, VARIANT_TRUE);
  ASSERT_EQ(topology_->ReleaseDtmForSystemTag(_bstr_t(child.c_str()), &released), S_OK);
  EXPECT_EQ(released, VARIANT_FALSE) << "it was handed out once";

  // Any DTM of the project is found, the asking one too; an unknown tag is not.
  ASSERT_EQ(topology_->GetDtmForSystemTag(_bstr_t(L"Positioner_1"), &dtm), S_OK);
  dtm->Release();
  EXPECT_EQ(topology_->GetDtmForSystemTag(_bstr_t(L"Unknown"), &dtm), E_INVALIDARG);
  // dtm still held the pointer from the successful call above, so null here shows that the failing
  // call clears its output.
  EXPECT_EQ(dtm, nullptr);
}

TEST_F(FrameTopology, DeletesOnlyItsOwnChildrenAndOnlyWhenTheyAgree) {
  std::wstring child = CreateChild(L"Positioner_1/pv_Id");
  VARIANT_BOOL deleted = 7;
  ASSERT_EQ(topology_->DeleteChild(_bstr_t(child.c_str()), _bstr_t(L"Positioner_1/sv_Id"), &deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE) << "not below that channel";
  frame_->QueueAnswer(L"IDtm::PrepareToDelete", Answer::Bool(VARIANT_FALSE));
  ASSERT_EQ(topology_->DeleteChild(_bstr_t(child.c_str()), _bstr_t(L"Positioner_1/pv_Id"), &deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE) << "the child refused";
  EXPECT_EQ(frame_->Children(L"Positioner_1").size(), 1u);
  ASSERT_EQ(topology_->DeleteChild(_bstr_t(child.c_str()), _bstr_t(L"Positioner_1/pv_Id"), &deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  EXPECT_TRUE(frame_->Children(L"Positioner_1").empty());
  // Of the three attempts, the one with the wrong channel never reached the child. The refused and
  // the agreed one make two calls, and only the agreed one went on to PrepareToRelease.
  EXPECT_EQ(frame_->CallCount(L"IDtm::PrepareToDelete"), 2u);
  EXPECT_EQ(frame_->CallCount(L"IDtm::PrepareToRelease"), 1u);

  // A DTM of the project that is not a child of the asking DTM stays.
  AddDtm(L"Positioner_2");
  // A refusal is not an error: the call returns S_OK and says no through the output.
  ASSERT_EQ(topology_->DeleteChild(_bstr_t(L"Positioner_2"), _bstr_t(L""), &deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
}

TEST_F(FrameTopology, MovesAChildToAnotherChannel) {
  std::wstring child = CreateChild(L"Positioner_1/pv_Id");
  VARIANT_BOOL moved = 7;
  ASSERT_EQ(topology_->MoveChild(_bstr_t(child.c_str()), _bstr_t(L"Positioner_1/sv_Id"), &moved), S_OK);
  EXPECT_EQ(moved, VARIANT_TRUE);
  // The child keeps its system tag when it moves, although the channel changes.
  EXPECT_EQ(frame_->Children(L"Positioner_1", L"Positioner_1/sv_Id"), std::vector<std::wstring>{child});
  ASSERT_EQ(topology_->MoveChild(_bstr_t(L"Unknown"), _bstr_t(L"Positioner_1/sv_Id"), &moved), S_OK);
  EXPECT_EQ(moved, VARIANT_FALSE);
}

TEST_F(FrameTopology, ChildInterfacesCanBeSwitchedOff) {
  std::wstring child = CreateChild(L"Positioner_1/pv_Id");
  _com_ptr_t<IUnknown> object = frame_->DtmObject(child);
  ASSERT_TRUE(object);
  // The switch also affects a child that already exists: later queries on the same object fail,
  // while its other interfaces stay available.
  frame_->SetInterfaceEnabled(frame::FrameInterface::ChildParameter, false);
  EXPECT_FALSE(IDtmParameterPtr(object));
  EXPECT_TRUE(IDtmPtr(object));
  frame_->SetInterfaceEnabled(frame::FrameInterface::ChildDtm, false);
  EXPECT_FALSE(IDtmPtr(object));
  IDtm* dtm = nullptr;
  // The tag is still known, but without IDtm there is nothing to hand out, so the answer is the
  // same as for an unknown tag.
  EXPECT_EQ(topology_->GetDtmForSystemTag(_bstr_t(child.c_str()), &dtm), E_INVALIDARG);
}

TEST_F(FrameTopology, AChildsDataSetIsNotTheFramesToSave) {
  std::wstring child = CreateChild(L"Positioner_1/pv_Id");
  VARIANT_BOOL saved = 7;
  // A failed ASSERT leaves only the lambda, not the test; saved would then normally still be 7 and
  // the next check would fail too.
  frame_->RunOnFrameThread([&] { ASSERT_EQ(ContainerOf(child)->SaveRequest(_bstr_t(child.c_str()), &saved), S_OK); });
  EXPECT_EQ(saved, VARIANT_FALSE) << "the frame's own child DTM keeps no data set";
  EXPECT_EQ(frame_->SaveDtm(child), E_NOINTERFACE);
}

TEST_F(FrameTopology, TheDtmInfoListNamesEveryDtmOfTheProject) {
  std::wstring child = CreateChild(L"Positioner_1/pv_Id");
  BSTR doc = nullptr;
  ASSERT_EQ(topology_->GetDtmInfoList(&doc), S_OK);
  // The list is flat, with the parent ahead of its child, and includes the asking DTM itself.
  EXPECT_EQ(TagsIn(Take(doc)), (std::vector<std::wstring>{L"Positioner_1", child}));
}

}  // namespace
