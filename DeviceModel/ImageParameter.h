// CImageParameter: a picture in the user interface (kind 6). It holds no value; the user-interface
// builders ask it only for its image path. Its value operations throw the text of
// "DATATYPE_UNSUPPORTED_OPERATION".
#pragma once

#include "DeviceModel/ParameterBase.h"

class CImageParameter : public CParameterBase {
 public:
  CImageParameter(IVirtualMemory* memory, LONG id, const _bstr_t& imagePath)
      : CParameterBase(PARAMETER_KIND_IMAGE, memory, id), m_ImagePath(imagePath) {}

  void SetRawValue(const BYTE* bytes) override;
  ULONG GetSize() override { return 0; }
  const BYTE* GetRawValue() override;
  const BYTE* GetRawValueDirect() override;
  CValueWrapper* GetValueWrapper() override;
  _bstr_t GetEngineeringValue() override;
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;
  _bstr_t GetUnitText() override;

  _bstr_t GetImagePath() const { return m_ImagePath; }

 private:
  _bstr_t m_ImagePath;
};
