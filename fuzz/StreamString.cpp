// Fuzz target: the data set's stream-string reader on an arbitrary stream, read text by text up
// to the first failure. Each text read must write back to exactly the bytes it was read from, and
// a failed read must not move the stream beyond its end.
#include "foundation/StringUtilities.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComPtr<IStream> stream = fuzz::StreamOf(data, size);
  for (;;) {
    const ULONGLONG start = fuzz::PositionOf(stream);
    _bstr_t text;
    try {
      text = CStringUtilities::ReadFromStream(stream);
    } catch (...) {
      if (fuzz::PositionOf(stream) > size) fuzz::Fail("a failed text read moved beyond the stream's end");
      return 0;
    }
    const ULONGLONG end = fuzz::PositionOf(stream);
    if (end <= start || end > size) fuzz::Fail("a text read ends outside the bytes it read");
    CComPtr<IStream> copy = fuzz::StreamOf(nullptr, 0);
    CStringUtilities::WriteToStream(text, copy);
    const std::vector<uint8_t> written = fuzz::BytesOf(copy);
    if (written.size() != end - start || !std::equal(written.begin(), written.end(), data + start))
      fuzz::Fail("a text read from the stream writes back to other bytes", text.wstr());
  }
}
