// A persistence manager with the collaborators of a DTM: the real DTM status, a core that
// registers a name object and two objects of its own for an accepted device type, the frame's
// container (its data-set lock) and the frame's notifications, which can answer a save request by
// saving as a frame does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "documents/DeviceType.h"
#include "tests/dtmbase/SilentCallback.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "foundation/StringObject.h"
#include "platform/com/ComApi.h"
#include "tests/dtmbase/SilentFrameLink.h"
#include "tests/dtmbase/StreamBytes.h"

inline std::wstring DeviceTypeXml(const std::wstring& name) {
  return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='96'>"
         L"<fdt:VersionInformation name='" + name + L"' vendor='Velcora' version='2.1.0' date='2024-03-15'/>"
         L"</fdt:DtmDeviceType>";
}
inline const wchar_t* const kSupportedType = L"MXT310-V2 Rev1";
inline const wchar_t* const kOtherSupportedType = L"MXT110-V2 Rev1";

// A registered object: a text with a modified flag; it can be told to refuse a text.
class TextObject : public IPersistence {
 public:
  explicit TextObject(std::wstring text) : m_Text(std::move(text)) {}
  void ReadFromXML(const _bstr_t& xml) override {
    if (refuse) throw std::runtime_error("TextObject: refused");
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Text = xml.wstr();
    m_Modified = false;
  }
  _bstr_t WriteToXML() override {
    if (onWrite) onWrite();
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Text.c_str();
  }
  bool IsModified() override { return m_Modified; }
  void ResetModified() override { m_Modified = false; }

  void Set(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Text = text;
    m_Modified = true;
  }
  std::wstring Text() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Text;
  }

  bool refuse = false;
  std::function<void()> onWrite;

 private:
  std::mutex m_Lock;
  std::wstring m_Text;
  std::atomic<bool> m_Modified{true};
};

// The core: accepts two device types; its set-up names the device type in a string object and
// registers it with a bus-address object and a device-model object (each set-up registers them
// anew, so a second set-up for the same data set is harmless).
class RigCore : public SilentCallback {
 public:
  explicit RigCore(CPersistenceManager& manager) : m_Manager(manager) {}

  bool Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
  void Callback_AdjustFunctionsDocument(IXMLDOMNodePtr, LONG) override {}

  bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) override {
    const std::wstring name = deviceType->GetVerInfo_Name().wstr();
    return name == kSupportedType || name == kOtherSupportedType;
  }
  _bstr_t Callback_GetVersionInfo() override { return L"2.1.0"; }
  void Callback_SetDeviceType(CDeviceType* deviceType) override {
    ++setUps;
    name.SetValue(deviceType->GetVerInfo_Name());
    bus.Set(L"<BusAddress slave='0'/>");
    model.Set(L"<DeviceModel/>");
    m_Manager.AddPersistentObject(&name);
    m_Manager.AddPersistentObject(&bus);
    if (withModel) m_Manager.AddPersistentObject(&model);
  }
  _bstr_t Callback_GetTag() override { return L"PV-101"; }
  void Callback_OnStatusKind(LONG kind) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_StatusKinds.push_back(kind);
    if (failStatusKinds) throw std::runtime_error("status kind refused");
  }

  std::vector<LONG> TakeStatusKinds() {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<LONG> kinds;
    kinds.swap(m_StatusKinds);
    return kinds;
  }

  CStringObject name;
  TextObject bus{L""};
  TextObject model{L""};
  bool withModel = true;
  bool failStatusKinds = false;
  std::atomic<int> setUps{0};

 private:
  CPersistenceManager& m_Manager;
  std::mutex m_Lock;
  std::vector<LONG> m_StatusKinds;
};

// The frame's container: counts the lock calls and answers as told; a hook may run the answer
// elsewhere (on the frame's thread).
class RigContainer : public SilentContainerServices {
 public:
  bool OpenActiveXRequest(const _bstr_t&) override { return false; }
  bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
  bool LockDataSet() override {
    ++locks;
    return onLock ? onLock() : grantLock.load();
  }
  bool UnlockDataSet() override {
    ++unlocks;
    return onUnlock ? onUnlock() : grantUnlock.load();
  }

  std::atomic<int> locks{0};
  std::atomic<int> unlocks{0};
  std::atomic<bool> grantLock{true};
  std::atomic<bool> grantUnlock{true};
  std::function<bool()> onLock;
  std::function<bool()> onUnlock;
};

// The frame's notifications: counts them; with saveOnRequest the frame saves the data set (with
// clear-dirty) into a stream of its own when asked, as a frame does.
class RigNotification : public SilentNotification {
 public:
  explicit RigNotification(CPersistenceManager& manager) : m_Manager(manager) {}

  void SignalFunctionFinished(_bstr_t, bool) override {}
  void SingalApplicationClosed(_bstr_t) override {}
  void SignalProgress(const _bstr_t&, SHORT, bool) override {}

  void SignalParameterChanged() override { ++parameterChanged; }
  bool SignalSaveRequest() override {
    ++saveRequests;
    if (onSaveRequest) return onSaveRequest();
    if (!saveOnRequest) return false;
    SaveAsFrame();
    return true;
  }
  void SignalFunctionChanged() override {}

  void SaveAsFrame() {
    CComPtr<IStream> stream = StreamOf({});
    m_Manager.Save(stream, true);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Saved = BytesOf(stream);
  }
  Bytes Saved() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Saved;
  }

  std::atomic<int> parameterChanged{0};
  std::atomic<int> saveRequests{0};
  std::atomic<bool> saveOnRequest{false};
  std::function<bool()> onSaveRequest;

 private:
  CPersistenceManager& m_Manager;
  std::mutex m_Lock;
  Bytes m_Saved;
};

// The thread of a rig is a single-threaded apartment, as the frame's thread is: the device type's
// XML documents are COM objects.
struct ApartmentScope {
  ApartmentScope() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  ~ApartmentScope() { CoUninitialize(); }
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;
};

struct DataSetRig {
  DataSetRig() {
    status.Initialize(&core, &manager, &ui, &notification);
    manager.Initialize(&status, &notification, &container, &core, &deviceType);
  }

  // What the DTM's InitNew does: the core sets up for the device type, which the DTM keeps.
  void StartNew(const std::wstring& typeName = kSupportedType) {
    CDeviceType type(DeviceTypeXml(typeName).c_str(), &status);
    core.Callback_SetDeviceType(&type);
    type.CopyTo(deviceType);
  }
  Bytes Save(bool clearDirty = true) {
    CComPtr<IStream> stream = StreamOf({});
    manager.Save(stream, clearDirty);
    return BytesOf(stream);
  }
  void Load(const Bytes& bytes) { manager.Load(StreamOf(bytes)); }

  // Declared in the order of construction that a frame link keeps: the collaborators outlive the
  // manager, which may log at its end.
  ApartmentScope apartment;
  CUIManager ui;
  CDTMStatusImpl status;
  CDeviceType deviceType;
  RigContainer container;
  CPersistenceManager manager;
  RigCore core{manager};
  RigNotification notification{manager};
};
