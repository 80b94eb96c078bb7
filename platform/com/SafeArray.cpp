/*
 * Builds and manages multi-dimensional arrays of Automation values in plain heap memory.
 * SafeArrayCreate makes two allocations, the block with the descriptor and the zeroed element
 * data, and SafeArrayDestroy gives both back. The element type kept in the block decides how an
 * element is copied or released, so reads, writes, whole-array copies and destruction all go
 * through CopyElement or ClearElements. Access to elements by index runs through
 * SafeArrayPtrOfIndex, which checks the bounds. A lock count in the descriptor blocks destruction
 * while somebody holds the data pointer.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/Variant.h"

// Each descriptor is allocated with a hidden header holding the element type, as Windows keeps it
// in front of the descriptor.
namespace {

// Callers hold a pointer to sa, while the heap knows the address of the Block. Any new allocation
// or free of a descriptor has to convert between the two.
struct Block {
  VARTYPE vt;
  SAFEARRAY sa;  // followed by cDims - 1 more bounds
};

// Steps back from the descriptor to the start of its block. This is valid only for descriptors
// made by SafeArrayCreate; a SAFEARRAY built by hand has no type in front of it.
Block* BlockOf(SAFEARRAY* psa) {
  return reinterpret_cast<Block*>(reinterpret_cast<char*>(psa) - offsetof(Block, sa));
}

// Zero means the type is not supported, and SafeArrayCreate refuses it. A new type that owns
// memory or a reference also needs its own branch in ClearElements and CopyElement, or it would be
// copied as raw bytes.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(IUnknown*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

// These flags describe the array to callers; the functions here take the type from the Block
// instead.
USHORT Features(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
      return FADF_UNKNOWN | FADF_HAVEVARTYPE;
    case VT_DISPATCH:
      return FADF_DISPATCH | FADF_HAVEVARTYPE;
    case VT_VARIANT:
      return FADF_VARIANT | FADF_HAVEVARTYPE;
    default:
      return FADF_HAVEVARTYPE;
  }
}

// The product of all dimensions, so one empty dimension makes the whole count 0. SafeArrayCreate
// has already checked that the size in bytes fits.
size_t ElementCount(const SAFEARRAY* psa) {
  size_t n = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) n *= psa->rgsabound[i].cElements;
  return n;
}

// Releases what the elements own and zeroes them.
void ClearElements(SAFEARRAY* psa, VARTYPE vt) {
  size_t n = ElementCount(psa);
  if (!psa->pvData) return;
  for (size_t i = 0; i < n; ++i) {
    void* e = static_cast<char*>(psa->pvData) + i * psa->cbElements;
    if (vt == VT_BSTR) {
      SysFreeString(*static_cast<BSTR*>(e));
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (IUnknown* u = *static_cast<IUnknown**>(e)) u->Release();
    } else if (vt == VT_VARIANT) {
      VariantClear(static_cast<VARIANT*>(e));
    }
  }
  // Zero is the empty state of each type here: a null pointer, or a VARIANT of type VT_EMPTY.
  // Clearing twice therefore releases nothing twice.
  std::memset(psa->pvData, 0, n * psa->cbElements);
}

// The destination must hold a valid or zeroed value, because its old content is released. For
// strings and interfaces, from points to the slot holding the pointer, not to the string or object
// itself.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to) {
  if (vt == VT_BSTR) {
    BSTR s = *static_cast<const BSTR*>(from);
    // Copying by byte length keeps embedded nulls and odd lengths. The copy is made before the old
    // string is freed, so running out of memory leaves the destination as it was.
    BSTR c = s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
    if (s && !c) return E_OUTOFMEMORY;
    SysFreeString(*static_cast<BSTR*>(to));
    *static_cast<BSTR*>(to) = c;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* u = *static_cast<IUnknown* const*>(from);
    // AddRef comes before the old Release, so storing the same object over itself cannot drop its
    // last reference.
    if (u) u->AddRef();
    IUnknown*& slot = *static_cast<IUnknown**>(to);
    if (slot) slot->Release();
    slot = u;
  } else if (vt == VT_VARIANT) {
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  } else {
    std::memcpy(to, from, ElementSize(vt));
  }
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  ULONG size = ElementSize(vt);
  if (!size || cDims == 0 || cDims > 0xFFFF || !rgsabound) return nullptr;
  size_t count = 1;
  for (UINT i = 0; i < cDims; ++i) {
    // Dividing instead of multiplying keeps the test itself from overflowing. An empty dimension
    // skips it, which also avoids a division by zero.
    if (rgsabound[i].cElements && count > SIZE_MAX / 2 / rgsabound[i].cElements / size) return nullptr;
    count *= rgsabound[i].cElements;
  }
  // SAFEARRAY already contains one bound, so three dimensions need room for two more.
  size_t bytes = sizeof(Block) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  Block* b = static_cast<Block*>(std::calloc(1, bytes));
  if (!b) return nullptr;
  b->vt = vt;
  SAFEARRAY* psa = &b->sa;
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = Features(vt);
  psa->cbElements = size;
  // Given left-most dimension first; stored right-most first.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = rgsabound[cDims - 1 - i];
  // An array without elements keeps a null pvData. The other functions cope: clearing returns
  // early, copying loops zero times and every index is out of bounds.
  if (count) {
    psa->pvData = std::calloc(count, size);
    if (!psa->pvData) {
      std::free(b);
      return nullptr;
    }
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  ClearElements(psa, BlockOf(psa)->vt);
  std::free(psa->pvData);
  // The data goes first, since its pointer lives in the block freed here.
  std::free(BlockOf(psa));
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt = BlockOf(psa)->vt;
  SAFEARRAYBOUND bounds[64];
  if (psa->cDims > 64) return E_INVALIDARG;
  // Turns the stored order back into left-most first, because SafeArrayCreate reverses it again.
  // Stored counts {3, 2} are passed as {2, 3} and end up stored as {3, 2}.
  for (USHORT i = 0; i < psa->cDims; ++i) bounds[i] = psa->rgsabound[psa->cDims - 1 - i];
  SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds);
  if (!copy) return E_OUTOFMEMORY;
  size_t n = ElementCount(psa);
  for (size_t i = 0; i < n; ++i) {
    HRESULT hr = CopyElement(vt, static_cast<char*>(psa->pvData) + i * psa->cbElements,
                             static_cast<char*>(copy->pvData) + i * copy->cbElements);
    if (FAILED(hr)) {
      // The elements not reached yet are still zero, so destroying the partial copy releases just
      // what was copied.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = BlockOf(psa)->vt;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // Dimension 1 is the left-most and so the last one stored: with three dimensions it is at index
  // 2. An empty dimension gives an upper bound one below the lower bound, such as -1 for a lower
  // bound of 0.
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // An unlock without a matching lock is refused, so the count cannot wrap below zero.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // Counts as a lock, so each call must be paired with SafeArrayUnaccessData before the array can
  // be destroyed.
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// The right-most dimension varies fastest. With stored counts {3, 2}, lower bounds {0, 1} and
// indices {2, 2}, the offset is 2 * 1 + 1 * 3 = 5, the last of six elements. The pointer leads
// into the array and no lock is taken.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  size_t offset = 0, stride = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = psa->rgsabound[d];
    // The subtraction is done in 64 bits, since an index of 2000000000 with a lower bound of
    // -2000000000 would overflow a LONG.
    int64_t rel = static_cast<int64_t>(rgIndices[d]) - b.lLbound;
    if (rel < 0 || rel >= static_cast<int64_t>(b.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<size_t>(rel) * stride;
    stride *= b.cElements;
  }
  *ppvData = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!pv) return E_INVALIDARG;
  void* e = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &e);
  if (FAILED(hr)) return hr;
  VARTYPE vt = BlockOf(psa)->vt;
  // The destination is uninitialized memory: it is cleared before the copy.
  if (vt == VT_VARIANT) VariantInit(static_cast<VARIANT*>(pv));
  else std::memset(pv, 0, psa->cbElements);
  return CopyElement(vt, e, pv);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  void* e = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &e);
  if (FAILED(hr)) return hr;
  VARTYPE vt = BlockOf(psa)->vt;
  if (!pv) {
    // Null BSTR or interface: the element becomes empty.
    if (vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH) return E_INVALIDARG;
    // A local null pointer stands in for the source slot, so CopyElement releases the old value
    // and stores null.
    void* null = nullptr;
    return CopyElement(vt, &null, e);
  }
  // A BSTR or interface element is passed by value (the pointer itself), as on Windows.
  if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) return CopyElement(vt, &pv, e);
  return CopyElement(vt, pv, e);
}
