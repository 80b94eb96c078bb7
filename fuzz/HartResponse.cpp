// Fuzz target: an arbitrary response document of a HART data exchange, as the frame's
// communication channel answers it, read by the response extractor: reply bytes, command number
// and status, and the selections the communication code makes.
#include "communication/HART/HartXMLExtractor.h"
#include "fuzz/FuzzSupport.h"

namespace {

template <class Call>
void Quietly(Call call) {
  try {
    call();
  } catch (...) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CHartXMLExtractor extractor;
  try {
    extractor.LoadXML(fuzz::Bstr(data, size));
  } catch (...) {
    return 0;
  }
  Quietly([&] { extractor.GetByteArray(); });
  Quietly([&] { extractor.GetCommandNumber(); });
  Quietly([&] { extractor.GetStatus(); });
  Quietly([&] { extractor.GetNode(L"//fdthart:DataExchangeResponse", true); });
  Quietly([&] { extractor.GetNode(L"//fdt:CommunicationError/@communicationError", false); });
  return 0;
}
