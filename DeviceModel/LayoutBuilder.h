// The layout builder's writers of controls bound to parameters. BuildMethodPageParameterControl
// adds to a method page the control that suits a parameter's value type.
#pragma once

#include "platform/com/Bstr.h"

class CMethodPageLayoutBuilder;
class CParameterBase;

// A primitive parameter gets its control under the page's current view, with the parameter id as
// tag and the label (the language text of the parameter's label key when the label is empty);
// the control becomes the current control. This form writes the numeric control (the integer
// types up to 32 bits, float and double) and the date picker (date and custom date); other value
// types and other kinds add nothing. Nothing is caught.
void BuildMethodPageParameterControl(const _bstr_t& label, CParameterBase* parameter,
                                     CMethodPageLayoutBuilder* pageBuilder, LONG controlId);
