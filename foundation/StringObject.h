// CStringObject: a text kept in the data set. It is written as the plain text; reading also
// accepts an XML text with a "StringObject" element.
#pragma once

#include "foundation/Persistence.h"

class CStringObject : public IPersistence {
 public:
  CStringObject() = default;
  ~CStringObject() override = default;

  // The text of the first "//StringObject" node of an XML text; any other text (XML without such
  // a node, or not XML at all) becomes the value unchanged. Clears the modified flag.
  void ReadFromXML(const _bstr_t& xml) override;
  // The value itself.
  _bstr_t WriteToXML() override;
  bool IsModified() override { return m_Modified; }
  void ResetModified() override { m_Modified = false; }

  _bstr_t GetValue() const { return m_Value; }
  // Assigns the text and marks the value modified when it differs from the value held.
  void SetValue(const _bstr_t& value);

 private:
  _bstr_t m_Value = L"";
  bool m_Modified = true;
};
