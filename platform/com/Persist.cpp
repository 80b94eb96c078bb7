/*
 * Saves a COM object to a stream behind its class id and brings it back from there.
 * OleSaveToStream finds one of two persistence interfaces, writes the id with WriteClassStm and
 * lets the object append its own data. OleLoadFromStream reads the id with ReadClassStm, creates
 * an instance and hands it the stream, which then stands just past the id. The id is composed
 * field by field, so its stored form does not depend on the byte order of the host.
 */
#include "platform/com/Persist.h"

#include "platform/com/ComApi.h"

namespace {
void PutLE(BYTE* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
uint64_t GetLE(const BYTE* p, int n) {
  uint64_t v = 0;
  // Runs from the top byte down: the bytes 34 12 give 0x12, then 0x1234.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

HRESULT WriteClassStm(LPSTREAM pStm, REFCLSID rclsid) {
  if (!pStm) return E_INVALIDARG;
  BYTE b[16];
  PutLE(b, rclsid.Data1, 4);
  PutLE(b + 4, rclsid.Data2, 2);
  PutLE(b + 6, rclsid.Data3, 2);
  for (int i = 0; i < 8; ++i) b[8 + i] = rclsid.Data4[i];
  ULONG written = 0;
  HRESULT hr = pStm->Write(b, 16, &written);
  if (FAILED(hr)) return hr;
  // A short write that reports no error still counts as a failure.
  return written == 16 ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadClassStm(LPSTREAM pStm, CLSID* pclsid) {
  if (!pStm || !pclsid) return E_INVALIDARG;
  BYTE b[16];
  ULONG read = 0;
  HRESULT hr = pStm->Read(b, 16, &read);
  if (FAILED(hr)) return hr;
  if (read != 16) return STG_E_READFAULT;
  pclsid->Data1 = static_cast<uint32_t>(GetLE(b, 4));
  pclsid->Data2 = static_cast<uint16_t>(GetLE(b + 4, 2));
  pclsid->Data3 = static_cast<uint16_t>(GetLE(b + 6, 2));
  for (int i = 0; i < 8; ++i) pclsid->Data4[i] = b[8 + i];
  return S_OK;
}

HRESULT OleSaveToStream(LPPERSISTSTREAM pPStm, LPSTREAM pStm) {
  if (!pStm) return E_INVALIDARG;
  if (!pPStm) return WriteClassStm(pStm, CLSID_NULL);
  // Ask through IUnknown: the pointer may really be an IPersistStreamInit.
  IUnknown* unk = pPStm;
  IPersistStream* ps = nullptr;
  IPersistStreamInit* psi = nullptr;
  // From here on exactly one of ps and psi is set; the calls and releases below rely on that.
  if (FAILED(unk->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&ps))) || !ps) {
    ps = nullptr;
    if (FAILED(unk->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&psi))) || !psi)
      return E_NOINTERFACE;
  }
  CLSID clsid = CLSID_NULL;
  HRESULT hr = ps ? ps->GetClassID(&clsid) : psi->GetClassID(&clsid);
  if (SUCCEEDED(hr)) hr = WriteClassStm(pStm, clsid);
  if (SUCCEEDED(hr)) hr = ps ? ps->Save(pStm, TRUE) : psi->Save(pStm, TRUE);
  if (ps) ps->Release();
  if (psi) psi->Release();
  return hr;
}

HRESULT OleLoadFromStream(LPSTREAM pStm, REFIID iidInterface, LPVOID* ppvObj) {
  if (!ppvObj) return E_INVALIDARG;
  *ppvObj = nullptr;
  if (!pStm) return E_INVALIDARG;
  CLSID clsid;
  HRESULT hr = ReadClassStm(pStm, &clsid);
  if (FAILED(hr)) return hr;
  IUnknown* obj = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IUnknown,
                        reinterpret_cast<void**>(&obj));
  if (FAILED(hr)) return hr;
  IPersistStream* ps = nullptr;
  IPersistStreamInit* psi = nullptr;
  if (SUCCEEDED(obj->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&ps))) && ps) {
    hr = ps->Load(pStm);
    ps->Release();
  } else if (SUCCEEDED(obj->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&psi))) && psi) {
    hr = psi->Load(pStm);
    psi->Release();
  } else {
    hr = E_NOINTERFACE;
  }
  // The caller's reference comes from this query; the creation reference in obj is released
  // whether or not loading worked.
  if (SUCCEEDED(hr)) hr = obj->QueryInterface(iidInterface, ppvObj);
  obj->Release();
  return hr;
}
