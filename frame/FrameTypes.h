// The vocabulary of the stand-in frame: its interfaces, its schema sets, the record of a call that
// reached it and the answer a test scripts for a call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace frame {

// The interfaces the frame offers, each of which a test can switch off (QueryInterface then
// answers E_NOINTERFACE).
enum class FrameInterface {
  Container,         // IFdtContainer (also the container's IDispatch)
  DtmEvents,         // IDtmEvents
  DtmEvents2,        // IDtmEvents2
  AuditTrailEvents,  // IDtmAuditTrailEvents
  ActiveX,           // IFdtActiveX
  Dialog,            // IFdtDialog
  Topology,          // IFdtTopology
  ScanEvents,        // IFrameScanEvents, under its configured id
  Navigation,        // IFrameNavigation, under its configured id
  ChildDtm,          // IDtm of the frame's child DTMs
  ChildParameter,    // IDtmParameter of the frame's child DTMs
};
inline constexpr int kFrameInterfaceCount = 11;

// The interface's name as calls are recorded and scripted ("IFdtContainer").
const wchar_t* InterfaceName(FrameInterface itf);

// The FDT schema folder the frame names in GetXmlSchemaPath.
enum class SchemaSet {
  None,    // the frame names no folder (an empty answer)
  Fdt12,   // data/FDTSchemas/1.2
  Fdt121,  // data/FDTSchemas/1.2.1
};

// One call that reached the frame.
struct CallRecord {
  std::wstring interfaceName;           // "IFdtContainer"
  std::wstring method;                  // "SaveRequest"
  std::wstring node;                    // the system tag of the DTM whose container (or child) took it
  std::vector<std::wstring> arguments;  // the in-arguments as texts: a BSTR as it is (null: ""),
                                        // numbers and VARIANT_BOOLs in decimal ("-1", "0")
  DWORD threadId = 0;                   // the thread the call ran on

  // "IFdtContainer::SaveRequest": the name under which calls are scripted and looked up.
  std::wstring Name() const { return interfaceName + L"::" + method; }
};

// How the frame answers a call. Unset parts keep the frame's own answer; a failed hr is returned
// at once, without the frame acting on the call.
struct Answer {
  HRESULT hr = S_OK;
  std::optional<VARIANT_BOOL> result;  // the [out] VARIANT_BOOL of a call that has one
  std::optional<std::wstring> text;    // the [out] text of a call that has one

  static Answer Fails(HRESULT hr) { return Answer{hr, std::nullopt, std::nullopt}; }
  static Answer Bool(VARIANT_BOOL result) { return Answer{S_OK, result, std::nullopt}; }
  static Answer Text(std::wstring text) { return Answer{S_OK, std::nullopt, std::move(text)}; }
};

}  // namespace frame
