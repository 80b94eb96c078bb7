// The sink a DTM hands the HART channel with its connect request, held for the connection's life
// in the global interface table, so that the channel's thread, and request calls on other
// threads, each take it for their own apartment: the object itself in the apartment that handed
// it over, a proxy elsewhere whose calls run in the sink's own apartment.
#pragma once

#include <memory>

#include "platform/fdt/Fdt.h"

struct IGlobalInterfaceTable;

namespace frame {

class HartSinkReference {
 public:
  // On the thread of the connect call, where sink is valid (that thread must have COM).
  static HRESULT Hold(IFdtCommunicationEvents* sink, std::shared_ptr<HartSinkReference>& reference);
  // Revokes the sink from the table (from any thread, also one without COM).
  ~HartSinkReference();
  HartSinkReference(const HartSinkReference&) = delete;
  HartSinkReference& operator=(const HartSinkReference&) = delete;

  // The sink for the calling thread (a new reference).
  HRESULT Get(IFdtCommunicationEventsPtr& sink) const;

 private:
  HartSinkReference(IGlobalInterfaceTable* table, DWORD cookie) : table_(table), cookie_(cookie) {}
  IGlobalInterfaceTable* table_;
  DWORD cookie_;
};

}  // namespace frame
