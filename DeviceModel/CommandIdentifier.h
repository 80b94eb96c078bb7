// CCommandIdentifier: names one HART exchange by command number and transaction number (-1 and -1
// when unset), with the index values written into parameters before it is used for a read or a
// write. A value: copied freely, each copy owning its bindings. CCommandIdentifierHelper reads the
// two numbers from a CommandIdentifier XML element.
#pragma once

#include <utility>
#include <vector>

#include "platform/com/Bstr.h"

// {parameter id, value}.
using CParameterBinding = std::pair<LONG, LONG>;
using CParameterBindings = std::vector<CParameterBinding>;

class CCommandIdentifier {
 public:
  CCommandIdentifier() = default;
  CCommandIdentifier(LONG commandNumber, LONG transactionNumber)
      : m_CommandNumber(commandNumber), m_TransactionNumber(transactionNumber) {}
  virtual ~CCommandIdentifier() = default;
  CCommandIdentifier(const CCommandIdentifier&) = default;
  CCommandIdentifier& operator=(const CCommandIdentifier&) = default;

  bool operator==(const CCommandIdentifier& other) const {
    return m_CommandNumber == other.m_CommandNumber && m_TransactionNumber == other.m_TransactionNumber &&
           m_ReadBindings == other.m_ReadBindings && m_WriteBindings == other.m_WriteBindings &&
           m_IndexParameter == other.m_IndexParameter;
  }

  LONG GetCommandNumber() const { return m_CommandNumber; }
  LONG GetTransactionNumber() const { return m_TransactionNumber; }
  void SetCommandNumber(LONG number) { m_CommandNumber = number; }
  void SetTransactionNumber(LONG number) { m_TransactionNumber = number; }
  // Written into the parameters before a read, and before a write.
  void AddReadBinding(LONG parameterId, LONG value) { m_ReadBindings.emplace_back(parameterId, value); }
  void AddWriteBinding(LONG parameterId, LONG value) { m_WriteBindings.emplace_back(parameterId, value); }
  const CParameterBindings& GetReadBindings() const { return m_ReadBindings; }
  const CParameterBindings& GetWriteBindings() const { return m_WriteBindings; }
  LONG GetIndexParameter() const { return m_IndexParameter; }
  void SetIndexParameter(LONG id) { m_IndexParameter = id; }

 private:
  LONG m_CommandNumber = -1;
  LONG m_TransactionNumber = -1;
  CParameterBindings m_ReadBindings;
  CParameterBindings m_WriteBindings;
  LONG m_IndexParameter = 0;
  LONG m_SecondInteger = 0;  // copied with the identifier; nothing reads it
};

class CCommandIdentifierHelper {
 public:
  CCommandIdentifierHelper() = default;
  virtual ~CCommandIdentifierHelper() = default;

  // Reads "./@commandNumber" and "./@commandTransaction" of the document element when it is a
  // CommandIdentifier element; another element changes nothing. A number that is empty, not
  // decimal or above 255 throws the conversion's standard exception ("Input is empty", "Input format
  // is not valid", "Value is out of range"); a text that does not parse throws CBaseException 0x20E.
  void ReadCommandIdentifier(const _bstr_t& xmlText);

  // -1 until read.
  LONG m_CommandNumber = -1;
  LONG m_TransactionNumber = -1;
};
