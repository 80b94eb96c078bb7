// CChildDtm: a DTM of the frame's own below a DTM of the project, created by the frame when the
// DTM asks IFdtTopology::CreateChild (or a test adds one). It answers IDtm and IDtmParameter as a
// test scripts them, records every call, keeps the device type it was created with and a
// parameter document (IDtmParameter::GetParameters answers it; SetParameters replaces it). An
// accepted PrepareToRelease tells the frame OnPreparedToRelease at once.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "frame/FrameCore.h"

namespace frame {

class CChildDtm;

template <class Itf>
class ChildFace : public DispatchWithoutTypeInfo<Itf> {
 public:
  CChildDtm* owner = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 protected:
  ~ChildFace() = default;
};

class ChildDtmFace : public ChildFace<IDtm> {
 public:
  STDMETHOD(Environment)(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override;
  STDMETHOD(InitNew)(FdtXmlDocument deviceType, VARIANT_BOOL* result) override;
  STDMETHOD(Config)(FdtXmlDocument userInfo, VARIANT_BOOL* result) override;
  STDMETHOD(SetCommunication)(IFdtCommunication* communication, VARIANT_BOOL* result) override;
  STDMETHOD(PrepareToRelease)(VARIANT_BOOL* result) override;
  STDMETHOD(PrepareToReleaseCommunication)(VARIANT_BOOL* result) override;
  STDMETHOD(ReleaseCommunication)(VARIANT_BOOL* result) override;
  STDMETHOD(PrepareToDelete)(VARIANT_BOOL* result) override;
  STDMETHOD(SetLanguage)(LONG languageId, VARIANT_BOOL* result) override;
  STDMETHOD(GetFunctions)(FdtXmlDocument operationState, FdtXmlDocument* result) override;
  STDMETHOD(InvokeFunctionRequest)(FdtUUIDString invokeId, FdtXmlDocument functionCall, VARIANT_BOOL* result) override;
  STDMETHOD(PrivateDialogEnabled)(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;

 private:
  HRESULT Answered(const wchar_t* method, std::vector<std::wstring> arguments, VARIANT_BOOL* result);
};

class ChildParameterFace : public ChildFace<IDtmParameter> {
 public:
  STDMETHOD(GetParameters)(FdtXPath parameterPath, FdtXmlDocument* result) override;
  STDMETHOD(SetParameters)(FdtXPath parameterPath, FdtXmlDocument xmlDocument, VARIANT_BOOL* result) override;
};

class CChildDtm : public IUnknown {
 public:
  static CChildDtm* Create(std::shared_ptr<FrameCore> core, std::wstring node);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  FrameCore& Core() { return *core_; }
  const std::wstring& Node() const { return node_; }
  // The container the frame gave it (kept until PrepareToRelease).
  _com_ptr_t<IFdtContainer> container;

 private:
  CChildDtm(std::shared_ptr<FrameCore> core, std::wstring node);
  virtual ~CChildDtm() = default;

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<FrameCore> core_;
  std::wstring node_;
  ChildDtmFace dtm_;
  ChildParameterFace parameter_;
};

}  // namespace frame
