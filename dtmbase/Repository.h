// CRepository: the named VARIANT values that the data set keeps (the channel objects' per-channel
// items among them), and its interface IRepository.
//
// Names are ordered, and compared for equality, by their UTF-16 code units as unsigned 16-bit
// numbers, a shorter name before a longer one that starts with it; so names that differ only in
// case are different items. A null name is the empty name: the stream form cannot tell them apart.
// The items are written in that order.
//
// Any thread may use the repository: its items and its dirty flag are guarded by a lock of its own.
#pragma once

#include <map>
#include <string>

#include "platform/com/Variant.h"
#include "platform/win32/Synchronization.h"

class CStreamWrapper;

class IRepository {
 public:
  virtual ~IRepository() = default;
  virtual void SetItem(const _bstr_t& name, const VARIANT& value) = 0;
  virtual _variant_t GetItem(const _bstr_t& name) = 0;
  virtual void WriteToStream(CStreamWrapper& wrapper) = 0;
  virtual void ReadFromStream(CStreamWrapper& wrapper) = 0;
  virtual bool IsDirty() = 0;
  virtual void ResetDirty() = 0;
};

class CRepository : public IRepository {
 public:
  // Empty and dirty.
  CRepository();
  CRepository(const CRepository&) = delete;
  CRepository& operator=(const CRepository&) = delete;
  ~CRepository() override;

  // Stores a copy of the value under the name, replacing an earlier value, and sets dirty. A value
  // whose stream form does not read back to the same form (a type that does not convert to text,
  // VT_NULL among them; a non-null object; a by-reference value; an array) is refused, as is a
  // failed copy: both throw the _com_error of the failure's HRESULT and store nothing.
  void SetItem(const _bstr_t& name, const VARIANT& value) override;
  // A copy of the value; std::runtime_error "CRepository: Item not found" for a missing name, the
  // _com_error of a failed copy.
  _variant_t GetItem(const _bstr_t& name) override;
  // The number of items, then each name and value in name order. The dirty flag stays.
  void WriteToStream(CStreamWrapper& wrapper) override;
  // Reads what WriteToStream wrote and stores each item through SetItem (items the stream does not
  // name stay), then clears the dirty flag. A failure leaves the items read so far stored, the flag
  // set, and passes on.
  void ReadFromStream(CStreamWrapper& wrapper) override;
  bool IsDirty() override;
  void ResetDirty() override;

  // WriteToStream that answers which change it wrote: ResetDirtyIfUnchanged with that answer
  // clears the dirty flag unless an item was set since, so a change made while the data set is
  // saved is not lost.
  ULONGLONG WriteItems(CStreamWrapper& wrapper);
  void ResetDirtyIfUnchanged(ULONGLONG writtenChange);
  // Sets every item of this repository in the target, in name order.
  void CopyItemsTo(IRepository& target);

 private:
  using Items = std::map<std::u16string, _variant_t>;
  // A copy of the items taken under the lock, and the change it shows.
  Items Snapshot(ULONGLONG* change);

  CRITICAL_SECTION m_Lock;
  Items m_Items;
  bool m_Dirty = true;
  // Counts the SetItem calls.
  ULONGLONG m_Changes = 0;
};
