// The COM plumbing of the DOM's objects: IDispatch without type information and ISupportErrorInfo
// for nodes and helper objects alike, and for the helper objects (node lists, maps, parse
// errors, ...) reference counting and QueryInterface for IUnknown, IDispatch, the interface and
// ISupportErrorInfo.
#pragma once

#include <atomic>

#include "platform/com/ErrorInfo.h"
#include "platform/xml/MsXml.h"

namespace platform::xml {

// Interface Itf and ISupportErrorInfo with IDispatch without type information (there are no type
// libraries here); every DOM interface sets error information on failure.
template <class Itf>
class DomDispatch : public Itf, public ISupportErrorInfo {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

template <class Itf>
class DomObject : public DomDispatch<Itf> {
 public:
  DomObject() = default;
  DomObject(const DomObject&) = delete;
  DomObject& operator=(const DomObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(Itf))
      *ppv = static_cast<Itf*>(this);
    else if (riid == IID_ISupportErrorInfo)
      *ppv = static_cast<ISupportErrorInfo*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~DomObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace platform::xml
