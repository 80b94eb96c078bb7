// VARIANT: the OLE Automation value, its type codes and functions, and the _variant_t wrapper.
#pragma once

#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"

struct IDispatch;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xFFFF,
  VT_ILLEGALMASKED = 0x0FFF,
  VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer scaled by 10000.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};
typedef CY CURRENCY;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;
typedef VARIANT tagVARIANT;

#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_UI1(X) ((X)->bVal)
#define V_I1(X) ((X)->cVal)
#define V_I2(X) ((X)->iVal)
#define V_UI2(X) ((X)->uiVal)
#define V_I4(X) ((X)->lVal)
#define V_UI4(X) ((X)->ulVal)
#define V_I8(X) ((X)->llVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ERROR(X) ((X)->scode)
#define V_BOOL(X) ((X)->boolVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_ARRAY(X) ((X)->parray)
#define V_BYREF(X) ((X)->byref)
#define V_VARIANTREF(X) ((X)->pvarVal)
#define V_BSTRREF(X) ((X)->pbstrVal)
#define V_I4REF(X) ((X)->plVal)

// Flags of VariantChangeType(Ex).
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80

#ifndef LOCALE_USER_DEFAULT
#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007F
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif

STDAPI_(void) VariantInit(VARIANTARG* pvarg);
// Frees what the value owns (BSTR, interface reference, array) and sets it to VT_EMPTY.
STDAPI VariantClear(VARIANTARG* pvarg);
// Deep copy: a BSTR is copied, an interface AddRef'ed, an array copied.
STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, but a VT_BYREF value is copied as the value it refers to.
STDAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts with the OLE Automation rules, independent of any locale (the decimal point is ".").
// pvargDest may equal pvarSrc. wFlags: VARIANT_NOVALUEPROP, VARIANT_ALPHABOOL, ... are accepted.
STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
// As VariantChangeType; the locale does not change the rules here.
STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);

namespace platform {
// The text of a value as VariantChangeType to VT_BSTR gives it; throws _com_error on failure.
PLATFORM_API std::wstring VariantToText(const VARIANT& v, USHORT flags = 0);
}  // namespace platform

// A VARIANT that frees its value; conversions go through VariantChangeType and throw _com_error
// on failure. Windows "long" values are LONG here: LONG/int gives VT_I4, ULONG gives VT_UI4,
// and the 64-bit integers (long, long long) give VT_I8 / VT_UI8.
class PLATFORM_API _variant_t : public VARIANT {
 public:
  _variant_t() noexcept { ::VariantInit(this); }
  _variant_t(const VARIANT& varSrc);
  _variant_t(const VARIANT* pSrc);
  _variant_t(const _variant_t& varSrc);
  _variant_t(_variant_t&& varSrc) noexcept;
  // With fCopy false the value is taken over from varSrc, which becomes VT_EMPTY.
  _variant_t(VARIANT& varSrc, bool fCopy);
  // vtSrc VT_I2 or VT_BOOL.
  _variant_t(short sSrc, VARTYPE vtSrc = VT_I2);
  // vtSrc VT_I4, VT_ERROR or VT_INT.
  _variant_t(int lSrc, VARTYPE vtSrc = VT_I4);
  _variant_t(float fltSrc) noexcept;
  // vtSrc VT_R8 or VT_DATE.
  _variant_t(double dblSrc, VARTYPE vtSrc = VT_R8);
  _variant_t(const CY& cySrc) noexcept;
  _variant_t(const _bstr_t& bstrSrc);
  _variant_t(const wchar_t* pSrc);
  _variant_t(const char* pSrc);
  _variant_t(IDispatch* pSrc, bool fAddRef = true) noexcept;
  _variant_t(bool boolSrc) noexcept;
  _variant_t(IUnknown* pSrc, bool fAddRef = true) noexcept;
  _variant_t(BYTE bSrc) noexcept;
  _variant_t(char cSrc) noexcept;
  _variant_t(unsigned short usSrc) noexcept;
  // vtSrc VT_UI4 or VT_UINT.
  _variant_t(unsigned int ulSrc, VARTYPE vtSrc = VT_UI4);
  _variant_t(long i8Src) noexcept;
  _variant_t(unsigned long ui8Src) noexcept;
  _variant_t(long long i8Src) noexcept;
  _variant_t(unsigned long long ui8Src) noexcept;
  ~_variant_t() noexcept { ::VariantClear(this); }

  // Extractors: convert a copy with VariantChangeType; throw _com_error when that fails.
  operator short() const;
  operator int() const;
  operator float() const;
  operator double() const;
  operator CY() const;
  operator _bstr_t() const;
  operator IDispatch*() const;
  operator bool() const;
  operator IUnknown*() const;
  operator BYTE() const;
  operator char() const;
  operator unsigned short() const;
  operator unsigned int() const;
  operator long() const;
  operator unsigned long() const;

  _variant_t& operator=(const VARIANT& varSrc);
  _variant_t& operator=(const VARIANT* pSrc);
  _variant_t& operator=(const _variant_t& varSrc);
  _variant_t& operator=(_variant_t&& varSrc) noexcept;
  _variant_t& operator=(short sSrc);
  _variant_t& operator=(int lSrc);
  _variant_t& operator=(float fltSrc);
  _variant_t& operator=(double dblSrc);
  _variant_t& operator=(const CY& cySrc);
  _variant_t& operator=(const _bstr_t& bstrSrc);
  _variant_t& operator=(const wchar_t* pSrc);
  _variant_t& operator=(const char* pSrc);
  _variant_t& operator=(IDispatch* pSrc);
  _variant_t& operator=(bool boolSrc);
  _variant_t& operator=(IUnknown* pSrc);
  _variant_t& operator=(BYTE bSrc);
  _variant_t& operator=(char cSrc);
  _variant_t& operator=(unsigned short usSrc);
  _variant_t& operator=(unsigned int ulSrc);
  _variant_t& operator=(long i8Src);
  _variant_t& operator=(unsigned long ui8Src);
  _variant_t& operator=(long long i8Src);
  _variant_t& operator=(unsigned long long ui8Src);

  // Same type and same value (texts compared exactly, interfaces by pointer).
  bool operator==(const VARIANT& varSrc) const noexcept;
  bool operator==(const VARIANT* pSrc) const noexcept;
  bool operator!=(const VARIANT& varSrc) const noexcept { return !(*this == varSrc); }
  bool operator!=(const VARIANT* pSrc) const noexcept { return !(*this == pSrc); }

  void Clear();
  // Takes over varSrc's value (varSrc becomes VT_EMPTY).
  void Attach(VARIANT& varSrc);
  // Hands the value over; this object becomes VT_EMPTY.
  VARIANT Detach();
  VARIANT& GetVARIANT() noexcept { return *this; }
  // Clears the value and returns the address for an out-parameter.
  VARIANT* GetAddress();
  // Converts in place, or converts pSrc into this object; throws _com_error on failure.
  void ChangeType(VARTYPE vartype, const _variant_t* pSrc = nullptr);
  void SetString(const char* pSrc);
};

// The "missing argument" value for optional parameters: VT_ERROR with DISP_E_PARAMNOTFOUND.
extern PLATFORM_API const _variant_t vtMissing;
