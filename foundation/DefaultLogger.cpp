#include "foundation/DefaultLogger.h"

#include "documents/FdtEnumerations.h"
#include "foundation/Conversions.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoaderImpl.h"
#include "foundation/XMLUtilities.h"
#include "platform/com/CodePage.h"
#include "platform/com/Format.h"
#include "platform/win32/Files.h"
#include "platform/win32/Windows.h"

namespace {

// The text in the ANSI code page (UTF-8 here), each line feed stored as carriage return and line
// feed, as a text-mode stream stores it.
std::string FileBytes(const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size() + 8);
  for (wchar_t c : text) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  if (lines.empty()) return std::string();
  int size = WideCharToMultiByte(CP_ACP, 0, lines.data(), static_cast<int>(lines.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, lines.data(), static_cast<int>(lines.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

// The threshold that a logLevel text asks for: a level name, else a number from 1 to 5, else 1.
LONG ThresholdFromText(const _bstr_t& text) {
  LONG level = LOG_LEVEL_ERROR;
  StringToLogLevel(text, level);
  try {
    BYTE number = CConversions::to_uint8(text);
    if (number >= LOG_LEVEL_ERROR && number <= LOG_LEVEL_LIBRARY_TRACE) level = number;
  } catch (const std::exception&) {
    // Not a number: the level name's value stands.
  }
  return level;
}

}  // namespace

CDefaultLogger::CDefaultLogger() = default;

CDefaultLogger::~CDefaultLogger() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Configured = false;
  if (m_OutputStream.is_open()) m_OutputStream.close();
}

bool CDefaultLogger::Write(const _bstr_t& text) {
  if (!m_Configured.load(std::memory_order_acquire)) return false;
  try {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return WriteLine(text.wstr() + L"\n");
  } catch (...) {
    return false;
  }
}

bool CDefaultLogger::Log(LONG level, const _bstr_t& context, const _bstr_t& location, const _bstr_t& message,
                         const _bstr_t& additionalInfo) {
  if (!m_Configured.load(std::memory_order_acquire) || level > m_Threshold.load(std::memory_order_relaxed))
    return false;
  try {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    std::wstring text = L"Level: " + std::to_wstring(level);
    if (context.length() != 0) text += L", " + context.wstr();
    text += L"\n";
    text += location.wstr() + L"\n";
    text += message.wstr() + L"\n";
    text += additionalInfo.wstr() + L"\n";
    return WriteLine(text);
  } catch (...) {
    return false;
  }
}

bool CDefaultLogger::WriteLine(const std::wstring& text) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::wstring prefix = platform::FormatW(L"[%04d-%02d-%02d %2d:%02d:%02d.%03d] ", int(now.wYear), int(now.wMonth),
                                          int(now.wDay), int(now.wHour), int(now.wMinute), int(now.wSecond),
                                          int(now.wMilliseconds));
  prefix += platform::FormatW(L"[TID=%u] ", static_cast<unsigned>(GetCurrentThreadId()));
  if (m_OutputStream.is_open()) {
    // One write per entry, then the flush: the stream hands the entry to the file in one piece,
    // and the file is opened for appending, so entries of other processes that append to the same
    // file land between entries, never inside one.
    std::string bytes = FileBytes(prefix + text);
    m_OutputStream.clear();
    m_OutputStream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_OutputStream.flush();
    return !m_OutputStream.fail();
  }
  OutputDebugStringW((prefix + text).c_str());
  return true;
}

bool CDefaultLogger::OpenFile(const _bstr_t& path, bool truncate) {
  const std::string nativePath = platform::NativePath(path.wstr());
  if (truncate) {
    std::ofstream emptied(nativePath, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!emptied.is_open()) return false;
  }
  // Appending mode: every write goes to the file's current end, also when other processes write
  // to the same file. The bytes are written as they stand; the line breaks are already CR LF.
  m_OutputStream.open(nativePath, std::ios::out | std::ios::app | std::ios::binary);
  return m_OutputStream.is_open();
}

bool CDefaultLogger::Configure(const _bstr_t& configuration) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (m_Configured.load()) return true;
  bool configured = false;
  try {
    CXMLLoaderImpl loader;
    CNullNamespaceManager noNamespaces;
    IXMLDOMDocument2Ptr document = loader.LoadFromString(configuration, false, noNamespaces);
    IXMLDOMNodePtr outFile = document->selectSingleNode(L"//Configuration/@outFile");
    if (outFile) {
      const bool truncate = CXMLUtilities::GetNodeValue(document, L"//@truncate") == _bstr_t(L"1");
      if (m_OutputStream.is_open()) m_OutputStream.close();
      configured = OpenFile(outFile->Gettext(), truncate);
    } else {
      configured = true;
    }
    IXMLDOMNodePtr logLevel = document->selectSingleNode(L"//Configuration/@logLevel");
    if (logLevel) m_Threshold = ThresholdFromText(logLevel->Gettext());
  } catch (...) {
    // Not XML, or the loader failed: the flag keeps what the steps reached.
  }
  // Published last, so that a thread that sees the logger configured also sees its threshold.
  m_Configured.store(configured, std::memory_order_release);
  return configured;
}
