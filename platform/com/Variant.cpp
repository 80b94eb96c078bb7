/*
 * Manages the lifetime, copying and conversion of VARIANT values and builds the _variant_t wrapper
 * on top of them. The plain functions report failure as an HRESULT, which the wrapper turns into
 * an exception through _com_issue_error. A conversion first takes an owned, dereferenced copy of
 * the source; Convert then reduces that to a Num or to text and builds the target type from it.
 * Copying and converting replace the destination last, so a failure keeps its old value and it may
 * be the same object as the source. A destination must be initialised beforehand, because
 * replacing it releases whatever its type tag describes.
 */
#include "platform/com/Variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <string>

#include "platform/com/ComError.h"
#include "platform/com/Dispatch.h"
#include "platform/com/OleDate.h"
#include "platform/win32/TextCase.h"

namespace {

// Base types a VARIANT may hold (VT_VARIANT only by reference).
bool IsValidBase(VARTYPE t, bool byref) {
  // Types missing from the list, VT_DECIMAL among them, are refused. VT_EMPTY and VT_NULL carry no
  // payload, so there is nothing a reference to them could point at.
  switch (t) {
    case VT_EMPTY:
    case VT_NULL:
      return !byref;
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    case VT_VARIANT:
      return byref;
    default:
      return false;
  }
}

bool IsValidType(VARTYPE vt) {
  // Rejects flag bits other than by-reference and array before the base type is looked at.
  if (vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  // The element type is checked as if it were by reference, which admits arrays of VT_VARIANT
  // although a plain VT_VARIANT value is invalid.
  if (vt & VT_ARRAY) return base != VT_EMPTY && base != VT_NULL && IsValidBase(base, true);
  return IsValidBase(base, (vt & VT_BYREF) != 0);
}

// Copies by byte length, so embedded zero characters and an odd trailing byte survive. A null
// string stays null, which is why a caller must look at the source to tell that from a failed
// allocation.
BSTR CopyBstr(BSTR s) { return s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr; }

}  // namespace

// Releases nothing: it is meant for raw storage or for a variant whose contents have just been
// handed over or freed. Calling it on a variant that still owns a string, array or object leaks
// that.
void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  pvarg->llVal = 0;
}

// Releases what the variant owns and leaves it VT_EMPTY. On an error the variant is left as it
// was, so its type tag still describes its contents.
HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // A by-reference variant only borrows its target, so nothing is released and just the pointer is
  // forgotten.
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) {
      // One call serves both object types, since pdispVal and punkVal share storage and IDispatch
      // derives from IUnknown.
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

// Builds a complete, owned duplicate in tmp before it touches the destination. A failed
// duplication therefore leaves the destination unchanged, and an object held by both sides cannot
// be destroyed halfway, because its count is raised before the old value is released.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  // Copying onto itself must stop here: clearing the destination would destroy the source.
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // The bitwise copy is enough for scalars and for references, which stay references to the same
  // target. Strings, arrays and objects get their own copy or count below.
  VARIANT tmp = *pvargSrc;
  if (!(tmp.vt & VT_BYREF)) {
    if (tmp.vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(pvargSrc->parray, &tmp.parray);
      if (FAILED(hr)) return hr;
    } else if (tmp.vt == VT_BSTR) {
      tmp.bstrVal = CopyBstr(pvargSrc->bstrVal);
      if (pvargSrc->bstrVal && !tmp.bstrVal) return E_OUTOFMEMORY;
    } else if (tmp.vt == VT_DISPATCH || tmp.vt == VT_UNKNOWN) {
      if (tmp.punkVal) tmp.punkVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination could not be released, so the duplicate made above is given back instead of
    // leaking.
    VariantClear(&tmp);
    return hr;
  }
  *pvargDest = tmp;
  return S_OK;
}

// Like VariantCopy, but the result holds the value behind a reference rather than the reference. A
// source that is not by reference goes straight to VariantCopy.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!pvargSrc->byref) return E_INVALIDARG;
  VARIANT value;
  VariantInit(&value);
  VARTYPE base = pvargSrc->vt & ~VT_BYREF;
  value.vt = base;  // a VT_VARIANT reference replaces the whole value
  if (base & VT_ARRAY) {
    // The reference points at the variable holding the array pointer, hence the extra dereference.
    value.parray = *pvargSrc->pparray;
  } else {
    switch (base) {
      case VT_VARIANT: {
        const VARIANT* inner = pvargSrc->pvarVal;
        // Only one level of variant reference is followed; a reference to a reference to a variant
        // is refused, which also rules out endless cycles.
        if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
        value = *inner;
        break;
      }
      case VT_I1:
      case VT_UI1:
        // Types are grouped by payload size. Signed and unsigned members share the same bits, so
        // one member per size copies them all, and value.vt keeps the exact type.
        value.bVal = *pvargSrc->pbVal;
        break;
      case VT_I2:
      case VT_UI2:
      case VT_BOOL:
        value.iVal = *pvargSrc->piVal;
        break;
      case VT_I4:
      case VT_UI4:
      case VT_INT:
      case VT_UINT:
      case VT_ERROR:
        value.lVal = *pvargSrc->plVal;
        break;
      case VT_R4:
        value.fltVal = *pvargSrc->pfltVal;
        break;
      case VT_I8:
      case VT_UI8:
      case VT_CY:
        value.llVal = *pvargSrc->pllVal;
        break;
      case VT_R8:
      case VT_DATE:
        value.dblVal = *pvargSrc->pdblVal;
        break;
      case VT_BSTR:
        value.bstrVal = *pvargSrc->pbstrVal;
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        value.punkVal = *pvargSrc->ppunkVal;
        break;
      default:
        return DISP_E_BADVARTYPE;
    }
  }
  // value borrows what the reference points at. VariantCopy makes its own copy before it clears
  // pvarDest, which may be pvargSrc: the reference is dropped only then.
  return VariantCopy(pvarDest, &value);
}

// ---- conversion ----

namespace {

// A source value reduced to one of a few kinds.
struct Num {
  // Selects the one field that is valid. Int and Cy both use i, but for Cy it holds the amount
  // times 10000, so 1.25 is stored as 12500; code that reads i must look at kind first.
  enum Kind { Int, UInt, Dbl, Bool, Cy } kind = Int;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  bool b = false;
};

// Includes the no-break space, 0xA0, besides the ordinary blanks.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xA0; }

// Locale-neutral number text: blanks around, a sign, digits with an optional "." fraction and
// exponent, or "&H" hexadecimal / "&O" octal. Thousands separators are not accepted, so that a
// decimal comma cannot be misread as one.
HRESULT ParseNumber(const OLECHAR* s, size_t n, Num& out) {
  // Narrows the range i to n from both ends. The text is addressed by length and need not end in a
  // zero character.
  size_t i = 0;
  while (i < n && IsBlank(s[i])) ++i;
  while (n > i && IsBlank(s[n - 1])) --n;
  if (i == n) return DISP_E_TYPEMISMATCH;
  if (s[i] == L'&' && i + 1 < n) {
    wchar_t k = platform::UpperChar(s[i + 1]);
    // Base 0 marks an unknown prefix letter. The prefix must be the first non-blank text, so a
    // sign before "&H" is not accepted.
    int base = k == L'H' ? 16 : k == L'O' ? 8 : 0;
    if (!base) return DISP_E_TYPEMISMATCH;
    i += 2;
    if (i == n) return DISP_E_TYPEMISMATCH;
    uint64_t v = 0;
    for (; i < n; ++i) {
      wchar_t c = s[i];
      // 99 stands for "not a digit" and fails the base test below, as 8 does in octal.
      int digit = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                                                    : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : 99;
      if (digit >= base) return DISP_E_TYPEMISMATCH;
      // Tests before multiplying, because the unsigned product would wrap silently. With base 16,
      // sixteen F digits still fit and a seventeenth is refused.
      if (v > (UINT64_MAX - digit) / base) return DISP_E_OVERFLOW;
      v = v * base + digit;
    }
    out.kind = Num::UInt;
    out.u = v;
    return S_OK;
  }
  // Collects the number without its sign as plain ASCII for from_chars, which rejects a leading
  // "+". The sign is kept in neg and applied at the end.
  std::string ascii;
  bool neg = false;
  if (s[i] == L'+' || s[i] == L'-') {
    neg = s[i] == L'-';
    ++i;
  }
  // Counts digits on both sides of the point, so "5." and ".5" are accepted and a lone "." is not.
  size_t digits = 0;
  // Cleared by a point or an exponent. Such text is read as a double even when its value is whole:
  // "1e3" gives Dbl 1000, while "1000" gives UInt 1000.
  bool integral = true;
  while (i < n && s[i] >= L'0' && s[i] <= L'9') ascii.push_back(static_cast<char>(s[i++])), ++digits;
  if (i < n && s[i] == L'.') {
    integral = false;
    ascii.push_back('.');
    ++i;
    while (i < n && s[i] >= L'0' && s[i] <= L'9') ascii.push_back(static_cast<char>(s[i++])), ++digits;
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  if (i < n && (s[i] == L'e' || s[i] == L'E')) {
    integral = false;
    ascii.push_back('e');
    ++i;
    if (i < n && (s[i] == L'+' || s[i] == L'-')) ascii.push_back(static_cast<char>(s[i++]));
    size_t expDigits = 0;
    while (i < n && s[i] >= L'0' && s[i] <= L'9') ascii.push_back(static_cast<char>(s[i++])), ++expDigits;
    // An exponent mark needs at least one digit, so "1e" and "1e+" are mismatches.
    if (!expDigits) return DISP_E_TYPEMISMATCH;
  }
  // Anything left over, such as a comma or a blank inside the number, makes the whole text a
  // mismatch.
  if (i != n) return DISP_E_TYPEMISMATCH;
  if (integral) {
    uint64_t v = 0;
    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (r.ec == std::errc()) {
      if (neg) {
        if (v > uint64_t(INT64_MAX) + 1) return DISP_E_OVERFLOW;
        out.kind = Num::Int;
        // The magnitude 9223372036854775808 has no positive int64_t form to negate, so INT64_MIN
        // is assigned directly.
        out.i = v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(v);
      } else {
        out.kind = Num::UInt;
        out.u = v;
      }
      return S_OK;
    }
    // Too long for 64 bits: continues as a double (and overflows any integer target).
  }
  double d = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow gives 0; overflow fails. strtod (in the "C" locale) tells the two apart.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // "1e400" reads as infinity and fails, while "1e-400" continues as 0.
    if (std::isinf(strtod_l(ascii.c_str(), nullptr, c))) return DISP_E_OVERFLOW;
    d = 0;
  } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) {
    return DISP_E_TYPEMISMATCH;
  }
  out.kind = Num::Dbl;
  out.d = neg ? -d : d;
  return S_OK;
}

// Accepts the words for true and false, ignoring case and surrounding blanks, and otherwise falls
// back to ParseNumber. Empty or blank text ends as a type mismatch there.
HRESULT ParseBool(BSTR s, Num& out) {
  // A null BSTR is an empty string. SysStringLen gives 0 for it, and p gets a valid pointer to go
  // with that length.
  const OLECHAR* p = s ? s : L"";
  size_t n = SysStringLen(s), i = 0;
  while (i < n && IsBlank(p[i])) ++i;
  while (n > i && IsBlank(p[n - 1])) --n;
  const std::wstring_view word(p + i, n - i);
  if (platform::EqualNoCase(word, L"True") || platform::EqualNoCase(word, L"#TRUE#")) {
    out.kind = Num::Bool, out.b = true;
    return S_OK;
  }
  if (platform::EqualNoCase(word, L"False") || platform::EqualNoCase(word, L"#FALSE#")) {
    out.kind = Num::Bool, out.b = false;
    return S_OK;
  }
  return ParseNumber(p, SysStringLen(s), out);
}

// Reduces a scalar to a Num without losing range or sign. It returns false for what has no numeric
// value here: VT_NULL, VT_ERROR, strings, objects, arrays and references. Strings are parsed by
// Convert before this is tried.
bool ToNum(const VARIANT& v, Num& n) {
  switch (v.vt) {
    case VT_EMPTY:
      n.kind = Num::Int, n.i = 0;
      return true;
    case VT_I1:
      n.kind = Num::Int, n.i = v.cVal;
      return true;
    case VT_I2:
      n.kind = Num::Int, n.i = v.iVal;
      return true;
    case VT_I4:
      n.kind = Num::Int, n.i = v.lVal;
      return true;
    case VT_INT:
      n.kind = Num::Int, n.i = v.intVal;
      return true;
    case VT_I8:
      n.kind = Num::Int, n.i = v.llVal;
      return true;
    case VT_UI1:
      n.kind = Num::UInt, n.u = v.bVal;
      return true;
    case VT_UI2:
      n.kind = Num::UInt, n.u = v.uiVal;
      return true;
    case VT_UI4:
      n.kind = Num::UInt, n.u = v.ulVal;
      return true;
    case VT_UINT:
      n.kind = Num::UInt, n.u = v.uintVal;
      return true;
    case VT_UI8:
      n.kind = Num::UInt, n.u = v.ullVal;
      return true;
    case VT_R4:
      n.kind = Num::Dbl, n.d = v.fltVal;
      return true;
    case VT_R8:
      n.kind = Num::Dbl, n.d = v.dblVal;
      return true;
    case VT_DATE:
      n.kind = Num::Dbl, n.d = v.date;
      return true;
    case VT_BOOL:
      n.kind = Num::Bool, n.b = v.boolVal != 0;
      return true;
    case VT_CY:
      // Keeps the scaled integer, so that currency can be rounded or printed without passing
      // through a double.
      n.kind = Num::Cy, n.i = v.cyVal.int64;
      return true;
    default:
      return false;
  }
}

// Rounds half to even (the OLE Automation rule for float to integer).
double RoundEven(double d) {
  // std::round takes halves away from zero, so exact halves are redone at half scale: 2.5 becomes
  // 2 * round(1.25) = 2, and 3.5 becomes 2 * round(1.75) = 4.
  double r = std::round(d);
  if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::round(d / 2.0);
  return r;
}

struct Range {
  // 128 bits hold the limits of both int64_t and uint64_t, so one signed comparison works for all
  // integer types.
  __int128 lo, hi;
  bool isUnsigned;
};

Range RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
      return {INT8_MIN, INT8_MAX, false};
    case VT_UI1:
      return {0, UINT8_MAX, true};
    case VT_I2:
      return {INT16_MIN, INT16_MAX, false};
    case VT_UI2:
      return {0, UINT16_MAX, true};
    case VT_I4:
    case VT_INT:
      return {INT32_MIN, INT32_MAX, false};
    case VT_UI4:
    case VT_UINT:
      return {0, UINT32_MAX, true};
    case VT_I8:
      return {INT64_MIN, INT64_MAX, false};
    // Reached for VT_UI8. Callers must pass an integer type, as any other would get this range
    // too.
    default:
      return {0, UINT64_MAX, true};
  }
}

// Brings a Num to a whole number, rounding where needed, and checks it against the range of vt.
// out is written only on success, and then it fits the target type.
HRESULT ToInteger(const Num& n, VARTYPE vt, __int128& out) {
  Range r = RangeOf(vt);
  __int128 v = 0;
  switch (n.kind) {
    case Num::Int:
      v = n.i;
      break;
    case Num::UInt:
      v = n.u;
      break;
    case Num::Bool:
      // VARIANT_TRUE is -1; in an unsigned type it keeps all its bits set.
      v = n.b ? (r.isUnsigned ? r.hi : -1) : 0;
      break;
    case Num::Cy: {
      // Division truncates toward zero and rem takes the sign of the amount, so each direction has
      // its own test. Halves go to the even neighbour: 25000 (2.5) stays 2, 35000 (3.5) becomes 4
      // and -35000 becomes -4.
      int64_t q = n.i / 10000, rem = n.i % 10000;
      if (rem > 5000 || (rem == 5000 && (q & 1))) ++q;
      if (rem < -5000 || (rem == -5000 && (q & 1))) --q;
      v = q;
      break;
    }
    case Num::Dbl: {
      // NaN and infinity must be caught first: casting them to an integer is undefined.
      if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
      double d = RoundEven(n.d);
      // The test follows rounding, so for VT_UI1 255.4 gives 255 but 255.5 rounds to 256 and
      // fails. The upper bound is exclusive because INT64_MAX and UINT64_MAX are not exact as
      // doubles; they round up to 2^63 and 2^64, which must themselves be refused.
      if (d < static_cast<double>(r.lo) || d >= static_cast<double>(r.hi) + 1.0) return DISP_E_OVERFLOW;
      // Values from 2^63 up occur only for VT_UI8 and need the unsigned cast; negative ones need
      // the signed cast.
      v = d < 0 ? static_cast<__int128>(static_cast<int64_t>(d)) : static_cast<__int128>(static_cast<uint64_t>(d));
      break;
    }
  }
  if (v < r.lo || v > r.hi) return DISP_E_OVERFLOW;
  out = v;
  return S_OK;
}

// Integers beyond 2^53 may be rounded to the nearest double. True becomes -1, matching
// VARIANT_TRUE.
double ToDouble(const Num& n) {
  switch (n.kind) {
    case Num::Int:
      return static_cast<double>(n.i);
    case Num::UInt:
      return static_cast<double>(n.u);
    case Num::Bool:
      return n.b ? -1.0 : 0.0;
    case Num::Cy:
      return static_cast<double>(n.i) / 10000.0;
    default:
      return n.d;
  }
}

// Looks at the unrounded value, so 0.4 counts as true although it would round to the integer 0.
// NaN is not equal to 0 and counts as true too.
bool IsZero(const Num& n) {
  switch (n.kind) {
    case Num::Int:
    case Num::Cy:
      return n.i == 0;
    case Num::UInt:
      return n.u == 0;
    case Num::Bool:
      return !n.b;
    default:
      return n.d == 0.0;
  }
}

// Shortest text with at most `digits` significant digits, printf "%.*G" style, "." always.
std::wstring FormatReal(double d, int digits) {
  if (std::isnan(d)) return L"NaN";
  if (std::isinf(d)) return d < 0 ? L"-INF" : L"INF";
  char buf[64];
  // The general format turns to an exponent when that is below -4 or not below the digit count:
  // with 15 digits 1e14 prints in full and 1e15 prints as "1E+15". to_chars ignores the locale,
  // which keeps the point a ".".
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
  std::wstring out;
  for (char* p = buf; p < r.ptr; ++p) out.push_back(*p == 'e' ? L'E' : static_cast<wchar_t>(*p));
  if (out == L"-0") out = L"0";
  return out;
}

std::wstring FormatCy(int64_t v) {
  bool neg = v < 0;
  // Widened before negating, since INT64_MIN has no positive int64_t counterpart.
  unsigned __int128 mag = neg ? static_cast<unsigned __int128>(-(static_cast<__int128>(v))) : v;
  uint64_t whole = static_cast<uint64_t>(mag / 10000), frac = static_cast<uint64_t>(mag % 10000);
  std::wstring out = (neg ? L"-" : L"") + std::to_wstring(whole);
  if (frac) {
    std::wstring f = std::to_wstring(frac);
    // Restores the leading zeros that to_wstring drops and then trims trailing ones: 10050 has the
    // fraction 50, which becomes "0050", then "005", and prints as "1.005". frac is not 0 here, so
    // the trimming stops at a digit.
    f.insert(0, 4 - f.size(), L'0');
    while (f.back() == L'0') f.pop_back();
    out += L"." + f;
  }
  return out;
}

// Text form of a plain value, used by Convert for VT_BSTR. Numbers are written independently of
// the locale, while dates go through VarBstrFromDate with the user's default locale.
HRESULT ToText(const VARIANT& v, USHORT flags, std::wstring& out) {
  switch (v.vt) {
    case VT_EMPTY:
      out.clear();
      return S_OK;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) out = v.boolVal ? L"True" : L"False";
      else out = v.boolVal ? L"-1" : L"0";
      return S_OK;
    case VT_R4:
      // Seven digits are what a float holds reliably. Printed with 15, 0.1f would show as
      // 0.100000001490116 instead of 0.1.
      out = FormatReal(v.fltVal, 7);
      return S_OK;
    case VT_R8:
      out = FormatReal(v.dblVal, 15);
      return S_OK;
    case VT_CY:
      out = FormatCy(v.cyVal.int64);
      return S_OK;
    case VT_DATE: {
      BSTR b = nullptr;
      HRESULT hr = VarBstrFromDate(v.date, LOCALE_USER_DEFAULT, 0, &b);
      // A date the formatter rejects as an argument is reported as out of range, the error a
      // conversion is expected to give.
      if (FAILED(hr)) return hr == E_INVALIDARG ? DISP_E_OVERFLOW : hr;
      out = platform::BstrToWString(b);
      SysFreeString(b);
      return S_OK;
    }
    default: {
      Num n;
      if (!ToNum(v, n)) return DISP_E_TYPEMISMATCH;
      // Real, boolean, currency and date values were handled above, so only the Int and UInt kinds
      // arrive here.
      out = n.kind == Num::Int ? std::to_wstring(n.i) : std::to_wstring(n.u);
      return S_OK;
    }
  }
}

// Converts a value that is not by reference into out (which is empty).
HRESULT Convert(VARIANT& out, const VARIANT& src, USHORT flags, VARTYPE vt, int depth) {
  // Must precede the refusals below: it lets VT_NULL, VT_ERROR and arrays be copied to their own
  // type.
  if (src.vt == vt) return VariantCopy(&out, &src);
  if (src.vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  // Any source but an array may become VT_EMPTY; out is empty already, so nothing is stored.
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) return src.vt == VT_EMPTY ? (out.vt = VT_NULL, S_OK) : DISP_E_TYPEMISMATCH;
  if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (!src.punkVal) {
        if (src.vt == VT_UNKNOWN && vt == VT_DISPATCH) return E_NOINTERFACE;
        out.vt = vt;
        out.punkVal = nullptr;
        return S_OK;
      }
      void* p = nullptr;
      HRESULT hr = src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p);
      if (FAILED(hr)) return hr;
      out.vt = vt;
      // QueryInterface has already added a reference, and out takes that one over, so no AddRef
      // follows.
      out.punkVal = static_cast<IUnknown*>(p);
      return S_OK;
    }
    // Any other type: the object's value property, unless the caller forbids it.
    if (src.vt == VT_UNKNOWN || (flags & VARIANT_NOVALUEPROP) || !src.pdispVal || depth > 4)
      return DISP_E_TYPEMISMATCH;
    // Reads the default property with no arguments. From here on the result depends on code inside
    // the object.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = src.pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                      nullptr, nullptr);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    VARIANT direct;
    VariantInit(&direct);
    // The property may come back as a reference. Resolving it keeps the rule that Convert never
    // gets one, and gives direct its own copy, so value can be released before the conversion goes
    // on.
    hr = VariantCopyInd(&direct, &value);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
    // The property may be another object, so the conversion repeats on it. Depths 0 to 4 may read
    // a property; a longer chain, or objects that return each other, ends in a type mismatch.
    hr = Convert(out, direct, flags, vt, depth + 1);
    VariantClear(&direct);
    return hr;
  }
  // Only object sources can give an object; they have all returned above.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return DISP_E_TYPEMISMATCH;

  if (vt == VT_BSTR) {
    std::wstring text;
    HRESULT hr = ToText(src, flags, text);
    if (FAILED(hr)) return hr;
    out.bstrVal = platform::AllocBstr(text);
    if (!out.bstrVal) return E_OUTOFMEMORY;
    // The type is set after the allocation succeeds, so a failure leaves out empty and harmless to
    // clear. The other branches keep the same order.
    out.vt = VT_BSTR;
    return S_OK;
  }

  Num n;
  if (src.vt == VT_BSTR) {
    // Dates in text have their own parser, so a string never reaches the numeric date branch
    // below.
    if (vt == VT_DATE) {
      DATE d = 0;
      HRESULT hr = VarDateFromStr(src.bstrVal ? src.bstrVal : L"", LOCALE_USER_DEFAULT, 0, &d);
      if (FAILED(hr)) return hr;
      out.vt = VT_DATE;
      out.date = d;
      return S_OK;
    }
    // The words for true and false are understood only for a VT_BOOL target; "True" to VT_I4 is a
    // type mismatch.
    HRESULT hr = vt == VT_BOOL ? ParseBool(src.bstrVal, n) : ParseNumber(src.bstrVal ? src.bstrVal : L"", SysStringLen(src.bstrVal), n);
    if (FAILED(hr)) return hr;
  } else if (!ToNum(src, n)) {
    return DISP_E_TYPEMISMATCH;
  }

  switch (vt) {
    case VT_BOOL:
      out.vt = VT_BOOL;
      out.boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
      return S_OK;
    case VT_R8:
      out.vt = VT_R8;
      out.dblVal = ToDouble(n);
      return S_OK;
    case VT_R4: {
      double d = ToDouble(n);
      // Refuses finite values too large for a float, whose cast would be undefined or give
      // infinity. Infinity and NaN themselves pass through.
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
      out.vt = VT_R4;
      out.fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_DATE: {
      double d = ToDouble(n);
      // Written as a negated range test so that NaN, which fails every comparison, is refused as
      // well.
      if (!(d >= -657434.0 && d < 2958466.0)) return DISP_E_OVERFLOW;
      out.vt = VT_DATE;
      out.date = d;
      return S_OK;
    }
    case VT_CY: {
      __int128 v;
      if (n.kind == Num::Cy) {
        v = n.i;
      } else if (n.kind == Num::Dbl) {
        if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
        // Scales first and then rounds, so four decimals are kept: 1.25 becomes 12500.
        double d = RoundEven(n.d * 10000.0);
        // The limits are -2^63 and 2^63, both exact as doubles. The upper one is excluded because
        // it is one more than INT64_MAX.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return DISP_E_OVERFLOW;
        v = static_cast<int64_t>(d);
      } else {
        __int128 whole = n.kind == Num::Int ? n.i : n.kind == Num::UInt ? __int128(n.u) : (n.b ? -1 : 0);
        // The 128-bit product cannot overflow, so the range check below sees the true value. True
        // becomes -10000, the currency form of -1.
        v = whole * 10000;
      }
      if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
      out.vt = VT_CY;
      out.cyVal.int64 = static_cast<int64_t>(v);
      return S_OK;
    }
    default: {
      __int128 v;
      HRESULT hr = ToInteger(n, vt, v);
      if (FAILED(hr)) return hr;
      out.vt = vt;
      // ToInteger has checked the range, so none of these casts loses bits. The member written
      // must match the type tag.
      switch (vt) {
        case VT_I1:
          out.cVal = static_cast<CHAR>(v);
          break;
        case VT_UI1:
          out.bVal = static_cast<BYTE>(v);
          break;
        case VT_I2:
          out.iVal = static_cast<SHORT>(v);
          break;
        case VT_UI2:
          out.uiVal = static_cast<USHORT>(v);
          break;
        case VT_I4:
        case VT_INT:
          out.lVal = static_cast<LONG>(v);
          break;
        case VT_UI4:
        case VT_UINT:
          out.ulVal = static_cast<ULONG>(v);
          break;
        case VT_I8:
          out.llVal = static_cast<LONGLONG>(v);
          break;
        default:
          out.ullVal = static_cast<ULONGLONG>(v);
          break;
      }
      return S_OK;
    }
  }
}

}  // namespace

// Public entry for conversions. The locale argument is ignored: text and dates use the behaviour
// built into the helpers. The source is copied before anything else is changed, so source and
// destination may be one variant.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  if (!IsValidBase(vt, false)) {  // the types a plain VARIANT may hold
    // An array converts only to its own type.
    if ((vt & VT_ARRAY) && vt == pvarSrc->vt) return VariantCopy(pvargDest, pvarSrc);
    // Array and by-reference targets are known forms that cannot be produced here, hence a
    // mismatch; an unknown plain type number is a bad type.
    return (vt & (VT_ARRAY | VT_BYREF)) || IsValidType(vt) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
  }
  VARIANT direct;
  VariantInit(&direct);
  // Resolves a reference and detaches the value from the source, as Convert expects.
  HRESULT hr = VariantCopyInd(&direct, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  hr = Convert(result, direct, wFlags, vt, 0);
  VariantClear(&direct);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  // The destination (which may be the source) is replaced only on success.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The converted value was never handed over, so it is released here.
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

namespace platform {
// Throws when the value has no text form, VT_NULL for instance. In that case t is still empty and
// holds nothing to free.
std::wstring VariantToText(const VARIANT& v, USHORT flags) {
  VARIANT t;
  VariantInit(&t);
  HRESULT hr = VariantChangeType(&t, &v, flags, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  std::wstring s = BstrToWString(t.bstrVal);
  VariantClear(&t);
  return s;
}
}  // namespace platform

// ---- _bstr_t from a VARIANT ----

_bstr_t::_bstr_t(const _variant_t& var) : m_Data(nullptr) {
  if (var.vt == VT_BSTR) {
    *this = _bstr_t(var.bstrVal, true);
    return;
  }
  // Converts into a temporary, then Detach passes its BSTR to the new _bstr_t, which takes
  // ownership without a second copy. A by-reference string also comes this way and is resolved by
  // the conversion.
  _variant_t t;
  HRESULT hr = VariantChangeType(&t, &var, 0, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  *this = _bstr_t(t.Detach().bstrVal, false);
}

// The new text is built completely before the assignment, so a conversion that throws leaves the
// old text in place.
_bstr_t& _bstr_t::operator=(const _variant_t& var) { return *this = _bstr_t(var); }

// ---- _variant_t ----

namespace {
// Bridge from HRESULT to exception. The noexcept members must not use it, since an exception
// leaving them would end the program.
void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}
}  // namespace

// A VT_ERROR holding DISP_E_PARAMNOTFOUND is the Automation convention for an optional argument
// that was left out.
const _variant_t vtMissing(DISP_E_PARAMNOTFOUND, VT_ERROR);

_variant_t::_variant_t(const VARIANT& varSrc) {
  // Needed before VariantCopy, which clears its destination and would otherwise act on an
  // uninitialised type tag. The constructors below start the same way.
  VariantInit(this);
  Check(VariantCopy(this, &varSrc));
}

_variant_t::_variant_t(const VARIANT* pSrc) {
  VariantInit(this);
  if (!pSrc) _com_issue_error(E_POINTER);
  Check(VariantCopy(this, pSrc));
}

_variant_t::_variant_t(const _variant_t& varSrc) : _variant_t(static_cast<const VARIANT&>(varSrc)) {}

// Takes the bits and empties the source, so exactly one of the two still owns the string, array or
// object.
_variant_t::_variant_t(_variant_t&& varSrc) noexcept : VARIANT(static_cast<VARIANT&>(varSrc)) { VariantInit(&varSrc); }

// With fCopy false the contents move over: this object becomes the owner, and varSrc is left
// VT_EMPTY so that clearing it later is harmless.
_variant_t::_variant_t(VARIANT& varSrc, bool fCopy) {
  VariantInit(this);
  if (fCopy) {
    Check(VariantCopy(this, &varSrc));
  } else {
    static_cast<VARIANT&>(*this) = varSrc;
    VariantInit(&varSrc);
  }
}

_variant_t::_variant_t(short sSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_I2 && vtSrc != VT_BOOL) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  // Any nonzero number is stored as VARIANT_TRUE, so two true values compare equal bit for bit.
  if (vtSrc == VT_BOOL) boolVal = sSrc ? VARIANT_TRUE : VARIANT_FALSE;
  else iVal = sSrc;
}

_variant_t::_variant_t(int lSrc, VARTYPE vtSrc) {
  VariantInit(this);
  // The type is checked before it is stored, because lVal is only the right member for the types
  // listed here.
  if (vtSrc != VT_I4 && vtSrc != VT_ERROR && vtSrc != VT_INT && vtSrc != VT_BOOL) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  if (vtSrc == VT_ERROR) scode = lSrc;
  else if (vtSrc == VT_BOOL) boolVal = lSrc ? VARIANT_TRUE : VARIANT_FALSE;
  else lVal = lSrc;
}

_variant_t::_variant_t(float fltSrc) noexcept {
  VariantInit(this);
  vt = VT_R4;
  fltVal = fltSrc;
}

_variant_t::_variant_t(double dblSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_R8 && vtSrc != VT_DATE) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  dblVal = dblSrc;
}

_variant_t::_variant_t(const CY& cySrc) noexcept {
  VariantInit(this);
  vt = VT_CY;
  cyVal = cySrc;
}

_variant_t::_variant_t(const _bstr_t& bstrSrc) {
  VariantInit(this);
  // copy gives a separate BSTR, which this variant owns and VariantClear later frees.
  BSTR b = bstrSrc.copy();
  // A null _bstr_t gives an empty text.
  if (!b) b = SysAllocStringLen(L"", 0);
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  vt = VT_BSTR;
  bstrVal = b;
}

_variant_t::_variant_t(const wchar_t* pSrc) {
  VariantInit(this);
  BSTR b = SysAllocString(pSrc ? pSrc : L"");
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  vt = VT_BSTR;
  bstrVal = b;
}

_variant_t::_variant_t(const char* pSrc) : _variant_t(_bstr_t(pSrc ? pSrc : "")) {}

_variant_t::_variant_t(IDispatch* pSrc, bool fAddRef) noexcept {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = pSrc;
  // With fAddRef false the variant takes over the caller's reference, and the caller must not
  // release it again. A null pointer is stored as a null object.
  if (pSrc && fAddRef) pSrc->AddRef();
}

_variant_t::_variant_t(bool boolSrc) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = boolSrc ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(IUnknown* pSrc, bool fAddRef) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = pSrc;
  if (pSrc && fAddRef) pSrc->AddRef();
}

_variant_t::_variant_t(BYTE bSrc) noexcept {
  VariantInit(this);
  vt = VT_UI1;
  bVal = bSrc;
}

_variant_t::_variant_t(char cSrc) noexcept {
  VariantInit(this);
  vt = VT_I1;
  cVal = cSrc;
}

_variant_t::_variant_t(unsigned short usSrc) noexcept {
  VariantInit(this);
  vt = VT_UI2;
  uiVal = usSrc;
}

_variant_t::_variant_t(unsigned int ulSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_UI4 && vtSrc != VT_UINT) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  ulVal = ulSrc;
}

// long maps to the 64-bit VT_I8, not to VT_I4, which belongs to int.
_variant_t::_variant_t(long i8Src) noexcept {
  VariantInit(this);
  vt = VT_I8;
  llVal = i8Src;
}

_variant_t::_variant_t(unsigned long ui8Src) noexcept {
  VariantInit(this);
  vt = VT_UI8;
  ullVal = ui8Src;
}

// The cast keeps the full value only where long has 64 bits.
_variant_t::_variant_t(long long i8Src) noexcept : _variant_t(static_cast<long>(i8Src)) {}
_variant_t::_variant_t(unsigned long long ui8Src) noexcept : _variant_t(static_cast<unsigned long>(ui8Src)) {}

namespace {
// A converted copy of v (v itself when it has the type already).
_variant_t As(const _variant_t& v, VARTYPE vt) {
  // Returns a temporary that owns its contents. The numeric operators below read a member before
  // it is destroyed; a pointer taken from it needs its own reference.
  _variant_t t;
  if (v.vt == vt) {
    Check(VariantCopy(&t, &v));
  } else {
    Check(VariantChangeType(&t, &v, 0, vt));
  }
  return t;
}
}  // namespace

_variant_t::operator short() const { return As(*this, VT_I2).iVal; }
_variant_t::operator int() const { return As(*this, VT_I4).lVal; }
_variant_t::operator float() const { return As(*this, VT_R4).fltVal; }
_variant_t::operator double() const {
  if (vt == VT_DATE) return date;
  return As(*this, VT_R8).dblVal;
}
_variant_t::operator CY() const { return As(*this, VT_CY).cyVal; }
_variant_t::operator _bstr_t() const { return _bstr_t(*this); }
_variant_t::operator IDispatch*() const {
  _variant_t t = As(*this, VT_DISPATCH);
  IDispatch* p = t.pdispVal;
  // t gives up its reference when it goes out of scope, so the caller gets one of its own and has
  // to release it.
  if (p) p->AddRef();
  return p;
}
_variant_t::operator bool() const { return As(*this, VT_BOOL).boolVal != VARIANT_FALSE; }
_variant_t::operator IUnknown*() const {
  _variant_t t = As(*this, VT_UNKNOWN);
  IUnknown* p = t.punkVal;
  if (p) p->AddRef();
  return p;
}
_variant_t::operator BYTE() const { return As(*this, VT_UI1).bVal; }
_variant_t::operator char() const { return As(*this, VT_I1).cVal; }
_variant_t::operator unsigned short() const { return As(*this, VT_UI2).uiVal; }
_variant_t::operator unsigned int() const { return As(*this, VT_UI4).ulVal; }
_variant_t::operator long() const { return As(*this, VT_I8).llVal; }
_variant_t::operator unsigned long() const { return As(*this, VT_UI8).ullVal; }

// VariantCopy handles self-assignment and keeps the old value when it fails.
_variant_t& _variant_t::operator=(const VARIANT& varSrc) {
  Check(VariantCopy(this, &varSrc));
  return *this;
}
_variant_t& _variant_t::operator=(const VARIANT* pSrc) {
  if (!pSrc) _com_issue_error(E_POINTER);
  Check(VariantCopy(this, pSrc));
  return *this;
}
_variant_t& _variant_t::operator=(const _variant_t& varSrc) { return *this = static_cast<const VARIANT&>(varSrc); }
_variant_t& _variant_t::operator=(_variant_t&& varSrc) noexcept {
  // Without this test a self-move would clear the value it is about to take.
  if (this != &varSrc) {
    VariantClear(this);
    static_cast<VARIANT&>(*this) = varSrc;
    VariantInit(&varSrc);
  }
  return *this;
}

namespace {
// Builds the new value with the matching constructor before the old one is dropped. A constructor
// that throws leaves self unchanged, and value may even point into self, such as at its own
// string.
template <class T>
_variant_t& Assign(_variant_t& self, T value) {
  _variant_t t(value);
  return self = std::move(t);
}
}  // namespace

_variant_t& _variant_t::operator=(short sSrc) {
  // Keeps VT_BOOL when the value is one (as on Windows).
  if (vt == VT_BOOL) {
    boolVal = sSrc ? VARIANT_TRUE : VARIANT_FALSE;
    return *this;
  }
  return Assign(*this, sSrc);
}
_variant_t& _variant_t::operator=(int lSrc) {
  // An error variant keeps its type and only gets a new code, so assigning an int to it does not
  // produce VT_I4.
  if (vt == VT_ERROR) {
    scode = lSrc;
    return *this;
  }
  return Assign(*this, lSrc);
}
_variant_t& _variant_t::operator=(float fltSrc) { return Assign(*this, fltSrc); }
_variant_t& _variant_t::operator=(double dblSrc) {
  // A date variant stays VT_DATE and takes the number as its new date.
  if (vt == VT_DATE) {
    date = dblSrc;
    return *this;
  }
  return Assign(*this, dblSrc);
}
// The explicit reference type passes the argument through Assign without copying it.
_variant_t& _variant_t::operator=(const CY& cySrc) { return Assign<const CY&>(*this, cySrc); }
_variant_t& _variant_t::operator=(const _bstr_t& bstrSrc) { return Assign<const _bstr_t&>(*this, bstrSrc); }
_variant_t& _variant_t::operator=(const wchar_t* pSrc) { return Assign(*this, pSrc); }
_variant_t& _variant_t::operator=(const char* pSrc) { return Assign(*this, pSrc); }
_variant_t& _variant_t::operator=(IDispatch* pSrc) { return Assign(*this, pSrc); }
_variant_t& _variant_t::operator=(bool boolSrc) { return Assign(*this, boolSrc); }
_variant_t& _variant_t::operator=(IUnknown* pSrc) { return Assign(*this, pSrc); }
_variant_t& _variant_t::operator=(BYTE bSrc) { return Assign(*this, bSrc); }
_variant_t& _variant_t::operator=(char cSrc) { return Assign(*this, cSrc); }
_variant_t& _variant_t::operator=(unsigned short usSrc) { return Assign(*this, usSrc); }
_variant_t& _variant_t::operator=(unsigned int ulSrc) { return Assign(*this, ulSrc); }
_variant_t& _variant_t::operator=(long i8Src) { return Assign(*this, i8Src); }
_variant_t& _variant_t::operator=(unsigned long ui8Src) { return Assign(*this, ui8Src); }
_variant_t& _variant_t::operator=(long long i8Src) { return Assign(*this, i8Src); }
_variant_t& _variant_t::operator=(unsigned long long ui8Src) { return Assign(*this, ui8Src); }

// Compares without converting, so VT_I2 5 and VT_I4 5 differ. Arrays, references and objects are
// equal only when the pointers are, whatever they contain.
bool _variant_t::operator==(const VARIANT& s) const noexcept {
  if (this == &s) return true;
  if (vt != s.vt) return false;
  if (vt & VT_BYREF) return byref == s.byref;
  if (vt & VT_ARRAY) return parray == s.parray;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_I1:
    case VT_UI1:
      return bVal == s.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return iVal == s.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return lVal == s.lVal;
    case VT_R4:
      return fltVal == s.fltVal;
    case VT_R8:
    case VT_DATE:
      return dblVal == s.dblVal;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
      return llVal == s.llVal;
    case VT_BSTR: {
      UINT n = SysStringByteLen(bstrVal);
      // Compares the bytes, so case and embedded zeros count. A null BSTR has length 0 and equals
      // an empty one.
      return n == SysStringByteLen(s.bstrVal) && (n == 0 || std::memcmp(bstrVal, s.bstrVal, n) == 0);
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return punkVal == s.punkVal;
    default:
      return false;
  }
}

bool _variant_t::operator==(const VARIANT* pSrc) const noexcept { return pSrc && *this == *pSrc; }

void _variant_t::Clear() { Check(VariantClear(this)); }

// Takes ownership of varSrc and empties it. varSrc must be another object, since the old contents
// are cleared first. If clearing throws, varSrc is untouched.
void _variant_t::Attach(VARIANT& varSrc) {
  Clear();
  static_cast<VARIANT&>(*this) = varSrc;
  VariantInit(&varSrc);
}

// Hands the contents to the caller, who must clear them; this object becomes empty and no longer
// frees them.
VARIANT _variant_t::Detach() {
  VARIANT v = *this;
  VariantInit(this);
  return v;
}

VARIANT* _variant_t::GetAddress() {
  // The caller may overwrite the variant through the returned pointer, so the old contents are
  // released first or they would leak.
  Clear();
  return this;
}

void _variant_t::ChangeType(VARTYPE vartype, const _variant_t* pSrc) {
  const VARIANT* src = pSrc ? pSrc : this;
  // Skips the call only when this variant already has the type. Another source of that type still
  // has to be copied in.
  if (src != this || vt != vartype) Check(VariantChangeType(this, src, 0, vartype));
}

// Goes through the const char* assignment, so a null pointer gives empty text.
void _variant_t::SetString(const char* pSrc) { *this = pSrc; }
