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
  table_->RevokeInterfaceFromGlobal(cookie_);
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
