// The English texts of the framework error codes 0x200 to 0x249, held in one process-wide table.
#pragma once

#include <map>

#include "platform/com/Bstr.h"

class CDefaultErrorTexts {
 public:
  virtual ~CDefaultErrorTexts() = default;
  // Stores (replaces) the text of a code.
  virtual void SetText(WORD code, const _bstr_t& text) = 0;
  // The text of a code, or "_not_found_" for a code the table does not hold.
  virtual _bstr_t GetText(WORD code) const = 0;
};

class CDefaultErrorTextsImpl : public CDefaultErrorTexts {
 public:
  // Filled with the 74 English texts.
  CDefaultErrorTextsImpl();
  void SetText(WORD code, const _bstr_t& text) override;
  _bstr_t GetText(WORD code) const override;

 private:
  std::map<WORD, _bstr_t> m_Texts;
};

// The process-wide table; never null.
CDefaultErrorTexts* GetDefaultErrorTexts();
