/*
 * Tests streams over memory blocks and over files, the global memory blocks themselves, and the
 * saved form of persistable objects. Small helpers read a stream's position and size without
 * disturbing it, so the tests can show what an operation changed and what it left alone. An object
 * is saved as its class id followed by the bytes of its own Save, and loading finds the creating
 * function by that id, which the test has to register first. Streams, clones and objects are
 * reference counted, and the tests release what they receive.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/Activation.h"
#include "platform/com/Persist.h"
#include "platform/com/Stream.h"

namespace {

// Wraps a plain number in the union that Seek takes, keeping all 64 bits and the sign.
LARGE_INTEGER Move(LONGLONG v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}
ULARGE_INTEGER Size(ULONGLONG v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}
ULONGLONG Position(IStream* s) {
  ULARGE_INTEGER p{};
  // A move of 0 from the current position changes nothing and reports where the stream stands.
  EXPECT_EQ(s->Seek(Move(0), STREAM_SEEK_CUR, &p), S_OK);
  return p.QuadPart;
}
ULONGLONG StreamSize(IStream* s) {
  STATSTG st;
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed.
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  return st.cbSize.QuadPart;
}

class MemoryStream : public ::testing::Test {
 protected:
  void SetUp() override {
    // The null block makes the stream allocate one, and TRUE ties that block's life to the stream.
    // After the write below the position is 10, at the end, so tests seek before they read.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK);
    ASSERT_EQ(stream_->Write("0123456789", 10, nullptr), S_OK);
  }
  void TearDown() override { stream_->Release(); }
  IStream* stream_ = nullptr;
};

TEST_F(MemoryStream, ReadPastTheEndAnswersSFalseWithTheShortCount) {
  char buf[16] = {};
  ULONG read = 99;
  ASSERT_EQ(stream_->Seek(Move(4), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream_->Read(buf, 4, &read), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buf, 4), "4567");
  // The position is 8 by now, so 2 of the 16 bytes asked for exist. S_FALSE marks the short read,
  // and the count tells how much of buf is valid.
  EXPECT_EQ(stream_->Read(buf, 16, &read), S_FALSE);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(stream_->Read(buf, 16, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream_->Read(buf, 0, &read), S_OK);  // nothing asked, nothing missing
}

TEST_F(MemoryStream, SeeksAre64BitAndNeverBeforeTheStart) {
  // The cases run in order on one 10-byte stream, each starting where the one before left it: 3,
  // then 3 + 2 = 5, then 5 - 5 = 0. A move of -10 from the end just reaches the start and -11
  // would pass it. The largest move, added to 0x100000005, would exceed the signed 64-bit range,
  // and 3 is no valid origin.
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT hr;
    ULONGLONG position;  // after the seek (unchanged on failure)
  } cases[] = {
      {3, STREAM_SEEK_SET, S_OK, 3},
      {2, STREAM_SEEK_CUR, S_OK, 5},
      {-5, STREAM_SEEK_CUR, S_OK, 0},
      {-1, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 0},
      {-10, STREAM_SEEK_END, S_OK, 0},
      {-11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 0},
      {-3, STREAM_SEEK_END, S_OK, 7},
      {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 7},
      {0x100000005LL, STREAM_SEEK_SET, S_OK, 0x100000005ULL},
      {0x7FFFFFFFFFFFFFFFLL, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 0x100000005ULL},
      {0, 3, STG_E_INVALIDFUNCTION, 0x100000005ULL},
  };
  for (const Case& c : cases) {
    ULARGE_INTEGER pos{};
    EXPECT_EQ(stream_->Seek(Move(c.move), c.origin, &pos), c.hr) << c.move << " from " << c.origin;
    // The reported position is compared only after a success; for a failed seek the check below
    // shows that the stream did not move.
    if (c.hr == S_OK) {
      EXPECT_EQ(pos.QuadPart, c.position);
    }
    EXPECT_EQ(Position(stream_), c.position) << c.move << " from " << c.origin;
  }
  char buf[4];
  ULONG read = 1;
  EXPECT_EQ(stream_->Read(buf, 4, &read), S_FALSE);  // far past the end
  EXPECT_EQ(read, 0u);
}

TEST_F(MemoryStream, AWritePastTheEndGrowsTheStreamWithZerosBetween) {
  // Three bytes past the end. The seek alone adds nothing; the write fills 10 to 12 with zeros and
  // puts its 2 bytes at 13, which gives 15.
  ASSERT_EQ(stream_->Seek(Move(13), STREAM_SEEK_SET, nullptr), S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream_->Write("AB", 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(StreamSize(stream_), 15u);
  // The block still belongs to the stream, so it is unlocked after use but not freed.
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream_, &block), S_OK);
  EXPECT_EQ(GlobalSize(block), 15u);
  auto* data = static_cast<const char*>(GlobalLock(block));
  EXPECT_EQ(std::string(data, 15), std::string("0123456789\0\0\0AB", 15));
  GlobalUnlock(block);

  ASSERT_EQ(stream_->SetSize(Size(4)), S_OK);
  EXPECT_EQ(StreamSize(stream_), 4u);
  EXPECT_EQ(Position(stream_), 15u) << "SetSize leaves the position";
  // Bytes 4 and 5 held "45" before the stream was cut to 4. Growing it again must give zeros there
  // and not the old content.
  ASSERT_EQ(stream_->SetSize(Size(6)), S_OK);
  char buf[6];
  // The position is still 15, past the new end, so reading needs a seek first.
  stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  EXPECT_EQ(stream_->Read(buf, 6, &read), S_OK);
  EXPECT_EQ(std::string(buf, 6), std::string("0123\0\0", 6));
}

TEST_F(MemoryStream, ClonesShareTheDataWithPositionsOfTheirOwn) {
  stream_->Seek(Move(2), STREAM_SEEK_SET, nullptr);
  IStream* clone = nullptr;
  ASSERT_EQ(stream_->Clone(&clone), S_OK);
  // The clone starts at the position the original had, and the two move apart from there.
  EXPECT_EQ(Position(clone), 2u);
  clone->Seek(Move(0), STREAM_SEEK_END, nullptr);
  clone->Write("xyz", 3, nullptr);
  EXPECT_EQ(Position(stream_), 2u);
  // The clone appended 3 bytes to the shared 10, and the original sees the new size while its own
  // position stays at 2.
  EXPECT_EQ(StreamSize(stream_), 13u);
  char buf[3];
  stream_->Seek(Move(10), STREAM_SEEK_SET, nullptr);
  stream_->Read(buf, 3, nullptr);
  EXPECT_EQ(std::string(buf, 3), "xyz");
  clone->Release();
}

TEST_F(MemoryStream, CopyToCopiesWhatThereIs) {
  IStream* target = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
  stream_->Seek(Move(6), STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER read{}, written{};
  // Only 10 - 6 = 4 bytes are left of the 100 asked for. Unlike Read, CopyTo answers S_OK for
  // that, and the shortfall shows only in the counts.
  EXPECT_EQ(stream_->CopyTo(target, Size(100), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 4u);
  EXPECT_EQ(written.QuadPart, 4u);
  EXPECT_EQ(Position(stream_), 10u);
  EXPECT_EQ(StreamSize(target), 4u);
  stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(stream_->CopyTo(target, Size(3), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(Position(stream_), 3u);
  // The target's position moved on with the first copy, so the 3 new bytes follow the first 4.
  EXPECT_EQ(StreamSize(target), 7u);
  EXPECT_EQ(stream_->CopyTo(nullptr, Size(3), nullptr, nullptr), STG_E_INVALIDPOINTER);
  target->Release();
}

TEST(HGlobalStream, OwnershipOfTheBlock) {
  // Runs once with the block staying the caller's and once with the stream taking it over.
  for (BOOL deleteOnRelease : {FALSE, TRUE}) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(block), "hello", 5);
    GlobalUnlock(block);
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, deleteOnRelease, &s), S_OK);
    EXPECT_EQ(StreamSize(s), 5u) << "the stream starts with the block's content";
    char buf[5];
    ULONG read = 0;
    EXPECT_EQ(s->Read(buf, 5, &read), S_OK);
    EXPECT_EQ(std::string(buf, 5), "hello");
    IStream* clone = nullptr;
    s->Clone(&clone);
    s->Release();
    EXPECT_TRUE(platform::IsGlobalMemoryHandle(block)) << "the clone still uses it";
    clone->Release();
    // The block's fate is decided when the last stream using it goes, not when the first is
    // released.
    EXPECT_EQ(platform::IsGlobalMemoryHandle(block), !deleteOnRelease);
    if (!deleteOnRelease) {
      // With FALSE the block outlives the streams and is still the caller's to free.
      EXPECT_EQ(GlobalFree(block), nullptr);
    }
  }
  IStream* s = nullptr;
  // The address of a local variable is no handle from GlobalAlloc and must be refused, not read.
  int notABlock = 0;
  EXPECT_EQ(CreateStreamOnHGlobal(&notABlock, TRUE, &s), E_INVALIDARG);
}

TEST(GlobalMemory, FixedAndMovableBlocks) {
  // GPTR asks for a fixed block filled with zeros, hence the check of the last byte below.
  HGLOBAL fixed = GlobalAlloc(GPTR, 8);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed) << "a fixed block's handle is its memory";
  EXPECT_EQ(static_cast<BYTE*>(fixed)[7], 0);
  EXPECT_EQ(GlobalReAlloc(fixed, 64, 0), nullptr) << "a fixed block may not move unless allowed";
  // The block may change its address here, and for a fixed block that changes the handle too, so
  // only moved is used from now on.
  HGLOBAL moved = GlobalReAlloc(fixed, 64, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalSize(moved), 64u);
  EXPECT_EQ(GlobalFree(moved), nullptr);

  HGLOBAL movable = GlobalAlloc(GHND, 4);
  void* p = GlobalLock(movable);
  ASSERT_NE(p, nullptr);
  // A movable block's handle is not its address, which is what lets the memory move under an
  // unchanged handle.
  EXPECT_NE(p, movable);
  // Locks are counted. With two of them, the first unlock below answers TRUE for still locked and
  // the second FALSE for free.
  EXPECT_EQ(GlobalLock(movable), p);
  EXPECT_EQ(GlobalReAlloc(movable, 4096, GMEM_MOVEABLE), nullptr) << "locked: it cannot move";
  EXPECT_TRUE(GlobalUnlock(movable));
  EXPECT_FALSE(GlobalUnlock(movable));
  // Now that the block is unlocked it may move, and the handle stays the same.
  EXPECT_EQ(GlobalReAlloc(movable, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), movable);
  EXPECT_EQ(GlobalSize(movable), 4096u);
  EXPECT_EQ(GlobalFree(movable), nullptr);
  // GlobalFree answers null for success and gives the handle back for failure.
  EXPECT_EQ(GlobalFree(movable), movable) << "freed twice";
  EXPECT_EQ(GlobalSize(movable), 0u);
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/valvepos-stream-XXXXXX";
    // mkdtemp replaces the X's in tmpl with a unique name and creates the folder, so each test has
    // its own.
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::wstring File(const char* name) { return std::filesystem::path(dir_ + "/" + name).wstring(); }
  std::string dir_;
};

TEST_F(FileStreamTest, WritesAndReadsAFile) {
  std::wstring path = File("data.bin");
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';  // Windows-style separators are accepted
  IStream* s = nullptr;
  ASSERT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_READWRITE | STGM_CREATE, 0, TRUE, nullptr, &s), S_OK);
  ASSERT_EQ(s->Write("abcdef", 6, nullptr), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  // Stat gives the last part of the path alone. It allocates the text, and the caller frees it
  // with CoTaskMemFree.
  EXPECT_STREQ(st.pwcsName, L"data.bin");
  EXPECT_EQ(st.cbSize.QuadPart, 6u);
  CoTaskMemFree(st.pwcsName);
  IStream* clone = nullptr;
  // Unlike memory streams, file streams can't be cloned.
  EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
  s->Release();

  ASSERT_EQ(SHCreateStreamOnFileW(path.c_str(), STGM_READ, &s), S_OK);
  char buf[8];
  ULONG read = 0;
  // Two bytes before the end of the 6-byte file leaves "ef", so the read of 8 comes back short. A
  // move of -7 from the end would lie before the start.
  s->Seek(Move(-2), STREAM_SEEK_END, nullptr);
  EXPECT_EQ(s->Read(buf, 8, &read), S_FALSE);
  EXPECT_EQ(std::string(buf, read), "ef");
  EXPECT_EQ(s->Seek(Move(-7), STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  s->Release();
}

TEST_F(FileStreamTest, OpeningAnswersWhatWentWrong) {
  IStream* s = nullptr;
  std::wstring existing = File("there");
  ASSERT_EQ(SHCreateStreamOnFileW(existing.c_str(), STGM_WRITE | STGM_CREATE, &s), S_OK);
  s->Release();
  // The cases run in order, so "missing" is absent for the first and created by the second. A
  // missing file and a missing folder get different errors, and a path below a plain file counts
  // as a missing folder. STGM_FAILIFTHERE refuses a file that exists even when creating is
  // allowed, and a folder can't be opened as a stream.
  struct Case {
    std::wstring path;
    DWORD mode;
    BOOL create;
    HRESULT hr;
  } cases[] = {
      {File("missing"), STGM_READ, FALSE, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {File("missing"), STGM_READWRITE, TRUE, S_OK},
      {existing, STGM_READWRITE | STGM_FAILIFTHERE, TRUE, HRESULT_FROM_WIN32(80)},
      {File("no/such/folder"), STGM_READWRITE | STGM_CREATE, FALSE, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {File("no\\file"), STGM_READ, FALSE, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {existing + L"\\below", STGM_READ, FALSE, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {std::filesystem::path(dir_).wstring(), STGM_READ, FALSE, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    s = nullptr;
    EXPECT_EQ(SHCreateStreamOnFileEx(c.path.c_str(), c.mode, 0, c.create, nullptr, &s), c.hr) << c.path;
    EXPECT_EQ(s != nullptr, c.hr == S_OK);
    if (s) s->Release();
  }
  ASSERT_EQ(SHCreateStreamOnFileW(existing.c_str(), STGM_READ, &s), S_OK);
  HGLOBAL block = nullptr;
  // There is no memory block behind a file stream.
  EXPECT_EQ(GetHGlobalFromStream(s, &block), E_INVALIDARG);
  s->Release();
}

// A persistable object: its saved form is its text, length-prefixed.
constexpr CLSID kNoteClass = MakeGuid("3D5B7F91-2C4E-4A60-8B1D-0E2F3A4B5C6D");

// Persist is the interface to implement, IPersistStream or IPersistStreamInit. The count starts at
// 1 for the creator, and the Release that brings it to 0 deletes the object.
template <class Persist>
struct Note : Persist {
  std::atomic<ULONG> refs{1};
  std::string text;
  virtual ~Note() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == __uuidof(Persist)) {
      *ppv = static_cast<Persist*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* c) override {
    *c = kNoteClass;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  // Reads the length byte and then exactly that many bytes, which leaves the stream right behind
  // the object for whatever follows. A stream that ends early is a failed load.
  HRESULT STDMETHODCALLTYPE Load(IStream* s) override {
    BYTE n = 0;
    if (s->Read(&n, 1, nullptr) != S_OK) return STG_E_READFAULT;
    text.resize(n);
    return s->Read(text.data(), n, nullptr) == S_OK ? S_OK : STG_E_READFAULT;
  }
  HRESULT STDMETHODCALLTYPE Save(IStream* s, BOOL) override {
    // The length has one byte, so text must be no longer than 255 bytes.
    BYTE n = static_cast<BYTE>(text.size());
    s->Write(&n, 1, nullptr);
    return s->Write(text.data(), n, nullptr);
  }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
    size->QuadPart = 1 + text.size();
    return S_OK;
  }
};
struct NoteInit : Note<IPersistStreamInit> {
  HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }
};

// The object starts with one reference and a successful QueryInterface adds the caller's. Release
// then drops the first, which deletes the object if the interface was refused.
HRESULT CreateNote(IUnknown*, REFIID iid, void** ppv) {
  auto* n = new Note<IPersistStream>;
  HRESULT hr = n->QueryInterface(iid, ppv);
  n->Release();
  return hr;
}

// Copies the whole block whatever the stream's position. The copy is made while the block is
// locked, since p is valid only until the unlock.
std::vector<BYTE> Contents(IStream* s) {
  HGLOBAL block;
  EXPECT_EQ(GetHGlobalFromStream(s, &block), S_OK);
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  std::vector<BYTE> out(p, p + GlobalSize(block));
  GlobalUnlock(block);
  return out;
}

TEST(ObjectForm, ClassIdThenTheObjectsOwnSave) {
  // The first three fields of a GUID are stored low byte first, so 3D5B7F91 becomes 91 7F 5B 3D
  // and 2C4E becomes 4E 2C; the last eight bytes keep their written order.
  const std::vector<BYTE> classBytes = {0x91, 0x7F, 0x5B, 0x3D, 0x4E, 0x2C, 0x60, 0x4A,
                                        0x8B, 0x1D, 0x0E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D};
  auto* plain = new Note<IPersistStream>;
  plain->text = "hi";
  auto* init = new NoteInit;
  init->text = "hi";
  // IPersistStreamInit has the same methods as IPersistStream in the same order, with InitNew
  // after them, and the cast relies on that.
  for (IPersistStream* object : {static_cast<IPersistStream*>(plain), reinterpret_cast<IPersistStream*>(
                                                                          static_cast<IPersistStreamInit*>(init))}) {
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    ASSERT_EQ(OleSaveToStream(object, s), S_OK);
    std::vector<BYTE> expected = classBytes;
    // Behind the 16 bytes of the class id comes the object's own form: the length 2, then the
    // text.
    expected.insert(expected.end(), {2, 'h', 'i'});
    EXPECT_EQ(Contents(s), expected);
    s->Release();
  }
  plain->Release();
  init->Release();

  IStream* s = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  ASSERT_EQ(OleSaveToStream(nullptr, s), S_OK);
  EXPECT_EQ(Contents(s), std::vector<BYTE>(16, 0)) << "a null object is the null class id alone";
  s->Seek(Move(8), STREAM_SEEK_SET, nullptr);
  CLSID clsid;
  EXPECT_EQ(ReadClassStm(s, &clsid), STG_E_READFAULT) << "only 8 bytes are left";
  s->Release();
}

TEST(ObjectForm, LoadsTheObjectBack) {
  CoInitialize(nullptr);
  // Has to come before the load, which knows the class only by the id in the stream.
  platform::RegisterBuiltinClass(kNoteClass, nullptr, nullptr, CreateNote);
  auto* note = new Note<IPersistStream>;
  note->text = "data set";
  IStream* s = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  ASSERT_EQ(OleSaveToStream(note, s), S_OK);
  note->Release();
  // Foreign bytes behind the object, so that reading too far would show in the position checked
  // below.
  s->Write("tail", 4, nullptr);
  s->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  IPersistStream* back = nullptr;
  ASSERT_EQ(OleLoadFromStream(s, IID_IPersistStream, reinterpret_cast<void**>(&back)), S_OK);
  // The cast holds because CreateNote makes exactly this type.
  EXPECT_EQ(static_cast<Note<IPersistStream>*>(back)->text, "data set");
  // 16 bytes of class id, 1 of length and 8 of text put the stream at 25, where "tail" begins.
  EXPECT_EQ(Position(s), 16u + 1 + 8) << "the object read exactly its own bytes";
  back->Release();
  s->Release();
  // The registration belongs to the process and not to this test, so it is taken back.
  platform::UnregisterBuiltinClass(kNoteClass);
  CoUninitialize();
}

}  // namespace
