// CMethodStore: the device methods by id. It owns them and enters each name into the name lookup.
#pragma once

#include <map>

#include "platform/com/Bstr.h"

class ICommonServices;
class IMethod;

class CMethodStore {
 public:
  explicit CMethodStore(ICommonServices* commonServices) : m_CommonServices(commonServices) {}
  // Deletes every method.
  virtual ~CMethodStore();
  CMethodStore(const CMethodStore&) = delete;
  CMethodStore& operator=(const CMethodStore&) = delete;

  // Takes the method; an id already present is logged and its method replaced (and deleted).
  void AddMethod(LONG id, IMethod* method);
  // Null, after a log line, for an unknown id.
  IMethod* FindMethod(LONG id);

 private:
  std::map<LONG, IMethod*> m_Methods;
  ICommonServices* m_CommonServices;
};
