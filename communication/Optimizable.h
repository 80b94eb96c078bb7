// IOptimizable: binds the parent channel to the thread that sends the DTM's HART requests, so that
// the channel stays referenced from that thread between the requests.
#pragma once

class IOptimizable {
 public:
  // Holds the parent channel for the calling thread.
  virtual void HoldCommunicationForThread() = 0;
  // Lets go of what HoldCommunicationForThread holds; nothing when nothing is held.
  virtual void ReleaseHeldCommunication() = 0;

 protected:
  ~IOptimizable() = default;
};
