// Fuzz target: an arbitrary DTM parameter document, as the frame hands it to
// IDtmParameter::SetParameters: checked against the frame's schemas, loaded by the parameter
// document, read (tag, states, exported variables, both forms of bus information), edited, and
// written. The written document must load again and write the same; a bus information read from
// it must read back from its own XML unchanged.
#include <memory>
#include <string>

#include "communication/HART/SlaveAddressInfo.h"
#include "communication/Profibus/MasterSlaveBusInfo.h"
#include "documents/DTMParameterDocumentImpl.h"
#include "foundation/XMLLoader.h"
#include "fuzz/FuzzSupport.h"

namespace {

template <class Call>
void Quietly(Call call) {
  try {
    call();
  } catch (...) {
  }
}

template <class Form>
void CheckBusInformation(CDTMParameterDocumentImpl& document) {
  Form read;
  bool present = false;
  try {
    present = document.GetBusInformation(&read);
  } catch (...) {
    return;
  }
  if (!present) return;
  const _bstr_t written = read.GetXML();
  Form again;
  try {
    if (!again.Parse(written)) fuzz::Fail("a bus information's own XML holds no bus information", written.wstr());
  } catch (...) {
    fuzz::Fail("a bus information's own XML does not read back", written.wstr());
  }
  if (again.GetXML().wstr() != written.wstr())
    fuzz::Fail("a bus information read from its own XML writes other XML", written.wstr());
  if (!again.IsEqual(&read)) fuzz::Fail("a bus information read from its own XML is another place");
  Quietly([&] { std::unique_ptr<CBusInformation>(read.Clone())->GetClonedNode(); });
}

void ReadEverything(CDTMParameterDocumentImpl& document) {
  Quietly([&] { document.GetTag(); });
  Quietly([&] { document.GetDataSetState(); });
  Quietly([&] { document.GetModifiedInDevice(); });
  Quietly([&] { document.HasExportedVariables(); });
  CheckBusInformation<CSlaveAddressInfo>(document);
  CheckBusInformation<CMasterSlaveBusInfo>(document);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  fuzz::LoadFdtSchemasIntoDtmLoader();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const _bstr_t text = fuzz::Bstr(data, size);
  GetXMLLoader()->IsValid(L"SetParameters", text, true);

  CDTMParameterDocumentImpl document;
  try {
    document.LoadTemplate(text);
  } catch (...) {
    if (document.GetDocument()) fuzz::Fail("a parameter document that failed to load holds a document");
    return 0;
  }
  ReadEverything(document);

  Quietly([&] { document.SetTag(L"PV-101 <&'\">"); });
  Quietly([&] { document.SetDataSetState(1); });
  Quietly([&] { document.SetModifiedInDevice(true); });
  Quietly([&] {
    CSlaveAddressInfo address;
    address.SetSlaveAddress(5);
    document.SetBusInformation(&address);
  });
  ReadEverything(document);

  const _bstr_t written = document.GetXML();
  CDTMParameterDocumentImpl again;
  try {
    again.LoadTemplate(written);
  } catch (...) {
    fuzz::Fail("the XML of a parameter document does not load again", written.wstr());
  }
  if (again.GetXML().wstr() != written.wstr())
    fuzz::Fail("a parameter document loaded from its XML writes other XML", written.wstr());
  return 0;
}
