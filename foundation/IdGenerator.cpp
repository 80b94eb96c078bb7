#include "foundation/IdGenerator.h"

#include <atomic>

#include "foundation/BaseException.h"
#include "foundation/Logger.h"

namespace {

// A plain value, constant-initialized: it holds 1 before any constructor of the library runs.
std::atomic<ULONG> g_IdCounter{1};

}  // namespace

ULONG CIdGenerator::GetId() {
  // Registration ids are map keys and observers register from several threads, so the counter
  // is raised atomically: every caller gets an id of its own.
  ULONG current = g_IdCounter.load();
  ULONG next = 0;
  bool wrapped = false;
  do {
    wrapped = current == 0xFFFFFFFFu;
    next = wrapped ? 1u : current + 1u;
  } while (!g_IdCounter.compare_exchange_weak(current, next));
  if (wrapped) {
    GetLogger()->Log(LOG_LEVEL_WARNING, L"", FormatLocation(L"CIdGenerator::GetId", ".\\IdGenerator", __LINE__),
                     L"Id overflow -> 0", L"");
  }
  return next;
}

_bstr_t CIdGenerator::CreateGuidString() {
  UUID uuid{};
  UuidCreate(&uuid);
  RPC_WSTR text = nullptr;
  if (UuidToStringW(&uuid, &text) != RPC_S_OK || !text) return _bstr_t(L"");
  _bstr_t result(text);
  RpcStringFreeW(&text);
  return result;
}

ULONG CIdGenerator::SetCounterForTest(ULONG value) { return g_IdCounter.exchange(value); }
