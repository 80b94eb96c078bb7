// IBaseExceptionAdapter: the exception interface that components outside the DTM's library derive
// their exception objects from, so that the catch cascades of the DTM can report them.
#pragma once

#include "platform/com/Bstr.h"

// Symbols that other modules of the process must see (exception types, exported classes).
#define DTMFRAMEWORK_API __attribute__((visibility("default")))

class DTMFRAMEWORK_API IBaseExceptionAdapter {
 public:
  IBaseExceptionAdapter();
  IBaseExceptionAdapter(const IBaseExceptionAdapter& other);
  virtual ~IBaseExceptionAdapter();
  IBaseExceptionAdapter& operator=(const IBaseExceptionAdapter& other);

  virtual WORD GetErrorCode() const = 0;
  virtual _bstr_t GetErrorLocation() const = 0;
  virtual _bstr_t GetErrorDescription() const = 0;
};
