// CFrameContainer: the container that the stand-in frame gives one DTM of its project with
// IDtm::Environment. One COM object with the frame's interfaces as faces: IFdtContainer,
// IDtmEvents, IDtmEvents2, IDtmAuditTrailEvents, IFdtActiveX, IFdtDialog, IFdtTopology and the two
// frame interfaces outside the FDT set (IFrameScanEvents, IFrameNavigation) under their configured
// ids. Each face records every call, answers as the test scripted it, and otherwise acts as a
// frame does (FrameCore). The documents a DTM sends (state changes, audit-trail events, scan
// responses, function calls, user messages) are checked against the frame's schema set as they
// arrive; one that does not validate is recorded as the DTM's fault. A switched-off face is not
// found by QueryInterface.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "frame/FrameCore.h"

namespace frame {

class CFrameContainer;

// The part every face shares: IUnknown goes to the container; IDispatch comes from
// DispatchWithoutTypeInfo.
template <class Itf>
class ContainerFace : public DispatchWithoutTypeInfo<Itf> {
 public:
  CFrameContainer* owner = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 protected:
  ~ContainerFace() = default;
  TakenCall Take(FrameInterface itf, const wchar_t* method, std::vector<std::wstring> arguments);
  // Checks a document the DTM sent against the frame's schema set (CheckDocument).
  bool Check(const wchar_t* call, BSTR document, const wchar_t* schema);
  FrameCore& Core();
  const std::wstring& Node();
};

class ContainerOfFrame : public ContainerFace<IFdtContainer> {
 public:
  STDMETHOD(SaveRequest)(BSTR systemTag, VARIANT_BOOL* result) override;
  STDMETHOD(LockDataSet)(BSTR systemTag, VARIANT_BOOL* result) override;
  STDMETHOD(UnlockDataSet)(BSTR systemTag, VARIANT_BOOL* result) override;
  STDMETHOD(GetXmlSchemaPath)(BSTR* result) override;
};

class DtmEventsOfFrame : public ContainerFace<IDtmEvents> {
 public:
  STDMETHOD(OnParameterChanged)(BSTR systemTag, FdtXmlDocument parameter) override;
  STDMETHOD(OnErrorMessage)(BSTR systemTag, BSTR errorMessage) override;
  STDMETHOD(OnProgress)(BSTR systemTag, BSTR title, SHORT percent, VARIANT_BOOL show) override;
  STDMETHOD(OnUploadFinished)(FdtUUIDString invokeId, VARIANT_BOOL success) override;
  STDMETHOD(OnDownloadFinished)(FdtUUIDString invokeId, VARIANT_BOOL success) override;
  STDMETHOD(OnApplicationClosed)(FdtUUIDString invokeId) override;
  STDMETHOD(OnFunctionChanged)(BSTR systemTag) override;
  STDMETHOD(OnChannelFunctionChanged)(BSTR systemTag, FdtXPath channelPath) override;
  STDMETHOD(OnPrint)(BSTR systemTag, FdtXmlDocument functionCall) override;
  STDMETHOD(OnNavigation)(BSTR systemTag) override;
  STDMETHOD(OnOnlineStateChanged)(BSTR systemTag, VARIANT_BOOL onlineState) override;
  STDMETHOD(OnPreparedToRelease)(BSTR systemTag) override;
  STDMETHOD(OnPreparedToReleaseCommunication)(BSTR systemTag) override;
  STDMETHOD(OnInvokedFunctionFinished)(FdtUUIDString invokeId, VARIANT_BOOL success) override;
  STDMETHOD(OnScanResponse)(FdtUUIDString invokeId, FdtXmlDocument response) override;
};

class DtmEvents2OfFrame : public ContainerFace<IDtmEvents2> {
 public:
  STDMETHOD(OnStateChanged)(BSTR systemTag, FdtXmlDocument xmldoc) override;
};

class AuditTrailOfFrame : public ContainerFace<IDtmAuditTrailEvents> {
 public:
  STDMETHOD(OnStartTransaction)(BSTR systemTag, VARIANT_BOOL* result) override;
  STDMETHOD(OnAuditTrailEvent)(BSTR systemTag, FdtXmlDocument logEntry) override;
  STDMETHOD(OnEndTransaction)(BSTR systemTag, VARIANT_BOOL* result) override;
};

class ActiveXOfFrame : public ContainerFace<IFdtActiveX> {
 public:
  STDMETHOD(OpenActiveXControlRequest)(BSTR systemTag, FdtXmlDocument functionCall, VARIANT_BOOL* result) override;
  STDMETHOD(CloseActiveXControlRequest)(FdtUUIDString invokeId, VARIANT_BOOL* result) override;
};

class DialogOfFrame : public ContainerFace<IFdtDialog> {
 public:
  STDMETHOD(UserDialog)(BSTR systemTag, FdtXmlDocument userMessage, FdtXmlDocument* result) override;
};

class TopologyOfFrame : public ContainerFace<IFdtTopology> {
 public:
  STDMETHOD(GetParentNodes)(BSTR systemTag, FdtXmlDocument* result) override;
  STDMETHOD(GetChildNodes)(BSTR systemTag, FdtXPath channelPath, FdtXmlDocument* result) override;
  STDMETHOD(CreateChild)(FdtXmlDocument deviceType, FdtXPath channelPath, BSTR* result) override;
  STDMETHOD(DeleteChild)(BSTR systemTag, FdtXPath channelPath, VARIANT_BOOL* result) override;
  STDMETHOD(GetDtmForSystemTag)(BSTR systemTag, IDtm** result) override;
  STDMETHOD(GetDtmInfoList)(FdtXmlDocument* result) override;
  STDMETHOD(MoveChild)(BSTR systemTag, FdtXPath destinationchannelPath, VARIANT_BOOL* result) override;
  STDMETHOD(ReleaseDtmForSystemTag)(BSTR systemTag, VARIANT_BOOL* result) override;
};

class ScanEventsOfFrame : public ContainerFace<IFrameScanEvents> {
 public:
  STDMETHOD(OnScanResponse)(FdtUUIDString invokeId, FdtXmlDocument response) override;
  STDMETHOD(OnScanHardwareResponse)(FdtUUIDString invokeId, FdtXmlDocument response) override;
};

class NavigationOfFrame : public ContainerFace<IFrameNavigation> {
 public:
  STDMETHOD(NavigationA)(BSTR first, BSTR second) override;
  STDMETHOD(NavigationD)(BSTR first, BSTR second) override;
  STDMETHOD(NavigationC)(BSTR first, BSTR second) override;
  STDMETHOD(NavigationB)(BSTR first, BSTR second) override;
};

class CFrameContainer : public IUnknown {
 public:
  // A new container of the DTM with the tag, with a reference count of 1.
  static CFrameContainer* Create(std::shared_ptr<FrameCore> core, std::wstring node);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  FrameCore& Core() { return *core_; }
  const std::wstring& Node() const { return node_; }

 private:
  CFrameContainer(std::shared_ptr<FrameCore> core, std::wstring node);
  virtual ~CFrameContainer() = default;

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<FrameCore> core_;
  std::wstring node_;
  ContainerOfFrame container_;
  DtmEventsOfFrame events_;
  DtmEvents2OfFrame events2_;
  AuditTrailOfFrame audit_;
  ActiveXOfFrame activeX_;
  DialogOfFrame dialog_;
  TopologyOfFrame topology_;
  ScanEventsOfFrame scan_;
  NavigationOfFrame navigation_;
};

}  // namespace frame
