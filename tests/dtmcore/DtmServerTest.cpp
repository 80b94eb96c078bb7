// libValvePosDtm.so as an in-process server: its registration, the classes it serves, the
// identity of the DTM object, and its unloading.
#include <dirent.h>

#include <atomic>

#include "DtmLibraryRig.h"

namespace dtmcore_test {
namespace {

// The macros give the bare id text; the registry spells ids in braces, so the braces are joined on
// as neighbouring wide literals at compile time.
const std::wstring kClsid = L"{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_CLSID_TEXT) L"}";
const std::wstring kAppId = L"{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_APPID_TEXT) L"}";
const std::wstring kLibId = L"{" VALVEPOSDTM_WIDEN(VALVEPOSDTM_LIBID_TEXT) L"}";
// A class that exists only as keys planted by a test beside the DTM's own, to show that
// unregistering removes nothing of a neighbour.
constexpr wchar_t kSiblingClass[] = L"{0D4C1B2A-0000-4000-8000-000000000001}";

// One string expected under HKEY_CLASSES_ROOT; the key is relative to that root.
struct RegistryValue {
  std::wstring key;
  const wchar_t* value;  // null: the default value
  std::wstring text;
};

// The library path is a parameter because each test registers its own copy. The unregistration
// test also expects every key listed here to be gone afterwards, so a key shared with other
// classes, such as plain "CLSID", must not be added.
std::vector<RegistryValue> ExpectedValues(const std::wstring& library) {
  return {
      {L"AppID\\" + kAppId, nullptr, L"ValvePosDtm-V2.1"},
      {L"AppID\\ValvePosDtm.dll", L"AppID", kAppId},
      {L"ValvePosDtm-V2.1.DTMCore.1", nullptr, L"DTMCore Class"},
      {L"ValvePosDtm-V2.1.DTMCore.1\\CLSID", nullptr, kClsid},
      {L"ValvePosDtm-V2.1.DTMCore", nullptr, L"DTMCore Class"},
      {L"ValvePosDtm-V2.1.DTMCore\\CLSID", nullptr, kClsid},
      {L"ValvePosDtm-V2.1.DTMCore\\CurVer", nullptr, L"ValvePosDtm-V2.1.DTMCore.1"},
      {L"CLSID\\" + kClsid, nullptr, L"DTMCore Class"},
      {L"CLSID\\" + kClsid, L"AppID", kAppId},
      {L"CLSID\\" + kClsid + L"\\ProgID", nullptr, L"ValvePosDtm-V2.1.DTMCore.1"},
      {L"CLSID\\" + kClsid + L"\\VersionIndependentProgID", nullptr, L"ValvePosDtm-V2.1.DTMCore"},
      {L"CLSID\\" + kClsid + L"\\InprocServer32", nullptr, library},
      {L"CLSID\\" + kClsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {L"CLSID\\" + kClsid + L"\\TypeLib", nullptr, kLibId},
  };
}

// Creates the key when it is missing and writes one string; a null name writes the default value.
// The ASSERT needs a void function and leaves only this helper, not the calling test.
void SetString(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminating null: L"x" is passed as two characters.
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

// With no text pointer this is a pure presence check. When one is given it is overwritten even if
// the value is not found, so text from an earlier call cannot pass for a result.
bool HasString(const std::wstring& key, const wchar_t* name, std::wstring* text = nullptr) {
  std::wstring value;
  const bool found = platform::RegistryReadString(HKEY_CLASSES_ROOT, key, name, &value);
  if (text) *text = value;
  return found;
}

// Counts this process's threads: /proc/self/task holds one directory per thread, and the test on
// the first character leaves out "." and "..". The comparison adds 0 or 1. Gives 0 if the folder
// cannot be opened.
size_t ThreadCount() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// The shipped library's own registration and classes.
class ServerTest : public DtmLibraryTest {
 protected:
  const char* LibraryPath() const override { return VALVEPOS_DTM_PATH; }
};

TEST_F(ServerTest, RegistrationWritesTheAppIdAndTheClassScripts) {
  Register();
  for (const RegistryValue& v : ExpectedValues(folder_->LibraryText())) {
    // A null value name stands for the default value and must not reach the string concatenation,
    // hence the substitute text.
    SCOPED_TRACE(v.key + L" " + (v.value ? v.value : L"(default)"));
    std::wstring text;
    EXPECT_TRUE(HasString(v.key, v.value, &text));
    EXPECT_EQ(text, v.text);
  }
  // Only the existence of this key is checked, so it is not in the table of expected values.
  EXPECT_TRUE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid + L"\\Programmable"));
  EXPECT_EQ(platform::InprocServerPath(CLSID_DTMCore), folder_->LibraryText());
}

// Plants foreign entries between two registrations, then unregisters. What lies inside the DTM's
// class key must vanish, what lies beside it must stay.
TEST_F(ServerTest, SecondRegistrationReplacesTheClassKeyAndUnregistrationKeepsTheSiblings) {
  Register();
  // Registration writes neither of these two entries, so they disappear only if the class key is
  // deleted with its subkeys before being written again. Overwriting the known values would leave
  // both in place.
  SetString(L"CLSID\\" + kClsid, L"Planted", L"x");
  SetString(L"CLSID\\" + kClsid + L"\\PlantedKey", nullptr, L"x");
  SetString(L"AppID\\" + std::wstring(kSiblingClass), nullptr, L"sibling");
  SetString(std::wstring(L"CLSID\\") + kSiblingClass, nullptr, L"sibling");
  Register();
  EXPECT_FALSE(HasString(L"CLSID\\" + kClsid, L"Planted")) << "the class key is written anew";
  EXPECT_FALSE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClsid + L"\\PlantedKey"));
  for (const RegistryValue& v : ExpectedValues(folder_->LibraryText())) EXPECT_TRUE(HasString(v.key, v.value));

  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
  for (const RegistryValue& v : ExpectedValues(folder_->LibraryText())) {
    SCOPED_TRACE(v.key);
    EXPECT_FALSE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, v.key));
  }
  // The parent keys are shared by all classes, so an unregistration that deleted them would take
  // the sibling's entries along.
  for (const wchar_t* kept : {L"AppID", L"CLSID"}) {
    SCOPED_TRACE(kept);
    EXPECT_TRUE(platform::RegistryKeyExists(HKEY_CLASSES_ROOT, kept));
    std::wstring text;
    EXPECT_TRUE(HasString(std::wstring(kept) + L"\\" + kSiblingClass, nullptr, &text));
    EXPECT_EQ(text, L"sibling");
  }
}

// The versioned and the version-independent ProgID must lead to the same class. The class id is
// asked of the living object, not read from the registry.
TEST_F(ServerTest, CreatedByEitherProgId) {
  Register();
  EXPECT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment, L"ValvePosDtm-V2.1.DTMCore.1"), S_OK);
  EXPECT_EQ(AddDtm(L"PV-2", frame::LifeCycleStep::Environment, L"ValvePosDtm-V2.1.DTMCore"), S_OK);
  for (const wchar_t* tag : {L"PV-1", L"PV-2"}) {
    SCOPED_TRACE(tag);
    CLSID classId{};
    EXPECT_EQ(OnFrame<IPersistStreamInit>(tag, [&](IPersistStreamInit* p) { return p->GetClassID(&classId); }), S_OK);
    EXPECT_EQ(classId, CLSID_DTMCore);
  }
}

TEST_F(ServerTest, AnswersItsSeventeenInterfacesWithOneIdentity) {
  Register();
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  const IID faces[] = {IID_IDTMCore,          IID_IDispatch,      IID_IDtm,           IID_IDtmActiveXInformation,
                       IID_IDTMBaseServices,  IID_IDtmInformation, IID_IDtmParameter, IID_IFdtEvents,
                       IID_IPersistStreamInit, IID_IDtmChannel,   IID_IDtmDocumentation, IID_IFdtCommunicationEvents,
                       IID_IParameterAccess,  IID_IUserInteraction, IID_IMethodInteraction, IID_IDtmInformation2,
                       IID_IObserveUIAccess};
  // COM requires that a query for IUnknown gives the same pointer from whichever interface it is
  // asked. The raw pointers are therefore compared, and each successful query is balanced by a
  // Release so that the DTM can go away at the end.
  Frame().RunOnFrameThread([&] {
    _com_ptr_t<IUnknown> object = Frame().DtmObject(L"PV-1");
    ASSERT_TRUE(object);
    IUnknown* identity = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (const IID& iid : faces) {
      SCOPED_TRACE(platform::GuidToBracedString(iid));
      IUnknown* face = nullptr;
      ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
      ASSERT_NE(face, nullptr);
      IUnknown* faceIdentity = nullptr;
      EXPECT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&faceIdentity)), S_OK);
      EXPECT_EQ(faceIdentity, identity);
      if (faceIdentity) faceIdentity->Release();
      face->Release();
    }
    IDispatch* dispatch = nullptr;
    IDtm* dtm = nullptr;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    object->QueryInterface(IID_IDtm, reinterpret_cast<void**>(&dtm));
    // Several faces derive from IDispatch, so the object has several IDispatch bases and must
    // settle on one. Converting the IDtm pointer to its base gives the address that the query must
    // return.
    EXPECT_EQ(dispatch, static_cast<IDispatch*>(dtm)) << "IDispatch is the IDtm face";
    dispatch->Release();
    dtm->Release();
    for (const IID& other : {IID_IDtm2, IID_IDtmOnlineParameter, IID_IClassFactory, IID_IDtmApplication}) {
      // Starts as a non-null dummy, so the null check below proves that the failed query cleared
      // the pointer.
      void* face = reinterpret_cast<void*>(1);
      EXPECT_EQ(object->QueryInterface(other, &face), E_NOINTERFACE);
      EXPECT_EQ(face, nullptr);
    }
    identity->Release();
  });
}

// Each face resolves names against its own members, which is why the ids are asked per interface
// and not once for the object.
TEST_F(ServerTest, FacesAnswerTheirNamesButNoTypeInformation) {
  Register();
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  struct Case {
    IID iid;
    const wchar_t* member;
    DISPID id;
  } cases[] = {{IID_IDTMCore, L"UploadRequest", 3}, {IID_IDtm, L"SetLanguage", 9}, {IID_IUserInteraction, L"ShowUserDialog", 2}};
  Frame().RunOnFrameThread([&] {
    _com_ptr_t<IUnknown> object = Frame().DtmObject(L"PV-1");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.member);
      IDispatch* dispatch = nullptr;
      // The pointer asked for by the face's own id is kept as IDispatch*, which relies on these
      // interfaces having IDispatch as their base.
      ASSERT_EQ(object->QueryInterface(c.iid, reinterpret_cast<void**>(&dispatch)), S_OK);
      // Any value but 0 will do: the expected 0 must have been written by the call.
      UINT count = 7;
      EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
      EXPECT_EQ(count, 0u);
      LPOLESTR names[] = {const_cast<LPOLESTR>(c.member)};
      DISPID id = 0;
      EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
      EXPECT_EQ(id, c.id);
      LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
      EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
      EXPECT_EQ(dispatch->Invoke(4711, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
                DISP_E_MEMBERNOTFOUND);
      dispatch->Release();
    }
  });
}

// An object that aggregates the DTM: every interface but IUnknown is the DTM's.
constexpr CLSID CLSID_AggregatingFrameObject = MakeGuid("5A3E6C1D-7B2F-4E8A-9C0D-1F2E3D4C5B6A");

// Holds the DTM's inner IUnknown and keeps the reference count for the pair: the last Release of
// the outer object releases the inner one. A static count of living objects lets the test see that
// none is left behind.
class AggregatingObject : public IUnknown {
 public:
  // The new object starts with one reference held by this function. On success the query raises it
  // to 2 and the Release below brings it back to 1, the caller's. On failure the same Release
  // takes it to 0 and destroys the object.
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new AggregatingObject;
    // Passing an outer object obliges the caller to ask for IUnknown; what comes back is the inner
    // object's own IUnknown, the only pointer that controls its lifetime.
    HRESULT hr = CoCreateInstance(CLSID_DTMCore, object, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&object->inner_));
    if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Must not be forwarded: the inner object would answer with its own IUnknown and the pair
    // would have two identities.
    if (iid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // Holds while the DTM is still being created, when it may already query its outer object, and
    // after a failed creation.
    if (!inner_) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return inner_->QueryInterface(iid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      if (inner_) inner_->Release();
      delete this;
      // The counter is static, so it may still be touched after the object is deleted; `left` is a
      // local copy for the same reason.
      live_--;
    }
    return left;
  }
  static int Live() { return live_.load(); }

 private:
  AggregatingObject() { live_++; }
  virtual ~AggregatingObject() = default;
  std::atomic<ULONG> refs_{1};
  IUnknown* inner_ = nullptr;
  // Atomic because the frame creates objects on its own thread while the test reads the count from
  // another.
  static inline std::atomic<int> live_{0};
};

TEST_F(ServerTest, AggregatedCreationWorksThroughTheOuterObject) {
  Register();
  // Gives the aggregating object a ProgID, so the frame creates it the way it creates any DTM.
  platform::RegisterBuiltinClass(CLSID_AggregatingFrameObject, L"Aggregating.Test.1", L"Aggregating.Test",
                                 &AggregatingObject::Create);
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment, L"Aggregating.Test.1"), S_OK);
  Frame().RunOnFrameThread([&] {
    _com_ptr_t<IUnknown> object = Frame().DtmObject(L"PV-1");
    IDtmPtr dtm = object;
    ASSERT_TRUE(dtm);
    IUnknown* identity = nullptr;
    dtm->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, object.GetInterfacePtr()) << "the outer object is the identity";
    identity->Release();
    CLSID classId{};
    _com_ptr_t<IPersistStreamInit> persist = object;
    EXPECT_EQ(persist->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_DTMCore);
  });
  // The frame holds references to the object, so the count can reach 0 only after the project is
  // closed.
  CloseFrame();
  EXPECT_EQ(AggregatingObject::Live(), 0);
  platform::UnregisterBuiltinClass(CLSID_AggregatingFrameObject);
}

// Calls the library's entry points directly, without registration or COM activation in between.
TEST_F(ServerTest, ClassObjectServesOneClass) {
  HMODULE module = LoadLibraryW(folder_->LibraryText().c_str());
  ASSERT_NE(module, nullptr);
  auto getClassObject = reinterpret_cast<GetClassObjectEntry>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(getClassObject, nullptr);
  // A dummy that the refused request must replace by null.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(CLSID_AggregatingFrameObject, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(getClassObject(CLSID_DTMCore, IID_IClassFactory, nullptr), E_POINTER);
  IClassFactory* classFactory = nullptr;
  EXPECT_EQ(getClassObject(CLSID_DTMCore, IID_IClassFactory, reinterpret_cast<void**>(&classFactory)), S_OK);
  ASSERT_NE(classFactory, nullptr);
  classFactory->Release();
  // Only the four entry points are exported.
  for (const char* hidden : {"_AtlModule", "_ZN12CDTMCoreImpl12LoadSettingsEv", "GetLogger"})
    EXPECT_EQ(GetProcAddress(module, hidden), nullptr) << hidden;
  FreeLibrary(module);
}

TEST_F(ServerTest, UnloadsOnceTheLastDtmIsReleasedAndLoadsAgain) {
  Register();
  ASSERT_EQ(AddDtm(L"PV-1", frame::LifeCycleStep::Environment), S_OK);
  ASSERT_EQ(AddDtm(L"PV-2", frame::LifeCycleStep::Environment), S_OK);
  // The call loads the library once more and frees it again, so asking does not change how long it
  // stays loaded.
  EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
  ASSERT_EQ(Frame().ReleaseDtm(L"PV-1"), S_OK);
  Frame().RunOnFrameThread([] {});
  EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE) << "one DTM still lives";
  CloseFrame();
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(folder_->LibraryText().c_str()), nullptr);

  // The registration outlives the unload, and Frame() builds a new frame after CloseFrame, so
  // creation by class id must load the library afresh.
  ASSERT_EQ(AddDtm(L"PV-3", frame::LifeCycleStep::Environment), S_OK);
  EXPECT_NE(GetModuleHandleW(folder_->LibraryText().c_str()), nullptr);
  CLSID classId{};
  EXPECT_EQ(OnFrame<IPersistStreamInit>(L"PV-3", [&](IPersistStreamInit* p) { return p->GetClassID(&classId); }), S_OK);
  EXPECT_EQ(classId, CLSID_DTMCore);
}

// The system folder pointed at an empty folder: the support library is found nowhere.
class NoSystemFolder {
 public:
  NoSystemFolder() : folder_(MakeTemporaryFolder("valvepos-system")) {
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable. The flag tells a variable set to empty text from one not set at all.
    if (const char* old = std::getenv("VALVEPOS_SYSTEM_DIR")) previous_ = old, hadPrevious_ = true;
    setenv("VALVEPOS_SYSTEM_DIR", folder_.c_str(), 1);
  }
  ~NoSystemFolder() {
    if (hadPrevious_) setenv("VALVEPOS_SYSTEM_DIR", previous_.c_str(), 1);
    else unsetenv("VALVEPOS_SYSTEM_DIR");
    std::error_code ec;
    // The error_code form reports a failure without throwing, which matters in a destructor.
    fs::remove_all(folder_, ec);
  }

 private:
  fs::path folder_;
  std::string previous_;
  bool hadPrevious_ = false;
};

TEST_F(ServerTest, WithoutTheSupportLibraryCreationFailsAndLeavesNothingRunning) {
  Register();
  // Starts the frame before counting, so that its thread is already in the number compared at the
  // end.
  Frame();
  const size_t threads = ThreadCount();
  {
    // Limited to this block, so the environment is back in place before the checks that follow.
    NoSystemFolder noSystem;
    EXPECT_EQ(AddDtm(L"PV-1"), E_FAIL);
  }
  EXPECT_TRUE(Frame().SystemTags().empty());
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK) << "no lock of the failed object remains";
  // Equal counts mean that the failed creation left no thread behind.
  EXPECT_EQ(ThreadCount(), threads);
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(folder_->LibraryText().c_str()), nullptr);
  EXPECT_NE(Log().find("CDTMBaseImpl::SelfRegistration"), std::string::npos) << "the failure is logged";
}

}  // namespace
}  // namespace dtmcore_test
