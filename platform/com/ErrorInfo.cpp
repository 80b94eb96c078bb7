/*
 * Keeps one pending error-information object per thread and supplies the object that describes an
 * error. A creator fills it through ICreateErrorInfo, then queries it for IErrorInfo and passes
 * that to SetErrorInfo, which stores it in the thread's slot. GetErrorInfo empties the slot and
 * hands its reference to the caller, so a stored error can be fetched once, and only on the thread
 * that set it.
 */
#include "platform/com/ErrorInfo.h"

#include <atomic>
#include <new>
#include <string>

namespace {

// The error-information object that CreateErrorInfo hands out.
class ErrorInfoObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases contain an IUnknown; answering with the IErrorInfo one each time keeps the
    // object's identity stable.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else if (riid == IID_ICreateErrorInfo) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* p) override { return Out(source_, p); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* p) override { return Out(description_, p); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* p) override { return Out(helpFile_, p); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* p) override {
    if (!p) return E_INVALIDARG;
    *p = helpContext_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return In(source_, s); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return In(description_, s); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return In(helpFile_, s); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD c) override {
    helpContext_ = c;
    return S_OK;
  }

 private:
  ~ErrorInfoObject() = default;

  // A text that was never set is handed out as a null BSTR, as on Windows.
  struct Text {
    // Tells an empty text from an unset one: SetSource(L"") makes GetSource give an empty BSTR,
    // SetSource(nullptr) a null one.
    bool set = false;
    std::wstring value;
  };
  static HRESULT Out(const Text& t, BSTR* p) {
    if (!p) return E_INVALIDARG;
    *p = t.set ? platform::AllocBstr(t.value) : nullptr;
    if (t.set && !*p) return E_OUTOFMEMORY;
    return S_OK;
  }
  static HRESULT In(Text& t, LPOLESTR s) {
    t.set = s != nullptr;
    t.value = s ? s : L"";
    return S_OK;
  }

  // Starts at 1, the reference that CreateErrorInfo gives its caller.
  std::atomic<ULONG> refs_{1};
  GUID guid_ = GUID_NULL;
  Text source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The calling thread's error information; released when the thread ends.
struct ThreadErrorInfo {
  IErrorInfo* info = nullptr;
  ~ThreadErrorInfo() {
    if (info) info->Release();
  }
};
thread_local ThreadErrorInfo t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) ErrorInfoObject;
  return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // Counted before the old one is released, so setting the object already stored does not destroy
  // it. Null just clears the slot.
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* old = t_errorInfo.info;
  t_errorInfo.info = perrinfo;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_errorInfo.info;
  // The slot's reference moves to the caller, so there is no AddRef; a second call gives null and
  // S_FALSE.
  t_errorInfo.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}
