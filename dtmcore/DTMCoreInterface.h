// IDTMCore: the DTM's own dual interface (type library ValvePosDtmLib 1.0): cancel, download
// request and upload request. The requests return at once; the work runs on the DTM's request
// queue.
#pragma once

#include "dtmcore/ValvePosDtmIds.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

struct IDTMCore : public IDispatch {
  STDMETHOD(Cancel)(BSTR invokeId, VARIANT_BOOL* result) = 0;                                  // 1
  // The second argument is not used.
  STDMETHOD(DownloadRequest)(BSTR invokeId, BSTR unused, VARIANT_BOOL* accepted) = 0;          // 2
  STDMETHOD(UploadRequest)(BSTR invokeId, BSTR unused, VARIANT_BOOL* accepted) = 0;            // 3

 protected:
  ~IDTMCore() = default;
};

DECLARE_INTERFACE_IID(IDTMCore, VALVEPOSDTM_IID_IDTMCORE_TEXT)
inline constexpr IID IID_IDTMCore = __uuidof(IDTMCore);
_COM_SMARTPTR_TYPEDEF(IDTMCore, __uuidof(IDTMCore));
