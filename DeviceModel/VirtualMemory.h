// IVirtualMemory / CVirtualMemory: a parameter memory. It owns one complete set of parameters,
// indexed by id, and keeps all their values packed in one little-endian byte buffer, with an edit
// copy of that buffer while an edit session is open (IParameterBufferAdministration). Parameter
// events start here: the memory sends them to the user interfaces named in its listener list,
// through the user-interface manager.
#pragma once

#include <map>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/win32/Synchronization.h"

class CBinaryBuffer;
class CParameterBase;
class CPrimitiveParameter;
class CUIManager;
class ICommonServices;
class IMenuBuilder;
class IParameters;

// Parameter events, sent with the parameter id as decimal text.
inline constexpr LONG PARAMETER_EVENT_VALUE_FROM_DEVICE = 100;  // stored from a device reply
inline constexpr LONG PARAMETER_EVENT_ATTRIBUTES_CHANGED = 110;
inline constexpr LONG PARAMETER_EVENT_VALUE_CHANGED = 130;      // on a parameter with updaters

// Ids of parameters, in ascending order unless said otherwise; the caller owns the list.
using ParameterIdList = std::vector<ULONG>;

// Decides which listener receives events about which parameter.
class IEventListenerFilter {
 public:
  virtual ~IEventListenerFilter() = default;
  virtual bool IsAccepted(ULONG parameterId, const _bstr_t& progId) = 0;
};

// The edit protocol of a memory.
class IParameterBufferAdministration {
 public:
  virtual ~IParameterBufferAdministration() = default;
  // Makes the edit copy a full copy of the base buffer, discarding pending edits.
  virtual void BeginEdit() = 0;
  // With a session open: starts it anew and answers true; otherwise false.
  virtual bool RevertEdit() = 0;
  // With a session open: copies the edit copy over the base buffer (the session stays open) and
  // answers whether that took changes, which also sets the modified flag; otherwise false.
  virtual bool CommitEdit() = 0;
  virtual bool HasUncommittedChanges() = 0;
  // Copies of the current buffer (the edit copy while a session is open, else the base buffer).
  virtual void CopyOut(CBinaryBuffer* target) = 0;
  virtual void CopyIn(const CBinaryBuffer* source) = 0;
  virtual bool IsModified() = 0;
  virtual void ClearModified() = 0;
};

class IVirtualMemory {
 public:
  virtual ~IVirtualMemory() = default;
  virtual void RegisterParameter(CParameterBase* parameter, ULONG id) = 0;
  virtual bool Contains(ULONG id) = 0;
  virtual CParameterBase* GetParameter(ULONG id) = 0;
  virtual CParameterBase* GetParameterAt(ULONG index) = 0;
  virtual CPrimitiveParameter* GetPrimitiveParameter(ULONG id) = 0;
  virtual const CPrimitiveParameter* GetPrimitiveParameter(ULONG id) const = 0;
  virtual CPrimitiveParameter* GetNumericParameter(ULONG id) = 0;
  virtual const CPrimitiveParameter* GetNumericParameter(ULONG id) const = 0;
  virtual void SetBuffer(CBinaryBuffer* buffer) = 0;
  virtual CBinaryBuffer* GetBuffer(bool edit) = 0;
  virtual void NotifyValueSet(ULONG id) = 0;
  virtual void SetRawValueFromDevice(ULONG id, const BYTE* bytes) = 0;
  virtual void SetEventSink(CUIManager* sink) = 0;
  virtual CUIManager* GetEventSink() = 0;
  virtual _bstr_t GetName() = 0;
  virtual IParameterBufferAdministration* GetBufferAdministration() = 0;
  virtual CRITICAL_SECTION* GetLock() = 0;
  virtual void SetOwner(IParameters* owner) = 0;
  virtual bool IsOnline() = 0;
  virtual ParameterIdList GetDifferingParameters(IVirtualMemory* other) = 0;
  virtual ParameterIdList GetModifiedParameters() = 0;
  virtual void InitializeUpdaters(IMenuBuilder* menuBuilder) = 0;
  virtual void RunAllUpdaters() = 0;
  virtual ParameterIdList GetParametersWithUpdaters() = 0;
  virtual ParameterIdList GetParametersByHandling() = 0;
  virtual void FireEvent(LONG code, ULONG id) = 0;
  virtual void FireEvent(LONG code, const _bstr_t& id) = 0;
  virtual void SetId(LONG id) = 0;
  virtual LONG GetId() = 0;
  virtual void AddListener(const _bstr_t& progId) = 0;
  virtual std::vector<_bstr_t> GetListeners() = 0;
  virtual void SetListenerFilter(IEventListenerFilter* filter) = 0;
};

class CVirtualMemory : public IVirtualMemory, public IParameterBufferAdministration {
 public:
  // buffer: the base buffer to use (not owned); without one the memory makes and owns its own.
  // commonServices: the log channel for the memory's messages (not owned; may be null).
  CVirtualMemory(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name, bool online);
  // Deletes the parameters in ascending id order, the edit copy and an own base buffer.
  ~CVirtualMemory() override;
  CVirtualMemory(const CVirtualMemory&) = delete;
  CVirtualMemory& operator=(const CVirtualMemory&) = delete;

  // Enters the parameter, which the memory then owns, and counts the registration. A taken id is
  // logged ("Access violation!", or for id -1 the warning about an unknown address) and the entry
  // replaced; the replaced parameter is kept until the memory goes, since others may still point
  // to it.
  void RegisterParameter(CParameterBase* parameter, ULONG id) override;
  bool Contains(ULONG id) override;
  // Null, after a log line, for an unknown id.
  CParameterBase* GetParameter(ULONG id) override;
  // The parameter under the id equal to the index (null when none); an index at or beyond the
  // number of registrations throws std::out_of_range with the text of "INVALID_INDEX".
  CParameterBase* GetParameterAt(ULONG index) override;
  // A primitive parameter; otherwise a log line and std::runtime_error "Parameter is unknown" or
  // "Parameter is not of type primitive".
  CPrimitiveParameter* GetPrimitiveParameter(ULONG id) override;
  const CPrimitiveParameter* GetPrimitiveParameter(ULONG id) const override;
  // A primitive parameter whose value wrapper is numeric; otherwise std::exception.
  CPrimitiveParameter* GetNumericParameter(ULONG id) override;
  const CPrimitiveParameter* GetNumericParameter(ULONG id) const override;
  void SetBuffer(CBinaryBuffer* buffer) override { m_BaseBuffer = buffer; }
  // The edit copy when edit is true and a session is open; the base buffer otherwise.
  CBinaryBuffer* GetBuffer(bool edit) override;
  // After a user-level value change: runs the parameter's value-set handling and raises 130 when
  // the parameter has updaters.
  void NotifyValueSet(ULONG id) override;
  // Stores a value decoded from a device reply, stamps the parameter with the platform clock's
  // UTC seconds and, with an event sink, raises 100 for it (and, when the bytes changed, for each
  // dependent).
  void SetRawValueFromDevice(ULONG id, const BYTE* bytes) override;
  void SetEventSink(CUIManager* sink) override { m_EventSink = sink; }
  CUIManager* GetEventSink() override { return m_EventSink; }
  _bstr_t GetName() override { return m_Name; }
  IParameterBufferAdministration* GetBufferAdministration() override { return this; }
  // The owner registry's critical section; null without an owner.
  CRITICAL_SECTION* GetLock() override;
  void SetOwner(IParameters* owner) override { m_Owner = owner; }
  bool IsOnline() override { return m_Online; }
  ParameterIdList GetDifferingParameters(IVirtualMemory* other) override;
  ParameterIdList GetModifiedParameters() override;
  void InitializeUpdaters(IMenuBuilder* menuBuilder) override;
  void RunAllUpdaters() override;
  // Sorted by update-order number, ascending ids among equal numbers.
  ParameterIdList GetParametersWithUpdaters() override;
  // Handling 0 (read only) or 2 (read and write).
  ParameterIdList GetParametersByHandling() override;
  // With an event sink: the code and the id as unsigned decimal text to every listener that the
  // filter accepts, through the sink's NotifyControl.
  void FireEvent(LONG code, ULONG id) override;
  // The id as decimal text; a text that is not an unsigned number goes unchanged to every listener.
  void FireEvent(LONG code, const _bstr_t& id) override;
  void SetId(LONG id) override { m_Id = id; }
  LONG GetId() override { return m_Id; }
  void AddListener(const _bstr_t& progId) override { m_Listeners.push_back(progId); }
  std::vector<_bstr_t> GetListeners() override { return m_Listeners; }
  void SetListenerFilter(IEventListenerFilter* filter) override { m_ListenerFilter = filter; }

  void BeginEdit() override;
  bool RevertEdit() override;
  bool CommitEdit() override;
  bool HasUncommittedChanges() override;
  void CopyOut(CBinaryBuffer* target) override;
  void CopyIn(const CBinaryBuffer* source) override;
  bool IsModified() override { return m_Modified; }
  void ClearModified() override { m_Modified = false; }

 private:
  // Writes one line through the common services' channel, the key's text formatted with the id.
  void LogParameterMessage(LONG levelCode, const wchar_t* message, const wchar_t* key, ULONG id) const;
  CPrimitiveParameter* FindPrimitiveParameter(ULONG id) const;
  CBinaryBuffer* CurrentBuffer();
  // The primitive parameters in ascending id order.
  std::vector<CPrimitiveParameter*> PrimitiveParameters() const;
  void SendToListeners(LONG code, const _bstr_t& text, const ULONG* filterId);

  std::map<ULONG, CParameterBase*> m_Parameters;
  ULONG m_RegistrationCount = 0;
  CBinaryBuffer* m_BaseBuffer;
  bool m_OwnsBaseBuffer;
  CUIManager* m_EventSink = nullptr;
  _bstr_t m_Name;
  CBinaryBuffer* m_EditCopy = nullptr;
  ICommonServices* m_CommonServices;
  IParameters* m_Owner = nullptr;
  bool m_Online;
  bool m_Modified = false;
  std::vector<_bstr_t> m_Listeners;
  LONG m_Id = 0;
  IEventListenerFilter* m_ListenerFilter = nullptr;
  std::vector<CParameterBase*> m_ReplacedParameters;  // owned, replaced by a later registration
};
