// The sink a DTM hands the HART channel with its connect request, held for the connection's life
// so that the channel's thread, and request calls on other threads, can call it. Each caller
// takes the sink for its own thread with Get.
#pragma once

#include <memory>

#include "platform/fdt/Fdt.h"

namespace frame {

class HartSinkReference {
 public:
  // On the thread of the connect call, where sink is valid.
  static HRESULT Hold(IFdtCommunicationEvents* sink, std::shared_ptr<HartSinkReference>& reference);
  ~HartSinkReference();
  HartSinkReference(const HartSinkReference&) = delete;
  HartSinkReference& operator=(const HartSinkReference&) = delete;

  // The sink for the calling thread (a new reference).
  HRESULT Get(IFdtCommunicationEventsPtr& sink) const;

 private:
  explicit HartSinkReference(IFdtCommunicationEvents* sink);
  IFdtCommunicationEvents* sink_;
};

}  // namespace frame
