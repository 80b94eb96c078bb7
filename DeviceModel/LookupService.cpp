/*
 * Keeps names and ids in two maps, one per direction, filled together by AddName. A missing id
 * yields a placeholder text, a missing name an exception.
 */
#include "DeviceModel/LookupService.h"

#include "foundation/BaseException.h"
#include "platform/com/Format.h"

_bstr_t CLookupService::GetNameForID(ULONG id) {
  const auto found = m_NamesById.find(id);
  if (found == m_NamesById.end()) return platform::FormatW(L"No name for %d", static_cast<LONG>(id)).c_str();
  return found->second.c_str();
}

ULONG CLookupService::GetIDForName(const _bstr_t& name) {
  const auto found = m_IdsByName.find(name.wstr());
  if (found == m_IdsByName.end()) {
    throw CBaseException(FormatLocation(L"CLookupService::GetIDForName", ".\\LookupService", __LINE__),
                         _bstr_t(platform::FormatW(L"no id for name %s found", name.wstr()).c_str()), _bstr_t(L""));
  }
  return found->second;
}

void CLookupService::AddName(ULONG id, const _bstr_t& name) {
  // Each emplace leaves an existing key alone, independently of the other: after (1, A) and (2,
  // A), id 2 is named A, but A still gives 1.
  m_NamesById.emplace(id, name.wstr());
  m_IdsByName.emplace(name.wstr(), id);
}

bool CLookupService::HasName(const _bstr_t& name) { return m_IdsByName.count(name.wstr()) != 0; }

bool CLookupService::HasID(ULONG id) { return m_NamesById.count(id) != 0; }
