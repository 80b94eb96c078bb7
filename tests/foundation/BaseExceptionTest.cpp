#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "foundation/BaseException.h"
#include "foundation/DefaultErrorTexts.h"
#include "platform/com/Activation.h"
#include "platform/com/ComError.h"
#include "platform/com/ErrorInfo.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

std::wstring W(const _bstr_t& s) { return s.wstr(); }

class TestAdapter : public IBaseExceptionAdapter {
 public:
  TestAdapter(WORD code, const wchar_t* location, const wchar_t* description)
      : m_Code(code), m_Location(location), m_Description(description) {}
  WORD GetErrorCode() const override { return m_Code; }
  _bstr_t GetErrorLocation() const override { return m_Location; }
  _bstr_t GetErrorDescription() const override { return m_Description; }

 private:
  WORD m_Code;
  _bstr_t m_Location, m_Description;
};

// A COM error that carries error information with a description and a source.
_com_error ComErrorWithInfo(HRESULT hr, const wchar_t* description, const wchar_t* source) {
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(S_OK, CreateErrorInfo(&create));
  create->SetDescription(const_cast<wchar_t*>(description));
  create->SetSource(const_cast<wchar_t*>(source));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  return _com_error(hr, info);  // takes over the reference
}

TEST(ErrorTexts, TableHoldsEveryFrameworkCodeAndNothingElse) {
  CDefaultErrorTexts* texts = GetDefaultErrorTexts();
  ASSERT_EQ(texts, GetDefaultErrorTexts());
  std::set<std::wstring> seen;
  for (WORD code = 0x200; code <= 0x249; ++code) {
    const std::wstring text = W(texts->GetText(code));
    EXPECT_FALSE(text.empty()) << std::hex << code;
    EXPECT_NE(L"_not_found_", text) << std::hex << code;
    EXPECT_TRUE(seen.insert(text).second) << "duplicate text for 0x" << std::hex << code;
  }
  EXPECT_EQ(74u, seen.size());
  for (WORD code : {0x000, 0x1FF, 0x24A, 0x300, 0x962, 0xFFFF})
    EXPECT_EQ(L"_not_found_", W(texts->GetText(code))) << std::hex << code;
}

TEST(ErrorTexts, TextsOfCodesTheFrameworkNames) {
  const struct {
    WORD code;
    const wchar_t* text;
  } cases[] = {
      {0x200, L"Not specified"},
      {0x204, L"Unknown error"},
      {0x206, L"Invalid state transition"},
      {0x20D, L"Operation rejected by the state machine"},
      {0x210, L"Class is not initialized"},
      {0x225, L"Catched COM wrapper exception"},
      {0x226, L"Catched standard C++ exception"},
      {0x23F, L"Device type not supported"},
      {0x247, L"Call to Frame Application returned an error or was not accepted"},
      {0x249, L"Permission not granted due to user level"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, W(GetDefaultErrorTexts()->GetText(c.code))) << std::hex << c.code;
}

TEST(FormatLocationTest, FunctionFileAndLine) {
  EXPECT_EQ(L"CDTMBase::_Environment (.\\DTMBase:719)", W(FormatLocation(L"CDTMBase::_Environment", ".\\DTMBase", 719)));
  EXPECT_EQ(L" (.\\DTMBase:12)", W(FormatLocation(L"", ".\\DTMBase", 12)));
  EXPECT_EQ(L"F (..\\..\\..\\DeviceModel\\Method:-1)", W(FormatLocation(L"F", "..\\..\\..\\DeviceModel\\Method", -1)));
}

TEST(BaseException, Constructors) {
  const _bstr_t loc = L"CX::Op (.\\X:1)";
  std::runtime_error stdError("disk on fire \xC3\xA4");
  TestAdapter adapter(7, L"Outside::Op (outside:3)", L"adapter text");
  CBaseException inner(L"Inner::Op (.\\I:2)", WORD(0x20E), L"inner info");

  const struct {
    const char* name;
    CBaseException e;
    bool isSet;
    WORD code;
    const wchar_t* location;
    const wchar_t* info;
    const wchar_t* description;
  } cases[] = {
      {"default", CBaseException(), false, 0x200, L"", L"", L""},
      {"code alone", CBaseException(WORD(0x204)), true, 0x204, L"", L"", L""},
      {"code", CBaseException(loc, WORD(0x20D), L"info"), true, 0x20D, L"CX::Op (.\\X:1)", L"info", L""},
      {"description", CBaseException(loc, _bstr_t(L"my text"), L""), true, 0x200, L"CX::Op (.\\X:1)", L"", L"my text"},
      {"std", CBaseException(loc, stdError), true, 0x226, L"CX::Op (.\\X:1)", L"disk on fire \u00e4", L""},
      {"inner", CBaseException(loc, inner), true, 0x20E, L"CX::Op (.\\X:1)\nInner::Op (.\\I:2)", L"inner info", L""},
      {"adapter", CBaseException(loc, adapter), true, 7, L"CX::Op (.\\X:1)\n", L"adapter text", L""},
      {"copy", CBaseException(inner), true, 0x20E, L"Inner::Op (.\\I:2)", L"inner info", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.isSet, c.e.IsSet());
    EXPECT_EQ(c.code, c.e.GetErrorCode());
    EXPECT_EQ(c.location, W(c.e.GetLocation()));
    EXPECT_EQ(c.info, W(c.e.GetAdditionalInfo()));
    EXPECT_EQ(c.description, W(c.e.GetDescription()));
  }
}

TEST(BaseException, FromComErrorCarriesItsReport) {
  CBaseException e(L"L", ComErrorWithInfo(E_FAIL, L"the description", L"the source"));
  EXPECT_EQ(0x225, e.GetErrorCode());
  const std::wstring info = W(e.GetAdditionalInfo());
  EXPECT_EQ(0u, info.find(L"Report:\nDescription: the description\nError Message: ")) << info;
  EXPECT_NE(std::wstring::npos, info.find(L"\nSource: the source\n")) << info;
}

TEST(BaseException, ComErrorReport) {
  const std::wstring message = _com_error(E_POINTER).ErrorMessage();
  EXPECT_EQ(L"Report:\nDescription: d\nError Message: " + message + L"\nSource: s\n",
            W(GetComErrorReport(ComErrorWithInfo(E_POINTER, L"d", L"s"))));
  // Without error information description and source are empty.
  EXPECT_EQ(L"Report:\nDescription: \nError Message: " + message + L"\nSource: \n", W(GetComErrorReport(_com_error(E_POINTER))));
}

TEST(BaseException, ErrorText) {
  StandInLanguageSupport language;
  EXPECT_EQ(L"", W(CBaseException().GetErrorText()));
  EXPECT_EQ(L"T", W(CBaseException(L"L", _bstr_t(L"T"), L"").GetErrorText()));
  EXPECT_EQ(L"Operation rejected by the state machine", W(CBaseException(L"L", WORD(0x20D), L"").GetErrorText()));
  EXPECT_EQ(L"_not_found_", W(CBaseException(L"L", WORD(0x300), L"").GetErrorText()));

  EXPECT_EQ(L"ERROR_TEXT_525", W(CBaseException(WORD(0x20D)).GetErrorTextKey()));
  language.SetText(L"ERROR_TEXT_525", L"Vom Zustandsautomaten abgelehnt");
  EXPECT_EQ(L"Vom Zustandsautomaten abgelehnt", W(CBaseException(L"L", WORD(0x20D), L"").GetErrorText()));
  // The description of code 0x200 is not looked up.
  language.SetText(L"ERROR_TEXT_512", L"translated");
  EXPECT_EQ(L"T", W(CBaseException(L"L", _bstr_t(L"T"), L"").GetErrorText()));
}

TEST(BaseException, AppendLocationAndRethrow) {
  CBaseException e(L"A\n", WORD(0x201), L"");
  e.AppendLocation(L"B");
  EXPECT_EQ(L"B\nA\n", W(e.GetLocation()));

  try {
    e.Rethrow(L"C");
    FAIL() << "Rethrow returned";
  } catch (const CBaseException& thrown) {
    EXPECT_EQ(L"C\nB\nA\n", W(thrown.GetLocation()));
    EXPECT_EQ(0x201, thrown.GetErrorCode());
  }
  EXPECT_EQ(L"C\nB\nA\n", W(e.GetLocation()));
}

TEST(BaseException, Format) {
  CBaseException e(L"L", WORD(0x20D), L"I");
  EXPECT_EQ(L"L Operation rejected by the state machine I", W(e.Format(L"%s %m %d")));
  EXPECT_EQ(L"Operation rejected by the state machine %m", W(e.Format(L"%m %m")));
  EXPECT_EQ(L"no placeholders", W(e.Format(L"no placeholders")));
  // Placeholders inside the replacement texts are not replaced again.
  CBaseException tricky(L"chain %m", WORD(0x20D), L"value %s");
  EXPECT_EQ(L"value %s|chain %m|Operation rejected by the state machine", W(tricky.Format(L"%d|%s|%m")));
}

TEST(BaseException, ReportErrorInfoPublishesOnTheCallingThread) {
  const struct {
    WORD code;
    HRESULT hr;
    const wchar_t* text;
  } cases[] = {
      {0x20D, static_cast<HRESULT>(0x8004020D), L"Operation rejected by the state machine"},
      {0x300, static_cast<HRESULT>(0x80040300), L"_not_found_"},
      {0x200, static_cast<HRESULT>(0x80040200), L"free text"},
  };
  const IID iid = MakeGuid("12345678-1234-1234-1234-123456789ABC");
  for (const auto& c : cases) {
    CBaseException e = c.code == 0x200 ? CBaseException(L"L", _bstr_t(L"free text"), L"") : CBaseException(L"L", c.code, L"");
    EXPECT_EQ(c.hr, e.ReportErrorInfo(GUID_NULL, iid));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    ASSERT_NE(nullptr, info);
    BSTR description = nullptr, source = nullptr;
    GUID guid{};
    info->GetDescription(&description);
    info->GetSource(&source);
    info->GetGUID(&guid);
    EXPECT_EQ(c.text, platform::BstrToWString(description));
    EXPECT_EQ(L"", platform::BstrToWString(source));
    EXPECT_EQ(iid, guid);
    SysFreeString(description);
    SysFreeString(source);
    info->Release();
  }
}

TEST(BaseException, ReportErrorInfoNamesTheClassByItsProgID) {
  const CLSID clsid = MakeGuid("0A1B2C3D-0000-4000-8000-00000000C0DE");
  platform::RegisterBuiltinClass(clsid, L"ValvePosDtm-Test.Reporter.1", L"ValvePosDtm-Test.Reporter",
                                 [](IUnknown*, REFIID, void** ppv) -> HRESULT {
                                   *ppv = nullptr;
                                   return E_NOINTERFACE;
                                 });
  EXPECT_EQ(static_cast<HRESULT>(0x80040211), CBaseException(L"L", WORD(0x211), L"").ReportErrorInfo(clsid, GUID_NULL));
  platform::UnregisterBuiltinClass(clsid);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  BSTR source = nullptr, description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  EXPECT_EQ(L"ValvePosDtm-Test.Reporter.1", platform::BstrToWString(source));
  EXPECT_EQ(L"DataSet is locked", platform::BstrToWString(description));
  SysFreeString(source);
  SysFreeString(description);
  info->Release();
}

}  // namespace
