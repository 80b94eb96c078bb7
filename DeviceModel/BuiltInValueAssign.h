// CBuiltInBasicBase: a built-in without a page. CBuiltInValueAssign: stores a number in a
// numeric parameter of the working memory, converted to the parameter's value type.
#pragma once

#include "platform/win32/WinTypes.h"

class IVirtualMemory;

class CBuiltInBasicBase {
 public:
  virtual ~CBuiltInBasicBase() = default;
  virtual void Execute() = 0;
  LONG GetResult() const { return m_Result; }

 protected:
  LONG m_Result = 0;
};

class CBuiltInValueAssign : public CBuiltInBasicBase {
 public:
  CBuiltInValueAssign(IVirtualMemory* workingMemory, ULONG parameterId, double value)
      : m_pWorkingMemory(workingMemory), m_ParameterId(parameterId), m_Value(value) {}

  // Result 1 when the value was stored; 0 for an unknown or non-numeric parameter, a value type
  // that takes no number, and a NaN or an infinity for an integer type. Integer types take the
  // value truncated toward zero, its low bits (so 300.9 is 44 in 8 bits, -1.5 is 255).
  void Execute() override;

 private:
  IVirtualMemory* m_pWorkingMemory;
  ULONG m_ParameterId;
  double m_Value;
};
