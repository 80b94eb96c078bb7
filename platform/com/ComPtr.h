// Smart interface pointers: _com_ptr_t (with the IFooPtr typedefs of _COM_SMARTPTR_TYPEDEF),
// CComPtr and CComQIPtr.
//
// Taking an interface of another type queries it: E_NOINTERFACE gives an empty pointer, any
// other failure of the query throws _com_error.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <memory>
#include <utility>

#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/Unknown.h"

namespace platform::detail {
// Queries p for riid; null on E_NOINTERFACE, throws _com_error on any other failure.
template <class Q>
inline Q* QueryOrNull(IUnknown* p, REFIID riid) {
  // A null source gives a null result without a throw, so converting an empty pointer yields
  // another empty pointer.
  if (!p) return nullptr;
  void* out = nullptr;
  HRESULT hr = p->QueryInterface(riid, &out);
  // QueryInterface has already counted this reference, so callers store the result without another
  // AddRef.
  if (SUCCEEDED(hr)) return static_cast<Q*>(out);
  if (hr != E_NOINTERFACE) _com_issue_error(hr);
  return nullptr;
}
// IUnknown identity of an interface (for comparisons); the reference is released.
inline IUnknown* Identity(IUnknown* p) {
  if (!p) return nullptr;
  IUnknown* u = nullptr;
  // If the object does not answer for IUnknown, its own address stands in, and the comparison
  // falls back to plain address equality.
  if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u))) || !u) return p;
  // The result serves only as an address to compare. The reference behind p keeps the object alive
  // meanwhile.
  u->Release();
  return u;
}
}  // namespace platform::detail

// Invariant: m_pInterface is null or stands for exactly one reference that the destructor gives
// back. Constructors and assignments either add that reference or take over one already counted.
template <class Itf, const IID* piid = &__uuidof(Itf)>
class _com_ptr_t {
 public:
  typedef Itf Interface;

  static const IID& GetIID() noexcept { return *piid; }

  _com_ptr_t() noexcept : m_pInterface(nullptr) {}
  _com_ptr_t(std::nullptr_t) noexcept : m_pInterface(nullptr) {}
  // Windows accepts the literal 0 (and only 0) as a null pointer.
  _com_ptr_t(int null) : m_pInterface(nullptr) {
    if (null != 0) _com_issue_error(E_POINTER);
  }
  _com_ptr_t(Itf* p) noexcept : m_pInterface(p) { _AddRef(); }
  // With fAddRef false the caller's own reference passes to this pointer, and the caller must not
  // release it.
  _com_ptr_t(Itf* p, bool fAddRef) noexcept : m_pInterface(p) {
    if (fAddRef) _AddRef();
  }
  _com_ptr_t(const _com_ptr_t& cp) noexcept : m_pInterface(cp.m_pInterface) { _AddRef(); }
  // The reference moves, so the count stays the same and the source ends up empty.
  _com_ptr_t(_com_ptr_t&& cp) noexcept : m_pInterface(cp.m_pInterface) { cp.m_pInterface = nullptr; }
  // From an interface of another type: queries it.
  template <class Q, std::enable_if_t<!std::is_same_v<Q, Itf> && std::is_base_of_v<IUnknown, Q>, int> = 0>
  _com_ptr_t(Q* p) : m_pInterface(platform::detail::QueryOrNull<Itf>(p, GetIID())) {}
  template <class Q, const IID* qiid, std::enable_if_t<!std::is_same_v<Q, Itf>, int> = 0>
  _com_ptr_t(const _com_ptr_t<Q, qiid>& p)
      : m_pInterface(platform::detail::QueryOrNull<Itf>(p.GetInterfacePtr(), GetIID())) {}
  // Creates an instance of the class.
  explicit _com_ptr_t(const CLSID& clsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL)
      : m_pInterface(nullptr) {
    HRESULT hr = CreateInstance(clsid, pOuter, dwClsContext);
    // A class that lacks the interface leaves an empty pointer, as the converting constructors do;
    // other failures throw.
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  }
  ~_com_ptr_t() noexcept { _Release(); }

  _com_ptr_t& operator=(Itf* p) noexcept {
    // Assigning the same address changes no counts. Otherwise the new interface is counted before
    // the old one is released, because the old object may hold the last reference to the new one.
    if (m_pInterface != p) {
      Itf* old = m_pInterface;
      m_pInterface = p;
      _AddRef();
      if (old) old->Release();
    }
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& cp) noexcept { return *this = cp.m_pInterface; }
  _com_ptr_t& operator=(_com_ptr_t&& cp) noexcept {
    // Without this test, moving a pointer onto itself would release its interface and leave it
    // empty.
    if (this != std::addressof(cp)) {
      _Release();
      m_pInterface = cp.m_pInterface;
      cp.m_pInterface = nullptr;
    }
    return *this;
  }
  _com_ptr_t& operator=(std::nullptr_t) noexcept {
    _Release();
    return *this;
  }
  _com_ptr_t& operator=(int null) {
    // The check comes before the release, so a nonzero value throws while the current interface is
    // still held.
    if (null != 0) _com_issue_error(E_POINTER);
    _Release();
    return *this;
  }
  template <class Q, std::enable_if_t<!std::is_same_v<Q, Itf> && std::is_base_of_v<IUnknown, Q>, int> = 0>
  _com_ptr_t& operator=(Q* p) {
    // Querying first matters twice: a throw leaves this pointer unchanged, and p stays valid even
    // if only the current interface keeps it alive.
    Itf* q = platform::detail::QueryOrNull<Itf>(p, GetIID());
    _Release();
    m_pInterface = q;
    return *this;
  }
  template <class Q, const IID* qiid, std::enable_if_t<!std::is_same_v<Q, Itf>, int> = 0>
  _com_ptr_t& operator=(const _com_ptr_t<Q, qiid>& p) {
    return *this = p.GetInterfacePtr();
  }

  // Takes over p without AddRef (or with it when fAddRef is set).
  void Attach(Itf* p) noexcept {
    _Release();
    m_pInterface = p;
  }
  void Attach(Itf* p, bool fAddRef) noexcept {
    _Release();
    m_pInterface = p;
    if (fAddRef) _AddRef();
  }
  Itf* Detach() noexcept {
    // The reference passes to the caller, who must release it; this pointer becomes empty without
    // a Release.
    Itf* p = m_pInterface;
    m_pInterface = nullptr;
    return p;
  }
  // Releases the interface; throws _com_error(E_POINTER) when there is none (as on Windows).
  void Release() {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    m_pInterface->Release();
    m_pInterface = nullptr;
  }
  // The extra count is not tracked here. The destructor releases once, so the caller must balance
  // this call through the raw interface.
  void AddRef() {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    m_pInterface->AddRef();
  }

  Itf* GetInterfacePtr() const noexcept { return m_pInterface; }
  // Gives the member itself, so a value written through it bypasses all counting: the old
  // interface is not released and the new one is not AddRef'd.
  Itf*& GetInterfacePtr() noexcept { return m_pInterface; }
  operator Itf*() const noexcept { return m_pInterface; }
  Itf& operator*() const {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    return *m_pInterface;
  }
  // Throws _com_error(E_POINTER) on an empty pointer.
  Itf* operator->() const {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    return m_pInterface;
  }
  // Releases the current interface and gives the address for an out-parameter.
  Itf** operator&() noexcept {
    // The callee overwrites the address without looking at it, so the old reference has to go
    // first. It is lost even if the call then fails.
    _Release();
    return &m_pInterface;
  }
  explicit operator bool() const noexcept { return m_pInterface != nullptr; }
  bool operator!() const noexcept { return m_pInterface == nullptr; }

  // Same object (IUnknown identity).
  template <class Q>
  bool operator==(Q* p) const {
    // Equal addresses settle it without a query. Two interfaces of one object can have different
    // addresses, for example 0x1000 and 0x1008, and then only their IUnknown identities match. A
    // null against a non-null pointer compares unequal.
    if (static_cast<IUnknown*>(m_pInterface) == static_cast<IUnknown*>(p)) return true;
    return platform::detail::Identity(m_pInterface) == platform::detail::Identity(p);
  }
  template <class Q, const IID* qiid>
  bool operator==(const _com_ptr_t<Q, qiid>& p) const {
    return *this == p.GetInterfacePtr();
  }
  bool operator==(std::nullptr_t) const noexcept { return m_pInterface == nullptr; }
  template <class Q>
  bool operator!=(Q* p) const {
    return !(*this == p);
  }
  template <class Q, const IID* qiid>
  bool operator!=(const _com_ptr_t<Q, qiid>& p) const {
    return !(*this == p);
  }
  bool operator!=(std::nullptr_t) const noexcept { return m_pInterface != nullptr; }

  HRESULT CreateInstance(const CLSID& rclsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    // The old interface is released before the attempt, so it is gone even when creation fails.
    _Release();
    return CoCreateInstance(rclsid, pOuter, dwClsContext, GetIID(), reinterpret_cast<void**>(&m_pInterface));
  }

  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q*& p) {
    // An empty pointer is reported as a result here, not thrown as operator-> does, and p is left
    // untouched.
    if (!m_pInterface) return E_POINTER;
    return m_pInterface->QueryInterface(iid, reinterpret_cast<void**>(&p));
  }
  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q** p) {
    if (!m_pInterface) return E_POINTER;
    return m_pInterface->QueryInterface(iid, reinterpret_cast<void**>(p));
  }

 private:
  Itf* m_pInterface;
  void _AddRef() noexcept {
    if (m_pInterface) m_pInterface->AddRef();
  }
  void _Release() noexcept {
    if (m_pInterface) {
      Itf* p = m_pInterface;
      // The member is cleared before the call because the last Release can run destructors that
      // reach this pointer again; they then find it empty.
      m_pInterface = nullptr;
      p->Release();
    }
  }
};

// IFooPtr for an interface IFoo.
#define _COM_SMARTPTR_TYPEDEF(Itf, iid) typedef _com_ptr_t<Itf, &(iid)> Itf##Ptr

// ATL-style owner of one interface reference.
template <class T>
class CComPtr {
 public:
  // Null or one counted reference. The member is public, so code that writes it directly must keep
  // the count right itself.
  T* p;

  CComPtr() noexcept : p(nullptr) {}
  CComPtr(std::nullptr_t) noexcept : p(nullptr) {}
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& lp) noexcept : CComPtr(lp.p) {}
  CComPtr(CComPtr&& lp) noexcept : p(lp.p) { lp.p = nullptr; }
  ~CComPtr() noexcept {
    if (p) p->Release();
  }

  T* operator=(T* lp) noexcept {
    if (p != lp) {
      // Counting the new interface first keeps it alive if releasing the old one would otherwise
      // destroy it.
      if (lp) lp->AddRef();
      T* old = p;
      p = lp;
      if (old) old->Release();
    }
    // The raw pointer returned by the assignments carries no reference of its own; it is good only
    // while something else holds the object.
    return p;
  }
  T* operator=(const CComPtr& lp) noexcept { return *this = lp.p; }
  T* operator=(CComPtr&& lp) noexcept {
    if (this != std::addressof(lp)) {
      T* old = p;
      p = lp.p;
      lp.p = nullptr;
      if (old) old->Release();
    }
    return p;
  }
  T* operator=(std::nullptr_t) noexcept {
    Release();
    return nullptr;
  }

  operator T*() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  // There is no check for null, unlike _com_ptr_t, so the caller must know that the pointer is
  // set.
  T* operator->() const noexcept { return p; }
  // Address for an out-parameter; the current interface is not released (as ATL).
  T** operator&() noexcept { return &p; }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator<(T* pT) const noexcept { return p < pT; }
  // These operators compare addresses only. Two different interfaces of one object may compare
  // unequal; IsEqualObject is the test for the same object.
  bool operator==(T* pT) const noexcept { return p == pT; }
  bool operator!=(T* pT) const noexcept { return p != pT; }
  bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }
  bool operator!=(std::nullptr_t) const noexcept { return p != nullptr; }

  void Release() noexcept {
    T* old = p;
    if (old) {
      // Cleared first, so code that runs inside the final Release sees an empty pointer.
      p = nullptr;
      old->Release();
    }
  }
  // Takes over the caller's reference to p2 without AddRef.
  void Attach(T* p2) noexcept {
    if (p) p->Release();
    p = p2;
  }
  T* Detach() noexcept {
    // Ownership leaves with the returned pointer, and the destructor then has nothing to release.
    T* old = p;
    p = nullptr;
    return old;
  }
  HRESULT CopyTo(T** ppT) const noexcept {
    if (!ppT) return E_POINTER;
    *ppT = p;
    // The caller receives a reference of its own. An empty pointer is no error: it stores null and
    // answers S_OK.
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (!pp) return E_POINTER;
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }
  // Same object (IUnknown identity).
  bool IsEqualObject(IUnknown* pOther) const {
    // Two empty pointers count as the same object, while an empty and a set one do not; neither
    // case needs a query.
    if (!p && !pOther) return true;
    if (!p || !pOther) return false;
    return platform::detail::Identity(p) == platform::detail::Identity(pOther);
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    // Releasing first prevents a leak, since creation overwrites p.
    Release();
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
  }
};

// CComPtr that queries when it is given an interface of another type.
template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept {}
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<T>(lp.p) {}
  template <class Q, std::enable_if_t<!std::is_same_v<Q, T> && std::is_base_of_v<IUnknown, Q>, int> = 0>
  CComQIPtr(Q* lp) {
    // The base constructor left p null, and the query result is already counted, so it is stored
    // directly. This constructor can throw, hence no noexcept.
    this->p = platform::detail::QueryOrNull<T>(lp, *piid);
  }
  template <class Q, std::enable_if_t<!std::is_same_v<Q, T>, int> = 0>
  CComQIPtr(const CComPtr<Q>& lp) : CComQIPtr(lp.p) {}

  // Any operator= declared in this class hides those of the base, so the plain forms are repeated
  // here and forwarded.
  T* operator=(T* lp) noexcept { return CComPtr<T>::operator=(lp); }
  T* operator=(const CComQIPtr& lp) noexcept { return CComPtr<T>::operator=(lp.p); }
  T* operator=(std::nullptr_t) noexcept { return CComPtr<T>::operator=(nullptr); }
  template <class Q, std::enable_if_t<!std::is_same_v<Q, T> && std::is_base_of_v<IUnknown, Q>, int> = 0>
  T* operator=(Q* lp) {
    T* q = platform::detail::QueryOrNull<T>(lp, *piid);
    // The query has finished before Attach drops the old interface, so a throw keeps the old one.
    // Attach adds no count because q already carries one.
    this->Attach(q);
    return this->p;
  }
  template <class Q, std::enable_if_t<!std::is_same_v<Q, T>, int> = 0>
  T* operator=(const CComPtr<Q>& lp) {
    return *this = lp.p;
  }
};
