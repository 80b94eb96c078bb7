// Per-thread error information and _com_error.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"

namespace {

// Builds the object through its writing interface and returns it through the reading one. The
// query adds its own reference, so after create is released the caller owns exactly one and has to
// release it or hand it over.
IErrorInfo* MakeErrorInfo(const wchar_t* description, const wchar_t* source) {
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  create->SetSource(const_cast<LPOLESTR>(source));
  IErrorInfo* info = nullptr;
  EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  create->Release();
  return info;
}

TEST(ErrorInfoTest, GetErrorInfoHandsOverAndClears) {
  IErrorInfo* info = MakeErrorInfo(L"it failed", L"Some.Source");
  EXPECT_EQ(SetErrorInfo(0, info), S_OK);
  info->Release();  // the thread keeps its own reference

  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  // Comparing with info is still meaningful after its release: the reference held by the thread
  // kept the object alive and has now passed to got.
  ASSERT_EQ(got, info);
  BSTR d = nullptr;
  got->GetDescription(&d);
  EXPECT_EQ(platform::BstrToWString(d), L"it failed");
  SysFreeString(d);
  got->Release();

  // The non-null start value shows that the call itself writes null when there is nothing to hand
  // over.
  IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again, nullptr);
}

TEST(ErrorInfoTest, InvisibleOnAnotherThread) {
  IErrorInfo* info = MakeErrorInfo(L"mine", L"");
  SetErrorInfo(0, info);
  info->Release();
  // Starts as a failure code, so the S_FALSE expected below can only come from the call made on
  // the other thread.
  HRESULT other = E_FAIL;
  IErrorInfo* seen = nullptr;
  std::thread t([&] {
    other = GetErrorInfo(0, &seen);
    // Error information left on a thread is released when the thread ends.
    IErrorInfo* left = MakeErrorInfo(L"left behind", L"");
    SetErrorInfo(0, left);
    left->Release();
  });
  // The thread writes other and seen through references, so both may be read only after the join.
  t.join();
  EXPECT_EQ(other, S_FALSE);
  EXPECT_EQ(seen, nullptr);
  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);  // still there on this thread
  got->Release();
}

TEST(ComErrorTest, CarriesErrorInformation) {
  IErrorInfo* info = MakeErrorInfo(L"description", L"My.Source");
  _com_error e(E_FAIL, info);  // takes over the reference
  EXPECT_EQ(e.Error(), E_FAIL);
  EXPECT_EQ(e.Description(), _bstr_t(L"description"));
  EXPECT_EQ(e.Source(), _bstr_t(L"My.Source"));
  _com_error copy = e;
  // The accessor hands out an added reference, which the test releases; e and its copy keep their
  // own.
  IErrorInfo* held = copy.ErrorInfo();
  EXPECT_EQ(held, info);
  held->Release();

  _com_error bare(E_POINTER);
  EXPECT_EQ(bare.ErrorInfo(), nullptr);
  // Without an error object the texts come back empty and nothing throws.
  EXPECT_EQ(bare.Description().length(), 0u);
  EXPECT_EQ(bare.Source().length(), 0u);
}

TEST(ComErrorTest, ErrorMessages) {
  struct Case {
    HRESULT hr;
    const wchar_t* text;
  } cases[] = {
      {S_OK, L"The operation completed successfully."},
      {E_FAIL, L"Unspecified error"},
      {E_NOINTERFACE, L"No such interface supported"},
      {E_INVALIDARG, L"The parameter is incorrect."},
      {E_ACCESSDENIED, L"Access is denied."},
      {DISP_E_TYPEMISMATCH, L"Type mismatch."},
      {DISP_E_OVERFLOW, L"Out of present range."},
      {REGDB_E_CLASSNOTREG, L"Class not registered"},
      {CO_E_NOTINITIALIZED, L"CoInitialize has not been called."},
      {RPC_E_CHANGED_MODE, L"Cannot change thread mode after it is set."},
      {HRESULT_FROM_WIN32(2), L"The system cannot find the file specified."},
      {_HRESULT_TYPEDEF_(0x8004020D), L"IDispatch error #13"},  // a dispatch exception code
      {_HRESULT_TYPEDEF_(0x80041234), L"IDispatch error #4148"},
      {_HRESULT_TYPEDEF_(0x800A0001), L"Unknown error 0x800A0001"},
  };
  // The dispatch rows print the distance from 0x80040200 in decimal: 0x8004020D gives 13, and
  // 0x80041234 gives 0x1034, which is 4148. 0x800A0001 is outside that range and falls back to the
  // hexadecimal text.
  for (const Case& c : cases) EXPECT_STREQ(_com_error(c.hr).ErrorMessage(), c.text) << std::hex << c.hr;
  EXPECT_EQ(_com_error::WCodeToHRESULT(0x0D), _HRESULT_TYPEDEF_(0x8004020D));
  // The base of the range maps to code 0, the counterpart of the line above, where 0x0D is added
  // to that base.
  EXPECT_EQ(_com_error(_HRESULT_TYPEDEF_(0x80040200)).WCode(), 0);
}

// An object that supports error information for one interface only.
class Reporter final : public ISupportErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISupportErrorInfo) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the object lives on the test's stack; for the same reason
  // QueryInterface can return it without calling AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_IUnknown ? S_OK : S_FALSE;
  }
};

TEST(ComErrorTest, IssueErrorExReadsErrorInfoOnlyWhenSupported) {
  Reporter obj;
  IErrorInfo* info = MakeErrorInfo(L"from the object", L"");
  SetErrorInfo(0, info);
  try {
    _com_issue_errorex(E_FAIL, &obj, IID_IDispatch);  // not supported for this interface
  } catch (const _com_error& e) {
    EXPECT_EQ(e.ErrorInfo(), nullptr);
  }
  try {
    // This finds the description only because the refused call before it left the thread's error
    // information in place, so the two calls cannot be swapped.
    _com_issue_errorex(E_UNEXPECTED, &obj, IID_IUnknown);
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_UNEXPECTED);
    EXPECT_EQ(e.Description(), _bstr_t(L"from the object"));
  }
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);  // taken over by the exception
  // SetErrorInfo took a reference of its own, so the one from MakeErrorInfo is still the test's to
  // release.
  info->Release();
}

}  // namespace
