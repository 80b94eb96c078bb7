#include "DeviceModel/ParameterBase.h"

#include "DeviceModel/VirtualMemory.h"
#include "platform/win32/Time.h"

CParameterBase::CParameterBase(LONG kind, IVirtualMemory* memory, LONG id)
    : m_Kind(kind), m_Memory(memory), m_Id(id), m_TimeStamp(CurrentTimeStamp()) {}

_bstr_t CParameterBase::GetAdditionalDescription() { return L"<AdditionalDescription/>"; }

void CParameterBase::SetLabel(const _bstr_t& key) {
  m_Label = key;
  NotifyAttributesChanged();
}

void CParameterBase::SetHelp(const _bstr_t& key) {
  m_Help = key;
  NotifyAttributesChanged();
}

void CParameterBase::NotifyAttributesChanged() {
  if (m_NotifyEnabled && m_Memory) m_Memory->FireEvent(PARAMETER_EVENT_ATTRIBUTES_CHANGED, static_cast<ULONG>(m_Id));
}

LONGLONG CParameterBase::CurrentTimeStamp() {
  // Plain UTC seconds, as the platform clock (virtual in tests) gives them: no time zone or
  // daylight-saving shift, so that stamps can be compared across those changes.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME calendar;
  if (!FileTimeToSystemTime(&now, &calendar) || calendar.wYear < 1900) return 0;
  const LONGLONG milliseconds = platform::UnixMillisecondsFromFileTime(now);
  return milliseconds >= 0 ? milliseconds / 1000 : -((999 - milliseconds) / 1000);
}
