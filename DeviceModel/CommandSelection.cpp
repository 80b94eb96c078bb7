/*
 * Keeps two maps from parameter id to candidate commands, one for reading and one for writing, and
 * answers queries from them. Both getters search through Find; when it yields nothing they log the
 * miss and then throw, each with its own exception type.
 */
#include "DeviceModel/CommandSelection.h"

#include <stdexcept>

#include "DeviceModel/CommonServices.h"
#include "foundation/BaseException.h"
#include "foundation/LanguageSupport.h"
#include "platform/com/Format.h"
#include "platform/win32/Utf16.h"

namespace {
const wchar_t* MissingKey(bool write) {
  return write ? L"COMMAND_SELECTOR_NO_COMMAND_WRITE" : L"COMMAND_SELECTOR_NO_COMMAND_READ";
}
}  // namespace

// The index operator creates the list at the first registration, so a list that exists holds at
// least one candidate; GetCommandIdentifierForParameter relies on this when it calls front.
void CCommandSelector::AddCommandForParameter(LONG parameterId, LONG commandNumber, LONG transactionNumber, bool write) {
  (write ? m_WriteCandidates : m_ReadCandidates)[parameterId].emplace_back(commandNumber, transactionNumber);
}

// The pointer leads into the map, so it is for immediate use; the public getters return copies.
const std::vector<CCommandIdentifier>* CCommandSelector::Find(LONG parameterId, bool write) const {
  const Candidates& candidates = write ? m_WriteCandidates : m_ReadCandidates;
  const auto found = candidates.find(parameterId);
  return found != candidates.end() ? &found->second : nullptr;
}

// The format must take a string and then a decimal number, in that order.
void CCommandSelector::LogMissing(const wchar_t* format, LONG parameterId, bool write) const {
  if (!m_CommonServices) return;
  const std::wstring message = platform::FormatW(format, write ? L"write" : L"read", parameterId);
  m_CommonServices->GetLogger()->Log(CDeviceModelLogger::kError, message.c_str(), L"");
}

CCommandIdentifier CCommandSelector::GetCommandIdentifierForParameter(LONG parameterId, bool write) const {
  if (const auto* candidates = Find(parameterId, write)) return candidates->front();
  LogMissing(L"No command to %s parameter with ID %d", parameterId, write);
  throw CBaseException(FormatLocation(L"CCommandSelector::GetCommandIdentifierForParameter", ".\\CommandSelection", __LINE__),
                       GetText(MissingKey(write)), L"");
}

std::vector<CCommandIdentifier> CCommandSelector::GetCommandIdentifiersForParameter(LONG parameterId, bool write) const {
  if (const auto* candidates = Find(parameterId, write)) return *candidates;
  LogMissing(L"No commands to %s parameter with ID %d", parameterId, write);
  throw std::out_of_range(platform::ToUtf8(GetText(MissingKey(write)).wstr()));
}
