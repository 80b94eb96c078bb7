// CBuiltInGetParameterValue: the base of the method pages that ask for a parameter's value, with
// the writers of the value controls that the method-page parameter control uses.
// CBuiltInGetDevVarValue: the page that proposes a parameter's engineering value and stores what
// the user enters.
#pragma once

#include "DeviceModel/BuiltInEmbedVarBase.h"
#include "DeviceModel/BuiltInUIBase.h"

class CMethodPageLayoutBuilder;
class CPrimitiveParameter;
class IVirtualMemory;

class CBuiltInGetParameterValue : public CBuiltInUIBase {
 public:
  // An FdtNumericControl / FdtDatePickerControl with controlId, label and tag under the page's
  // current view; it becomes the current control. Without a view the builder raises E_POINTER.
  static void AddNumericControl(CMethodPageLayoutBuilder* builder, UINT controlId, const _bstr_t& tag,
                                const _bstr_t& label);
  static void AddDatePickerControl(CMethodPageLayoutBuilder* builder, UINT controlId, const _bstr_t& tag,
                                   const _bstr_t& label);

 protected:
  CBuiltInGetParameterValue(const _bstr_t& title, CPrimitiveParameter* parameter)
      : CBuiltInUIBase(title), m_pParameter(parameter) {}

  CPrimitiveParameter* m_pParameter;
};

class CBuiltInGetDevVarValue : public CBuiltInGetParameterValue, public CBuiltInEmbedVarBase {
 public:
  // The working memory's primitive parameter of the id (an unknown id throws before anything is
  // written): its control (id 3) labelled with the expanded prompt, ok (4) and cancel (5), its
  // description in ControlData, and its engineering value proposed under its id.
  CBuiltInGetDevVarValue(const _bstr_t& title, CMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                         IVirtualMemory* workingMemory, const _bstr_t& prompt, const ParameterIdList* variableIds,
                         ULONG parameterId);

  bool IsModal() override { return true; }
  // Sets the answer's "//Response/Value/@value" as the engineering value: the result is 0 when
  // the parameter took it, 3 when it did not (the value stays).
  void Execute() override;
};
