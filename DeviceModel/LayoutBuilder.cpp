#include "DeviceModel/LayoutBuilder.h"

#include "DeviceModel/BuiltInGetDevVarValue.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"

namespace {

bool Within(LONG type, LONG first, LONG last) { return type >= first && type <= last; }

}  // namespace

void BuildMethodPageParameterControl(const _bstr_t& label, CParameterBase* parameter,
                                     CMethodPageLayoutBuilder* pageBuilder, LONG controlId) {
  if (!parameter || parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) return;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  if (!primitive) return;
  const _bstr_t tag = CConversions::to_ulong_string(static_cast<ULONG>(parameter->GetId()));
  const _bstr_t shown = label.length() != 0 ? label : GetText(parameter->GetLabel());
  const UINT id = static_cast<UINT>(controlId);
  const LONG type = primitive->GetValueType();
  if (Within(type, 10, 13) || Within(type, 18, 21) || type == 50 || type == 51)
    CBuiltInGetParameterValue::AddNumericControl(pageBuilder, id, tag, shown);
  else if (type == 90 || type == 92)
    CBuiltInGetParameterValue::AddDatePickerControl(pageBuilder, id, tag, shown);
}
