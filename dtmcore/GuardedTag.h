// CGuardedTag: the DTM's tag as the data set keeps it. The frame's thread writes it and every
// thread that logs reads it as the context of its lines (the communication provider's events
// thread among them), so every access takes the lock and a read answers a copy.
#pragma once

#include <mutex>

#include "foundation/StringObject.h"

class CGuardedTag : public IPersistence {
 public:
  CGuardedTag() = default;
  CGuardedTag(const CGuardedTag&) = delete;
  CGuardedTag& operator=(const CGuardedTag&) = delete;
  ~CGuardedTag() override = default;

  void ReadFromXML(const _bstr_t& xml) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Tag.ReadFromXML(xml);
  }
  _bstr_t WriteToXML() override {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tag.WriteToXML();
  }
  bool IsModified() override {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tag.IsModified();
  }
  void ResetModified() override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Tag.ResetModified();
  }
  _bstr_t GetValue() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tag.GetValue();
  }
  // Assigns the text; true when it differs from the tag held (which is then marked modified).
  bool SetValue(const _bstr_t& value) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const _bstr_t before = m_Tag.GetValue();
    m_Tag.SetValue(value);
    return !(m_Tag.GetValue() == before);
  }

 private:
  mutable std::mutex m_Lock;
  CStringObject m_Tag;
};
