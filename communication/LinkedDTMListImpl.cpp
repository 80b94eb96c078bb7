/*
 * Holds one entry for each linked child that could be read. Refresh asks the container services
 * for the system tags, gives every child a bus information object of its own and lets the entry
 * read itself. SetContainerServices has to come before Refresh.
 */
#include "communication/LinkedDTMListImpl.h"

#include "communication/BusInformation.h"
#include "communication/LinkedDTMImpl.h"
#include "dtmbase/ContainerServices.h"
#include "foundation/BaseException.h"

namespace {

const char kFile[] = ".\\LinkedDTMListImpl";

}  // namespace

CLinkedDTMListImpl::CLinkedDTMListImpl() = default;
CLinkedDTMListImpl::~CLinkedDTMListImpl() = default;

int CLinkedDTMListImpl::GetCount() { return static_cast<int>(m_Entries.size()); }

CLinkedDTM* CLinkedDTMListImpl::GetAt(int index) {
  // A negative index is refused like one beyond the end, not taken as a position.
  if (index < 0 || static_cast<size_t>(index) >= m_Entries.size())
    throw CBaseException(FormatLocation(L"CLinkedDTMListImpl::GetAt", kFile, __LINE__), DTM_E_INVALID_INDEX, L"");
  // The pointer is valid only until the next Clear or Refresh, which destroy the entries.
  return m_Entries[static_cast<size_t>(index)].get();
}

void CLinkedDTMListImpl::Clear() { m_Entries.clear(); }

void CLinkedDTMListImpl::Refresh(const _bstr_t& systemTag, const _bstr_t& channelPath, const _bstr_t& protocolId) {
  if (!m_ContainerServices)
    throw CBaseException(FormatLocation(L"CLinkedDTMListImpl::Refresh", kFile, __LINE__), DTM_E_NOT_INITIALIZED, L"");
  Clear();
  std::vector<_bstr_t> systemTags;
  m_ContainerServices->GetLinkedDTMs(systemTag, channelPath, systemTags);
  for (const _bstr_t& tag : systemTags) {
    auto item = std::make_unique<CLinkedDTMImpl>();
    CBusInformation* bus = CreateBusInformation(protocolId);
    if (!bus)
      throw CBaseException(FormatLocation(L"CLinkedDTMListImpl::Refresh", kFile, __LINE__),
                           DTM_E_PROTOCOL_NOT_SUPPORTED, protocolId);
    // An entry that fails to initialize is destroyed together with its bus information, and later
    // ones move up: if the second of three children fails, the count is 2 and the third child is
    // at index 1.
    if (item->Initialize(tag, bus, m_ContainerServices)) m_Entries.push_back(std::move(item));
  }
}
