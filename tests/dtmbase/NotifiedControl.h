// A user interface control as the user-interface manager sees one: IDtmActiveXControl and,
// unless told otherwise, IUpdateUI, whose calls it records with the thread they ran on.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dtmbase/WorkerQueue.h"
#include "tests/platform/fdt/RecordingObjects.h"

struct ControlUpdate {
  LONG code;
  std::wstring data;
  VARTYPE type;
  DWORD thread;
};

class NotifiedControl final : public fdt_test::RecordingObject, public IDtmActiveXControl, public IUpdateUI {
 public:
  explicit NotifiedControl(bool offersUpdateUI = true)
      : m_OffersUpdateUI(offersUpdateUI), m_Updated(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~NotifiedControl() override { CloseHandle(m_Updated); }

  FDT_TEST_OBJECT_BASE
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!m_OffersUpdateUI && riid == IID_IUpdateUI) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return Query(riid, ppv,
                 {{&IID_IDtmActiveXControl, static_cast<IDtmActiveXControl*>(this)},
                  {&IID_IUpdateUI, static_cast<IUpdateUI*>(this)}});
  }
  using IDtmActiveXControl::QueryInterface;

  STDMETHODIMP Init(FdtUUIDString, FdtXmlDocument, IDtm*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP UpdateUI(LONG code, VARIANT data) override {
    if (onUpdate) onUpdate(code);
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Updates.push_back({code, data.vt == VT_BSTR && data.bstrVal ? data.bstrVal : L"", data.vt, GetCurrentThreadId()});
    }
    SetEvent(m_Updated);
    return S_OK;
  }

  IUnknown* Unknown() { return static_cast<IDtmActiveXControl*>(this); }

  std::vector<ControlUpdate> Updates() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Updates;
  }
  std::vector<LONG> Codes() {
    std::vector<LONG> codes;
    for (const ControlUpdate& update : Updates()) codes.push_back(update.code);
    return codes;
  }
  // Waits, pumping the calling thread's messages, until the updates satisfy the condition.
  std::vector<ControlUpdate> PumpUntil(const std::function<bool(const std::vector<ControlUpdate>&)>& condition) {
    for (;;) {
      std::vector<ControlUpdate> updates = Updates();
      if (condition(updates)) return updates;
      Threading::WaitWithMessagePump(1, &m_Updated, FALSE, INFINITE);
    }
  }
  std::vector<ControlUpdate> PumpUntilCount(size_t count) {
    return PumpUntil([count](const std::vector<ControlUpdate>& updates) { return updates.size() >= count; });
  }

  // Runs on the calling thread of each UpdateUI, before it is recorded.
  std::function<void(LONG)> onUpdate;

 private:
  const bool m_OffersUpdateUI;
  HANDLE m_Updated;  // auto-reset, set by each update
  std::mutex m_Lock;
  std::vector<ControlUpdate> m_Updates;
};
