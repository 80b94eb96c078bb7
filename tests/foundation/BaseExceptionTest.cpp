/*
 * Pins down the observable behaviour of CBaseException and its helpers: the default error texts,
 * location strings, the constructors, text lookup, formatting and the error information published
 * through COM. Small local helpers supply the inputs: one converts strings for comparison, one is
 * an adapter with fixed answers, and one builds a COM error that owns an error information object.
 * Most tests build an exception, call one operation and compare the resulting strings and codes,
 * often from a table of cases. The reporting tests read back per-thread COM state, so there the
 * report must come directly before the read.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <stdexcept>

#include "foundation/BaseException.h"
#include "foundation/DefaultErrorTexts.h"
#include "foundation/ErrorCodes.h"
#include "platform/com/Activation.h"
#include "platform/com/ComError.h"
#include "platform/com/ErrorInfo.h"
#include "tests/support/StandInLanguageSupport.h"

namespace {

// Copies into std::wstring so that EXPECT_EQ against a wide literal compares the characters and
// not two pointers.
std::wstring W(const _bstr_t& s) { return s.wstr(); }

// Adapter with fixed answers, used to build a CBaseException from an error that is not itself a
// CBaseException.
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
  // An EXPECT macro is needed here because the ASSERT macros return without a value and do not
  // compile in a function that returns one.
  EXPECT_EQ(S_OK, CreateErrorInfo(&create));
  create->SetDescription(const_cast<wchar_t*>(description));
  create->SetSource(const_cast<wchar_t*>(source));
  IErrorInfo* info = nullptr;
  // QueryInterface adds a second reference to the same object. Releasing create afterwards leaves
  // info holding the one reference that is handed to _com_error.
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  return _com_error(hr, info);  // takes over the reference
}

TEST(ErrorTexts, TableHoldsEveryFrameworkCodeAndNothingElse) {
  CDefaultErrorTexts* texts = GetDefaultErrorTexts();
  // Two calls must give the same pointer, so callers share one table object.
  ASSERT_EQ(texts, GetDefaultErrorTexts());
  std::set<std::wstring> seen;
  // Walks the whole code range without gaps. The set makes insert report false for a text that was
  // already seen, which catches two codes sharing one text.
  for (WORD code = 0x200; code <= 0x249; ++code) {
    const std::wstring text = W(texts->GetText(code));
    EXPECT_FALSE(text.empty()) << std::hex << code;
    EXPECT_NE(L"_not_found_", text) << std::hex << code;
    EXPECT_TRUE(seen.insert(text).second) << "duplicate text for 0x" << std::hex << code;
  }
  // 0x249 - 0x200 + 1 = 74 codes. Extending the range means changing this count, the loop bound
  // and the first code expected to be missing, 0x24A.
  EXPECT_EQ(74u, seen.size());
  // 0x1FF and 0x24A are the direct neighbours of the range, so an off-by-one at either end shows
  // up here. Codes outside give the marker text, not an empty string.
  for (WORD code : {0x000, 0x1FF, 0x24A, 0x300, 0x962, 0xFFFF})
    EXPECT_EQ(L"_not_found_", W(texts->GetText(code))) << std::hex << code;
}

// Every code of the table with its name and its English text.
TEST(ErrorTexts, EveryCodeHasItsNameAndItsText) {
  // The number is written out next to the constant so that renumbering a constant fails the test,
  // even if its text moves along with it.
  const struct {
    WORD name;
    WORD code;
    const wchar_t* text;
  } cases[] = {
      {DTM_E_NOT_SPECIFIED, 0x200, L"Not specified"},
      {DTM_E_INVALID_INDEX, 0x201, L"Invalid index"},
      {DTM_E_INVALID_CONVERSION, 0x202, L"Invalid conversion"},
      {DTM_E_OUT_OF_MEMORY, 0x203, L"Out of memory"},
      {DTM_E_UNKNOWN, 0x204, L"Unknown error"},
      {DTM_E_INTERNAL, 0x205, L"Internal implementation error"},
      {DTM_E_INVALID_STATE_TRANSITION, 0x206, L"Invalid state transition"},
      {DTM_E_MISSING_RESOURCE, 0x207, L"Missing Resource"},
      {DTM_E_LANGUAGE_NOT_SUPPORTED, 0x208, L"Language is not supported"},
      {DTM_E_MISSING_REGISTRY_ENTRY, 0x209, L"Missing Registry Entry"},
      {DTM_E_STREAM, 0x20A, L"Stream error"},
      {DTM_E_INVALID_KEY, 0x20B, L"Invalid Key"},
      {DTM_E_ITEM_NOT_FOUND, 0x20C, L"Item was not found in the collection"},
      {DTM_E_REJECTED_BY_STATE_MACHINE, 0x20D, L"Operation rejected by the state machine"},
      {DTM_E_INVALID_XML, 0x20E, L"Invalid XML format"},
      {DTM_E_NO_SCHEMA_PATH, 0x20F, L"FDT schema path is not available"},
      {DTM_E_NOT_INITIALIZED, 0x210, L"Class is not initialized"},
      {DTM_E_DATASET_LOCKED, 0x211, L"DataSet is locked"},
      {DTM_E_FUNCTION_NOT_FOUND, 0x212, L"Function not found"},
      {DTM_E_NOT_SUPPORTED, 0x213, L"Not supported"},
      {DTM_E_FUNCTION_WITHOUT_ACTIVEX, 0x214, L"Function does not support an ActiveX control"},
      {DTM_E_FUNCTION_WITHOUT_DOCUMENTATION, 0x215, L"Function does not support documentation"},
      {DTM_E_COM_OBJECT_NOT_CREATED, 0x216, L"Failed to create a COM object"},
      {DTM_E_INVALID_PROGID, 0x217, L"The ActiveX ProgId is not valid"},
      {DTM_E_NO_PROTOCOLS, 0x218, L"No protocols available"},
      {DTM_E_OPEN_VIEWS, 0x219, L"DTM has open view(s)"},
      {DTM_E_BUSY, 0x21A, L"DTM is busy"},
      {DTM_E_NOT_IN_TOPOLOGY, 0x21B, L"DTM is not found in the topology"},
      {DTM_E_INTERFACE_NOT_SUPPORTED, 0x21C, L"Requested interface is not supported"},
      {DTM_E_PARAMETER_DOCUMENT_REJECTED, 0x21D, L"The parameter document was not accepted"},
      {DTM_E_INVALID_COMMUNICATION_POINTER, 0x21E, L"Invalid Communication Pointer"},
      {DTM_E_CANNOT_CREATE_OBJECT, 0x21F, L"Cannot create object"},
      {DTM_E_THREAD_NOT_CREATED, 0x220, L"Failed to create thread"},
      {DTM_E_MISSING_XML_ATTRIBUTE, 0x221, L"Missing attribute in XML"},
      {DTM_E_INVALID_COMMUNICATION_REFERENCE, 0x222, L"Invalid communication reference"},
      {DTM_E_INVOKE_ID_MODIFIED, 0x223, L"InvokeId was modified"},
      {DTM_E_GIT_REGISTRATION, 0x224, L"Interface cannot be registered to the global interface table"},
      {DTM_E_COM_EXCEPTION, 0x225, L"Catched COM wrapper exception"},
      {DTM_E_STD_EXCEPTION, 0x226, L"Catched standard C++ exception"},
      {DTM_E_INVALID_ARGUMENT, 0x227, L"Invalid function argument"},
      {DTM_E_XML_ELEMENT_NOT_FOUND, 0x228, L"Expected XML element not found"},
      {DTM_E_TYPE_MISMATCH, 0x229, L"Type mismatch"},
      {DTM_E_UNKNOWN_TYPE, 0x22A, L"Unknown type"},
      {DTM_E_INVALID_COMMUNICATION_DATA, 0x22B, L"Invalid communication data"},
      {DTM_E_INFORMATION_NOT_AVAILABLE, 0x22C, L"Requested information is not available"},
      {DTM_E_PROTOCOL_NOT_SUPPORTED, 0x22D, L"Protocol is not supported"},
      {DTM_E_INVALID_XPATH, 0x22E, L"Invalid XPath"},
      {DTM_E_INVALID_TAG_CHARACTER, 0x22F, L"Tag contains an invalid character"},
      {DTM_E_UNKNOWN_PARAMETER, 0x230, L"Unknown Parameter"},
      {DTM_E_DATASET_LOCK_FAILED, 0x231, L"DataSet cannot be locked"},
      {DTM_E_DATASET_UNLOCK_FAILED, 0x232, L"DataSet cannot be unlocked"},
      {DTM_E_COMMUNICATION, 0x233, L"FDT communication error"},
      {DTM_E_DPV1, 0x234, L"DPV1 error code"},
      {DTM_E_TIMEOUT, 0x235, L"Timeout"},
      {DTM_E_CONNECTION_ABORTED, 0x236, L"Connection aborted"},
      {DTM_E_REQUEST_DENIED, 0x237, L"Request denied"},
      {DTM_E_NO_RESPONSE, 0x238, L"No response available"},
      {DTM_E_CHANNEL_PARAMETERS_REJECTED, 0x239, L"Channel parameters not accepted"},
      {DTM_E_NO_JOB_FOR_REQUEST, 0x23A, L"No job found for request"},
      {DTM_E_UNSUPPORTED_FDT_VERSION, 0x23B, L"Unsupported FDT version"},
      {DTM_E_MISSING_FILE, 0x23C, L"Missing File"},
      {DTM_E_SCHEMA_VERSION, 0x23D, L"Schema version error"},
      {DTM_E_PROTOCOL_SCHEMA_NOT_FOUND, 0x23E, L"Protocol specific schema not found"},
      {DTM_E_DEVICE_TYPE_NOT_SUPPORTED, 0x23F, L"Device type not supported"},
      {DTM_E_CHANNEL_SCAN_FAILED, 0x240, L"Channel scan operation failed"},
      {DTM_E_CHANNEL_PROTECTED, 0x241, L"Channel is protected and cannot be modified"},
      {DTM_E_NOT_CONNECTED, 0x242, L"No connection is established"},
      {DTM_E_UNEXPECTED_RESPONSE, 0x243, L"Unexpected response received"},
      {DTM_E_MARSHALING, 0x244, L"Insufficient COM marshaling"},
      {DTM_E_UNEXPECTED_FILE_CONTENT, 0x245, L"The file content is unexpected"},
      {DTM_E_CHANNEL_NOT_FOUND, 0x246, L"The requested channel object was not found"},
      {DTM_E_FRAME_CALL_FAILED, 0x247, L"Call to Frame Application returned an error or was not accepted"},
      {DTM_E_UNKNOWN_EXPORTED_VARIABLE, 0x248, L"Unknown exported variable detected in parameters document"},
      {DTM_E_USER_LEVEL_TOO_LOW, 0x249, L"Permission not granted due to user level"},
  };
  // Guards against a row being forgotten: a new code needs a row here as well as the new count in
  // the test above.
  ASSERT_EQ(74u, std::size(cases));
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, c.name) << std::hex << c.code;
    EXPECT_EQ(c.text, W(GetDefaultErrorTexts()->GetText(c.code))) << std::hex << c.code;
  }
}

// The result is the function, a space, then file and line in parentheses. An empty function name
// keeps the leading space, and a negative line number is printed as it is.
TEST(FormatLocationTest, FunctionFileAndLine) {
  EXPECT_EQ(L"CDTMBase::_Environment (.\\DTMBase:719)", W(FormatLocation(L"CDTMBase::_Environment", ".\\DTMBase", 719)));
  EXPECT_EQ(L" (.\\DTMBase:12)", W(FormatLocation(L"", ".\\DTMBase", 12)));
  EXPECT_EQ(L"F (..\\..\\..\\DeviceModel\\Method:-1)", W(FormatLocation(L"F", "..\\..\\..\\DeviceModel\\Method", -1)));
}

// The WORD and _bstr_t casts choose between the constructor that takes a code and the one that
// takes a description. A description without a code gets 0x200, the same code as a default object,
// so only IsSet tells these two apart.
TEST(BaseException, Constructors) {
  const _bstr_t loc = L"CX::Op (.\\X:1)";
  // The two bytes are the UTF-8 form of U+00E4. The std row expects that single character back, so
  // what() has to be decoded as UTF-8.
  std::runtime_error stdError("disk on fire \xC3\xA4");
  TestAdapter adapter(7, L"Outside::Op (outside:3)", L"adapter text");
  CBaseException inner(L"Inner::Op (.\\I:2)", WORD(0x20E), L"inner info");

  // Wrapping another CBaseException keeps its code and info and puts the new location in front,
  // separated by a line break. Wrapping the adapter keeps its code, even one outside the table
  // such as 7, and its description arrives as additional info; the location expected there is the
  // new one followed by a line break.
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
  // Position 0 means the report has to start with this text. The system's message that follows is
  // not compared here, because its wording depends on the platform.
  EXPECT_EQ(0u, info.find(L"Report:\nDescription: the description\nError Message: ")) << info;
  EXPECT_NE(std::wstring::npos, info.find(L"\nSource: the source\n")) << info;
}

TEST(BaseException, ComErrorReport) {
  // The expected message is taken from _com_error itself, so the comparison holds whatever wording
  // or language the system uses.
  const std::wstring message = _com_error(E_POINTER).ErrorMessage();
  EXPECT_EQ(L"Report:\nDescription: d\nError Message: " + message + L"\nSource: s\n",
            W(GetComErrorReport(ComErrorWithInfo(E_POINTER, L"d", L"s"))));
  // Without error information description and source are empty.
  EXPECT_EQ(L"Report:\nDescription: \nError Message: " + message + L"\nSource: \n", W(GetComErrorReport(_com_error(E_POINTER))));
}

TEST(BaseException, ErrorText) {
  StandInLanguageSupport language;
  // A default object gives an empty text although its code is 0x200, which has a table entry.
  EXPECT_EQ(L"", W(CBaseException().GetErrorText()));
  EXPECT_EQ(L"T", W(CBaseException(L"L", _bstr_t(L"T"), L"").GetErrorText()));
  // No text has been set for this code in the language support yet, so the English default is
  // expected. A code missing from the table ends in the marker text.
  EXPECT_EQ(L"Operation rejected by the state machine", W(CBaseException(L"L", WORD(0x20D), L"").GetErrorText()));
  EXPECT_EQ(L"_not_found_", W(CBaseException(L"L", WORD(0x300), L"").GetErrorText()));

  // The key carries the code in decimal: 0x20D is 2 * 256 + 13 = 525. Once a text is set under
  // that key, it wins over the English default.
  EXPECT_EQ(L"ERROR_TEXT_525", W(CBaseException(WORD(0x20D)).GetErrorTextKey()));
  language.SetText(L"ERROR_TEXT_525", L"Vom Zustandsautomaten abgelehnt");
  EXPECT_EQ(L"Vom Zustandsautomaten abgelehnt", W(CBaseException(L"L", WORD(0x20D), L"").GetErrorText()));
  // The description of code 0x200 is not looked up.
  language.SetText(L"ERROR_TEXT_512", L"translated");
  EXPECT_EQ(L"T", W(CBaseException(L"L", _bstr_t(L"T"), L"").GetErrorText()));
}

TEST(BaseException, AppendLocationAndRethrow) {
  CBaseException e(L"A\n", WORD(0x201), L"");
  // Despite its name, the call puts the new location in front, followed by a line break: "A\n"
  // becomes "B\nA\n". The newest location therefore comes first.
  e.AppendLocation(L"B");
  EXPECT_EQ(L"B\nA\n", W(e.GetLocation()));

  try {
    e.Rethrow(L"C");
    // Reached only if Rethrow returns normally, which would otherwise let the test pass without
    // running the checks in the handler.
    FAIL() << "Rethrow returned";
  } catch (const CBaseException& thrown) {
    EXPECT_EQ(L"C\nB\nA\n", W(thrown.GetLocation()));
    EXPECT_EQ(0x201, thrown.GetErrorCode());
  }
  // Rethrow also extends the chain of the object it is called on, not just that of the exception
  // that is caught.
  EXPECT_EQ(L"C\nB\nA\n", W(e.GetLocation()));
}

TEST(BaseException, Format) {
  CBaseException e(L"L", WORD(0x20D), L"I");
  // %s stands for the location chain, %m for the error text and %d for the additional info.
  EXPECT_EQ(L"L Operation rejected by the state machine I", W(e.Format(L"%s %m %d")));
  // Only the first occurrence of a placeholder is replaced; the second stays in the output.
  EXPECT_EQ(L"Operation rejected by the state machine %m", W(e.Format(L"%m %m")));
  EXPECT_EQ(L"no placeholders", W(e.Format(L"no placeholders")));
  // Placeholders inside the replacement texts are not replaced again.
  CBaseException tricky(L"chain %m", WORD(0x20D), L"value %s");
  // Replacing one placeholder after another over the growing result would fail here: with %d done
  // first, the next %s found would be the one inside "value %s".
  EXPECT_EQ(L"value %s|chain %m|Operation rejected by the state machine", W(tricky.Format(L"%d|%s|%m")));
}

TEST(BaseException, ReportErrorInfoPublishesOnTheCallingThread) {
  // The HRESULT is 0x80040000 with the code in the low 16 bits, so 0x20D gives 0x8004020D. For
  // 0x200 the published text is the description given to the constructor, not the table entry.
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
    // With GUID_NULL as the class there is no ProgID to name, and the source is expected to be
    // empty.
    EXPECT_EQ(c.hr, e.ReportErrorInfo(GUID_NULL, iid));
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the thread's error object and clears it, so each pass sees the
    // object from its own report. The caller owns the reference and releases it below.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    ASSERT_NE(nullptr, info);
    // The getters return strings that belong to the caller, hence the SysFreeString calls at the
    // end of the pass.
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
  // The class is registered under a versioned and a version-independent name; the versioned one is
  // expected as the source. The test needs just the registration, so the factory refuses to create
  // anything.
  platform::RegisterBuiltinClass(clsid, L"ValvePosDtm-Test.Reporter.1", L"ValvePosDtm-Test.Reporter",
                                 [](IUnknown*, REFIID, void** ppv) -> HRESULT {
                                   *ppv = nullptr;
                                   return E_NOINTERFACE;
                                 });
  EXPECT_EQ(static_cast<HRESULT>(0x80040211), CBaseException(L"L", WORD(0x211), L"").ReportErrorInfo(clsid, GUID_NULL));
  // Unregistered before the first ASSERT, which could leave the test early and keep the class
  // registered for later tests. The source read below must therefore have been stored when the
  // error was reported.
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
