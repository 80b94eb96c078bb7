// IPersistenceService / CPersistenceService: the device model's data set as one XML text, the
// DeviceModel document, and back. The document carries a data version, the base buffers of the
// online (2) and offline (1) memories as upper-case hexadecimal text and named additional values.
// The data set keeps the text through the service's IPersistence face.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/Persistence.h"
#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class ICommonServices;
class IDTMNotification;
class IParameters;
class IVirtualMemory;

// An additional value stored with the data set under a name.
class IAdditionalData {
 public:
  virtual ~IAdditionalData() = default;
  virtual void SetValue(const _bstr_t& value) = 0;
  virtual _bstr_t GetValue() = 0;
};

class IPersistenceService {
 public:
  virtual ~IPersistenceService() = default;
  virtual IPersistence* GetPersistence() = 0;
  // Enters the item (not owned) under the name; a name already present keeps its item.
  virtual void RegisterAdditionalData(IAdditionalData* item, const _bstr_t& name) = 0;
  virtual IAdditionalData* GetAdditionalData(const _bstr_t& name) = 0;
};

class CPersistenceService : public IPersistenceService, public IPersistence {
 public:
  static constexpr ULONG kDataVersion = 1;

  // All borrowed: the log channel, the registry with memories 2 and 1, the frame's notifications.
  CPersistenceService(ICommonServices* commonServices, IParameters* parameters, IDTMNotification* dtmBase);
  ~CPersistenceService() override;
  CPersistenceService(const CPersistenceService&) = delete;
  CPersistenceService& operator=(const CPersistenceService&) = delete;

  IPersistence* GetPersistence() override { return this; }
  void RegisterAdditionalData(IAdditionalData* item, const _bstr_t& name) override;
  IAdditionalData* GetAdditionalData(const _bstr_t& name) override;

  // Loads a DeviceModel document: the online block into memory 2's base buffer, the offline block
  // into memory 1's current buffer (then committed), then the additional values. Another version
  // loads nothing. Each block must be exactly as long as its memory's buffer; a block that is
  // missing or does not fit is not applied and ends the load (what was loaded before stays).
  // Failures go to the frame and the log; never throws.
  void ReadFromXML(const _bstr_t& xml) override;
  // The DeviceModel document of the committed data; the empty text after a failure (reported to
  // the frame and the log).
  _bstr_t WriteToXML() override;
  // The offline memory's modified flag.
  bool IsModified() override;
  void ResetModified() override;

 private:
  IVirtualMemory* Memory(ULONG id);
  void SaveAdditionalData(IXMLDOMDocument2* document);
  void ReadAdditionalData(IXMLDOMDocument2* document);
  // The bytes of the block under the XPath, checked against the memory's buffer length.
  std::vector<BYTE> ReadBlock(IXMLDOMDocument2* document, const wchar_t* xpath, ULONG length);
  void LogError(const wchar_t* message);
  void SignalError(const wchar_t* key);

  std::map<std::wstring, IAdditionalData*> m_AdditionalData;
  ICommonServices* m_CommonServices;
  IParameters* m_Parameters;
  IDTMNotification* m_DTMBase;
  ULONG m_DataVersion = kDataVersion;
};
