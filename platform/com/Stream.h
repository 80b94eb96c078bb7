// Streams: ISequentialStream / IStream, the memory stream on an HGLOBAL and the file stream.
//
// Both streams here answer a Read that delivers fewer bytes than asked with S_FALSE and the count
// delivered (0 at the end); a full read answers S_OK. Positions are 64-bit; a seek to before 0
// fails with STG_E_INVALIDFUNCTION and leaves the position; seeking past the end is allowed and a
// write there grows the stream (the gap reads as zeros).
#pragma once

#include "platform/com/GlobalMemory.h"
#include "platform/com/Unknown.h"

struct STATSTG {
  LPOLESTR pwcsName;  // CoTaskMemAlloc'ed; null for STATFLAG_NONAME and for unnamed streams
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

enum tagSTGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum tagSTREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum tagSTATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum tagLOCKTYPE : DWORD { LOCK_WRITE = 1, LOCK_EXCLUSIVE = 2, LOCK_ONLYONCE = 4 };
enum tagSTGC : DWORD { STGC_DEFAULT = 0, STGC_OVERWRITE = 1, STGC_ONLYIFCURRENT = 2, STGC_CONSOLIDATE = 8 };

#define STGM_DIRECT 0x00000000u
#define STGM_TRANSACTED 0x00010000u
#define STGM_SIMPLE 0x08000000u
#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u
#define STGM_SHARE_DENY_NONE 0x00000040u
#define STGM_SHARE_DENY_READ 0x00000030u
#define STGM_SHARE_DENY_WRITE 0x00000020u
#define STGM_SHARE_EXCLUSIVE 0x00000010u
#define STGM_PRIORITY 0x00040000u
#define STGM_DELETEONRELEASE 0x04000000u
#define STGM_NOSCRATCH 0x00100000u
#define STGM_CREATE 0x00001000u
#define STGM_CONVERT 0x00020000u
#define STGM_FAILIFTHERE 0x00000000u
#define STGM_NOSNAPSHOT 0x00200000u
#define STGM_DIRECT_SWMR 0x00400000u

struct ISequentialStream : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  ~ISequentialStream() = default;
};
DECLARE_INTERFACE_IID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D")
inline constexpr IID IID_ISequentialStream = __uuidof(ISequentialStream);

struct IStream : public ISequentialStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                           ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};
DECLARE_INTERFACE_IID(IStream, "0000000C-0000-0000-C000-000000000046")
inline constexpr IID IID_IStream = __uuidof(IStream);
typedef IStream* LPSTREAM;

// A stream over the memory block hGlobal (null: a new, empty block). The stream starts at
// position 0 with the block's size; it grows the block as it is written. With fDeleteOnRelease
// the block is freed when the stream and all its clones are released; otherwise it stays the
// caller's. Clones share the block and the size, each with a position of its own.
STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream of CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);

// A stream on a file. grfMode: STGM_READ / STGM_WRITE / STGM_READWRITE, with STGM_CREATE to make or
// empty the file (SHCreateStreamOnFileEx: fCreate also makes a missing file, and STGM_FAILIFTHERE
// with fCreate refuses an existing one). Missing file: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
// Paths accept "\" and "/". Stat names the file; Clone is not supported (E_NOTIMPL).
STDAPI SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes, BOOL fCreate,
                              IStream* pstmTemplate, IStream** ppstm);
STDAPI SHCreateStreamOnFileW(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm);
#define SHCreateStreamOnFile SHCreateStreamOnFileW
