// The string parameters: a fixed block of bytes shown as text. HART packed ASCII (4 characters in
// 3 bytes), plain ASCII (a byte a character), bit strings ("0" and "1", a bit a character) and
// octet strings (two hexadecimal digits a byte). The bytes travel to and from the device as they
// are. Each kind's value wrapper turns the bytes into text and back; a text equal to the current
// one changes nothing.
#pragma once

#include "DeviceModel/ByteBlockValueWrapper.h"
#include "DeviceModel/PrimitiveParameter.h"

class CStringParameter : public CPrimitiveParameter {
 public:
  // Checks the text as the kind does (without upper-casing or padding) and keeps it as the
  // default; std::invalid_argument for a text the kind refuses.
  virtual void SetDefaultText(const _bstr_t& text);
  virtual _bstr_t GetDefaultText() { return m_DefaultText; }

  // A default text is set from engineering value (a refusal keeps the value); without one the
  // value stays.
  void ResetToDefault() override;
  _bstr_t GetEngineeringValue() override { return GetValueWrapper()->GetValueAsText(); }

  // In the kind's unit: characters, bits or bytes.
  LONG GetLength() const { return m_Length; }

 protected:
  // A negative length throws std::range_error.
  CStringParameter(IVirtualMemory* memory, LONG id, const _bstr_t& name, LONG valueType, LONG length);
  // Whether the kind accepts the text as its default.
  virtual bool IsValidDefaultText(const _bstr_t& text) = 0;
  virtual const char* InvalidDefaultTextMessage() const = 0;
  // The text of "EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED" filled with the length.
  _bstr_t LengthExceededText() const;

  _bstr_t m_DefaultText = L"";

 private:
  LONG m_Length;
};

class CStringPackedAsciiParameter : public CStringParameter {
 public:
  class CStringPackedAsciiValueWrapper : public CByteBlockValueWrapper {
   public:
    // length / 4 * 3 zero bytes, which read as question marks.
    CStringPackedAsciiValueWrapper(IVirtualMemory* memory, LONG parameterId, LONG length);
    // Trailing white space removed; spaces only read as one space.
    _bstr_t GetValueAsText(USHORT index = kWholeValue) override;
    // Padded with spaces to the length; the low 6 bits of each character are packed. A padded
    // text whose length is not a multiple of 4 throws std::runtime_error with the text of
    // "EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH".
    void SetValueAsText(const _bstr_t& text, USHORT index = kWholeValue) override;

   private:
    std::vector<BYTE> Pack(const std::wstring& text) const;
    static std::wstring Unpack(std::vector<BYTE> bytes);
    LONG m_Length;
  };

  // A length that is not a multiple of 4 throws std::range_error with the text of
  // "EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH".
  CStringPackedAsciiParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory);
  // Upper-cased and padded; refuses a text beyond the length and characters outside space to "_".
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

 protected:
  bool IsValidDefaultText(const _bstr_t& text) override;
  const char* InvalidDefaultTextMessage() const override { return "Not a valid packed ascii string"; }
};

class CStringAsciiParameter : public CStringParameter {
 public:
  class CStringAsciiValueWrapper : public CByteBlockValueWrapper {
   public:
    // length bytes 0x3F ("?").
    CStringAsciiValueWrapper(IVirtualMemory* memory, LONG parameterId, LONG length);
    // A character a byte, 0xFF bytes skipped, without the trailing zero bytes.
    _bstr_t GetValueAsText(USHORT index = kWholeValue) override;
    // The low byte of each character, at most length of them, zero-filled behind; written without
    // telling the memory.
    void SetValueAsText(const _bstr_t& text, USHORT index = kWholeValue) override;
  };

  CStringAsciiParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory);
  // Refuses a text beyond the length; any characters.
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

 protected:
  bool IsValidDefaultText(const _bstr_t&) override { return true; }
  const char* InvalidDefaultTextMessage() const override { return ""; }
};

class CStringBitStringParameter : public CStringParameter {
 public:
  class CStringBitStringValueWrapper : public CByteBlockValueWrapper {
   public:
    // length / 8 zero bytes.
    CStringBitStringValueWrapper(IVirtualMemory* memory, LONG parameterId, LONG length);
    // Eight characters a byte, bit 7 first.
    _bstr_t GetValueAsText(USHORT index = kWholeValue) override;
    // Exactly length characters, else std::runtime_error with the text of
    // "EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_MISMATCH".
    void SetValueAsText(const _bstr_t& text, USHORT index = kWholeValue) override;

   private:
    LONG m_Length;
  };

  // A length that is not a multiple of 8 throws std::range_error: the bits would not fill the
  // bytes, and a text of that length would be written into the next value's bytes.
  CStringBitStringParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory);
  // Exactly length characters, each "0" or "1".
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

 protected:
  bool IsValidDefaultText(const _bstr_t& text) override;
  const char* InvalidDefaultTextMessage() const override { return "not a valid string for ff bit string"; }
};

class COctetStringParameter : public CStringParameter {
 public:
  class CStringFFOctetValueWrapper : public CByteBlockValueWrapper {
   public:
    // length zero bytes.
    CStringFFOctetValueWrapper(IVirtualMemory* memory, LONG parameterId, LONG length);
    // Two upper-case hexadecimal digits a byte.
    _bstr_t GetValueAsText(USHORT index = kWholeValue) override;
    // Exactly twice length hexadecimal digits, else std::runtime_error
    // "Length of strings does not match.".
    void SetValueAsText(const _bstr_t& text, USHORT index = kWholeValue) override;

   private:
    LONG m_Length;
  };

  // Its unit key is "hex".
  COctetStringParameter(LONG id, LONG length, const _bstr_t& name, IVirtualMemory* memory);
  // Upper-cased; exactly twice length digits "0"-"9", "A"-"F".
  bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& message) override;

 protected:
  bool IsValidDefaultText(const _bstr_t& text) override;
  const char* InvalidDefaultTextMessage() const override { return "not a valid ff octet string"; }
};
