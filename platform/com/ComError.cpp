/*
 * Carries a failed HRESULT as a C++ exception and turns it into readable text. Each exception
 * object owns one reference to its error information, if it has any, and a privately cached
 * message string, so copying, assigning and destroying must keep both in balance. The throwing
 * helpers at global scope build the exception, and the errorex form first collects the thread's
 * error object. ErrorMessage builds its text on first use, from the dispatch code or from
 * SystemMessageText, which searches two fixed tables.
 */
#include "platform/com/ComError.h"

#include <cwchar>
#include <utility>

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept
    : m_hresult(hr), m_perrinfo(perrinfo) {
  // Without fAddRef the caller's reference becomes this object's, and the destructor gives it
  // back; the caller must not release it as well.
  if (m_perrinfo && fAddRef) m_perrinfo->AddRef();
}

// The cached message is not copied: m_pszMsg starts as null and the copy builds its own text when
// asked. Sharing the pointer would make two destructors delete the same string.
_com_error::_com_error(const _com_error& that) noexcept : m_hresult(that.m_hresult), m_perrinfo(that.m_perrinfo) {
  if (m_perrinfo) m_perrinfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& that) noexcept {
  if (this != &that) {
    // The new reference is taken before the old one is dropped, so the count of an object that
    // both sides share does not dip in between.
    if (that.m_perrinfo) that.m_perrinfo->AddRef();
    if (m_perrinfo) m_perrinfo->Release();
    m_hresult = that.m_hresult;
    m_perrinfo = that.m_perrinfo;
    // The cached text describes the old HRESULT; dropping it makes ErrorMessage build a new one.
    // Pointers it returned earlier end here.
    delete m_pszMsg;
    m_pszMsg = nullptr;
  }
  return *this;
}

_com_error::~_com_error() noexcept {
  if (m_perrinfo) m_perrinfo->Release();
  delete m_pszMsg;
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
  if (m_perrinfo) m_perrinfo->AddRef();
  return m_perrinfo;
}

// GetDescription hands over a string that the caller must free; passing false lets the _bstr_t
// take it over without a copy. Its result is not checked: if it sets nothing, b stays null and the
// description is empty. HelpFile and Source work the same way.
_bstr_t _com_error::Description() const {
  BSTR b = nullptr;
  if (m_perrinfo) m_perrinfo->GetDescription(&b);
  return _bstr_t(b, false);
}

DWORD _com_error::HelpContext() const noexcept {
  DWORD c = 0;
  if (m_perrinfo) m_perrinfo->GetHelpContext(&c);
  return c;
}

_bstr_t _com_error::HelpFile() const {
  BSTR b = nullptr;
  if (m_perrinfo) m_perrinfo->GetHelpFile(&b);
  return _bstr_t(b, false);
}

_bstr_t _com_error::Source() const {
  BSTR b = nullptr;
  if (m_perrinfo) m_perrinfo->GetSource(&b);
  return _bstr_t(b, false);
}

// Inside the class the name GUID means this method, so the local variable has to be declared as
// ::GUID. Without error information the answer is GUID_NULL.
GUID _com_error::GUID() const noexcept {
  ::GUID g = GUID_NULL;
  if (m_perrinfo) m_perrinfo->GetGUID(&g);
  return g;
}

// The text is built once and kept, so the returned pointer stays valid until this object is
// assigned to or destroyed.
const TCHAR* _com_error::ErrorMessage() const {
  if (!m_pszMsg) {
    std::wstring text;
    // 0x80040205 gives code 5 and "IDispatch error #5". 0x80040200 itself gives 0, so it takes the
    // other branch and finds its text in the system table.
    if (WORD w = WCode()) {
      text = L"IDispatch error #" + std::to_wstring(w);
    } else {
      text = platform::SystemMessageText(m_hresult);
      // A wrapped Win32 code that the tables lack ends here: 0x8007FFFF becomes "Unknown error
      // 0x8007FFFF".
      if (text.empty()) {
        wchar_t buf[40];
        std::swprintf(buf, 40, L"Unknown error 0x%08X", static_cast<unsigned>(m_hresult));
        text = buf;
      }
    }
    m_pszMsg = new std::wstring(std::move(text));
  }
  return m_pszMsg->c_str();
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid) {
  IErrorInfo* perrinfo = nullptr;
  if (punk) {
    ISupportErrorInfo* psei = nullptr;
    // The object is asked first, because the thread's error object may stem from an unrelated
    // earlier call.
    if (SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&psei))) && psei) {
      HRESULT supported = psei->InterfaceSupportsErrorInfo(riid);
      psei->Release();
      // InterfaceSupportsErrorInfo says no with S_FALSE, which is a success code, so only S_OK
      // counts. GetErrorInfo is skipped after a no, which leaves the thread's error object in
      // place; after a yes it passes its reference to perrinfo.
      if (supported == S_OK && GetErrorInfo(0, &perrinfo) != S_OK) perrinfo = nullptr;
    }
  }
  // The exception takes over the reference in perrinfo, so there is no Release here.
  throw _com_error(hr, perrinfo);
}

namespace platform {
namespace {

// One row of a message table. Which kind of code it holds, a Win32 error or a full HRESULT,
// depends on the table.
struct MessageEntry {
  uint32_t code;
  const wchar_t* text;
};

// System messages of Win32 error codes (also reached as HRESULT_FROM_WIN32 values).
constexpr MessageEntry kWin32Messages[] = {
    {0, L"The operation completed successfully."},
    {1, L"Incorrect function."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough memory resources are available to process this command."},
    {13, L"The data is invalid."},
    {14, L"Not enough memory resources are available to complete this operation."},
    {32, L"The process cannot access the file because it is being used by another process."},
    {50, L"The request is not supported."},
    {80, L"The file exists."},
    {87, L"The parameter is incorrect."},
    {122, L"The data area passed to a system call is too small."},
    {126, L"The specified module could not be found."},
    {127, L"The specified procedure could not be found."},
    {183, L"Cannot create a file when that file already exists."},
    {234, L"More data is available."},
    {258, L"The wait operation timed out."},
    {259, L"No more data is available."},
    {1113, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1168, L"Element not found."},
    {1223, L"The operation was canceled by the user."},
    {1400, L"Invalid window handle."},
    {1460, L"This operation returned because the timeout period expired."},
};

// System messages of the other HRESULTs.
constexpr MessageEntry kHresultMessages[] = {
    {0x8000FFFFu, L"Catastrophic failure"},
    {0x80004001u, L"Not implemented"},
    {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},
    {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"},
    {0x8000000Au, L"The data necessary to complete this operation is not yet available."},
    {0x80004021u, L"The operation attempted is not supported."},
    {0x80040007u, L"Uninitialized object"},
    {0x80040110u, L"Class does not support aggregation (or class object is remote)"},
    {0x80040111u, L"ClassFactory cannot supply requested class"},
    {0x80040150u, L"Could not read key from registry"},
    {0x80040151u, L"Could not write key to registry"},
    {0x80040154u, L"Class not registered"},
    {0x80040155u, L"Interface not registered"},
    {0x80040200u, L"The object has no connection point"},
    {0x800401F0u, L"CoInitialize has not been called."},
    {0x800401F3u, L"Invalid class string"},
    {0x800401F8u, L"DLL for class not found"},
    {0x800401F9u, L"Error in the DLL"},
    {0x800401FDu, L"Object is not connected to server"},
    {0x80010001u, L"Call was rejected by callee."},
    {0x80010105u, L"The server threw an exception."},
    {0x80010106u, L"Cannot change thread mode after it is set."},
    {0x80010108u, L"The object invoked has disconnected from its clients."},
    {0x8001010Eu, L"The application called an interface that was marshalled for a different thread."},
    {0x80020001u, L"Unknown interface."},
    {0x80020003u, L"Member not found."},
    {0x80020004u, L"Parameter not found."},
    {0x80020005u, L"Type mismatch."},
    {0x80020006u, L"Unknown name."},
    {0x80020007u, L"No named arguments."},
    {0x80020008u, L"Bad variable type."},
    {0x80020009u, L"Exception occurred."},
    {0x8002000Au, L"Out of present range."},
    {0x8002000Bu, L"Invalid index."},
    {0x8002000Eu, L"Invalid number of parameters."},
    {0x8002000Fu, L"Parameter not optional."},
    {0x8002801Du, L"Library not registered."},
    {0x8002802Bu, L"Element not found."},
    {0x80030001u, L"Unable to perform requested operation."},
    {0x80030002u, L"%1 could not be found."},
    {0x80030005u, L"Access Denied."},
    {0x80030008u, L"There is insufficient memory available to complete operation."},
    {0x80030009u, L"Invalid pointer error."},
    {0x80030019u, L"An error occurred during a seek operation."},
    {0x8003001Du, L"A disk error occurred during a write operation."},
    {0x8003001Eu, L"A disk error occurred during a read operation."},
    {0x80030057u, L"Invalid parameter error."},
    {0x80030070u, L"There is insufficient disk space to complete operation."},
    {0x800300FBu, L"The file %1 is not a valid compound file."},
    {0x800300FFu, L"Invalid flag error."},
    {0x80030102u, L"The object has been invalidated by a subsequent change."},
    {0x80030103u, L"Unable to save file."},
};

// Linear search, so the rows need no order; if a code appeared twice, the first row would win. The
// result points to a string literal and is not freed.
const wchar_t* Find(const MessageEntry* table, size_t n, uint32_t code) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].code == code) return table[i].text;
  return nullptr;
}

}  // namespace

// Full HRESULTs are tried first, then Win32 codes. 0x80070005 is not in the first table; its upper
// half is 0x8007, so its lower half 5 finds "Access is denied.", as a plain 5 does. Placeholders
// such as %1 are returned unfilled.
std::wstring SystemMessageText(HRESULT hr) {
  uint32_t u = static_cast<uint32_t>(hr);
  const wchar_t* text = Find(kHresultMessages, std::size(kHresultMessages), u);
  if (!text) {
    // Win32 codes, plain or wrapped as HRESULT_FROM_WIN32.
    if (u <= 0xFFFF)
      text = Find(kWin32Messages, std::size(kWin32Messages), u);
    else if ((u & 0xFFFF0000u) == 0x80070000u)
      text = Find(kWin32Messages, std::size(kWin32Messages), u & 0xFFFF);
  }
  return text ? std::wstring(text) : std::wstring();
}

}  // namespace platform
