// IDTMNotification: the DTM's notifications to the frame application. Here: the one that the DTM
// status sends; the frame link brings the others and sends each to the frame.
#pragma once

class IDTMNotification {
 public:
  virtual ~IDTMNotification() = default;
  // The functions document changed (the frame's IDtmEvents::OnFunctionChanged).
  virtual void SignalFunctionChanged() = 0;
};
