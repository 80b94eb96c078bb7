// CCreatedChannel: the channel object that CDTMBase::CreateChannel makes until the DTM's own
// channel class takes its place. It keeps the five values of Init; its IFdtChannel calls answer
// E_NOTIMPL, as it describes no channel of a device yet.
#pragma once

#include "platform/com/AtlCom.h"
#include "platform/fdt/FdtInterfaces.h"

class CDTMBase;

class CCreatedChannel : public CComObjectRootEx<CComMultiThreadModel>, public IFdtChannel {
 public:
  BEGIN_COM_MAP(CCreatedChannel)
  COM_INTERFACE_ENTRY(IFdtChannel)
  COM_INTERFACE_ENTRY2(IDispatch, IFdtChannel)
  END_COM_MAP()

  void Init(LONG kind, CDTMBase* owner, LONG first, LONG second, LONG third) {
    m_Kind = kind;
    m_Owner = owner;
    m_First = first;
    m_Second = second;
    m_Third = third;
  }
  LONG GetKind() const { return m_Kind; }
  CDTMBase* GetOwner() const { return m_Owner; }
  LONG GetFirst() const { return m_First; }
  LONG GetSecond() const { return m_Second; }
  LONG GetThird() const { return m_Third; }

  // IDispatch: no type information.
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  // IFdtChannel
  STDMETHOD(GetChannelPath)(FdtXPath* result) override {
    if (result) *result = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument* result) override {
    if (result) *result = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(SetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument, VARIANT_BOOL* result) override {
    if (result) *result = VARIANT_FALSE;
    return E_NOTIMPL;
  }

 private:
  LONG m_Kind = 0;
  CDTMBase* m_Owner = nullptr;
  LONG m_First = 0;
  LONG m_Second = 0;
  LONG m_Third = 0;
};
