#include "frame/HartSinkReference.h"

namespace frame {

HRESULT HartSinkReference::Hold(IFdtCommunicationEvents* sink, std::shared_ptr<HartSinkReference>& reference) {
  reference.reset();
  if (!sink) return E_POINTER;
  reference.reset(new HartSinkReference(sink));
  return S_OK;
}

HartSinkReference::HartSinkReference(IFdtCommunicationEvents* sink) : sink_(sink) { sink_->AddRef(); }

HartSinkReference::~HartSinkReference() { sink_->Release(); }

HRESULT HartSinkReference::Get(IFdtCommunicationEventsPtr& sink) const {
  sink = sink_;
  return S_OK;
}

}  // namespace frame
