/*
 * Keeps named values in a map under a lock and moves them to and from a stream. A value enters
 * only through SetItem, which first writes it to a memory stream and reads it back, so what is
 * stored can also be saved and loaded. Writing and copying work on a snapshot taken under the
 * lock. A change counter travels with that snapshot, so the dirty flag can later be cleared only
 * if nothing was set in between.
 */
#include "dtmbase/Repository.h"

#include <stdexcept>
#include <vector>

#include "dtmbase/AutoLock.h"
#include "dtmbase/StreamWrapper.h"
#include "foundation/StringUtilities.h"
#include "platform/com/ComError.h"
#include "platform/win32/Utf16.h"

namespace {

std::u16string KeyOf(const _bstr_t& name) { return platform::ToUtf16(name.wstr()); }

_bstr_t NameOf(const std::u16string& key) { return CStringUtilities::MakeBstr(platform::FromUtf16(key)); }

void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// The bytes of a memory stream from its start, and the stream's position before.
std::vector<BYTE> BytesOf(IStream* stream, ULONGLONG* position) {
  // Seeking by zero from the current position moves nothing and only reports where the stream
  // stands; this must come before the seek to the start, which loses that position.
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  Check(stream->Seek(zero, STREAM_SEEK_CUR, &at));
  *position = at.QuadPart;
  STATSTG stat{};
  Check(stream->Stat(&stat, STATFLAG_NONAME));
  Check(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  ULONG read = 0;
  if (!bytes.empty()) Check(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read));
  // Cut to what was really read, so a short read shows up as a difference in the caller's
  // comparison.
  bytes.resize(read);
  return bytes;
}

// Refuses a value that a later load could not read back as it was saved: its stream form must
// read back into a value whose stream form is the same bytes, and the read must use all of them.
void CheckStreamForm(const VARIANT& value) {
  CComPtr<IStream> first = CStreamWrapper::CreateMemoryStream();
  Check(WriteVariantToStream(first, value));
  LARGE_INTEGER zero{};
  Check(first->Seek(zero, STREAM_SEEK_SET, nullptr));
  _variant_t back;
  Check(ReadVariantFromStream(first, &back));
  ULONGLONG readEnd = 0;
  const std::vector<BYTE> written = BytesOf(first, &readEnd);
  CComPtr<IStream> second = CStreamWrapper::CreateMemoryStream();
  Check(WriteVariantToStream(second, back));
  ULONGLONG unused = 0;
  // With 20 bytes written and a read that stops at 12, readEnd differs from the size and the value
  // is refused, even if the second form matched.
  if (readEnd != written.size() || BytesOf(second, &unused) != written) _com_issue_error(DISP_E_TYPEMISMATCH);
}

}  // namespace

CRepository::CRepository() { InitializeCriticalSection(&m_Lock); }

CRepository::~CRepository() { DeleteCriticalSection(&m_Lock); }

// Everything that can refuse the value runs on a private copy before the lock is taken, so a
// refusal leaves items, flag and counter as they were.
void CRepository::SetItem(const _bstr_t& name, const VARIANT& value) {
  _variant_t copy;
  Check(VariantCopy(&copy, &value));
  CheckStreamForm(copy);
  std::u16string key = KeyOf(name);
  CAutoLock lock(&m_Lock);
  m_Items[std::move(key)] = std::move(copy);
  m_Dirty = true;
  ++m_Changes;
}

_variant_t CRepository::GetItem(const _bstr_t& name) {
  const std::u16string key = KeyOf(name);
  CAutoLock lock(&m_Lock);
  auto it = m_Items.find(key);
  if (it == m_Items.end()) throw std::runtime_error("CRepository: Item not found");
  _variant_t copy;
  Check(VariantCopy(&copy, &it->second));
  return copy;
}

CRepository::Items CRepository::Snapshot(ULONGLONG* change) {
  CAutoLock lock(&m_Lock);
  if (change) *change = m_Changes;
  return m_Items;
}

ULONGLONG CRepository::WriteItems(CStreamWrapper& wrapper) {
  ULONGLONG change = 0;
  // Written from a copy, so that no stream call runs under the lock.
  const Items items = Snapshot(&change);
  wrapper.WriteDWORD(static_cast<DWORD>(items.size()));
  for (const auto& [key, value] : items) {
    wrapper.WriteString(NameOf(key));
    wrapper.WriteVariant(value);
  }
  return change;
}

void CRepository::WriteToStream(CStreamWrapper& wrapper) { WriteItems(wrapper); }

// The lock is taken per item, not across the stream reads. A name that occurs twice keeps its
// later value.
void CRepository::ReadFromStream(CStreamWrapper& wrapper) {
  const DWORD count = wrapper.ReadDWORD();
  for (DWORD i = 0; i < count; ++i) {
    const _bstr_t name = wrapper.ReadString();
    const _variant_t value = wrapper.ReadVariant();
    SetItem(name, value);
  }
  ResetDirty();
}

bool CRepository::IsDirty() {
  CAutoLock lock(&m_Lock);
  return m_Dirty;
}

void CRepository::ResetDirty() {
  CAutoLock lock(&m_Lock);
  m_Dirty = false;
}

void CRepository::ResetDirtyIfUnchanged(ULONGLONG writtenChange) {
  CAutoLock lock(&m_Lock);
  // If WriteItems answered 7 and a SetItem then raised the counter to 8, the flag stays set.
  if (m_Changes == writtenChange) m_Dirty = false;
}

void CRepository::CopyItemsTo(IRepository& target) {
  for (const auto& [key, value] : Snapshot(nullptr)) target.SetItem(NameOf(key), value);
}
