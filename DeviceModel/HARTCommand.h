// The HART commands that the device model can send, as an object graph: a command owns its
// numbered transactions, a transaction owns the items of its request and of its reply in wire
// order, and commands (and transactions) carry the response codes the device may answer with. The
// device description builds the graph once at start-up; afterwards it is only read, from any
// thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/com/Bstr.h"

// Item kinds.
inline constexpr LONG ITEM_KIND_PARAMETER = 0;
inline constexpr LONG ITEM_KIND_CONSTANT = 1;
inline constexpr LONG ITEM_KIND_INDEXED = 2;

// One step from an index array or collection to its element: an index value, or (isParameter) the
// id of a parameter whose current value is the index.
struct CIndexStep {
  ULONG value;
  BYTE isParameter;
};
using CIndexChain = std::vector<CIndexStep>;

// One item of a request or a reply.
class CTransactionItem {
 public:
  // A parameter (kind 0) or, with an index chain, an indexed parameter (kind 2). mask: the bits of
  // the transported bytes that belong to the parameter, 0 for its whole value; maskWidth: the
  // number of bytes the field's group spans, 0 to derive it from the mask.
  CTransactionItem(LONG parameterId, ULONG mask, LONG reserved, LONG maskWidth,
                   std::unique_ptr<CIndexChain> indexChain = nullptr)
      : m_ParameterId(parameterId),
        m_Kind(indexChain ? ITEM_KIND_INDEXED : ITEM_KIND_PARAMETER),
        m_Reserved(reserved),
        m_Mask(mask),
        m_MaskWidth(maskWidth),
        m_IndexChain(std::move(indexChain)) {}
  // A constant byte (kind 1).
  explicit CTransactionItem(BYTE constant) : m_Constant(constant), m_Kind(ITEM_KIND_CONSTANT) {}
  virtual ~CTransactionItem() = default;
  CTransactionItem(const CTransactionItem&) = delete;
  CTransactionItem& operator=(const CTransactionItem&) = delete;

  LONG GetParameterId() const { return m_ParameterId; }
  BYTE GetConstant() const { return static_cast<BYTE>(m_Constant); }
  LONG GetKind() const { return m_Kind; }
  LONG GetReserved() const { return m_Reserved; }
  ULONG GetMask() const { return m_Mask; }
  LONG GetMaskWidth() const { return m_MaskWidth; }
  // Null unless the item is indexed.
  const CIndexChain* GetIndexChain() const { return m_IndexChain.get(); }

 private:
  LONG m_ParameterId = 0;
  LONG m_Constant = 0;
  LONG m_Kind;
  LONG m_Reserved = -1;  // stored from the device description; nothing reads it
  ULONG m_Mask = 0;
  LONG m_MaskWidth = 0;
  std::unique_ptr<CIndexChain> m_IndexChain;
};

using CTransactionItems = std::vector<std::unique_ptr<CTransactionItem>>;

// A response code of the device with the type that the device description gives it: 0 success,
// 1 miscellaneous warning, 2 data-entry warning, 3 data-entry error, 4 mode error, 5 process
// error, 6 miscellaneous error.
class CHARTResponseCode {
 public:
  CHARTResponseCode(LONG code, LONG type, const _bstr_t& descriptionKey, const _bstr_t& helpKey)
      : m_Type(type), m_Code(code), m_Description(descriptionKey), m_Help(helpKey) {}
  virtual ~CHARTResponseCode() = default;

  LONG GetType() const { return m_Type; }
  LONG GetCode() const { return m_Code; }
  // Text keys.
  _bstr_t GetDescription() const { return m_Description; }
  _bstr_t GetHelp() const { return m_Help; }

 private:
  LONG m_Type;
  LONG m_Code;
  _bstr_t m_Description;
  _bstr_t m_Help;
};

using CResponseCodes = std::map<LONG, std::unique_ptr<CHARTResponseCode>>;

class CTransaction {
 public:
  explicit CTransaction(LONG number) : m_Number(number) {}
  virtual ~CTransaction() = default;
  CTransaction(const CTransaction&) = delete;
  CTransaction& operator=(const CTransaction&) = delete;

  LONG GetNumber() const { return m_Number; }
  void AddRequestParameter(LONG parameterId, ULONG mask, LONG reserved, LONG maskWidth);
  void AddReplyParameter(LONG parameterId, ULONG mask, LONG reserved, LONG maskWidth);
  void AddRequestConstant(BYTE value);
  void AddReplyConstant(BYTE value);
  // Any item, the transaction taking it over (indexed items are made this way).
  void AddRequestItem(std::unique_ptr<CTransactionItem> item) { m_Request.push_back(std::move(item)); }
  void AddReplyItem(std::unique_ptr<CTransactionItem> item) { m_Reply.push_back(std::move(item)); }

  const CTransactionItems& GetRequestItems() const { return m_Request; }
  const CTransactionItems& GetReplyItems() const { return m_Reply; }

 private:
  LONG m_Number;
  CTransactionItems m_Request;
  CTransactionItems m_Reply;
};

class CHARTTransaction : public CTransaction {
 public:
  using CTransaction::CTransaction;
  // The transaction's own entry, looked up before the command's; null when none.
  CHARTResponseCode* GetResponseCode(LONG code) const;
  void AddResponseCode(CHARTResponseCode* responseCode);

 private:
  CResponseCodes m_ResponseCodes;
};

class CCommand {
 public:
  explicit CCommand(const _bstr_t& name) : m_Name(name) {}
  virtual ~CCommand() = default;
  CCommand(const CCommand&) = delete;
  CCommand& operator=(const CCommand&) = delete;

  // Null for a number never added.
  CTransaction* GetTransaction(LONG number) const;
  _bstr_t GetName() const { return m_Name; }
  // In ascending number order.
  const std::map<LONG, std::unique_ptr<CTransaction>>& GetTransactions() const { return m_Transactions; }

 protected:
  std::map<LONG, std::unique_ptr<CTransaction>> m_Transactions;
  LONG m_NextTransactionNumber = 0;

 private:
  _bstr_t m_Name;
};

class CHARTCommand : public CCommand {
 public:
  // Named after the number in decimal, with an empty transaction 0.
  explicit CHARTCommand(LONG commandNumber);

  // A number other than 0 gets a new, empty transaction under that number (replacing one that
  // was there). Number 0 hands out the transactions in turn: first the one made with the command,
  // then 1, 2 and so on (each new and empty). Answers the transaction's number.
  LONG AddTransaction(LONG number);
  // Takes the entry over; a later entry for the same code replaces it.
  void AddResponseCode(CHARTResponseCode* responseCode);
  // The command-level entry; null when none.
  CHARTResponseCode* GetResponseCode(LONG code) const;
  // The command-level entries in ascending code order.
  const CResponseCodes& GetResponseCodes() const { return m_ResponseCodes; }
  LONG GetCommandNumber() const { return m_CommandNumber; }

  // The item adders of the transaction of that number, which must exist.
  void AddRequestParameter(LONG parameterId, LONG transactionNumber, ULONG mask, LONG reserved, LONG maskWidth);
  void AddReplyParameter(LONG parameterId, LONG transactionNumber, ULONG mask, LONG reserved, LONG maskWidth);
  void AddRequestConstant(BYTE value, LONG transactionNumber);
  void AddReplyConstant(BYTE value, LONG transactionNumber);

 private:
  // The transaction of that number; std::out_of_range when the command has none.
  CTransaction& Transaction(LONG number) const;
  void NewTransaction(LONG number);

  LONG m_CommandNumber;
  CResponseCodes m_ResponseCodes;
};
