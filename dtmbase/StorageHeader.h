// CStorageHeader: the header of the data-set stream: a marker text, the format version and the
// number of registered objects whose texts end the stream.
#pragma once

#include "platform/com/Bstr.h"

class CStreamWrapper;

class CStorageHeader {
 public:
  // The version that every write gives the stream.
  static constexpr DWORD kCurrentVersion = 4;
  // The text that opens every stream of version 1 and later.
  static const wchar_t* const kMarker;

  CStorageHeader() = default;
  virtual ~CStorageHeader() = default;

  // Sets the version to the current one, then writes marker, version and count.
  void Write(CStreamWrapper& wrapper);
  // A stream that does not begin with the marker (a text that cannot be read counts as none) is
  // of version 0: the stream goes back to where the read began and the count keeps its value.
  // Otherwise the version and the count follow the marker; failures to read them pass on.
  void Read(CStreamWrapper& wrapper);

  DWORD GetVersion() const { return m_Version; }
  void SetVersion(DWORD version) { m_Version = version; }
  DWORD GetCount() const { return m_Count; }
  void SetCount(DWORD count) { m_Count = count; }

 private:
  DWORD m_Version = kCurrentVersion;
  DWORD m_Count = 0;
};
