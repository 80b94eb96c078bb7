// Objects that save themselves to streams: IPersist, IPersistStream, IPersistStreamInit, and the
// object form of a stream (the class id, then what the object's Save writes).
#pragma once

#include "platform/com/Stream.h"

struct IPersist : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;

 protected:
  ~IPersist() = default;
};
DECLARE_INTERFACE_IID(IPersist, "0000010C-0000-0000-C000-000000000046")
inline constexpr IID IID_IPersist = __uuidof(IPersist);

struct IPersistStream : public IPersist {
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(IStream* pStm) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;

 protected:
  ~IPersistStream() = default;
};
DECLARE_INTERFACE_IID(IPersistStream, "00000109-0000-0000-C000-000000000046")
inline constexpr IID IID_IPersistStream = __uuidof(IPersistStream);
typedef IPersistStream* LPPERSISTSTREAM;

struct IPersistStreamInit : public IPersist {
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(LPSTREAM pStm) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(LPSTREAM pStm, BOOL fClearDirty) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pCbSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};
DECLARE_INTERFACE_IID(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713")
inline constexpr IID IID_IPersistStreamInit = __uuidof(IPersistStreamInit);
typedef IPersistStreamInit* LPPERSISTSTREAMINIT;

// Writes the 16 bytes of a class id (little-endian fields, the layout of the GUID structure).
STDAPI WriteClassStm(LPSTREAM pStm, REFCLSID rclsid);
// Reads them back; a stream that ends early answers STG_E_READFAULT.
STDAPI ReadClassStm(LPSTREAM pStm, CLSID* pclsid);

// The object form: the object's class id, then its Save(pStm, TRUE). The object is asked for
// IPersistStream and, when it has none, for IPersistStreamInit, so either may be passed here
// (code passes an IPersistStreamInit as the IPersistStream it resembles). A null object writes
// the null class id alone and answers S_OK.
STDAPI OleSaveToStream(LPPERSISTSTREAM pPStm, LPSTREAM pStm);
// Reads the object form back: the class id, an in-process instance of that class (so the null
// class id, like any unregistered class, answers REGDB_E_CLASSNOTREG), its Load from the stream,
// then the asked interface.
STDAPI OleLoadFromStream(LPSTREAM pStm, REFIID iidInterface, LPVOID* ppvObj);
