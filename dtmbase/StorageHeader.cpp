/*
 * Stores the header as marker, version and count, and on reading uses the marker to tell such a
 * stream from one without a header.
 */
#include "dtmbase/StorageHeader.h"

#include "dtmbase/StreamWrapper.h"

const wchar_t* const CStorageHeader::kMarker = L"786733B6-1A38-4008-8279-35199C31106C";

void CStorageHeader::Write(CStreamWrapper& wrapper) {
  m_Version = kCurrentVersion;
  wrapper.WriteString(kMarker);
  wrapper.WriteDWORD(m_Version);
  wrapper.WriteDWORD(m_Count);
}

void CStorageHeader::Read(CStreamWrapper& wrapper) {
  // Replaces the wrapper's saved position; even a text read that fails may have moved the stream.
  wrapper.StoreSeekPointer();
  _bstr_t text;
  try {
    text = wrapper.ReadString();
  } catch (...) {
    // Too short, an invalid length or a read error: no marker.
  }
  if (text.wstr() == kMarker) {
    m_Version = wrapper.ReadDWORD();
    m_Count = wrapper.ReadDWORD();
    return;
  }
  m_Version = 0;
  wrapper.RestoreSeekPointer();
}
