// Objects that implement several of the declared interfaces (RecordingObjects.h): QueryInterface by each id, the
// smart pointers, calls made through the raw vtable at the documented slots, and the configured
// ids of the two frame extensions.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/fdt/Fdt.h"
#include "tests/platform/fdt/RecordingObjects.h"
#include "tests/platform/fdt/VtableSlot.h"

using fdt_test::CallSlot;
using fdt_test::ControlObject;
using fdt_test::DtmObject;
using fdt_test::FrameObject;
using fdt_test::Recorder;

namespace {

// The face of an object for an interface id, fetched by QueryInterface (and released again: the
// test objects outlive every use).
void* Face(IUnknown* object, REFIID iid) {
  // Stays null unless the query fills it in.
  void* face = nullptr;
  if (FAILED(object->QueryInterface(iid, &face))) return nullptr;
  // The cast from void* holds because each interface queried here derives from IUnknown in a
  // single line, so its first three slots are those of IUnknown. The reference is given back at
  // once, and the caller gets a borrowed pointer.
  static_cast<IUnknown*>(face)->Release();
  return face;
}

TEST(InterfaceObjectTest, EachInterfaceAnswersForItsId) {
  FrameObject frame;
  DtmObject dtm;
  // The object inherits IUnknown once through each interface, so a direct conversion would be
  // ambiguous; the cast picks one path. Queries must give the same answers whichever path they
  // start from.
  IUnknown* frameUnknown = static_cast<IFdtContainer*>(&frame);
  IUnknown* dtmUnknown = static_cast<IDtm*>(&dtm);
  ControlObject control;
  IUnknown* controlUnknown = static_cast<IDtmActiveXControl*>(&control);
  // Each expected pointer is cast to its interface before it becomes a void*, so it holds the
  // address of that base within the object. Null marks an interface the object must refuse. All
  // the interfaces are dispatch interfaces, so IDispatch has many candidates; the rows fix it to
  // IFdtContainer, IDtm or IDtmActiveXControl.
  const struct {
    IUnknown* object;
    const IID* iid;
    void* expected;
  } rows[] = {
      {frameUnknown, &IID_IFdtContainer, static_cast<IFdtContainer*>(&frame)},
      {frameUnknown, &IID_IFdtDialog, static_cast<IFdtDialog*>(&frame)},
      {frameUnknown, &IID_IDtmEvents, static_cast<IDtmEvents*>(&frame)},
      {frameUnknown, &IID_IDtmAuditTrailEvents, static_cast<IDtmAuditTrailEvents*>(&frame)},
      {frameUnknown, &IID_IFrameScanEvents, static_cast<IFrameScanEvents*>(&frame)},
      {frameUnknown, &IID_IFrameNavigation, static_cast<IFrameNavigation*>(&frame)},
      {frameUnknown, &IID_IDispatch, static_cast<IFdtContainer*>(&frame)},
      {frameUnknown, &IID_IDtmEvents2, static_cast<IDtmEvents2*>(&frame)},
      {frameUnknown, &IID_IFdtTopology, static_cast<IFdtTopology*>(&frame)},
      {frameUnknown, &IID_IFdtCommunication, nullptr},
      {frameUnknown, &IID_IDtmActiveXControl, nullptr},
      {dtmUnknown, &IID_IDtm, static_cast<IDtm*>(&dtm)},
      {dtmUnknown, &IID_IDtmParameter, static_cast<IDtmParameter*>(&dtm)},
      {dtmUnknown, &IID_IParameterAccess, static_cast<IParameterAccess*>(&dtm)},
      {dtmUnknown, &IID_IMethodInteraction, static_cast<IMethodInteraction*>(&dtm)},
      {dtmUnknown, &IID_IDispatch, static_cast<IDtm*>(&dtm)},
      {dtmUnknown, &IID_IFdtContainer, nullptr},
      {dtmUnknown, &IID_IUpdateUI, nullptr},
      {controlUnknown, &IID_IDtmActiveXControl, static_cast<IDtmActiveXControl*>(&control)},
      {controlUnknown, &IID_IUpdateUI, static_cast<IUpdateUI*>(&control)},
      {controlUnknown, &IID_IDispatch, static_cast<IDtmActiveXControl*>(&control)},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Face(row.object, *row.iid), row.expected) << platform::GuidToUuidString(*row.iid).c_str();
  // Back at one after all the queries: each success added exactly one reference, which Face
  // released, and the refusals added none.
  EXPECT_EQ(frame.refs, 1u);
  EXPECT_EQ(dtm.refs, 1u);
  EXPECT_EQ(control.refs, 1u);
}

// A typed smart pointer made from the object's IUnknown must hold exactly that interface's face.
template <class Ptr>
void* FaceThrough(IUnknown* object) {
  // The constructor queries the object for the id tied to the pointer type, and p releases its
  // reference on return. The result is therefore borrowed, and is null when the object refuses the
  // interface.
  Ptr p(object);
  return p.GetInterfacePtr();
}

// Checks the link between a pointer type and its id. A type tied to the wrong id would come back
// with another face or null, though the code using it would compile.
TEST(InterfaceObjectTest, SmartPointersQueryTheirOwnIds) {
  FrameObject frame;
  DtmObject dtm;
  IUnknown* f = static_cast<IFdtContainer*>(&frame);
  IUnknown* d = static_cast<IDtm*>(&dtm);
  EXPECT_EQ(FaceThrough<IFdtContainerPtr>(f), static_cast<IFdtContainer*>(&frame));
  EXPECT_EQ(FaceThrough<IFdtDialogPtr>(f), static_cast<IFdtDialog*>(&frame));
  EXPECT_EQ(FaceThrough<IDtmEventsPtr>(f), static_cast<IDtmEvents*>(&frame));
  EXPECT_EQ(FaceThrough<IDtmAuditTrailEventsPtr>(f), static_cast<IDtmAuditTrailEvents*>(&frame));
  EXPECT_EQ(FaceThrough<IFrameScanEventsPtr>(f), static_cast<IFrameScanEvents*>(&frame));
  EXPECT_EQ(FaceThrough<IFrameNavigationPtr>(f), static_cast<IFrameNavigation*>(&frame));
  EXPECT_EQ(FaceThrough<IDtmEvents2Ptr>(f), static_cast<IDtmEvents2*>(&frame));
  EXPECT_EQ(FaceThrough<IFdtTopologyPtr>(f), static_cast<IFdtTopology*>(&frame));
  // An interface the object lacks must leave the pointer empty instead of keeping the IUnknown it
  // was given.
  EXPECT_EQ(FaceThrough<IFdtCommunicationPtr>(f), nullptr);
  EXPECT_EQ(FaceThrough<IDtmPtr>(d), static_cast<IDtm*>(&dtm));
  EXPECT_EQ(FaceThrough<IDtmParameterPtr>(d), static_cast<IDtmParameter*>(&dtm));
  EXPECT_EQ(FaceThrough<IParameterAccessPtr>(d), static_cast<IParameterAccess*>(&dtm));
  EXPECT_EQ(FaceThrough<IMethodInteractionPtr>(d), static_cast<IMethodInteraction*>(&dtm));
  EXPECT_EQ(FaceThrough<IUpdateUIPtr>(d), nullptr);
  EXPECT_EQ(FaceThrough<IUserInteractionPtr>(d), nullptr);
  EXPECT_EQ(frame.refs, 1u);
  EXPECT_EQ(dtm.refs, 1u);
}

// A caller that knows only the documented slot numbers reaches the right method, with its
// arguments and out-values intact.
TEST(InterfaceObjectTest, CallsThroughTheRawVtableReachTheDocumentedMethods) {
  FrameObject frame;
  DtmObject dtm;
  ControlObject control;
  IUnknown* f = static_cast<IFdtContainer*>(&frame);
  IUnknown* d = static_cast<IDtm*>(&dtm);
  IUnknown* u = static_cast<IUpdateUI*>(&control);
  BSTR tag = SysAllocString(L"TAG-1");
  BSTR doc = SysAllocString(L"<FDT/>");
  VARIANT_BOOL flag = VARIANT_FALSE;
  LONG number = 0;
  BSTR text = nullptr;
  VARIANT data;
  // Only these two fields are set, as a VARIANT starts out uninitialised. It borrows doc and is
  // never cleared, so the string is freed once, at the end of the test.
  data.vt = VT_BSTR;
  data.bstrVal = doc;

  const struct {
    IUnknown* object;
    const IID* iid;
    // Takes the face and makes one call by slot number. A void* carries no signature to convert
    // arguments, so the casts to LONG and SHORT give each one the type the method declares. The
    // lambdas capture by reference and share flag, number and text.
    std::function<HRESULT(void*)> call;
    Recorder* recorder;
    // The line the object records: the method name, then the arguments in order, with "itf" for an
    // interface pointer and "out" for an out-parameter. VARIANT_TRUE shows as -1.
    const wchar_t* expected;
  } cases[] = {
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 7, tag, static_cast<IFdtContainer*>(&frame), &flag); },
       &dtm.recorder, L"Environment TAG-1 itf out"},
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 15, LONG(1031), &flag); }, &dtm.recorder,
       L"SetLanguage 1031 out"},
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 16, doc, &text); }, &dtm.recorder, L"GetFunctions <FDT/> out"},
      {d, &IID_IDtm, [&](void* p) { return CallSlot(p, 18, VARIANT_TRUE, &flag); }, &dtm.recorder,
       L"PrivateDialogEnabled -1 out"},
      {d, &IID_IDtmParameter, [&](void* p) { return CallSlot(p, 8, tag, doc, &flag); }, &dtm.recorder,
       L"SetParameters TAG-1 <FDT/> out"},
      {d, &IID_IParameterAccess, [&](void* p) { return CallSlot(p, 10, LONG(2), LONG(87), &number, &text); },
       &dtm.recorder, L"GetParameterDescription 2 87 out out"},
      {d, &IID_IParameterAccess, [&](void* p) { return CallSlot(p, 16, LONG(2), LONG(12), doc, &flag); },
       &dtm.recorder, L"ManageEditSession 2 12 <FDT/> out"},
      {d, &IID_IParameterAccess, [&](void* p) { return CallSlot(p, 18, tag, LONG(0), LONG(5), &text); },
       &dtm.recorder, L"GetViewLayoutDescription TAG-1 0 5 out"},
      {d, &IID_IMethodInteraction, [&](void* p) { return CallSlot(p, 9, doc, &flag); }, &dtm.recorder,
       L"SetMethodResponse <FDT/> out"},
      {u, &IID_IUpdateUI, [&](void* p) { return CallSlot(p, 7, LONG(5000), data); }, &control.recorder,
       L"UpdateUI 5000 <FDT/>"},
      {f, &IID_IFdtContainer, [&](void* p) { return CallSlot(p, 10, &text); }, &frame.recorder,
       L"GetXmlSchemaPath out"},
      {f, &IID_IFdtDialog, [&](void* p) { return CallSlot(p, 7, tag, doc, &text); }, &frame.recorder,
       L"UserDialog TAG-1 <FDT/> out"},
      {f, &IID_IDtmEvents, [&](void* p) { return CallSlot(p, 9, tag, doc, SHORT(50), VARIANT_FALSE); },
       &frame.recorder, L"OnProgress TAG-1 <FDT/> 50 0"},
      // After the missing dispatch id 7 the slots go on without a gap.
      {f, &IID_IDtmEvents, [&](void* p) { return CallSlot(p, 13, tag); }, &frame.recorder, L"OnFunctionChanged TAG-1"},
      {f, &IID_IDtmEvents, [&](void* p) { return CallSlot(p, 21, tag, doc); }, &frame.recorder,
       L"OnScanResponse TAG-1 <FDT/>"},
      {f, &IID_IDtmAuditTrailEvents, [&](void* p) { return CallSlot(p, 8, tag, doc); }, &frame.recorder,
       L"OnAuditTrailEvent TAG-1 <FDT/>"},
      {f, &IID_IFrameScanEvents, [&](void* p) { return CallSlot(p, 8, tag, doc); }, &frame.recorder,
       L"OnScanHardwareResponse TAG-1 <FDT/>"},
      {f, &IID_IFrameNavigation, [&](void* p) { return CallSlot(p, 9, tag, doc); }, &frame.recorder,
       L"NavigationC TAG-1 <FDT/>"},
      {f, &IID_IFrameNavigation, [&](void* p) { return CallSlot(p, 10, tag, doc); }, &frame.recorder,
       L"NavigationB TAG-1 <FDT/>"},
  };
  for (const auto& c : cases) {
    // A slot number counts within one interface's own vtable, so the call needs that interface's
    // face and not just any pointer to the object.
    void* face = Face(c.object, *c.iid);
    ASSERT_NE(face, nullptr);
    // Cases share recorders, so the earlier calls are dropped first; the single entry expected
    // below is then the one made by this case.
    c.recorder->Clear();
    EXPECT_EQ(c.call(face), S_OK);
    const auto calls = c.recorder->Calls();
    // Fatal, because the next line reads the first entry. More than one entry would mean that the
    // call had reached further methods.
    ASSERT_EQ(calls.size(), 1u) << c.expected;
    EXPECT_EQ(calls[0].line, c.expected);
    SysFreeString(text);
    // The next case may not write text, and without the reset its SysFreeString would free the old
    // string again. GetFunctions fills it, for example, and PrivateDialogEnabled does not. Freeing
    // null does nothing.
    text = nullptr;
  }
  // Read after the loop: flag began as VARIANT_FALSE and number as 0, so the new values prove that
  // the methods wrote through the pointers passed by slot. GetParameterDescription is the one call
  // that is given number.
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(number, 42);
  SysFreeString(tag);
  SysFreeString(doc);
}

TEST(InterfaceObjectTest, MethodInteractionAnswersToTheUserInterfacesNames) {
  DtmObject dtm;
  // Queries the DTM for IMethodInteraction. It is declared after dtm, so it is destroyed first and
  // releases its reference while the object still exists.
  IMethodInteractionPtr methods(static_cast<IDtm*>(&dtm));
  VARIANT_BOOL result = VARIANT_FALSE;
  BSTR name = SysAllocString(L"MethodX");
  // StartMethod and SendMethodPage are other names for ExecuteMethod and SetMethodResponse, so the
  // recorder must show the latter two, in call order and with the arguments unchanged.
  EXPECT_EQ(methods->StartMethod(name, name, &result), S_OK);
  EXPECT_EQ(methods->SendMethodPage(name, &result), S_OK);
  SysFreeString(name);
  const auto calls = dtm.recorder.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].line, L"ExecuteMethod MethodX MethodX out");
  EXPECT_EQ(calls[1].line, L"SetMethodResponse MethodX out");
}

// Restores the default ids whatever a test configured.
class FrameExtensionIdTest : public ::testing::Test {
 protected:
  // The configured ids are shared by the whole process, so one left behind would reach later
  // tests. GUID_NULL stands for the default, and TearDown also runs after a fatal failure in the
  // test body.
  void TearDown() override {
    platform::fdt::SetFrameScanEventsIid(GUID_NULL);
    platform::fdt::SetFrameNavigationIid(GUID_NULL);
  }
};

TEST_F(FrameExtensionIdTest, ConfiguredIdsReplaceTheDefaultsEverywhere) {
  // Confirms that the test starts from the defaults; otherwise the changes below would prove
  // little.
  EXPECT_EQ(IID_IFrameScanEvents, platform::fdt::kDefaultFrameScanEventsIid);
  EXPECT_EQ(__uuidof(IFrameNavigation), platform::fdt::kDefaultFrameNavigationIid);

  const GUID configured = MakeGuid("0B1E6E5A-3C1D-4F0E-9A77-5D2C8E1F4A10");
  platform::fdt::SetFrameScanEventsIid(configured);
  // The declaration, the smart pointer and the description must all follow the setting. One that
  // kept a copy of the old id would no longer agree with the others.
  EXPECT_EQ(__uuidof(IFrameScanEvents), configured);
  EXPECT_EQ(IFrameScanEventsPtr::GetIID(), configured);
  const auto* described = platform::fdt::FindInterfaceDescription(configured);
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(std::wstring(described->name), L"IFrameScanEvents");
  // The new id replaces the default and is not added beside it.
  EXPECT_EQ(platform::fdt::FindInterfaceDescription(platform::fdt::kDefaultFrameScanEventsIid), nullptr);

  // A frame that answers the configured id is found through it, and no longer by the default.
  FrameObject frame;
  IUnknown* f = static_cast<IFdtContainer*>(&frame);
  EXPECT_EQ(FaceThrough<IFrameScanEventsPtr>(f), static_cast<IFrameScanEvents*>(&frame));
  EXPECT_EQ(Face(f, platform::fdt::kDefaultFrameScanEventsIid), nullptr);
  // The other extension keeps its id.
  EXPECT_EQ(IID_IFrameNavigation, platform::fdt::kDefaultFrameNavigationIid);

  // Shows that null restores the default, which TearDown depends on.
  platform::fdt::SetFrameScanEventsIid(GUID_NULL);
  EXPECT_EQ(IID_IFrameScanEvents, platform::fdt::kDefaultFrameScanEventsIid);
}

TEST_F(FrameExtensionIdTest, IdsAreReadFromTheirTextForms) {
  const GUID configured = MakeGuid("6D8A2C44-1B3E-4F59-8C21-7E0A9B3D5F62");
  // Braces and lower-case digits are accepted here, and the bare upper-case form further down.
  EXPECT_TRUE(platform::fdt::SetFrameNavigationIid(std::wstring(L"{6d8a2c44-1b3e-4f59-8c21-7e0a9b3d5f62}")));
  EXPECT_EQ(IID_IFrameNavigation, configured);
  // Text that is no GUID changes nothing.
  EXPECT_FALSE(platform::fdt::SetFrameNavigationIid(std::wstring(L"IFrameNavigation")));
  EXPECT_FALSE(platform::fdt::SetFrameNavigationIid(std::wstring(L"")));
  // A rejected text keeps the id set before it and does not fall back to the default.
  EXPECT_EQ(IID_IFrameNavigation, configured);
  // Ends in 63 where the navigation id ends in 62, so the two extensions never share an id during
  // the test.
  EXPECT_TRUE(platform::fdt::SetFrameScanEventsIid(std::wstring(L"6D8A2C44-1B3E-4F59-8C21-7E0A9B3D5F63")));
  EXPECT_NE(IID_IFrameScanEvents, platform::fdt::kDefaultFrameScanEventsIid);
}

}  // namespace
