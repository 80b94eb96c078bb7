// The support library as the DTM meets it: a module found by its Windows-style name in the
// system folder, registering its classes into the registry through DllRegisterServer.
#include <gtest/gtest.h>

#include "SupportLibrary.h"
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"

namespace {

// Follows the library from an unregistered state to living objects and back: DllRegisterServer
// writes the registry entries, CoCreateInstance finds the classes through them, and
// DllUnregisterServer removes them again. Unlike the fixture in SupportLibrary.h, this one
// registers nothing in SetUp, so each test calls the entry points it needs, and it enters a
// single-threaded apartment. The last test asks DllCanUnloadNow whether living objects keep the
// module in use.
class SupportLibraryRegistration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  PrivateRegistry registry_;
};

HRESULT CreateDictionary(IUnknown** unk) { return CoCreateInstance(CLSID_CChannelDictionary, nullptr, 0x17, IID_IUnknown, reinterpret_cast<void**>(unk)); }

TEST_F(SupportLibraryRegistration, ModuleIsFoundByItsWindowsNameInTheSystemFolder) {
  std::wstring path = platform::SystemDirectory() + L"/" + DTMPELLIUM_MODULE_NAME;
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  // Compares the file that was really loaded with the expected library, so a different file found
  // under the same name would fail here.
  EXPECT_EQ(platform::ModuleFileName(module), platform::FromUtf8(SUPPORT_LIBRARY_PATH));
  for (const char* entry : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(GetProcAddress(module, entry), nullptr) << entry;
  FreeLibrary(module);
}

TEST_F(SupportLibraryRegistration, RegisterServerMakesBothClassesCreatableAndUnregisterTakesThemBack) {
  IUnknown* unk = nullptr;
  // Shows that the class is unknown at first, so the later success is owed to DllRegisterServer.
  EXPECT_EQ(CreateDictionary(&unk), REGDB_E_CLASSNOTREG);

  // The helper frees the module again after the call, so creating the object below depends on the
  // path stored in the registry.
  ASSERT_EQ(CallSupportLibraryEntry("DllRegisterServer"), S_OK);
  EXPECT_EQ(platform::InprocServerPath(CLSID_CChannelDictionary), platform::FromUtf8(SUPPORT_LIBRARY_PATH));
  EXPECT_EQ(platform::InprocServerPath(CLSID_CStandInChannel), platform::FromUtf8(SUPPORT_LIBRARY_PATH));
  CLSID byProgId{};
  EXPECT_EQ(CLSIDFromProgID(L"dtmPellium_01.ChannelDictionary", &byProgId), S_OK);
  EXPECT_EQ(byProgId, CLSID_CChannelDictionary);

  // As the DTM creates it: IUnknown, OleRun, then the first interface.
  ASSERT_EQ(CreateDictionary(&unk), S_OK);
  EXPECT_EQ(OleRun(unk), S_OK);
  IFdtChannelCollectionPtr collection;
  IChannelDictionaryPtr dictionary;
  EXPECT_EQ(unk->QueryInterface(IID_IFdtChannelCollection, reinterpret_cast<void**>(&collection)), S_OK);
  EXPECT_EQ(unk->QueryInterface(IID_IChannelDictionary, reinterpret_cast<void**>(&dictionary)), S_OK);
  _com_ptr_t<IDispatch> dispatch;
  EXPECT_EQ(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Of the object's two IDispatch faces the collection's must be the answer, so that a script
  // given the object reaches Item and Count.
  EXPECT_EQ(static_cast<IDispatch*>(dispatch), static_cast<IDispatch*>(static_cast<IFdtChannelCollection*>(collection)));
  unk->Release();
  collection = nullptr;
  dictionary = nullptr;
  dispatch = nullptr;

  ASSERT_EQ(CallSupportLibraryEntry("DllUnregisterServer"), S_OK);
  EXPECT_EQ(CreateDictionary(&unk), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(platform::InprocServerPath(CLSID_CStandInChannel), L"");
}

TEST_F(SupportLibraryRegistration, ModuleStaysLoadedWhileAnyOfItsObjectsLives) {
  ASSERT_EQ(CallSupportLibraryEntry("DllRegisterServer"), S_OK);
  std::wstring path = platform::SystemDirectory() + L"/" + DTMPELLIUM_MODULE_NAME;
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  // The registration type fits here because DllCanUnloadNow also takes no arguments and returns an
  // HRESULT; S_FALSE means still in use.
  auto canUnload = reinterpret_cast<RegistrationEntry>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);

  IChannelDictionaryPtr dictionary;
  ASSERT_EQ(dictionary.CreateInstance(CLSID_CChannelDictionary), S_OK);
  IFdtChannelCollectionPtr collection = dictionary;
  _com_ptr_t<IUnknown> enumerator;
  ASSERT_EQ(collection->get__NewEnum(&enumerator), S_OK);
  // With both pointers cleared the test holds only the enumerator, whose code also lies in the
  // module, so it has to keep the module in use.
  dictionary = nullptr;
  collection = nullptr;
  EXPECT_EQ(canUnload(), S_FALSE) << "an enumerator still lives";
  enumerator = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
  // Comes last because canUnload points into the module and must not be called after this.
  FreeLibrary(module);
}

}  // namespace
