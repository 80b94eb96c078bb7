// ICommunicationOptimizer / CCommunicationOptimizer: which read commands a batch of parameter
// reads still has to send. It keeps the ids whose values a read command already decided in the
// batch delivers; deciding that a parameter's read command is needed covers every parameter of
// that command's reply, so the others are skipped. Every operation holds the optimizer's own
// re-entrant lock, so any thread may call.
#pragma once

#include <set>

#include "platform/win32/Synchronization.h"

class CCommandAssembler;
class CCommandSelector;
class CTransaction;
class INameLookup;

class ICommunicationOptimizer {
 public:
  virtual ~ICommunicationOptimizer() = default;
  virtual void Remove(ULONG id) = 0;
  virtual void Add(ULONG id) = 0;
  // True when the parameter's read command must be sent; its reply's parameters are covered from
  // then on. The selector's exception for a parameter without read command passes, changing nothing.
  virtual bool NeedsRead(ULONG id) = 0;
  virtual void Clear() = 0;
  // Uncovers every parameter that the parameter's read command delivers.
  virtual void InvalidateCommand(ULONG id) = 0;
};

class CCommunicationOptimizer : public ICommunicationOptimizer {
 public:
  // None is owned; the name lookup is kept for the service's sake and not used.
  CCommunicationOptimizer(CCommandSelector* commandSelector, CCommandAssembler* commandAssembler, INameLookup* nameLookup);
  ~CCommunicationOptimizer() override;
  CCommunicationOptimizer(const CCommunicationOptimizer&) = delete;
  CCommunicationOptimizer& operator=(const CCommunicationOptimizer&) = delete;

  void Remove(ULONG id) override;
  void Add(ULONG id) override;
  // True unless every parameter item of the reply is covered and the reply has no indexed item.
  bool NeedsRead(ULONG id) override;
  void Clear() override;
  void InvalidateCommand(ULONG id) override;
  bool IsCovered(ULONG id);

 private:
  // The transaction of the parameter's first read command; a command or transaction that the
  // table lacks throws std::logic_error.
  const CTransaction& ReadTransaction(ULONG id);

  std::set<ULONG> m_Covered;
  CCommandSelector* m_CommandSelector;
  CCommandAssembler* m_CommandAssembler;
  INameLookup* m_NameLookup;
  CRITICAL_SECTION m_Lock;
};
