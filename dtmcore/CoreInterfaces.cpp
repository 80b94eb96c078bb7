// The DTM's own COM interfaces beside the edit sessions: the requests of IDTMCore, the description
// getters of the parameter access, the method interaction, the observe parameters, and the core's
// observer of the device's tag.
#include "dtmcore/DTMCoreImpl.h"

namespace {

template <class... Outs>
HRESULT NotImplemented(Outs*... outs) {
  auto clear = [](auto* out) {
    if (out) *out = {};
  };
  (clear(outs), ...);
  return E_NOTIMPL;
}

}  // namespace

HRESULT CDTMCoreImpl::Cancel(BSTR, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::DownloadRequest(BSTR, BSTR, VARIANT_BOOL* accepted) { return NotImplemented(accepted); }
HRESULT CDTMCoreImpl::UploadRequest(BSTR, BSTR, VARIANT_BOOL* accepted) { return NotImplemented(accepted); }
HRESULT CDTMCoreImpl::GetLayoutDescription(BSTR, LONG, BSTR* layout) { return NotImplemented(layout); }
HRESULT CDTMCoreImpl::GetViewDataOfView(BSTR, LONG, LONG, BSTR* viewData) { return NotImplemented(viewData); }
HRESULT CDTMCoreImpl::GetViewData(LONG, BSTR, BSTR* viewData) { return NotImplemented(viewData); }
HRESULT CDTMCoreImpl::GetParameterDescription(LONG, LONG, LONG* parameterType, BSTR* controlData) {
  return NotImplemented(parameterType, controlData);
}
HRESULT CDTMCoreImpl::SetEngineeringValue(LONG, LONG, BSTR, BSTR* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::MapFunctionId(BSTR, LONG* value) { return NotImplemented(value); }
HRESULT CDTMCoreImpl::GetViewLayoutDescription(BSTR, LONG, LONG, BSTR* layout) { return NotImplemented(layout); }
HRESULT CDTMCoreImpl::ExecuteMethod(BSTR, BSTR, VARIANT_BOOL* accepted) { return NotImplemented(accepted); }
HRESULT CDTMCoreImpl::CancelMethod(BSTR, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::SetMethodResponse(BSTR, VARIANT_BOOL* result) { return NotImplemented(result); }
HRESULT CDTMCoreImpl::GetObserveUIParams(BSTR* parameters) { return NotImplemented(parameters); }
void CDTMCoreImpl::OnValueSet(LONG, LONG) {}
void CDTMCoreImpl::OnRawValueSet(LONG, LONG) {}
