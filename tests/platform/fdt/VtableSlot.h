// The vtable slot of a virtual member function, read from its pointer-to-member (Itanium C++ ABI:
// the pointer part of a virtual member is 1 + the byte offset of its vtable entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win32/WinTypes.h"

namespace fdt_test {

inline constexpr size_t kNotVirtual = static_cast<size_t>(-1);

template <class M>
size_t VtableSlot(M member) {
  struct Representation {
    uintptr_t ptr;
    ptrdiff_t adj;
  };
  static_assert(sizeof(M) == sizeof(Representation));
  Representation rep;
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.ptr & 1) == 0) return kNotVirtual;
  return (rep.ptr - 1) / sizeof(void*);
}

// Calls vtable entry `slot` of an interface pointer with the given arguments, as a caller that
// knows only the documented layout would.
template <class... A>
HRESULT CallSlot(void* face, size_t slot, A... args) {
  using Function = HRESULT (*)(void*, A...);
  void** vtable = *static_cast<void***>(face);
  return reinterpret_cast<Function>(vtable[slot])(face, args...);
}

}  // namespace fdt_test
