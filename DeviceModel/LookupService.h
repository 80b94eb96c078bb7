// INameLookup / CLookupService: the two-way map between names and the ids of the device model
// (parameter ids, command ids 30000 plus the HART command number, method ids). Both directions keep
// the first entry made for a key.
#pragma once

#include <map>
#include <string>

#include "platform/com/Bstr.h"

class INameLookup {
 public:
  virtual ~INameLookup() = default;
  virtual _bstr_t GetNameForID(ULONG id) = 0;
  virtual ULONG GetIDForName(const _bstr_t& name) = 0;
  virtual void AddName(ULONG id, const _bstr_t& name) = 0;
  virtual bool HasName(const _bstr_t& name) = 0;
  virtual bool HasID(ULONG id) = 0;
};

class CLookupService : public INameLookup {
 public:
  // The name of the id; for an id without one, "No name for %d" with the id as a signed number.
  _bstr_t GetNameForID(ULONG id) override;
  // The id of the name, compared exactly (letter case counts). An unknown name throws
  // CBaseException 0x200 "no id for name %s found".
  ULONG GetIDForName(const _bstr_t& name) override;
  // Enters id -> name when the id has no name yet and name -> id when the name has no id yet.
  void AddName(ULONG id, const _bstr_t& name) override;
  bool HasName(const _bstr_t& name) override;
  bool HasID(ULONG id) override;

 private:
  std::map<ULONG, std::wstring> m_NamesById;
  std::map<std::wstring, ULONG> m_IdsByName;
};
