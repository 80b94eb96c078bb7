// The DTM's channel object: the faces it answers for its mode flags, its configuration face, its
// two documents and the channel properties it keeps in the data set's repository. Channels are
// made by the DTM object of the stand-in frame and used on the frame's thread, as the DTM's own
// code uses them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "communication/Channel.h"
#include "communication/ChannelHandlers.h"
#include "communication/DtmDeviceList.h"
#include "dtmbase/Repository.h"
#include "tests/dtmbase/DtmObjectRig.h"
#include "tests/support/CapturingLogger.h"

namespace dtmobject {
namespace {

using frame::LifeCycleStep;
// The DTM that SetUp adds; its name is also the first part of the channel paths expected further
// down.
constexpr wchar_t kTag[] = L"Positioner_1";
constexpr wchar_t kHart[] = L"036D1498-387B-11D4-86E1-00E0987270B9";
// What the channel answers while something it needs is unset: the id for the parameter document, a
// protocol for the protocol document. The cast is needed because a literal with the top bit set is
// unsigned and HRESULT is signed.
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80040210);
constexpr HRESULT kInvalidXml = static_cast<HRESULT>(0x8004020E);
constexpr HRESULT kProtected = static_cast<HRESULT>(0x80040241);

// The basic parameter document with the id in place of CHANNEL_ID, as the DOM writes it.
std::wstring BasicDocument(const std::wstring& id, const std::wstring& tag = L"CHANNEL_TAG") {
  // The detour over the DOM brings the text into the form in which the channel gives it out.
  // Quotes are normalized and the tabs between the elements dropped, so the result can be compared
  // as a plain string.
  const std::wstring text =
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' "
      L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<FDTChannelType>\t\t<fdt:VersionInformation name='' />\t"
      L"</FDTChannelType>\t<FDTBasicChannel fdt:tag='" + tag + L"' fdt:id='" + id + L"' /></FDT>";
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
  EXPECT_EQ(document->loadXML(text.c_str()), VARIANT_TRUE);
  return document->Getxml().wstr();
}

// A HART channel document of the export service's form; extra goes onto the FDTChannel element.
std::wstring HartDocument(const std::wstring& id, const std::wstring& tag, const std::wstring& extra) {
  return L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTChannelParameterSchema.xml' "
         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTChannelType><fdt:VersionInformation "
         L"name='PV_ProcessChannel' date='2008-04-03'/></FDTChannelType><FDTChannel fdt:tag='" +
         tag + L"' fdt:id='" + id + L"' " + extra +
         L" fdt:dataType='float' byteLength='4' fdt:signalType='input'></FDTChannel></FDT>";
}

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  // Replaces the first occurrence. If the text is not found, that is reported and the text comes
  // back unchanged, so a wrong expectation does not end in an exception from replace.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::wstring::npos) << from;
  if (at != std::wstring::npos) text.replace(at, from.size(), to);
  return text;
}

// Takes over the string without copying it and frees it on return, so the caller must not use the
// BSTR afterwards. A null pointer gives a text of its own, which lets a test tell it from an empty
// string.
std::wstring Take(BSTR text) { return text ? _bstr_t(text, false).wstr() : std::wstring(L"<null>"); }

// The value of the first node the path selects in the text, "<none>" without one.
std::wstring Selected(const std::wstring& xml, const wchar_t* path) {
  IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
  if (document->loadXML(xml.c_str()) != VARIANT_TRUE) return L"<unloadable>";
  IXMLDOMNodePtr node = document->selectSingleNode(path);
  return node ? node->Gettext().wstr() : L"<none>";
}

// A parameter handler that answers as the test scripts it and records what it was asked.
class ScriptedParameterHandler : public IChannelParameterHandler {
 public:
  std::wstring parameters;  // the answer of GetChannelParameters
  bool accepts = true;      // the answer of SetChannelParameters and ValidateChild
  // Holds the calls in the order they came in, with the channel id and the direction of the
  // change, so that a test can compare the whole list with one string.
  std::vector<std::wstring> calls;

  _bstr_t GetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId) override {
    calls.push_back(L"GetChannelParameters(" + channelId.wstr() + L"," + protocolId.wstr() + L")");
    return parameters.c_str();
  }
  // Records the id and the protocol but not the document; whether the properties were stored is
  // checked through the repository.
  bool SetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId, const _bstr_t&) override {
    calls.push_back(L"SetChannelParameters(" + channelId.wstr() + L"," + protocolId.wstr() + L")");
    return accepts;
  }
  void OnChildChanged(const _bstr_t& channelId, CDTMProxy&, bool added) override {
    calls.push_back(L"OnChildChanged(" + channelId.wstr() + (added ? L",added)" : L",removed)"));
  }
  bool ValidateChild(const _bstr_t& channelId, CDTMProxy&, bool adding) override {
    calls.push_back(L"ValidateChild(" + channelId.wstr() + (adding ? L",adding)" : L",removing)"));
    return accepts;
  }
  void SetChildrenAddresses(const _bstr_t& channelId, CDtmDeviceList& list) override {
    calls.push_back(L"SetChildrenAddresses(" + channelId.wstr() + L")");
    // Gives every device the address 7.
    for (size_t i = 0; i < list.GetCount(); ++i) {
      // This is the element of the list's own document and no copy, so the attribute set here
      // appears in the text that the channel gives back.
      IXMLDOMElementPtr element = list.GetAt(i)->GetElement();
      element->setAttribute(L"address", _variant_t(L"7"));
    }
  }
};

// A request handler that records each call with its context and accepts when told to.
class RecordingRequestHandler : public IChannelRequestHandler {
 public:
  bool accepts = true;
  std::vector<std::wstring> calls;

  HRESULT ConnectRequest(IFdtCommunicationEvents*, BSTR invokeId, BSTR protocolId, BSTR, VARIANT_BOOL* accepted,
                         LONG context) override {
    return Note(L"ConnectRequest(" + Text(invokeId) + L"," + Text(protocolId) + L")", accepted, context);
  }
  HRESULT DisconnectRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted, LONG context) override {
    return Note(L"DisconnectRequest(" + Text(invokeId) + L")", accepted, context);
  }
  HRESULT TransactionRequest(BSTR invokeId, BSTR, VARIANT_BOOL* accepted, LONG context) override {
    return Note(L"TransactionRequest(" + Text(invokeId) + L")", accepted, context);
  }
  HRESULT SubTopologyScanRequest(BSTR argument, VARIANT_BOOL* accepted, LONG context) override {
    return Note(L"SubTopologyScanRequest(" + Text(argument) + L")", accepted, context);
  }
  HRESULT ScanRequest(BSTR first, BSTR second, VARIANT_BOOL* accepted, LONG context) override {
    return Note(L"ScanRequest(" + Text(first) + L"," + Text(second) + L")", accepted, context);
  }
  HRESULT CancelAction(BSTR argument, VARIANT_BOOL* accepted, LONG context) override {
    return Note(L"CancelAction(" + Text(argument) + L")", accepted, context);
  }
  HRESULT Abort(BSTR abortDocument, LONG context) override {
    return Note(L"Abort(" + Text(abortDocument) + L")", nullptr, context);
  }

 private:
  // A null BSTR becomes the empty text, because constructing a wstring from a null pointer is
  // undefined.
  static std::wstring Text(BSTR text) { return text ? text : L""; }
  // Adds the context to the record, as in Abort(...)@77, so one comparison covers both the
  // arguments and the context. The flag is set to true or left alone, never set to false, and
  // Abort passes null because it has none.
  HRESULT Note(const std::wstring& call, VARIANT_BOOL* accepted, LONG context) {
    calls.push_back(call + L"@" + std::to_wstring(context));
    if (accepted && accepts) *accepted = VARIANT_TRUE;
    return S_OK;
  }
};

class ChannelTest : public DtmObjectTest {
 protected:
  void SetUp() override {
    DtmObjectTest::SetUp();
    // The base class sets up the frame first, then the DTM is brought to the state in which its
    // channels can be used. It has no communication yet; tests that need one call Connected.
    ASSERT_EQ(AddDtm(kTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
  }
  // The child DTMs are not of the fixture's class: they leave the project first.
  void TearDown() override {
    // Goes over the children before the base class takes its own DTMs down; the order matters
    // because the base cleanup does not expect objects of another class.
    for (const std::wstring& child : children_) EXPECT_EQ(frame_->ReleaseDtm(child), S_OK) << child;
    DtmObjectTest::TearDown();
  }
  // Adds a child below the channel path Positioner_1/PV_Id and gives it the parameter document
  // that the validation looks at. On failure the result is empty, which the caller has to check,
  // as a function with a return value cannot stop the test itself.
  std::wstring AddChild(const std::wstring& document) {
    const std::wstring child = frame_->AddChildDtm(kTag, L"Positioner_1/PV_Id", L"<child/>");
    EXPECT_FALSE(child.empty());
    if (child.empty()) return child;
    children_.push_back(child);
    frame_->SetChildParameters(child, document);
    return child;
  }
  std::vector<std::wstring> children_;
  // Runs the body on the frame's thread with a new channel of the mode flags.
  void WithChannel(LONG modes, const std::function<void(IChannelConfiguration*)>& body,
                   IChannelParameterHandler* parameterHandler = nullptr,
                   IChannelRequestHandler* requestHandler = nullptr, LONG context = 0) {
    // The lambda refers to locals of the caller, so the tests count on it having finished when
    // this call returns. They read results and frame calls directly afterwards.
    frame_->RunOnFrameThread([&] {
      IFdtChannelPtr channel = Core().CreateChannel(modes, &Core(), requestHandler, parameterHandler, context);
      // A failing ASSERT in here leaves the lambda and skips the body, but the test goes on after
      // WithChannel. The same holds for an ASSERT inside a body.
      ASSERT_TRUE(channel);
      IChannelConfigurationPtr configuration(channel);
      ASSERT_TRUE(configuration);
      body(configuration);
    });
  }
  // Fetched through Core() for each use and not kept, because some tests add a further DTM and
  // then work with the repository of that one.
  CRepository& Repository() { return *Core().GetPersistenceManager()->GetRepository(); }
  // The stored item as text, "<missing>" when there is none; checks that it is a text.
  std::wstring Item(const std::wstring& name) {
    // GetItem throws a runtime_error for an unknown name. That is turned into a text, so a test
    // can expect an item to be missing in the same way as it expects a value.
    try {
      _variant_t value = Repository().GetItem(name.c_str());
      EXPECT_EQ(value.vt, VT_BSTR) << name;
      return value.vt == VT_BSTR ? std::wstring(value.bstrVal ? value.bstrVal : L"") : L"<not text>";
    } catch (const std::runtime_error&) {
      return L"<missing>";
    }
  }
  // A further DTM below a communication node, in CommunicationSet.
  void Connected() {
    // The order is fixed: the DTM goes below the communication node and so needs it first, and it
    // gets its communication only once it exists. The last check makes sure that requests refused
    // later are not refused because of the state.
    ASSERT_EQ(frame_->AddCommunicationNode(L"Modem"), S_OK);
    ASSERT_EQ(AddDtm(L"Connected", LifeCycleStep::PrivateDialogEnabled, kSupportedName, L"Modem"), S_OK);
    ASSERT_EQ(frame_->RunStep(L"Connected", LifeCycleStep::SetCommunication), S_OK);
    ASSERT_EQ(State(), DTMState::CommunicationSet);
  }
  // A hold of the data-set lock taken and given back: the frame saves what changed so far, so that
  // only the calls after it count.
  void Saved() {
    ASSERT_TRUE(Core().GetPersistenceManager()->LockDataSet());
    ASSERT_TRUE(Core().GetPersistenceManager()->UnlockDataSet());
    // Cleared after the unlock, since giving the lock back is what makes the frame save. That save
    // would otherwise be counted with those of the test.
    frame_->ClearCalls();
  }
  // The error messages the frame has received, in order.
  std::vector<std::wstring> ErrorMessages() {
    std::vector<std::wstring> messages;
    // The second argument of the event is the message text; at() throws if a record has fewer
    // arguments.
    for (const frame::CallRecord& call : frame_->Calls(L"IDtmEvents::OnErrorMessage")) messages.push_back(call.arguments.at(1));
    return messages;
  }
  static std::wstring ParameterXml(IChannelConfiguration* channel) {
    BSTR text = nullptr;
    EXPECT_EQ(channel->GetParameterXML(&text), S_OK);
    return Take(text);
  }
};

TEST_F(ChannelTest, TheFacesFollowTheModeFlags) {
  struct Face {
    const wchar_t* name;
    IID iid;
  };
  const std::vector<Face> modeFaces = {
      {L"IFdtCommunication", __uuidof(IFdtCommunication)},
      {L"IFdtChannelScan", __uuidof(IFdtChannelScan)},
      {L"IFdtChannelSubTopology", __uuidof(IFdtChannelSubTopology)},
      {L"IFdtChannelSubTopology2", __uuidof(IFdtChannelSubTopology2)},
      {L"IFdtFunctionBlockData", __uuidof(IFdtFunctionBlockData)},
  };
  struct Case {
    LONG modes;
    std::vector<std::wstring> answered;  // of the mode faces
  };
  // Mode 4 has none of the faces, 2 has two of them and 1 all five. The order follows modeFaces,
  // because the answers are collected in that order and compared as a list.
  const std::vector<Case> cases = {
      {4, {}},
      {2, {L"IFdtCommunication", L"IFdtFunctionBlockData"}},
      {1, {L"IFdtCommunication", L"IFdtChannelScan", L"IFdtChannelSubTopology", L"IFdtChannelSubTopology2",
           L"IFdtFunctionBlockData"}},
  };
  for (const Case& c : cases) {
    WithChannel(c.modes, [&](IChannelConfiguration* channel) {
      std::vector<std::wstring> answered;
      for (const Face& face : modeFaces) {
        // Starts with a pointer that is not null, so the check after a refused query shows that
        // the channel really wrote null, as COM demands.
        IUnknown* result = reinterpret_cast<IUnknown*>(1);
        const HRESULT hr = channel->QueryInterface(face.iid, reinterpret_cast<void**>(&result));
        if (hr == S_OK) {
          answered.push_back(face.name);
          ASSERT_NE(result, nullptr);
          // The face leads back to the same object.
          IChannelConfigurationPtr back(result);
          // A query from the optional face must return to the very pointer it came from, or the
          // faces would not belong to one object.
          EXPECT_EQ(back.GetInterfacePtr(), channel) << face.name;
          result->Release();
        } else {
          EXPECT_EQ(hr, E_NOINTERFACE) << face.name;
          EXPECT_EQ(result, nullptr) << face.name;
        }
      }
      EXPECT_EQ(answered, c.answered) << c.modes;
      // IUnknown, IDispatch and the configuration face are one face; IFdtChannel is its own.
      IUnknown* primary = static_cast<IUnknown*>(channel);
      // COM identity rests on IUnknown giving the same pointer whichever way it is asked for. Here
      // IDispatch and the configuration face share it, whereas IFdtChannel has a pointer of its
      // own and must be reached by a query and not by a cast.
      for (const IID& iid : {IID_IUnknown, IID_IDispatch, __uuidof(IChannelConfiguration)}) {
        IUnknown* result = nullptr;
        ASSERT_EQ(channel->QueryInterface(iid, reinterpret_cast<void**>(&result)), S_OK);
        EXPECT_EQ(result, primary);
        result->Release();
      }
      IFdtChannelPtr fdtChannel(channel);
      EXPECT_TRUE(fdtChannel);
      EXPECT_NE(static_cast<void*>(fdtChannel.GetInterfacePtr()), static_cast<void*>(primary));
      LONG modes = 0;
      EXPECT_EQ(channel->GetChannelModes(&modes), S_OK);
      EXPECT_EQ(modes, c.modes);
    });
  }
}

TEST_F(ChannelTest, WithoutAnIdTheParameterDocumentIsRefused) {
  WithChannel(4, [&](IChannelConfiguration* channel) {
    // The document itself is fine and carries an id. It is refused because the channel has none,
    // and the id is not taken over from the document.
    EXPECT_EQ(channel->SetParameterXML(_bstr_t(HartDocument(L"PV_Id", L"PV_Tag", L"").c_str())), kNotInitialized);
    // A value other than null, so that the test sees the out text being cleared on failure.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(channel->GetParameterXML(&text), kNotInitialized);
    EXPECT_EQ(text, nullptr);
    BSTR id = nullptr;
    EXPECT_EQ(channel->GetChannelId(&id), S_OK);
    EXPECT_EQ(Take(id), L"");
    // The pointer is checked before the id: the channel has no id at this point and still answers
    // E_POINTER.
    EXPECT_EQ(channel->GetParameterXML(nullptr), E_POINTER);
  });
}

TEST_F(ChannelTest, TheIdIsSetOnceAndStoresTheTemplateTag) {
  CapturingLogger log;
  WithChannel(4, [&](IChannelConfiguration* channel) {
    // Setting the id also stores a tag under ChannelProperty, the id and the property name. Until
    // a document or SetChannelTag brings another, it is the CHANNEL_TAG of the built-in template.
    ASSERT_EQ(channel->SetChannelId(_bstr_t(L"X")), S_OK);
    EXPECT_EQ(Item(L"ChannelProperty::X::tag"), L"CHANNEL_TAG");
    EXPECT_EQ(ParameterXml(channel), BasicDocument(L"X"));
    // The same id again: nothing logged.
    EXPECT_EQ(channel->SetChannelId(_bstr_t(L"X")), S_OK);
    EXPECT_TRUE(log.Entries().empty());
    // Another id: a warning, and the first id stays.
    EXPECT_EQ(channel->SetChannelId(_bstr_t(L"Y")), S_OK);
    const std::vector<LoggedEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 2);
    EXPECT_EQ(entries[0].message, L"Channel ID ignored. Already set!");
    EXPECT_EQ(entries[0].additionalInfo, L"Y");
    EXPECT_NE(entries[0].location.find(L"CChannel::SetChannelId"), std::wstring::npos);
    BSTR id = nullptr;
    EXPECT_EQ(channel->GetChannelId(&id), S_OK);
    EXPECT_EQ(Take(id), L"X");
    // The ignored id must not leave an item in the repository, where it would be saved with the
    // data set.
    EXPECT_EQ(Item(L"ChannelProperty::Y::tag"), L"<missing>");
  });
}

TEST_F(ChannelTest, RefusedDocumentsKeepThePreviousOne) {
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
    ASSERT_EQ(channel->SetParameterXML(_bstr_t(HartDocument(L"PV_Id", L"PV_Tag", L"protectedByChannelAssignment='0'").c_str())), S_OK);
    // The state to which each refused document must lead back: tag PV_Tag, protection 0 and no
    // frame application tag.
    const std::wstring accepted = ParameterXml(channel);
    EXPECT_EQ(Selected(accepted, L"/FDT/*/@fdt:tag"), L"PV_Tag");
    struct Case {
      const char* what;
      std::wstring document;
    };
    const std::vector<Case> cases = {
        {"a tag with a slash", HartDocument(L"PV_Id", L"PV/Tag", L"")},
        {"a text that does not parse", L"<FDT><FDTChannel"},
        // A protection that is not a boolean: neither the tag nor anything else is stored.
        {"a protection of yes", HartDocument(L"PV_Id", L"New_Tag", L"protectedByChannelAssignment='yes' frameApplicationTag='F-1'")},
    };
    for (const Case& c : cases) {
      // In the last case the new tag and F-1 would be acceptable on their own. As neither is found
      // afterwards, the protection has to be checked before the first property is stored.
      EXPECT_EQ(channel->SetParameterXML(_bstr_t(c.document.c_str())), kInvalidXml) << c.what;
      EXPECT_EQ(ParameterXml(channel), accepted) << c.what;
      EXPECT_EQ(Item(L"ChannelProperty::PV_Id::tag"), L"PV_Tag") << c.what;
      EXPECT_EQ(Item(L"ChannelProperty::PV_Id::protectedByChannelAssignment"), L"0") << c.what;
      EXPECT_EQ(Item(L"ChannelProperty::PV_Id::frameApplicationTag"), L"<missing>") << c.what;
    }
  });
}

TEST_F(ChannelTest, ProtectionOnlyOnProcessValueChannels) {
  // The document says true, the repository gets 1. The tests therefore compare the stored item
  // with 1 and not with the text of the attribute.
  const std::wstring protectedDocument = HartDocument(L"PV_Id", L"PV_Tag", L"protectedByChannelAssignment='true'");
  // A process-value channel stores "1" and refuses every further document.
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
    ASSERT_EQ(channel->SetParameterXML(_bstr_t(protectedDocument.c_str())), S_OK);
    EXPECT_EQ(Item(L"ChannelProperty::PV_Id::protectedByChannelAssignment"), L"1");
    VARIANT_BOOL isProtected = VARIANT_FALSE;
    EXPECT_EQ(channel->IsChannelProtected(&isProtected), S_OK);
    EXPECT_EQ(isProtected, VARIANT_TRUE);
    EXPECT_EQ(Selected(ParameterXml(channel), L"/FDT/*/@protectedByChannelAssignment"), L"1");
    EXPECT_EQ(channel->SetParameterXML(_bstr_t(HartDocument(L"PV_Id", L"Other", L"").c_str())), kProtected);
    // Even the document that set the protection is refused now, so sending it again is no way to
    // change or confirm anything.
    EXPECT_EQ(channel->SetParameterXML(_bstr_t(protectedDocument.c_str())), kProtected);
    EXPECT_EQ(Item(L"ChannelProperty::PV_Id::tag"), L"PV_Tag");
  });
  // The items belong to the DTM and outlive the channel. Without this reset the next channel with
  // the same id would begin with the 1 left by the first.
  Repository().SetItem(L"ChannelProperty::PV_Id::protectedByChannelAssignment", _variant_t(L"0"));
  // A communication channel neither stores nor applies it.
  WithChannel(1, [&](IChannelConfiguration* channel) {
    ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
    ASSERT_EQ(channel->SetParameterXML(_bstr_t(protectedDocument.c_str())), S_OK);
    EXPECT_EQ(Item(L"ChannelProperty::PV_Id::protectedByChannelAssignment"), L"0");
    // Writes a 1 behind the channel's back. A channel of mode 1 must not read it: it stays
    // unprotected, gives out the attribute as the document had it, true and not 1, and accepts a
    // further document.
    Repository().SetItem(L"ChannelProperty::PV_Id::protectedByChannelAssignment", _variant_t(L"1"));
    VARIANT_BOOL isProtected = VARIANT_TRUE;
    EXPECT_EQ(channel->IsChannelProtected(&isProtected), S_OK);
    EXPECT_EQ(isProtected, VARIANT_FALSE);
    EXPECT_EQ(Selected(ParameterXml(channel), L"/FDT/*/@protectedByChannelAssignment"), L"true");
    EXPECT_EQ(channel->SetParameterXML(_bstr_t(protectedDocument.c_str())), S_OK);
  });
}

TEST_F(ChannelTest, TheTagAndTheFrameApplicationTag) {
  WithChannel(4, [&](IChannelConfiguration* channel) {
    // No stored tag for an id: the empty text.
    BSTR tag = nullptr;
    // Unlike the parameter document, the tag can be asked for without an id: the call succeeds
    // with an empty text.
    EXPECT_EQ(channel->GetChannelTag(&tag), S_OK);
    EXPECT_EQ(Take(tag), L"");
    ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
    ASSERT_EQ(channel->SetParameterXML(_bstr_t(HartDocument(L"PV_Id", L"PV_Tag", L"protectedByChannelAssignment='0'").c_str())), S_OK);
    EXPECT_EQ(channel->SetChannelTag(_bstr_t(L"T-7")), S_OK);
    tag = nullptr;
    EXPECT_EQ(channel->GetChannelTag(&tag), S_OK);
    EXPECT_EQ(Take(tag), L"T-7");
    const std::wstring xml = ParameterXml(channel);
    // The document still came in with PV_Tag. The stored tag is put into it when it is given out,
    // so a new tag is visible without a new document.
    EXPECT_EQ(Selected(xml, L"/FDT/*/@fdt:tag"), L"T-7");
    // A stored frame application tag stays out of a document without the attribute.
    Repository().SetItem(L"ChannelProperty::PV_Id::frameApplicationTag", _variant_t(L"FT-1"));
    // The stored value fills an attribute that is there but does not add one, so the item stays in
    // the repository and the document does without it.
    EXPECT_EQ(Selected(ParameterXml(channel), L"//@frameApplicationTag"), L"<none>");
    EXPECT_EQ(Item(L"ChannelProperty::PV_Id::frameApplicationTag"), L"FT-1");
  });
}

TEST_F(ChannelTest, TheStoredItemsMarkTheDataSetDirty) {
  // Starts from a clean repository, as setting up the DTM may already have stored items. The id
  // alone must make it dirty, through the tag stored with it.
  Repository().ResetDirty();
  ASSERT_FALSE(Repository().IsDirty());
  WithChannel(4, [&](IChannelConfiguration* channel) { ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK); });
  EXPECT_TRUE(Repository().IsDirty());
  Repository().ResetDirty();
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
    // Reset again after the id was set, so that the change seen at the end can come only from the
    // tag.
    Repository().ResetDirty();
    ASSERT_EQ(channel->SetChannelTag(_bstr_t(L"T")), S_OK);
  });
  EXPECT_TRUE(Repository().IsDirty());
}

TEST_F(ChannelTest, TheSupportedProtocols) {
  WithChannel(4, [&](IChannelConfiguration* channel) {
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(channel->GetSupportedProtocolsXML(&text), kNotInitialized);
    EXPECT_EQ(text, nullptr);
    // IsProtocolSupported is called on the class itself. The cast from the interface pointer is
    // possible because the channel was made in the same process and CChannel derives from that
    // interface.
    auto* object = static_cast<CChannel*>(channel);
    // Without a protocol in the list the question itself is an error and not answered with no, in
    // line with the refused protocol document above.
    EXPECT_THROW(object->IsProtocolSupported(kHart), CBaseException);
    ASSERT_EQ(channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(L"HART")), S_OK);
    ASSERT_EQ(channel->GetSupportedProtocolsXML(&text), S_OK);
    const std::wstring xml = Take(text);
    IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
    ASSERT_EQ(document->loadXML(xml.c_str()), VARIANT_TRUE) << xml;
    IXMLDOMNodeListPtr categories = document->selectNodes(L"/FDT/fdt:BusCategories/fdt:BusCategory");
    ASSERT_EQ(categories->Getlength(), 1);
    IXMLDOMNodePtr category = categories->Getitem(0);
    EXPECT_EQ(Selected(xml, L"//fdt:BusCategory/@busCategory"), kHart);
    EXPECT_EQ(Selected(xml, L"//fdt:BusCategory/@busCategoryName"), L"HART");
    IXMLDOMNodeListPtr entries = category->selectNodes(L"fdt:CommunicationTypeEntry");
    ASSERT_EQ(entries->Getlength(), 1);
    EXPECT_EQ(Selected(xml, L"//fdt:BusCategory/fdt:CommunicationTypeEntry/@communicationType"), L"supported");
    // Protocol ids are compared without regard to case. The id below differs in its last digit, A
    // in place of 9, and must not match.
    EXPECT_TRUE(object->IsProtocolSupported(L"036d1498-387b-11d4-86e1-00e0987270b9"));
    EXPECT_FALSE(object->IsProtocolSupported(L"036D1498-387B-11D4-86E1-00E0987270BA"));
  });
}

// A process-value channel as the export service makes it: the HART protocol and a HART document.
void ExportedChannel(IChannelConfiguration* channel) {
  ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
  ASSERT_EQ(channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(L"HART")), S_OK);
  ASSERT_EQ(channel->SetParameterXML(_bstr_t(HartDocument(L"PV_Id", L"PV_Tag", L"protectedByChannelAssignment='0'").c_str())), S_OK);
}

// Goes through a query, as the IFdtChannel face has a different pointer from the configuration
// face.
IFdtChannelPtr Fdt(IChannelConfiguration* channel) { return IFdtChannelPtr(channel); }

TEST_F(ChannelTest, TheChannelPathJoinsTheSystemTagAndTheId) {
  struct Case {
    std::wstring systemTag;
    std::wstring path;
  };
  // A system tag that already ends with a slash gets no second one: Bus/ and PV_Id give Bus/PV_Id,
  // while Positioner_1 needs the slash added.
  const std::vector<Case> cases = {
      {L"Positioner_1", L"Positioner_1/PV_Id"},
      {L"Bus/", L"Bus/PV_Id"},
  };
  for (const Case& c : cases) {
    // SetUp has already added the DTM of the first case. The path expected for the second one
    // requires Core() to be the DTM added last.
    if (c.systemTag != kTag) {
      ASSERT_EQ(AddDtm(c.systemTag, LifeCycleStep::PrivateDialogEnabled), S_OK);
    }
    WithChannel(4, [&](IChannelConfiguration* channel) {
      ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
      BSTR path = nullptr;
      EXPECT_EQ(Fdt(channel)->GetChannelPath(&path), S_OK);
      EXPECT_EQ(Take(path), c.path);
    });
  }
}

TEST_F(ChannelTest, TheChannelPathOfANewDtmIsEmpty) {
  // Stops right after PersistInitNew. In this state the path is empty and the call still succeeds;
  // the start value of the out pointer makes sure the channel wrote something.
  ASSERT_EQ(AddDtm(L"Fresh", LifeCycleStep::PersistInitNew), S_OK);
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ASSERT_EQ(channel->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
    BSTR path = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(Fdt(channel)->GetChannelPath(&path), S_OK);
    EXPECT_EQ(Take(path), L"");
  });
}

TEST_F(ChannelTest, TheChannelParametersByProtocol) {
  CapturingLogger log;
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ExportedChannel(channel);
    // Both properties are changed in the repository after the document was set, so the document
    // given out must be filled from there.
    Repository().SetItem(L"ChannelProperty::PV_Id::frameApplicationTag", _variant_t(L"FT-1"));
    ASSERT_EQ(channel->SetChannelTag(_bstr_t(L"Stored_Tag")), S_OK);
    // The HART protocol: the HART document with the stored properties.
    BSTR text = nullptr;
    EXPECT_EQ(Fdt(channel)->GetChannelParameters(_bstr_t(L""), _bstr_t(kHart), &text), S_OK);
    const std::wstring hart = Take(text);
    EXPECT_EQ(Selected(hart, L"/FDT/FDTChannel/@fdt:tag"), L"Stored_Tag");
    EXPECT_EQ(Selected(hart, L"/FDT/FDTChannel/@fdt:id"), L"PV_Id");
    EXPECT_EQ(Selected(hart, L"/FDT/FDTChannel/@protectedByChannelAssignment"), L"0");
    // The count so far is kept, since only what the calls below add is of interest. The warning is
    // expected once per call and is not held back after the first time.
    const size_t logged = log.Entries().size();
    // Another protocol: the basic document with the id and the stored tag, and one warning per call.
    for (int call = 1; call <= 2; ++call) {
      text = nullptr;
      // A protocol that was not added does not make the call fail. The caller gets the basic
      // document, which is the same for whatever protocol is named.
      EXPECT_EQ(Fdt(channel)->GetChannelParameters(_bstr_t(L""), _bstr_t(L"OTHER"), &text), S_OK);
      EXPECT_EQ(Take(text), BasicDocument(L"PV_Id", L"Stored_Tag"));
      const std::vector<LoggedEntry> entries = log.Entries();
      ASSERT_EQ(entries.size(), logged + call);
      EXPECT_EQ(entries.back().level, 2);
      EXPECT_EQ(entries.back().message, L"Protocol is not supported. Did you forget to call AddSupportedProtocol()?");
      EXPECT_EQ(entries.back().additionalInfo, L"OTHER");
    }
  });
  // The handler's answer comes first; "unsupported" in any case empties it.
  ScriptedParameterHandler handler;
  // With a handler its answer is given out as it is, and the channel's own HART document is not
  // used. The word unsupported becomes an empty text, whether in small or capital letters.
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ExportedChannel(channel);
    const std::vector<std::pair<std::wstring, std::wstring>> answers = {
        {L"unsupported", L""}, {L"UNSUPPORTED", L""}, {L"<FDT/>", L"<FDT/>"}};
    for (const auto& [answer, expected] : answers) {
      handler.parameters = answer;
      BSTR text = nullptr;
      EXPECT_EQ(Fdt(channel)->GetChannelParameters(_bstr_t(L""), _bstr_t(kHart), &text), S_OK);
      EXPECT_EQ(Take(text), expected) << answer;
    }
    // The handler gets the channel's id and the protocol asked for, not the empty path passed in
    // the call.
    EXPECT_EQ(handler.calls.back(), std::wstring(L"GetChannelParameters(PV_Id,") + kHart + L")");
  }, &handler);
}

TEST_F(ChannelTest, SetChannelParametersStoresTheAcceptedProperties) {
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ExportedChannel(channel);
    // Flushes what ExportedChannel has stored, so that the single SaveRequest counted at the end
    // belongs to SetChannelParameters.
    Saved();
    // Taken before the change: the expected document is this one with PV_Tag replaced by New_Tag,
    // which shows that nothing else was touched.
    const std::wstring before = ParameterXml(channel);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    const std::wstring document = HartDocument(L"PV_Id", L"New_Tag", L"protectedByChannelAssignment='0'");
    EXPECT_EQ(Fdt(channel)->SetChannelParameters(_bstr_t(L""), _bstr_t(kHart), _bstr_t(document.c_str()), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    EXPECT_EQ(Item(L"ChannelProperty::PV_Id::tag"), L"New_Tag");
    // The stored properties reach the document, the rest of the new document does not.
    EXPECT_EQ(ParameterXml(channel), Replaced(before, L"PV_Tag", L"New_Tag"));
    // The channel takes the data-set lock for the change and must give it back itself. That
    // release is also what leads to the save.
    EXPECT_FALSE(Core().GetPersistenceManager()->IsDataSetLocked());
  });
  EXPECT_EQ(frame_->Calls(L"IFdtContainer::SaveRequest").size(), 1u);
  EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(ChannelTest, RefusedChannelParametersAreReportedToTheFrame) {
  // With accepts set to false the handler turns down a document the channel alone would take, so
  // that case fails for the handler's reason and no other.
  ScriptedParameterHandler handler;
  handler.accepts = false;
  struct Case {
    const char* what;
    std::wstring document;
    IChannelParameterHandler* handler;
  };
  const std::vector<Case> cases = {
      {"another id", HartDocument(L"Other_Id", L"New_Tag", L"protectedByChannelAssignment='0'"), nullptr},
      {"a refusing handler", HartDocument(L"PV_Id", L"New_Tag", L"protectedByChannelAssignment='0'"), &handler},
      {"a tag with a slash", HartDocument(L"PV_Id", L"New/Tag", L""), nullptr},
      {"a protection of yes", HartDocument(L"PV_Id", L"New_Tag", L"protectedByChannelAssignment='yes'"), nullptr},
  };
  for (const Case& c : cases) {
    // Calls from the case before would otherwise add to the error messages, of which exactly one
    // is expected.
    frame_->ClearCalls();
    WithChannel(4, [&](IChannelConfiguration* channel) {
      ExportedChannel(channel);
      Saved();
      VARIANT_BOOL accepted = VARIANT_TRUE;
      // A refusal is not an error of the call: it returns S_OK, clears the flag, and the frame
      // gets the reason as an error message.
      EXPECT_EQ(Fdt(channel)->SetChannelParameters(_bstr_t(L""), _bstr_t(kHart), _bstr_t(c.document.c_str()), &accepted), S_OK) << c.what;
      EXPECT_EQ(accepted, VARIANT_FALSE) << c.what;
      EXPECT_EQ(Item(L"ChannelProperty::PV_Id::tag"), L"PV_Tag") << c.what;
      EXPECT_EQ(Item(L"ChannelProperty::PV_Id::protectedByChannelAssignment"), L"0") << c.what;
      EXPECT_FALSE(Core().GetPersistenceManager()->IsDataSetLocked()) << c.what;
    }, c.handler);
    EXPECT_EQ(ErrorMessages(), std::vector<std::wstring>{L"Channel parameters not accepted"}) << c.what;
    // Nothing was stored, so giving the lock back must not cause a save. This depends on Saved
    // having flushed the changes of ExportedChannel beforehand.
    EXPECT_TRUE(frame_->Calls(L"IFdtContainer::SaveRequest").empty()) << c.what;
  }
}

TEST_F(ChannelTest, SetChannelParametersWhileAnotherPartyHoldsTheLock) {
  WithChannel(4, [&](IChannelConfiguration* channel) {
    ExportedChannel(channel);
    // From here on the data set counts as locked elsewhere. A document that would be accepted
    // otherwise must leave the tag as it was.
    Core().GetPersistenceManager()->SetLockedByOtherParty(true);
    VARIANT_BOOL accepted = VARIANT_TRUE;
    const std::wstring document = HartDocument(L"PV_Id", L"New_Tag", L"protectedByChannelAssignment='0'");
    EXPECT_EQ(Fdt(channel)->SetChannelParameters(_bstr_t(L""), _bstr_t(kHart), _bstr_t(document.c_str()), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    EXPECT_EQ(Item(L"ChannelProperty::PV_Id::tag"), L"PV_Tag");
    // Set back so that the cleanup of the fixture finds the data set free.
    Core().GetPersistenceManager()->SetLockedByOtherParty(false);
  });
  // The channel sees the foreign lock before asking, so the frame gets neither a lock nor an
  // unlock call.
  EXPECT_TRUE(frame_->Calls(L"IFdtContainer::LockDataSet").empty());
  EXPECT_TRUE(frame_->Calls(L"IFdtContainer::UnlockDataSet").empty());
}

// The requests of the communication, sub-topology and scan faces, each as the frame makes it.
struct Request {
  // Also the method name looked for in the log. ScanRequest appears twice, because the
  // sub-topology face and the scan face both have a method of that name; the handler's record
  // tells them apart.
  const wchar_t* name;
  std::function<HRESULT(IChannelConfiguration*, VARIANT_BOOL*)> call;
  const wchar_t* handled;  // the handler's record of it
};

std::vector<Request> Requests() {
  // Captured by value in the lambdas below, since they live on in the returned list after this
  // function has ended.
  auto communication = [](IChannelConfiguration* c) { return IFdtCommunicationPtr(c); };
  // The records end in @77, so a test that compares them has to pass 77 as the context to
  // WithChannel.
  return {
      {L"ConnectRequest",
       [=](IChannelConfiguration* c, VARIANT_BOOL* r) {
         return communication(c)->ConnectRequest(nullptr, _bstr_t(L"I1"), _bstr_t(kHart), _bstr_t(L"<FDT/>"), r);
       },
       L"ConnectRequest(I1,036D1498-387B-11D4-86E1-00E0987270B9)@77"},
      {L"DisconnectRequest",
       [=](IChannelConfiguration* c, VARIANT_BOOL* r) { return communication(c)->DisconnectRequest(_bstr_t(L"I2"), _bstr_t(L"<FDT/>"), r); },
       L"DisconnectRequest(I2)@77"},
      {L"TransactionRequest",
       [=](IChannelConfiguration* c, VARIANT_BOOL* r) { return communication(c)->TransactionRequest(_bstr_t(L"I3"), _bstr_t(L"<FDT/>"), r); },
       L"TransactionRequest(I3)@77"},
      {L"Abort",
       [=](IChannelConfiguration* c, VARIANT_BOOL*) { return communication(c)->Abort(_bstr_t(L"<Abort/>")); },
       L"Abort(<Abort/>)@77"},
      {L"ScanRequest",
       [](IChannelConfiguration* c, VARIANT_BOOL* r) { return IFdtChannelSubTopologyPtr(c)->ScanRequest(_bstr_t(L"S1"), r); },
       L"SubTopologyScanRequest(S1)@77"},
      {L"ScanRequest",
       [](IChannelConfiguration* c, VARIANT_BOOL* r) { return IFdtChannelScanPtr(c)->ScanRequest(_bstr_t(L"S2"), _bstr_t(L"<Scan/>"), r); },
       L"ScanRequest(S2,<Scan/>)@77"},
      {L"CancelAction",
       [](IChannelConfiguration* c, VARIANT_BOOL* r) { return IFdtChannelScanPtr(c)->CancelAction(_bstr_t(L"S3"), r); },
       L"CancelAction(S3)@77"},
  };
}

TEST_F(ChannelTest, RequestsWithoutAHandlerAreRefused) {
  // Brings a DTM into the state in which requests are allowed, so the missing handler is the sole
  // reason for the refusals.
  Connected();
  for (const Request& request : Requests()) {
    CapturingLogger log;
    // Mode 3 combines 1 and 2, so the channel has the communication, the scan and the sub-topology
    // faces that the requests need.
    WithChannel(3, [&](IChannelConfiguration* channel) {
      ExportedChannel(channel);
      const size_t before = log.Entries().size();
      // Abort has no flag of its own to set.
      VARIANT_BOOL accepted = std::wstring(request.name) == L"Abort" ? VARIANT_FALSE : VARIANT_TRUE;
      EXPECT_EQ(request.call(channel, &accepted), S_OK) << request.name;
      EXPECT_EQ(accepted, VARIANT_FALSE) << request.name;
      const std::vector<LoggedEntry> entries = log.Entries();
      // Exactly one new entry for each request; an entry from a nested check as well would make it
      // two. The location must name the method of the face that was called.
      ASSERT_EQ(entries.size(), before + 1) << request.name;
      EXPECT_EQ(entries.back().level, 1) << request.name;
      EXPECT_EQ(entries.back().message, L"Class is not initialized") << request.name;
      EXPECT_NE(entries.back().location.find(std::wstring(L"CChannel::") + request.name), std::wstring::npos)
          << entries.back().location;
    });
  }
  // The sub-topology calls need a handler as well. Without one a removal is not allowed and the
  // address list comes back empty, both with S_OK.
  WithChannel(3, [&](IChannelConfiguration* channel) {
    ExportedChannel(channel);
    VARIANT_BOOL allowed = VARIANT_TRUE;
    EXPECT_EQ(IFdtChannelSubTopologyPtr(channel)->ValidateRemoveChild(_bstr_t(L"Child"), &allowed), S_OK);
    EXPECT_EQ(allowed, VARIANT_FALSE);
    BSTR list = nullptr;
    EXPECT_EQ(IFdtChannelSubTopology2Ptr(channel)->SetChildrenAdresses(_bstr_t(L"<FDT/>"), &list), S_OK);
    EXPECT_EQ(Take(list), L"");
  });
}

TEST_F(ChannelTest, RequestsReachTheHandlerWithTheContext) {
  Connected();
  RecordingRequestHandler handler;
  for (const Request& request : Requests()) {
    // One handler serves all requests, so its record is emptied to leave exactly one call to
    // compare.
    handler.calls.clear();
    WithChannel(3, [&](IChannelConfiguration* channel) {
      ExportedChannel(channel);
      VARIANT_BOOL accepted = VARIANT_FALSE;
      EXPECT_EQ(request.call(channel, &accepted), S_OK) << request.name;
      // Abort has no flag to hand back, so the value would stay as it was set above.
      if (std::wstring(request.name) != L"Abort") {
        EXPECT_EQ(accepted, VARIANT_TRUE) << request.name;
      }
    }, nullptr, &handler, 77);
    EXPECT_EQ(handler.calls, std::vector<std::wstring>{request.handled});
  }
  // A protocol the channel does not list does not reach the handler.
  handler.calls.clear();
  // The channel checks the protocol itself before it passes the request on: the handler would
  // accept, yet it is not even asked.
  WithChannel(3, [&](IChannelConfiguration* channel) {
    ExportedChannel(channel);
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(IFdtCommunicationPtr(channel)->ConnectRequest(nullptr, _bstr_t(L"I1"), _bstr_t(L"OTHER"), _bstr_t(L"<FDT/>"), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
  }, nullptr, &handler, 77);
  EXPECT_TRUE(handler.calls.empty());
}

TEST_F(ChannelTest, RequestsOutsideTheirStatesAreRefused) {
  // The DTM is configured but has no communication: none of the requests reaches the handler.
  RecordingRequestHandler handler;
  for (const Request& request : Requests()) {
    // Same channel and same handler as in the test before, but Connected was not called. The
    // difference in outcome comes from the DTM's state alone.
    WithChannel(3, [&](IChannelConfiguration* channel) {
      ExportedChannel(channel);
      VARIANT_BOOL accepted = std::wstring(request.name) == L"Abort" ? VARIANT_FALSE : VARIANT_TRUE;
      EXPECT_EQ(request.call(channel, &accepted), S_OK) << request.name;
      EXPECT_EQ(accepted, VARIANT_FALSE) << request.name;
    }, nullptr, &handler, 77);
  }
  EXPECT_TRUE(handler.calls.empty());
}

TEST_F(ChannelTest, ProtocolsSequencesAndFunctionBlocks) {
  const std::wstring failSafe =
      L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' />";
  WithChannel(3, [&](IChannelConfiguration* channel) {
    IFdtCommunicationPtr communication(channel);
    BSTR text = reinterpret_cast<BSTR>(1);
    // Without a protocol this face gives an empty text and S_OK, whereas the configuration face
    // answers the same situation with an error and null.
    EXPECT_EQ(communication->GetSupportedProtocols(&text), S_OK);
    EXPECT_EQ(Take(text), L"");
    ASSERT_EQ(channel->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(L"HART")), S_OK);
    text = nullptr;
    EXPECT_EQ(communication->GetSupportedProtocols(&text), S_OK);
    EXPECT_EQ(Selected(Take(text), L"//fdt:BusCategory/@busCategoryName"), L"HART");
    IFdtFunctionBlockDataPtr functionBlocks(channel);
    VARIANT_BOOL selected = VARIANT_TRUE;
    // No function block can be selected; the flag goes to false while the call succeeds. Data is
    // still given out for any name, as an empty fail-safe document.
    EXPECT_EQ(functionBlocks->SelectFBInstance(_bstr_t(L"x"), &selected), S_OK);
    EXPECT_EQ(selected, VARIANT_FALSE);
    text = nullptr;
    EXPECT_EQ(functionBlocks->GetFBInstanceData(_bstr_t(L"x"), &text), S_OK);
    EXPECT_EQ(Take(text), failSafe);
  });
  // In every state the sequences are refused; before the DTM is configured the function-block data
  // is not handed out, and the out text is null.
  ASSERT_EQ(AddDtm(L"Fresh", LifeCycleStep::PersistInitNew), S_OK);
  WithChannel(3, [&](IChannelConfiguration* channel) {
    IFdtCommunicationPtr communication(channel);
    using Sequence = HRESULT (IFdtCommunication::*)(FdtXmlDocument, VARIANT_BOOL*);
    // Runs the three sequence methods through one member pointer, as they share a signature and
    // must give the same answer. The flag starts as true, so a method that does nothing would be
    // noticed.
    for (Sequence sequence : {&IFdtCommunication::SequenceBegin, &IFdtCommunication::SequenceStart, &IFdtCommunication::SequenceEnd}) {
      VARIANT_BOOL answer = VARIANT_TRUE;
      EXPECT_EQ((communication.GetInterfacePtr()->*sequence)(_bstr_t(L"<FDT/>"), &answer), S_OK);
      EXPECT_EQ(answer, VARIANT_FALSE);
    }
    BSTR text = reinterpret_cast<BSTR>(1);
    // Before configuration the result is a null pointer and not an empty text, while the return
    // value is still S_OK. Callers have to test the pointer.
    EXPECT_EQ(IFdtFunctionBlockDataPtr(channel)->GetFBInstanceData(_bstr_t(L"x"), &text), S_OK);
    EXPECT_EQ(text, nullptr);
  });
}

// A child's parameter document with one bus category of the kind (no kind: no entry).
std::wstring ChildDocument(const std::wstring& protocol, const std::wstring& communicationType) {
  // Without a kind the category has no entry element at all, which is not the same as an entry
  // that says supported.
  const std::wstring entry =
      communicationType.empty() ? L"" : L"<fdt:CommunicationTypeEntry communicationType='" + communicationType + L"'/>";
  return L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"
         L" fdt:dataSetState='allDataLoaded'><DtmDevice fdt:tag='Child'><fdt:DtmDeviceType manufacturerId='96'>"
         L"<fdt:VersionInformation name='Child type' vendor='Velcora' version='1.0' date='2024-03-15'/>"
         L"<fdt:BusCategories><fdt:BusCategory busCategory='" + protocol + L"' busCategoryName='Bus'>" + entry +
         L"</fdt:BusCategory></fdt:BusCategories></fdt:DtmDeviceType></DtmDevice></FDT>";
}

TEST_F(ChannelTest, ValidateAddChildAsksWhatTheChildRequires) {
  struct Case {
    const char* what;
    std::wstring document;
    bool handlerAllows;
    VARIANT_BOOL allowed;
  };
  // The channel offers HART, so a child fits if it requires HART. One that merely supports it is
  // refused, one whose category has no entry counts as requiring it, and even for a fitting child
  // the handler has the last word.
  const std::vector<Case> cases = {
      {"HART supported only", ChildDocument(kHart, L"supported"), true, VARIANT_FALSE},
      {"HART required", ChildDocument(kHart, L"required"), true, VARIANT_TRUE},
      {"HART without a word", ChildDocument(kHart, L""), true, VARIANT_TRUE},
      {"HART required, the handler refuses", ChildDocument(kHart, L"required"), false, VARIANT_FALSE},
      {"another bus required", ChildDocument(L"036D1499-387B-11D4-86E1-00E0987270B9", L"required"), true, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    const std::wstring child = AddChild(c.document);
    ASSERT_FALSE(child.empty());
    ScriptedParameterHandler handler;
    handler.accepts = c.handlerAllows;
    // The count of system tags before the call. Validation gets the child from the frame for a
    // while, and an unchanged count afterwards shows that it was given back, also when the answer
    // was no.
    const LONG obtained = CDTMBaseImpl::GetSystemTagCount();
    WithChannel(1, [&](IChannelConfiguration* channel) {
      ExportedChannel(channel);
      // Neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0, so an answer that was
      // never written fails in both kinds of case.
      VARIANT_BOOL allowed = 99;
      EXPECT_EQ(IFdtChannelSubTopologyPtr(channel)->ValidateAddChild(_bstr_t(child.c_str()), &allowed), S_OK) << c.what;
      EXPECT_EQ(allowed, c.allowed) << c.what;
    }, &handler);
    // The child is given back to the frame in every case.
    EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), obtained) << c.what;
    // The frame's calls add up over the cases, but the two numbers must match after each one: as
    // many releases as requests.
    EXPECT_EQ(frame_->Calls(L"IFdtTopology::GetDtmForSystemTag").size(),
              frame_->Calls(L"IFdtTopology::ReleaseDtmForSystemTag").size()) << c.what;
  }
}

// The sub-topology's notifications and the removal check reach the handler with the channel's id,
// and the child the proxy obtained from the frame is given back in every case.
TEST_F(ChannelTest, ChildChangesReachTheHandler) {
  struct Case {
    const char* what;
    // Gives all entries one signature. The two notifications have no flag and ignore the
    // parameter, which is why 99 is expected to be left in it.
    std::function<HRESULT(IFdtChannelSubTopology*, BSTR, VARIANT_BOOL*)> call;
    bool handlerAllows;
    std::wstring handlerCall;
    VARIANT_BOOL answer;  // of the calls with a flag; 99 (untouched) for the others
  };
  const std::vector<Case> cases = {
      {"OnAddChild", [](IFdtChannelSubTopology* t, BSTR tag, VARIANT_BOOL*) { return t->OnAddChild(tag); }, true,
       L"OnChildChanged(PV_Id,added)", 99},
      {"OnRemoveChild", [](IFdtChannelSubTopology* t, BSTR tag, VARIANT_BOOL*) { return t->OnRemoveChild(tag); },
       true, L"OnChildChanged(PV_Id,removed)", 99},
      {"ValidateRemoveChild, allowed",
       [](IFdtChannelSubTopology* t, BSTR tag, VARIANT_BOOL* flag) { return t->ValidateRemoveChild(tag, flag); },
       true, L"ValidateChild(PV_Id,removing)", VARIANT_TRUE},
      {"ValidateRemoveChild, refused",
       [](IFdtChannelSubTopology* t, BSTR tag, VARIANT_BOOL* flag) { return t->ValidateRemoveChild(tag, flag); },
       false, L"ValidateChild(PV_Id,removing)", VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    const std::wstring child = AddChild(ChildDocument(kHart, L"required"));
    ASSERT_FALSE(child.empty());
    ScriptedParameterHandler handler;
    handler.accepts = c.handlerAllows;
    // Read before the channel does anything, as the proxy that it makes for the child raises the
    // count while it exists.
    const LONG obtained = CDTMBaseImpl::GetSystemTagCount();
    WithChannel(1, [&](IChannelConfiguration* channel) {
      ExportedChannel(channel);
      VARIANT_BOOL flag = 99;
      EXPECT_EQ(c.call(IFdtChannelSubTopologyPtr(channel), _bstr_t(child.c_str()), &flag), S_OK) << c.what;
      EXPECT_EQ(flag, c.answer) << c.what;
    }, &handler);
    // The list must hold this one call. A notification may not trigger a validation as well, nor
    // the other way round.
    EXPECT_EQ(handler.calls, std::vector<std::wstring>{c.handlerCall}) << c.what;
    EXPECT_EQ(CDTMBaseImpl::GetSystemTagCount(), obtained) << c.what;
    EXPECT_EQ(frame_->Calls(L"IFdtTopology::GetDtmForSystemTag").size(),
              frame_->Calls(L"IFdtTopology::ReleaseDtmForSystemTag").size()) << c.what;
  }
}

TEST_F(ChannelTest, SetChildrenAddressesGivesBackTheHandlersList) {
  // The two devices start with different addresses, 1 and 2, neither of them the 7 that the
  // handler sets.
  const std::wstring list =
      L"<?xml version='1.0'?>\n<FDT xmlns='x-schema:DTMDeviceListSchema.xml'>\n<DeviceList>\n"
      L"<Device tag='TV-1' address='1'/>\n<Device tag='TV-2' address='2'/>\n</DeviceList>\n</FDT>\n";
  ScriptedParameterHandler handler;
  WithChannel(1, [&](IChannelConfiguration* channel) {
    ExportedChannel(channel);
    BSTR result = nullptr;
    // The channel loads the text into a list, lets the handler change that list and gives it back
    // as text. Both devices must show the handler's 7.
    EXPECT_EQ(IFdtChannelSubTopology2Ptr(channel)->SetChildrenAdresses(_bstr_t(list.c_str()), &result), S_OK);
    const std::wstring answer = Take(result);
    EXPECT_EQ(Selected(answer, L"/FDT/DeviceList/Device[@tag='TV-1']/@address"), L"7") << answer;
    EXPECT_EQ(Selected(answer, L"/FDT/DeviceList/Device[@tag='TV-2']/@address"), L"7") << answer;
    // A list that does not load: the empty text.
    result = nullptr;
    EXPECT_EQ(IFdtChannelSubTopology2Ptr(channel)->SetChildrenAdresses(_bstr_t(L"<FDT"), &result), S_OK);
    EXPECT_EQ(Take(result), L"");
  }, &handler);
  // One call for two requests: the list that could not be loaded was answered without asking the
  // handler.
  EXPECT_EQ(handler.calls, std::vector<std::wstring>{L"SetChildrenAddresses(PV_Id)"});
}

// The export service's channel, made and registered by the DTM's own code, as the frame reads it.
TEST_F(ChannelTest, AnExportedChannelAsTheFrameSeesIt) {
  frame_->RunOnFrameThread([&] {
    IFdtChannelPtr channel = Core().CreateChannel(4, &Core(), nullptr, nullptr, 0);
    ASSERT_TRUE(channel);
    IChannelConfigurationPtr configuration(channel);
    ASSERT_EQ(configuration->SetChannelId(_bstr_t(L"PV_Id")), S_OK);
    ASSERT_EQ(configuration->AddSupportedProtocol(_bstr_t(kHart), _bstr_t(L"HART")), S_OK);
    ASSERT_EQ(configuration->SetParameterXML(
                  _bstr_t(HartDocument(L"PV_Id", L"PV_Tag", L"protectedByChannelAssignment='0'").c_str())),
              S_OK);
    // Enters the channel in the DTM's own collection. From then on the frame can reach it through
    // IDtmChannel, and the DTM's parameter document refers to it.
    Core().AddChannel(L"PV_Id", channel);
  });
  IFdtChannelCollection* channels = nullptr;
  // The collection is kept as a raw pointer beyond this call. It is used and released in the next
  // block, again on the frame's thread.
  ASSERT_EQ(OnFrame<IDtmChannel>(kTag, [&](IDtmChannel* c) { return c->GetChannels(&channels); }), S_OK);
  ASSERT_NE(channels, nullptr);
  frame_->RunOnFrameThread([&] {
    LONG count = 0;
    EXPECT_EQ(channels->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    // The collection counts from 1, so this is the first and only channel.
    _variant_t first(1L);
    IFdtChannel* item = nullptr;
    ASSERT_EQ(channels->get_Item(&first, &item), S_OK);
    // Takes over the reference that get_Item handed out without adding another, so the channel is
    // released exactly once.
    IFdtChannelPtr channel(item, false);
    BSTR text = nullptr;
    EXPECT_EQ(channel->GetChannelPath(&text), S_OK);
    // The path is put together from the DTM's system tag and the id; the channel was never given
    // it.
    EXPECT_EQ(Take(text), L"Positioner_1/PV_Id");
    text = nullptr;
    EXPECT_EQ(channel->GetChannelParameters(_bstr_t(L""), _bstr_t(kHart), &text), S_OK);
    const std::wstring parameters = Take(text);
    EXPECT_EQ(Selected(parameters, L"/FDT/FDTChannel/@fdt:tag"), L"PV_Tag");
    EXPECT_EQ(Selected(parameters, L"/FDT/FDTChannel/@protectedByChannelAssignment"), L"0");
    // The export service's channels answer no communication face.
    EXPECT_FALSE(IFdtCommunicationPtr(channel));
    // Gives back the reference obtained from GetChannels. An ASSERT that fails earlier in this
    // lambda skips it.
    channels->Release();
  });
  std::wstring own;
  // Copies the text into own inside the lambda, since Take frees the BSTR there and only the plain
  // string is needed afterwards.
  EXPECT_EQ(OnFrame<IDtmParameter>(kTag, [&](IDtmParameter* p) {
              BSTR out = nullptr;
              const HRESULT hr = p->GetParameters(nullptr, &out);
              own = Take(out);
              return hr;
            }),
            S_OK);
  // The DTM's own parameters must name the channel by its id, or a frame reading just that
  // document would not know of it.
  EXPECT_EQ(Selected(own, L"//fdt:ChannelReferences/fdt:ChannelReference/@idref"), L"PV_Id") << own;
  EXPECT_EQ(Item(L"ChannelProperty::PV_Id::tag"), L"PV_Tag");
}

}  // namespace
}  // namespace dtmobject
