// The dispatch description of the FDT interfaces and the shared interfaces: for each interface
// its name, id, type library and members in vtable order with their dispatch ids, invoke kinds
// and parameter names. It stands in for the type libraries (there are none here); one
// description serves every version a caller asks for.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/Dispatch.h"

namespace platform::fdt {

struct MemberDescription {
  const wchar_t* name;        // the type library's name; GetIDsOfNames ignores case
  DISPID dispId;
  WORD invokeKind;            // DISPATCH_METHOD or DISPATCH_PROPERTYGET
  const wchar_t* parameters;  // the parameter names, comma-separated, the retval last
};

struct InterfaceDescription {
  const wchar_t* name;
  const IID* iid;      // the id in use (a configured one for the two frame extensions)
  const GUID* libId;
  std::span<const MemberDescription> members;  // members[i] is vtable slot 7 + i

  // The member with the dispatch id, or null.
  PLATFORM_API const MemberDescription* FindMember(DISPID dispId) const;
  // The member with the name (case-insensitive), or null.
  PLATFORM_API const MemberDescription* FindMember(std::wstring_view memberName) const;
};

// Every described interface.
PLATFORM_API std::span<const InterfaceDescription> DescribedInterfaces();
PLATFORM_API const InterfaceDescription* FindInterfaceDescription(REFIID iid);
PLATFORM_API const InterfaceDescription* FindInterfaceDescription(std::wstring_view name);

// IDispatch::GetIDsOfNames over a description: names[0] is a member, the further names are its
// parameters, whose ids are their 0-based positions. Unknown names get DISPID_UNKNOWN and the
// call answers DISP_E_UNKNOWNNAME; the known ones are still filled in.
PLATFORM_API HRESULT GetIDsOfNames(const InterfaceDescription& itf, LPOLESTR* names, UINT count, DISPID* ids);

}  // namespace platform::fdt
