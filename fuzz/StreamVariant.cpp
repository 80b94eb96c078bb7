// Fuzz target: the data set's VARIANT reader on an arbitrary stream, read value by value up to
// the first failure. A failed read must leave the stream at the value's type or behind it, never
// beyond the end. Each value read must be written (its stream form, which the repository must
// then take), and what was written must read back to a value that writes the same bytes.
#include <algorithm>

#include "dtmbase/Repository.h"
#include "dtmbase/StreamWrapper.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::vector<uint8_t> Written(const VARIANT& value) {
  CComPtr<IStream> stream = fuzz::StreamOf(nullptr, 0);
  if (FAILED(WriteVariantToStream(stream, value))) fuzz::Fail("a value read from a stream cannot be written");
  return fuzz::BytesOf(stream);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComPtr<IStream> stream = fuzz::StreamOf(data, size);
  CRepository repository;
  for (int item = 0;; ++item) {
    const ULONGLONG start = fuzz::PositionOf(stream);
    _variant_t value;
    if (FAILED(ReadVariantFromStream(stream, &value))) {
      if (fuzz::PositionOf(stream) > size) fuzz::Fail("a failed value read moved beyond the stream's end");
      if (value.vt != VT_EMPTY) fuzz::Fail("a failed value read hands out a value");
      return 0;
    }
    if (fuzz::PositionOf(stream) <= start || fuzz::PositionOf(stream) > size)
      fuzz::Fail("a value read ends outside the bytes it read");
    const std::vector<uint8_t> first = Written(value);
    CComPtr<IStream> again = fuzz::StreamOf(first.data(), first.size());
    _variant_t reread;
    if (FAILED(ReadVariantFromStream(again, &reread))) fuzz::Fail("a written value does not read back");
    if (fuzz::PositionOf(again) != first.size()) fuzz::Fail("a written value reads back from fewer bytes");
    if (Written(reread) != first) fuzz::Fail("a value read back from its stream form writes other bytes");
    try {
      repository.SetItem(_bstr_t(std::to_wstring(item).c_str()), value);
    } catch (...) {
      fuzz::Fail("the repository refuses a value read from a stream");
    }
  }
}
