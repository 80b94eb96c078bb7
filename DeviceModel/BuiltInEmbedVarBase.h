// CBuiltInEmbedVarBase: the expansion of variables embedded in a method page's message. A
// reference is written "%", any text without "%", "{", the reference, "}"; the reference is a
// position in the variable-id list (an online parameter) or a local variable's name.
#pragma once

#include <exception>

#include "DeviceModel/VirtualMemory.h"
#include "platform/com/Bstr.h"

class CMethodEnvironment;
class ILocalVariableAccess;

class invalid_message_exception : public std::exception {
 public:
  const char* what() const noexcept override { return "Input message is invalid!"; }
};

class CBuiltInEmbedVarBase {
 public:
  CBuiltInEmbedVarBase(CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                       const ParameterIdList* variableIds)
      : m_pEnvironment(environment), m_pLocalVariables(localVariables), m_pVariableIds(variableIds) {}
  virtual ~CBuiltInEmbedVarBase() = default;

  // The message with every reference replaced by the variable's current value (the language
  // text of its entry for an enumerated parameter). An invalid reference throws
  // invalid_message_exception; a numeric one without an environment throws framework error 0x210.
  _bstr_t ExpandMessage(const _bstr_t& message);

 protected:
  bool m_ReadFromDevice = false;
  CMethodEnvironment* m_pEnvironment;
  ILocalVariableAccess* m_pLocalVariables;
  const ParameterIdList* m_pVariableIds;

 private:
  _bstr_t ParameterText(ULONG position);
  _bstr_t LocalVariableText(const _bstr_t& name);
};
