// Error information: the description, source and interface of the last failure, kept per thread.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};
DECLARE_INTERFACE_IID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119")
inline constexpr IID IID_IErrorInfo = __uuidof(IErrorInfo);

struct ICreateErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};
DECLARE_INTERFACE_IID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119")
inline constexpr IID IID_ICreateErrorInfo = __uuidof(ICreateErrorInfo);

struct ISupportErrorInfo : public IUnknown {
  // S_OK when the interface riid sets error information on failure, else S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
DECLARE_INTERFACE_IID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119")
inline constexpr IID IID_ISupportErrorInfo = __uuidof(ISupportErrorInfo);

// A new, empty error-information object (it answers IErrorInfo and ICreateErrorInfo).
STDAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Makes perrinfo (may be null) the calling thread's error information, replacing the old one.
STDAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the calling thread's error information to the caller and clears it; S_FALSE (and a null
// pointer) when there is none.
STDAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
