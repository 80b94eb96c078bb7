// IChannelAdministration: how code inside the DTM (the device model's export service) creates
// the DTM's channel objects and enters them in the channel dictionary that the frame reads. The
// DTM object implements it; the operations run on the caller's thread and pass their failures to
// the caller.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/fdt/FdtInterfaces.h"

class CDTMBase;

class IChannelAdministration {
 public:
  virtual ~IChannelAdministration() = default;
  // Gives the channel the name as its id and enters it in the dictionary under the name.
  virtual void AddChannel(const _bstr_t& name, IUnknown* channel) = 0;
  // A new channel object of the kind, owned by the DTM object (the caller owns the reference);
  // empty when the object cannot be created.
  virtual IFdtChannelPtr CreateChannel(LONG kind, CDTMBase* owner, LONG first, LONG second, LONG third) = 0;
  // The channel dictionary with a new reference; empty when there is none.
  virtual IFdtChannelCollectionPtr GetChannelDictionary() = 0;
  // Empties the dictionary.
  virtual void InvokeOnChannelDictionary() = 0;
};
