// IPersistence: an object of the DTM that the data set keeps as an XML (or plain) text.
#pragma once

#include "platform/com/Bstr.h"

class IPersistence {
 public:
  virtual ~IPersistence() = default;
  // Takes the object's state from the text that WriteToXML gave.
  virtual void ReadFromXML(const _bstr_t& xml) = 0;
  virtual _bstr_t WriteToXML() = 0;
  // Whether the state changed since the last read or reset.
  virtual bool IsModified() = 0;
  virtual void ResetModified() = 0;
};
