/*
 * Implements IStream twice, over a global memory block and over a POSIX file descriptor, with
 * factory functions that check their arguments and hand out the first reference. StreamBase
 * supplies reference counting, CopyTo and the calls that need no storage, and both streams share
 * SeekTarget for position arithmetic. A memory stream keeps its block and mutex in a SharedBlock
 * that its clones hold too, while a file stream owns its descriptor and mutex alone. Each stream
 * tracks its own position and takes the mutex for every read, write, seek and resize.
 */
#include "platform/com/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ComApi.h"
#include "platform/win32/Files.h"
#include "platform/win32/WinError.h"

namespace {

// Asked of a stream to tell whether it is a memory stream of this file.
constexpr IID kIID_HGlobalStream = MakeGuid("5C0F4A8E-3B1D-4E2F-8A7C-6D9E0B1F2A3C");

// Moves are signed 64-bit values and file offsets are cast to off_t, so positions reached by
// seeking forward stop at the signed maximum.
constexpr ULONGLONG kMaxPosition = static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());

FILETIME ToFileTime(const timespec& ts) {
  // 100-ns intervals between 1601-01-01 and 1970-01-01.
  constexpr ULONGLONG kEpochDelta = 116444736000000000ull;
  // FILETIME counts in units of 100 ns: one second and 500 ns after the Unix epoch gives
  // kEpochDelta + 10000000 + 5. For times before 1970 the negative seconds wrap as unsigned, and
  // the addition wraps them back to the right value.
  ULONGLONG t = kEpochDelta + static_cast<ULONGLONG>(ts.tv_sec) * 10000000ull + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// The new position of a seek; STG_E_INVALIDFUNCTION for a bad origin or a place before 0.
HRESULT SeekTarget(LONGLONG move, DWORD origin, ULONGLONG current, ULONGLONG end, ULONGLONG* target) {
  ULONGLONG base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = current; break;
    case STREAM_SEEK_END: base = end; break;
    default: return STG_E_INVALIDFUNCTION;
  }
  if (move < 0) {
    // Negating the lowest LONGLONG directly would overflow, so 1 is added before the negation and
    // again after it. For -5 this is -(-4) + 1 = 5.
    ULONGLONG back = static_cast<ULONGLONG>(-(move + 1)) + 1;
    if (back > base) return STG_E_INVALIDFUNCTION;
    *target = base - back;
  } else {
    // Compares against the room left instead of adding first, so the sum cannot overflow. The min
    // keeps the subtraction from wrapping when base is already above the limit.
    if (static_cast<ULONGLONG>(move) > kMaxPosition - std::min(base, kMaxPosition)) return STG_E_INVALIDFUNCTION;
    *target = base + static_cast<ULONGLONG>(move);
  }
  return S_OK;
}

// Reads from one stream and writes to another in pieces, as IStream::CopyTo does.
HRESULT CopyBetween(IStream* from, IStream* to, ULONGLONG cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) {
  if (!to) return STG_E_INVALIDPOINTER;
  std::vector<BYTE> buf(64 * 1024);
  ULONGLONG read = 0, written = 0;
  HRESULT hr = S_OK;
  // A request of 100000 bytes moves as 65536 and then 34464. A caller may pass a huge cb to copy
  // everything, since a short read ends the loop. No lock is held between the calls, so copying to
  // a clone that shares the mutex does not deadlock.
  while (read < cb) {
    ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(cb - read, buf.size()));
    ULONG got = 0;
    hr = from->Read(buf.data(), want, &got);
    if (FAILED(hr)) break;
    read += got;
    ULONG put = 0;
    if (got) {
      HRESULT w = to->Write(buf.data(), got, &put);
      written += put;
      if (FAILED(w)) {
        // The piece is already counted as read here, so after a failed write the two totals can
        // differ.
        hr = w;
        break;
      }
    }
    if (got < want) break;
  }
  // A short read at the end answers S_FALSE, which for the copy as a whole is still success.
  if (SUCCEEDED(hr)) hr = S_OK;
  if (pcbRead) pcbRead->QuadPart = read;
  if (pcbWritten) pcbWritten->QuadPart = written;
  return hr;
}

// Common IUnknown of the two streams.
template <class Derived>
class StreamBase : public IStream {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    // The destructors are not virtual, so the object must be deleted as its real type; Derived
    // names it. The derived classes keep their destructors private and befriend this base, which
    // leaves Release as the way to destroy a stream.
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    return CopyBetween(this, pstm, cb.QuadPart, pcbRead, pcbWritten);
  }
  // Writes go straight to the block or the file, so nothing is held back for Commit to store or
  // Revert to drop.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

 protected:
  ~StreamBase() = default;
  // Starts at 1: the creator already owns a reference and must not call AddRef for it.
  std::atomic<ULONG> refs_{1};
};

// --- memory stream ----------------------------------------------------------------------

struct SharedBlock {
  HGLOBAL block = nullptr;
  bool deleteOnRelease = false;
  std::mutex lock;
  // Runs when the last stream sharing the block lets go of its shared_ptr, so a clone can outlive
  // the stream it came from.
  ~SharedBlock() {
    if (deleteOnRelease && block) GlobalFree(block);
  }
};

class HGlobalStream final : public StreamBase<HGlobalStream> {
 public:
  HGlobalStream(std::shared_ptr<SharedBlock> shared, ULONGLONG position) : shared_(std::move(shared)), pos_(position) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // Hands out an HGlobalStream pointer, not an IStream one, because GetHGlobalFromStream casts
    // the void pointer back to exactly that type. A null ppv falls through to the base, which
    // rejects it.
    if (riid == kIID_HGlobalStream && ppv) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return StreamBase::QueryInterface(riid, ppv);
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(shared_->lock);
    // The size is asked for under the lock on each call, since a clone may have resized the block.
    ULONGLONG size = GlobalSize(shared_->block);
    // The first test keeps size - pos_ from wrapping when the position lies past the end. With
    // size 10, position 8 and cb 5, two bytes are read and the answer is S_FALSE.
    ULONG n = pos_ >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - pos_));
    if (n) {
      auto* data = static_cast<BYTE*>(GlobalLock(shared_->block));
      std::memcpy(pv, data + pos_, n);
      GlobalUnlock(shared_->block);
      pos_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return n < cb ? S_FALSE : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> g(shared_->lock);
    ULONGLONG end = pos_ + cb;
    // With size 4, position 10 and cb 3 the block is grown to 13 bytes before anything is copied.
    // If that fails, neither the data nor the position has changed, so a write is done in full or
    // not at all.
    if (end > GlobalSize(shared_->block) && !Grow(end)) return STG_E_MEDIUMFULL;
    auto* data = static_cast<BYTE*>(GlobalLock(shared_->block));
    std::memcpy(data + pos_, pv, cb);
    GlobalUnlock(shared_->block);
    pos_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    std::lock_guard<std::mutex> g(shared_->lock);
    ULONGLONG target;
    HRESULT hr = SeekTarget(move.QuadPart, origin, pos_, GlobalSize(shared_->block), &target);
    if (FAILED(hr)) return hr;
    pos_ = target;
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }

  // Positions are left alone, for this stream and its clones. After shrinking below a position,
  // reads there deliver nothing and a write grows the block again.
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    std::lock_guard<std::mutex> g(shared_->lock);
    if (size.QuadPart == GlobalSize(shared_->block)) return S_OK;
    if (size.QuadPart > std::numeric_limits<SIZE_T>::max() / 2) return STG_E_MEDIUMFULL;
    return GlobalReAlloc(shared_->block, size.QuadPart, GMEM_MOVEABLE | GMEM_ZEROINIT) ? S_OK : STG_E_MEDIUMFULL;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    // Zeroing leaves the name null and the times at 0, as a memory block has neither.
    std::memset(st, 0, sizeof(*st));
    std::lock_guard<std::mutex> g(shared_->lock);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = GlobalSize(shared_->block);
    st->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(shared_->lock);
    *ppstm = new HGlobalStream(shared_, pos_);
    return S_OK;
  }

  HGLOBAL Block() const { return shared_->block; }

 private:
  friend class StreamBase<HGlobalStream>;
  ~HGlobalStream() = default;

  bool Grow(ULONGLONG size) {
    if (size > std::numeric_limits<SIZE_T>::max() / 2) return false;
    // GMEM_ZEROINIT makes the gap left by a seek past the end read as zeros. The result is only
    // tested for null and shared_->block stays in use, so this counts on the handle surviving the
    // reallocation.
    return GlobalReAlloc(shared_->block, size, GMEM_MOVEABLE | GMEM_ZEROINIT) != nullptr;
  }

  // The mutex inside guards the block's size and content as well as pos_, so clones used from
  // several threads take turns.
  std::shared_ptr<SharedBlock> shared_;
  ULONGLONG pos_;
};

// --- file stream ------------------------------------------------------------------------

class FileStream final : public StreamBase<FileStream> {
 public:
  // Takes over fd, which the destructor closes. The name is kept as the caller wrote it, for Stat.
  FileStream(int fd, DWORD mode, std::wstring name) : fd_(fd), mode_(mode), name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // The low two bits hold the access mode as a number. STGM_READ is 0, so it can only be
    // compared for, not tested as a bit.
    if ((mode_ & 3) == STGM_WRITE) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> g(lock_);
    ULONG done = 0;
    while (done < cb) {
      // pread takes an explicit offset, so pos_ is the one position that counts and the
      // descriptor's own offset is not used. The loop goes on after partial reads and interrupted
      // calls until cb bytes are there or the file ends.
      ssize_t n = ::pread(fd_, static_cast<BYTE*>(pv) + done, cb - done, static_cast<off_t>(pos_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Bytes delivered before the error still count: the position moves past them and the
        // caller learns how many arrived.
        pos_ += done;
        if (pcbRead) *pcbRead = done;
        return STG_E_READFAULT;
      }
      if (n == 0) break;
      done += static_cast<ULONG>(n);
    }
    pos_ += done;
    if (pcbRead) *pcbRead = done;
    return done < cb ? S_FALSE : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> g(lock_);
    ULONG done = 0;
    while (done < cb) {
      ssize_t n = ::pwrite(fd_, static_cast<const BYTE*>(pv) + done, cb - done, static_cast<off_t>(pos_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        pos_ += done;
        if (pcbWritten) *pcbWritten = done;
        // A full disk gets its own code, as the memory stream does when its block cannot grow.
        return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
      }
      done += static_cast<ULONG>(n);
    }
    pos_ += done;
    if (pcbWritten) *pcbWritten = done;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    std::lock_guard<std::mutex> g(lock_);
    struct stat st;
    // The size is fetched at each seek because the file can change outside this stream;
    // STREAM_SEEK_END needs the current one.
    if (::fstat(fd_, &st) != 0) return STG_E_SEEKERROR;
    ULONGLONG target;
    HRESULT hr = SeekTarget(move.QuadPart, origin, pos_, static_cast<ULONGLONG>(st.st_size), &target);
    if (FAILED(hr)) return hr;
    pos_ = target;
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    // A larger size would turn negative in the cast to off_t.
    if (size.QuadPart > kMaxPosition) return STG_E_INVALIDFUNCTION;
    std::lock_guard<std::mutex> g(lock_);
    return ::ftruncate(fd_, static_cast<off_t>(size.QuadPart)) == 0 ? S_OK : STG_E_MEDIUMFULL;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flag) override {
    if (!st) return STG_E_INVALIDPOINTER;
    std::memset(st, 0, sizeof(*st));
    struct stat fs;
    if (::fstat(fd_, &fs) != 0) return STG_E_ACCESSDENIED;
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = static_cast<ULONGLONG>(fs.st_size);
    st->mtime = ToFileTime(fs.st_mtim);
    st->ctime = ToFileTime(fs.st_ctim);
    st->atime = ToFileTime(fs.st_atim);
    st->grfMode = mode_;
    if (!(flag & STATFLAG_NONAME)) {
      // Only the part after the last separator of either kind is returned, so "data\a.txt" gives
      // "a.txt". The caller frees the string with CoTaskMemFree, and the extra element copied is
      // the terminating null.
      size_t slash = name_.find_last_of(L"/\\");
      std::wstring leaf = slash == std::wstring::npos ? name_ : name_.substr(slash + 1);
      st->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((leaf.size() + 1) * sizeof(OLECHAR)));
      if (!st->pwcsName) return E_OUTOFMEMORY;
      std::wmemcpy(st->pwcsName, leaf.c_str(), leaf.size() + 1);
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (ppstm) *ppstm = nullptr;
    return E_NOTIMPL;
  }

 private:
  friend class StreamBase<FileStream>;
  ~FileStream() { ::close(fd_); }

  int fd_;
  DWORD mode_;
  std::wstring name_;
  std::mutex lock_;
  ULONGLONG pos_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto shared = std::make_shared<SharedBlock>();
  if (!hGlobal) {
    // The new block has size 0 and grows with the first write. When fDeleteOnRelease is false the
    // stream will not free it, so the caller has to fetch the handle with GetHGlobalFromStream and
    // free it.
    hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!hGlobal) return E_OUTOFMEMORY;
  } else if (!platform::IsGlobalMemoryHandle(hGlobal)) {
    return E_INVALIDARG;
  }
  // Set only after the handle has been accepted, so the early returns above cannot free a block
  // that belongs to the caller.
  shared->block = hGlobal;
  shared->deleteOnRelease = fDeleteOnRelease != FALSE;
  *ppstm = new HGlobalStream(std::move(shared), 0);
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  if (!pstm) return E_INVALIDARG;
  void* p = nullptr;
  if (FAILED(pstm->QueryInterface(kIID_HGlobalStream, &p)) || !p) return E_INVALIDARG;
  auto* s = static_cast<HGlobalStream*>(p);
  *phglobal = s->Block();
  // Gives back the reference QueryInterface added. The handle stays valid only as long as the
  // block does, which may end with the last stream.
  s->Release();
  return S_OK;
}

HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD, BOOL fCreate, IStream* pstmTemplate,
                               IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  // Template streams are not supported and are refused; the attributes argument is ignored.
  if (!pszFile || pstmTemplate) return E_INVALIDARG;
  const std::string path = platform::NativePath(pszFile);
  int flags = O_CLOEXEC;
  switch (grfMode & 3) {
    case STGM_READ: flags |= O_RDONLY; break;
    case STGM_WRITE: flags |= O_WRONLY; break;
    case STGM_READWRITE: flags |= O_RDWR; break;
    default: return STG_E_INVALIDFLAG;
  }
  if (grfMode & STGM_CREATE) {
    if ((grfMode & 3) == STGM_READ) return STG_E_INVALIDFLAG;  // making a file needs write access
    // STGM_CREATE takes precedence over fCreate and empties an existing file. With fCreate alone,
    // O_EXCL makes the open fail if the file exists; STGM_FAILIFTHERE is 0, so there is no bit to
    // test for it.
    flags |= O_CREAT | O_TRUNC;
  } else if (fCreate) {
    flags |= O_CREAT | O_EXCL;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  // The answer of Windows' file opening: the Win32 error as an HRESULT (E_ACCESSDENIED, too, is one).
  if (fd < 0) return HRESULT_FROM_WIN32(platform::Win32ErrorForPath(errno, path));
  struct stat st;
  // POSIX lets a directory be opened for reading, so it has to be turned away here. The descriptor
  // has no owner yet and must be closed by hand.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return E_ACCESSDENIED;
  }
  *ppstm = new FileStream(fd, grfMode, pszFile);
  return S_OK;
}

HRESULT SHCreateStreamOnFileW(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm) {
  // With fCreate false, a missing file is made only when grfMode contains STGM_CREATE.
  return SHCreateStreamOnFileEx(pszFile, grfMode, 0, FALSE, nullptr, ppstm);
}
