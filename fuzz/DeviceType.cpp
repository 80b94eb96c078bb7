// Fuzz target: an arbitrary device-type document read into a CDeviceType, as the DTM reads the
// frame's document on InitNew and its data set. Every reader is asked; the element's XML must
// read back on its own to an equal device type with the same XML; the editors must keep it so.
#include <string>

#include "documents/DeviceType.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Runs one call and drops a C++ exception it throws, so a call that refuses the document does not
// end the run. Each call gets a wrapper of its own, since a throw inside a shared one would skip
// the calls after it.
template <class Call>
void Quietly(Call call) {
  try {
    call();
  } catch (...) {
  }
}

// The answers are thrown away: what counts is that each reader can be asked, whatever the document
// holds. It runs once on the document as read and again after the editors.
void ReadEverything(CDeviceType& type) {
  Quietly([&] { type.GetVerInfo_Date(false); });
  Quietly([&] { type.GetVerInfo_Date(true); });
  Quietly([&] { type.GetVerInfo_Version(); });
  Quietly([&] { type.GetVerInfo_Name(); });
  Quietly([&] { type.GetVerInfo_Vendor(); });
  Quietly([&] { type.GetDeviceTypeInformation(); });
  Quietly([&] { type.GetSubDeviceType(); });
  Quietly([&] { type.GetManufacturerId(); });
  Quietly([&] { type.GetDeviceTypeId(); });
  Quietly([&] { type.ExtractSupportedProtocols(); });
  Quietly([&] { type.GetDeviceTypeInformationPath(); });
  Quietly([&] { type.GetDtmDevTypeID(); });
  Quietly([&] { type.GetDtmDevTypeIDVersion(); });
  Quietly([&] { type.GetCurrentDataSetFormat(); });
  Quietly([&] { type.HasProtocol(L"036d1498-387b-11d4-86e1-00e0987270b9"); });
  Quietly([&] { type.GetNode(); });
  for (LONG state : {0L, 1L, 2L, 3L}) {
    Quietly([&] { type.GetDeviceIcon(static_cast<FdtDeviceGraphicState>(state)); });
    Quietly([&] { type.GetDeviceBitmap(static_cast<FdtDeviceGraphicState>(state)); });
    // Declared inside the loop, so that each pass starts with empty outputs and not with those of
    // the pass before.
    DtmDocumentKind kind = DtmDocumentKind_file;
    _bstr_t label, target, parameters;
    Quietly([&] {
      // Only state 1 asks with language 1033, the language of the help document added later; 0, 2
      // and 3 ask with language 0.
      type.GetDtmDocument(static_cast<FdtDocumentClassification>(state), state == 1 ? 1033 : 0, kind, label, target,
                          parameters);
    });
  }
}

// The element's XML must read on its own to an equal device type that writes the same XML.
void CheckWrittenForm(CDeviceType& type, const char* after) {
  const _bstr_t written = type.WriteToXML();
  CDeviceType again;
  try {
    again.ReadFromXML(written);
  } catch (...) {
    fuzz::Fail((std::string("the XML a device type writes does not read back ") + after).c_str(), written.wstr());
  }
  if (again.WriteToXML().wstr() != written.wstr())
    fuzz::Fail((std::string("a device type read from its XML writes other XML ") + after).c_str(), written.wstr());
  // Equality is asked from both sides, because a comparison that walks only its own entries would
  // miss an extra one in the other.
  if (!type.IsEqual(again) || !again.IsEqual(type))
    fuzz::Fail((std::string("a device type read from its XML is not equal to it ") + after).c_str(), written.wstr());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDeviceType type;
  try {
    type.ReadFromXML(fuzz::Bstr(data, size));
  } catch (...) {
    // A read that throws must leave no document behind; with that checked, a refused input ends
    // here.
    if (type.GetDocument()) fuzz::Fail("a device type that failed to read holds a document");
    return 0;
  }
  ReadEverything(type);
  CheckWrittenForm(type, "after reading");
  // Checked on its own, so that a failure names this step. The check runs even if the extraction
  // threw, so a half-done one must still read back.
  Quietly([&] { type.ExtractRequiredProtocols(); });
  CheckWrittenForm(type, "after the required protocols");

  Quietly([&] { type.SetVersionInfo(L"MXT310-V2 Rev1", L"Velcora", L"2.1.0", L"2024-03-15"); });
  Quietly([&] { type.SetSubDeviceType(L"sub"); });
  Quietly([&] { type.SetDeviceTypeId(210); });
  // These characters have a meaning in XML, so the text reads back only if they are escaped where
  // needed.
  Quietly([&] { type.SetDeviceTypeInformationFromString(L"Positioner <&'\">"); });
  Quietly([&] { type.SetDtmDevTypeID(L"MXT310"); });
  Quietly([&] { type.SetDtmDevTypeIDVersion(2); });
  Quietly([&] { type.AddDeviceIcon(FdtDeviceGraphicState_none, L"C:\\Images\\a.ico"); });
  Quietly([&] { type.AddDeviceIcon(FdtDeviceGraphicState_diagnosis, L"C:\\Images\\b.ico"); });
  Quietly([&] { type.AddDeviceBitmap(FdtDeviceGraphicState_device, L"C:\\Images\\a.bmp"); });
  Quietly([&] {
    type.AddDtmDocument(FdtDocumentClassification_help, 1033, DtmDocumentKind_executable, L"Help", L"help.exe", L"-x");
  });
  // The same identifier as the one given to HasProtocol, but in upper case, so the second round of
  // readers looks it up in the other case.
  Quietly([&] { type.AddBusCategory(L"036D1498-387B-11D4-86E1-00E0987270B9", L"HART", 2); });
  Quietly([&] { type.AddCurrentDataSetFormat(L"MXT-DS-3", L"Data set 3"); });
  Quietly([&] { type.AddSupportedDataSetFormat(L"MXT-DS-2", FdtLevelOfSupport_partial, L"Data set 2"); });
  ReadEverything(type);
  CheckWrittenForm(type, "after the editors");
  return 0;
}
