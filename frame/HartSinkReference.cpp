#include "frame/HartSinkReference.h"

#include "platform/com/ComApi.h"
#include "platform/com/GlobalInterfaceTable.h"

namespace frame {

HRESULT HartSinkReference::Hold(IFdtCommunicationEvents* sink, std::shared_ptr<HartSinkReference>& reference) {
  reference.reset();
  if (!sink) return E_POINTER;
  IGlobalInterfaceTable* table = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                                reinterpret_cast<void**>(&table));
  if (FAILED(hr)) return hr;
  DWORD cookie = 0;
  hr = table->RegisterInterfaceInGlobal(sink, IID_IFdtCommunicationEvents, &cookie);
  if (FAILED(hr)) {
    table->Release();
    return hr;
  }
  reference.reset(new HartSinkReference(table, cookie));
  return S_OK;
}

HartSinkReference::~HartSinkReference() {
  // The table answers only threads with COM. A thread without it (a caller's plain thread that
  // let go of the channel's last hold on the sink) joins the multithreaded apartment for the
  // revoke: left registered, the sink would stay held until its apartment ends.
  if (table_->RevokeInterfaceFromGlobal(cookie_) == CO_E_NOTINITIALIZED &&
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    table_->RevokeInterfaceFromGlobal(cookie_);
    CoUninitialize();
  }
  table_->Release();
}

HRESULT HartSinkReference::Get(IFdtCommunicationEventsPtr& sink) const {
  sink = nullptr;
  IFdtCommunicationEvents* fetched = nullptr;
  HRESULT hr = table_->GetInterfaceFromGlobal(cookie_, IID_IFdtCommunicationEvents, reinterpret_cast<void**>(&fetched));
  if (FAILED(hr)) return hr;
  sink.Attach(fetched);
  return S_OK;
}

}  // namespace frame
