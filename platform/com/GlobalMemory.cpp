#include "platform/com/GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {
struct Block {
  BYTE* data = nullptr;
  SIZE_T size = 0;
  SIZE_T capacity = 0;
  int locks = 0;
  bool fixed = false;
};

std::mutex& Lock() {
  static auto* m = new std::mutex;
  return *m;
}
// Handle -> block. A movable block's handle is its Block*; a fixed block's handle is its data.
std::unordered_map<void*, Block*>& Blocks() {
  static auto* b = new std::unordered_map<void*, Block*>;
  return *b;
}

Block* Find(HGLOBAL h) {
  auto it = Blocks().find(h);
  return it == Blocks().end() ? nullptr : it->second;
}

// Grows or shrinks the storage of a block; false when the memory is not there.
bool Resize(Block* b, SIZE_T bytes, bool zero, bool mayMove) {
  if (bytes > b->capacity) {
    if (!mayMove) return false;
    SIZE_T cap = b->fixed ? bytes : std::max<SIZE_T>(bytes, b->capacity * 2);
    auto* p = static_cast<BYTE*>(std::realloc(b->data, cap ? cap : 1));
    if (!p) return false;
    b->data = p;
    b->capacity = cap;
  }
  if (bytes > b->size && zero) std::memset(b->data + b->size, 0, bytes - b->size);
  b->size = bytes;
  return true;
}
}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  auto* b = new Block;
  b->fixed = !(uFlags & GMEM_MOVEABLE);
  b->data = static_cast<BYTE*>(std::malloc(dwBytes ? dwBytes : 1));
  if (!b->data) {
    delete b;
    return nullptr;
  }
  b->size = b->capacity = dwBytes;
  if (uFlags & GMEM_ZEROINIT) std::memset(b->data, 0, dwBytes);
  void* handle = b->fixed ? static_cast<void*>(b->data) : static_cast<void*>(b);
  std::lock_guard<std::mutex> g(Lock());
  Blocks()[handle] = b;
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(hMem);
  if (!b) return nullptr;
  bool zero = (uFlags & GMEM_ZEROINIT) != 0;
  if (!b->fixed) {
    // A locked block keeps its address: it can only change within the memory it has.
    return Resize(b, dwBytes, zero, b->locks == 0) ? hMem : nullptr;
  }
  // A fixed block moves only when the caller allows it (its handle is then the new address).
  if (!Resize(b, dwBytes, zero, (uFlags & GMEM_MOVEABLE) != 0)) return nullptr;
  if (b->data != hMem) {
    Blocks().erase(hMem);
    Blocks()[b->data] = b;
  }
  return b->data;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(hMem);
  if (!b) return nullptr;
  if (b->fixed) return b->data;
  if (b->size == 0) return nullptr;
  ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(hMem);
  if (!b || b->fixed || b->locks == 0) return FALSE;
  return --b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(hMem);
  return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  Block* b;
  {
    std::lock_guard<std::mutex> g(Lock());
    b = Find(hMem);
    if (!b) return hMem;
    Blocks().erase(hMem);
  }
  std::free(b->data);
  delete b;
  return nullptr;
}

bool platform::IsGlobalMemoryHandle(HGLOBAL hMem) {
  std::lock_guard<std::mutex> g(Lock());
  return Find(hMem) != nullptr;
}
