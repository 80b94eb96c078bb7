// The frame link object's start-up and end: the registration of the support library when its
// channel dictionary class is missing, the process-wide balance of Initialize and Terminate, the
// channel dictionary, and the parent channel's registration, which does not outlive the object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "foundation/LanguageSupport.h"
#include "platform/fdt/DtmPelliumLib.h"
#include "support/DtmPelliumClasses.h"
#include "tests/dtmbase/FrameLinkRig.h"

namespace framelink {
namespace {

// Drives CDTMBaseImpl through Initialize and Terminate in a COM apartment that the fixture opens
// and closes around a test. StartUp turns the exception of a failed start into a value, so a test
// can inspect the failure and still call Terminate. The placement cases lay out copies of the
// support library, start a link and then read from the registry which copy was entered. The
// initialize count, the schema cache and the language texts outlive a single link, so the tests
// pair their calls and two of them insist on a count of zero at the start.
bool Logged(const CapturingLogger& log, LONG level, const std::wstring& message) {
  const auto entries = log.Entries();
  return std::any_of(entries.begin(), entries.end(),
                     [&](const LoggedEntry& e) { return e.level == level && e.message == message; });
}

// Calls the support library's own DllRegisterServer, as an installation does.
HRESULT RegisterSupportLibrary() {
  HMODULE library = LoadLibraryW(SupportLibraryFile().wstring().c_str());
  if (!library) return E_FAIL;
  // A library without this export gives E_FAIL rather than a call through null, and it is freed in
  // either case.
  auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer"));
  HRESULT hr = entry ? entry() : E_FAIL;
  FreeLibrary(library);
  return hr;
}

// The members are built before SetUp and destroyed after TearDown, so COM starts and ends while
// the private registry, the log and the core still exist.
class FrameLinkStartUp : public ::testing::Test {
 protected:
  // S_OK is demanded because CoInitializeEx answers S_FALSE on a thread that is already
  // initialized, which would reveal an apartment left open earlier.
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // What Initialize threw; not set when it succeeded.
  CBaseException StartUp(CDTMBaseImpl& link, HMODULE module) {
    // Only CBaseException becomes a return value; an exception of another type passes on to the
    // caller.
    try {
      link.Initialize(&core_, module, nullptr);
    } catch (const CBaseException& error) {
      return error;
    }
    return CBaseException();
  }

  PrivateRegistry registry_;
  CapturingLogger log_;
  LinkCore core_;
};

// Where the support library lies when the frame link starts, and what it must make of that.
enum class Expect { BuildCopy, SystemFolderCopy, ModuleFolderCopy, NotRegistered };

// The cases fill this struct by position, and six of its fields are adjacent bools, so a changed
// order would still compile and quietly alter the cases. The texts for additionalInfo and location
// are read only when the start-up fails.
struct PlacementCase {
  const char* name;
  bool registeredBefore;    // the build's copy registered before the start-up
  bool inSystemFolder;      // a copy in the system folder
  bool besideModule;        // a copy beside the DTM's module
  bool longSystemFolder;    // a system folder longer than a path buffer of 260 characters
  bool inCurrentFolder;     // a copy in the current folder
  bool nullModule;          // no module handle
  WORD error;               // 0: the start-up succeeds
  const wchar_t* additionalInfo;
  const wchar_t* location;  // where the failure's location chain begins
  Expect registered;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds just the parameter, since the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class SupportLibraryPlacement : public FrameLinkStartUp, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(SupportLibraryPlacement, DecidesWhetherAndWhichCopyIsRegistered) {
  const PlacementCase& c = GetParam();
  if (c.registeredBefore) {
    ASSERT_EQ(RegisterSupportLibrary(), S_OK);
  }

  TempFolder temp;
  std::filesystem::path system = temp.Path() / "system";
  // The three names and the separators between them make 100 + 1 + 100 + 1 + 100 = 302 characters,
  // above 260 whatever the temporary path is, while no single name exceeds what file systems
  // usually allow.
  if (c.longSystemFolder) system /= std::string(100, 's') + "/" + std::string(100, 't') + "/" + std::string(100, 'u');
  std::filesystem::create_directories(system);
  std::filesystem::path systemCopy, moduleCopy;
  // The folder is handed over relative to the temporary one, in the same form as "dtm" and
  // "current" below; without the long names it is "system".
  if (c.inSystemFolder) systemCopy = temp.Copy(SupportLibraryFile(), std::filesystem::relative(system, temp.Path()));
  std::filesystem::path moduleFile = DtmModuleFile();
  if (c.besideModule) {
    // The module is copied too, because the copy to be found must lie in the folder of the very
    // module whose handle Initialize receives. Otherwise the build's own module is loaded, and the
    // "Nowhere" case relies on no support library lying beside it.
    moduleFile = temp.Copy(DtmModuleFile(), "dtm");
    moduleCopy = temp.Copy(SupportLibraryFile(), "dtm");
  }
  if (c.inCurrentFolder) temp.Copy(SupportLibraryFile(), "current");
  HMODULE module = c.nullModule ? nullptr : LoadLibraryW(moduleFile.wstring().c_str());
  if (!c.nullModule) {
    ASSERT_NE(module, nullptr);
  }

  // The current folder belongs to the whole process, so it is remembered here and put back once
  // the link is gone.
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  if (c.inCurrentFolder) std::filesystem::current_path(temp.Path() / "current");
  // The count is compared with its value before the start, not with zero, so this test checks only
  // its own link's share.
  const ULONG count = CDTMBaseImpl::GetInitializeCount();
  CBaseException error;
  {
    // Declared before the link and therefore destroyed after it, so the replaced system folder
    // applies for the link's whole life.
    ScopedEnvironment systemFolder("VALVEPOS_SYSTEM_DIR", system.string());
    CDTMBaseImpl link;
    error = StartUp(link, module);
    EXPECT_EQ(CDTMBaseImpl::GetInitializeCount(), count + 1) << "raised before anything can fail";
    if (!error.IsSet()) {
      EXPECT_TRUE(link.GetChannelDictionary());
      ASSERT_NE(link.GetVersionExtender(), nullptr);
      EXPECT_EQ(link.GetVersionExtender()->GetFdtVersion(), FDT_VERSION_1_2);
    } else {
      EXPECT_FALSE(link.GetChannelDictionary());
      EXPECT_EQ(link.GetVersionExtender(), nullptr) << "the steps after the failure are not made";
    }
    // A failed start needs its Terminate as well, since the count was already raised; without it
    // the count would stay one too high for later tests.
    link.Terminate();
    EXPECT_EQ(CDTMBaseImpl::GetInitializeCount(), count);
  }
  std::filesystem::current_path(workingFolder);

  EXPECT_EQ(error.IsSet() ? error.GetErrorCode() : 0, c.error);
  if (error.IsSet()) {
    EXPECT_EQ(error.GetAdditionalInfo().wstr(), std::wstring(c.additionalInfo));
    // rfind from position 0 can match only at the start, so this is a prefix test. It tells a
    // failure inside the registration from one in Initialize after the registration was skipped.
    EXPECT_EQ(LocationOf(error).rfind(c.location, 0), 0u) << LocationOf(error);
  }
  // The registry shows which copy won, and an empty path means that no server is registered. The
  // expected paths are canonical, so links and relative parts in them are resolved before the
  // comparison.
  std::wstring server = platform::InprocServerPath(CLSID_CChannelDictionary);
  switch (c.registered) {
    case Expect::BuildCopy:
      EXPECT_EQ(server, std::filesystem::canonical(SupportLibraryFile()).wstring());
      break;
    case Expect::SystemFolderCopy:
      EXPECT_EQ(server, std::filesystem::canonical(systemCopy).wstring());
      break;
    case Expect::ModuleFolderCopy:
      EXPECT_EQ(server, std::filesystem::canonical(moduleCopy).wstring());
      break;
    case Expect::NotRegistered:
      EXPECT_EQ(server, L"");
      break;
  }
  // The module is freed last, when the link that was given its handle no longer exists.
  CoFreeUnusedLibraries();
  if (module) FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(
    FrameLink, SupportLibraryPlacement,
    ::testing::Values(
        // With the class registered nothing is looked for: no copy exists where the start-up
        // would look, and it succeeds.
        PlacementCase{"AlreadyRegistered", true, false, false, false, false, false, 0, L"", L"", Expect::BuildCopy},
        PlacementCase{"OnlyBesideTheDtm", false, false, true, false, false, false, 0, L"", L"", Expect::ModuleFolderCopy},
        PlacementCase{"SystemFolderFirst", false, true, true, false, false, false, 0, L"", L"", Expect::SystemFolderCopy},
        PlacementCase{"Nowhere", false, false, false, false, false, false, DTM_E_COM_OBJECT_NOT_CREATED, L"",
                      L"CDTMBaseImpl::SelfRegistration", Expect::NotRegistered},
        // Without a module the registration is skipped; the dictionary still cannot be made.
        PlacementCase{"NullModule", false, true, false, false, false, true, DTM_E_COM_OBJECT_NOT_CREATED,
                      L"CChannelDictionary", L"CDTMBaseImpl::Initialize", Expect::NotRegistered},
        // A system folder longer than a path buffer is read whole, never cut into an empty
        // folder, which would name the current folder.
        PlacementCase{"NotFromTheCurrentFolder", false, false, false, true, true, false, DTM_E_COM_OBJECT_NOT_CREATED,
                      L"", L"CDTMBaseImpl::SelfRegistration", Expect::NotRegistered}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(FrameLinkStartUp, TheLastTerminateOfTheProcessReleasesTheSchemaCacheAndTheLanguageTexts) {
  // The release is tied to the count reaching zero: two starts make 2, the first Terminate leaves
  // 1 and keeps everything, the second reaches 0. A count left over from elsewhere would hold the
  // cache past the second call.
  ASSERT_EQ(CDTMBaseImpl::GetInitializeCount(), 0u);
  ASSERT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(SchemaFolder("1.2.1").wstring().c_str(), true));
  GetLanguageSupport()->SetText(L"FRAMELINK_KEPT", L"kept");

  CDTMBaseImpl first, second;
  ASSERT_FALSE(StartUp(first, platform::ThisModule()).IsSet());
  ASSERT_FALSE(StartUp(second, platform::ThisModule()).IsSet());
  first.Terminate();
  EXPECT_TRUE(GetXMLLoader()->GetSchemaCache()) << "another DTM object still uses it";
  EXPECT_TRUE(GetLanguageSupport()->HasText(L"FRAMELINK_KEPT"));
  second.Terminate();
  EXPECT_FALSE(GetXMLLoader()->GetSchemaCache());
  EXPECT_FALSE(GetLanguageSupport()->HasText(L"FRAMELINK_KEPT"));
  EXPECT_FALSE(Logged(log_, LOG_LEVEL_WARNING, L"Imbalance between Initialize and Terminate detected!"));
}

TEST_F(FrameLinkStartUp, ATerminateWithoutInitializeIsReportedAndReleasesNothing) {
  ASSERT_EQ(CDTMBaseImpl::GetInitializeCount(), 0u);
  ASSERT_TRUE(GetXMLLoader()->LoadSchemasFromFolder(SchemaFolder("1.2").wstring().c_str(), true));
  {
    // The inner block ends the link before the checks, so they also cover what its destructor
    // does.
    CDTMBaseImpl link;
    link.Terminate();
  }
  EXPECT_TRUE(Logged(log_, LOG_LEVEL_WARNING, L"Imbalance between Initialize and Terminate detected!"));
  // The count is unsigned; lowering it from 0 would wrap to a huge value, so it must stay
  // untouched.
  EXPECT_EQ(CDTMBaseImpl::GetInitializeCount(), 0u);
  EXPECT_TRUE(GetXMLLoader()->GetSchemaCache());
  // The unbalanced Terminate left the process-wide cache loaded, so the test releases it itself.
  GetXMLLoader()->ReleaseSchemaCache();
}

TEST_F(FrameLinkStartUp, ChannelsAreFoundByTheNameTheyWereEnteredUnder) {
  CDTMBaseImpl link;
  ASSERT_FALSE(StartUp(link, platform::ThisModule()).IsSet());
  IUnknown* channel = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_CStandInChannel, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&channel)),
            S_OK);
  IStandInChannelPtr(channel)->SetOwnerSystemTag(_bstr_t(L"Positioner_1"));

  link.CreateChannelEntry(L"PV_Channel", channel);
  IFdtChannelPtr found = link.FindChannelByName(L"PV_Channel");
  ASSERT_TRUE(found);
  // Pointers to different interfaces of one COM object may differ, so the objects' identities are
  // compared instead of the pointers.
  EXPECT_EQ(platform::detail::Identity(found), platform::detail::Identity(channel));
  _bstr_t path;
  ASSERT_EQ(found->GetChannelPath(path.GetAddress()), S_OK);
  EXPECT_EQ(path.wstr(), L"Positioner_1/PV_Channel") << "the entry gave the channel its id";

  try {
    link.FindChannelByName(L"pv_channel");
    ADD_FAILURE() << "names are compared exactly";
  } catch (const CBaseException& unknown) {
    EXPECT_EQ(unknown.GetErrorCode(), DTM_E_CHANNEL_NOT_FOUND);
    EXPECT_EQ(LocationOf(unknown).rfind(L" CDTMBaseImpl::FindChannelByName", 0), 0u) << LocationOf(unknown);
  }

  link.InvokeOnChannelDictionary();
  const CBaseException emptied = TryAndTranslate([&] { link.FindChannelByName(L"PV_Channel"); });
  EXPECT_EQ(emptied.GetErrorCode(), DTM_E_CHANNEL_NOT_FOUND) << "the argument-less operation empties the dictionary";
  // The test gives up its own references, the raw one from CoCreateInstance and the one in found,
  // before the link ends.
  channel->Release();
  found = nullptr;
  link.Terminate();
}

// A parent channel that only counts its references.
class CountedChannel : public CComObjectRootEx<CComMultiThreadModel>,
                       public frame::DispatchWithoutTypeInfo<IFdtCommunication> {
 public:
  // Besides IUnknown, QueryInterface offers only IFdtCommunication, which is all that the link's
  // registration is given here.
  BEGIN_COM_MAP(CountedChannel)
  COM_INTERFACE_ENTRY(IFdtCommunication)
  END_COM_MAP()
  STDMETHOD(Abort)(FdtXmlDocument) override { return E_NOTIMPL; }
  STDMETHOD(ConnectRequest)(IFdtCommunicationEvents*, FdtUUIDString, FdtUUIDString, FdtXmlDocument,
                            VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  STDMETHOD(DisconnectRequest)(FdtUUIDString, FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHOD(TransactionRequest)(FdtUUIDString, FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHOD(GetSupportedProtocols)(FdtXmlDocument*) override { return E_NOTIMPL; }
  STDMETHOD(SequenceBegin)(FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHOD(SequenceStart)(FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHOD(SequenceEnd)(FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// The references held on the channel besides the test's own one.
ULONG HeldBesides(IUnknown* channel) {
  // Release returns what is left after undoing the AddRef, and one is taken off for the caller.
  // With the caller's reference and one other, the count goes 2, 3, 2 and the result is 1. The
  // caller must hold exactly one reference itself.
  channel->AddRef();
  return channel->Release() - 1;
}

TEST_F(FrameLinkStartUp, TheParentChannelIsHeldFromSetCommunicationUntilItIsReleasedOrTheLinkEnds) {
  CDTMBaseImpl link;
  ASSERT_FALSE(StartUp(link, platform::ThisModule()).IsSet());
  CComObject<CountedChannel>* first = nullptr;
  CComObject<CountedChannel>* second = nullptr;
  ASSERT_EQ(CComObject<CountedChannel>::CreateInstance(&first), S_OK);
  ASSERT_EQ(CComObject<CountedChannel>::CreateInstance(&second), S_OK);
  // CreateInstance leaves the reference count at zero, so these pointers take the first reference.
  // Without them the end of a temporary pointer could destroy the channel.
  CComPtr<IFdtCommunication> one(first), two(second);

  EXPECT_FALSE(link.GetFdtCommunication()) << "before SetCommunication";
  link.SetCommunication(IFdtCommunicationPtr(one.p));
  // Only more than zero is asked, as the number of references a registration takes is not fixed.
  EXPECT_GT(HeldBesides(one), 0u) << "the interface table's registration";
  EXPECT_EQ(link.GetFdtCommunication().GetInterfacePtr(), one.p);
  link.SetCommunication(IFdtCommunicationPtr(two.p));
  EXPECT_EQ(HeldBesides(one), 0u) << "the first registration is revoked before the second";
  EXPECT_EQ(link.GetFdtCommunication().GetInterfacePtr(), two.p);
  // Null withdraws the current channel and registers nothing in its place.
  link.SetCommunication(nullptr);
  EXPECT_EQ(HeldBesides(two), 0u);
  EXPECT_FALSE(link.GetFdtCommunication());

  // A DTM whose channel the frame never took back lets go of it when it ends.
  link.SetCommunication(IFdtCommunicationPtr(one.p));
  // Terminate alone must drop the registration here, since no SetCommunication with null comes
  // before it.
  link.Terminate();
  EXPECT_EQ(HeldBesides(one), 0u);
  EXPECT_FALSE(link.GetFdtCommunication());
}

}  // namespace
}  // namespace framelink
