// The clipboard of the process: one opener at a time, the owner it gets by emptying, text in a
// global block round trip, and the errors of calls made without opening it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "UiTestSupport.h"

namespace {

HGLOBAL TextBlock(const std::wstring& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  auto* data = static_cast<wchar_t*>(GlobalLock(block));
  std::memcpy(data, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  return block;
}

std::wstring TextOf(HANDLE block) {
  const auto* data = static_cast<const wchar_t*>(GlobalLock(block));
  std::wstring text = data ? data : L"";
  GlobalUnlock(block);
  return text;
}

class ClipboardTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    a_ = Top(L"A", WS_POPUP, RECT{0, 0, 10, 10});
    b_ = Top(L"B", WS_POPUP, RECT{0, 0, 10, 10});
  }
  void TearDown() override {
    // Leaves the clipboard closed and empty for the next test.
    if (OpenClipboard(a_)) {
      EmptyClipboard();
      CloseClipboard();
    }
    uitest::UiTest::TearDown();
  }
  HWND a_ = nullptr, b_ = nullptr;
};

TEST_F(ClipboardTest, TextRoundTripsBeyondTheBasicPlane) {
  // "x", U+1F600 as its surrogate pair, "y".
  const std::wstring text = L"x\xD83D\xDE00y";
  ASSERT_TRUE(OpenClipboard(a_));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), a_);
  HGLOBAL block = TextBlock(text);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(1)) << "only Unicode text is kept";
  EXPECT_EQ(CountClipboardFormats(), 1);

  ASSERT_TRUE(OpenClipboard(b_));
  HANDLE got = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(TextOf(got), text);
  EXPECT_EQ(GlobalSize(got), (text.size() + 1) * sizeof(wchar_t));
  EXPECT_TRUE(CloseClipboard());

  // Emptying frees the block that belonged to the clipboard.
  ASSERT_TRUE(OpenClipboard(b_));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(platform::IsGlobalMemoryHandle(block));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(GetClipboardOwner(), b_);
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, OneOpenerAtATime) {
  ASSERT_TRUE(OpenClipboard(a_));
  EXPECT_EQ(GetOpenClipboardWindow(), a_);
  EXPECT_TRUE(OpenClipboard(a_)) << "the same window again";
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(b_)) << "another window while open";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  BOOL otherThread = TRUE;
  std::thread([&] { otherThread = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherThread) << "another thread while open";
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_TRUE(OpenClipboard(b_)) << "after it was closed";
  EXPECT_TRUE(CloseClipboard());
  // A window that goes while it has the clipboard open lets go of it.
  HWND gone = Top(L"GONE", WS_POPUP, RECT{0, 0, 10, 10});
  ASSERT_TRUE(OpenClipboard(gone));
  DestroyWindow(gone);
  EXPECT_TRUE(OpenClipboard(a_));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, CallsWithoutTheClipboardOpenFail) {
  HGLOBAL block = TextBlock(L"t");
  SetLastError(0);
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  // Opened without a window, emptying leaves no owner, and so the data cannot be set.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  EXPECT_TRUE(CloseClipboard());
  // Another format, no block or a handle that is no block are refused.
  ASSERT_TRUE(OpenClipboard(a_));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(1, block), nullptr);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, reinterpret_cast<HANDLE>(0x1234)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr) << "nothing set";
  EXPECT_TRUE(CloseClipboard());
  GlobalFree(block);
}

TEST_F(ClipboardTest, TheOwnerHearsWhenTheClipboardIsEmptied) {
  std::vector<HWND> told;
  On(WM_DESTROYCLIPBOARD, [&told](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    told.push_back(hwnd);
    return 0;
  });
  ASSERT_TRUE(OpenClipboard(a_));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_UNICODETEXT, TextBlock(L"one"));
  CloseClipboard();
  told.clear();
  ASSERT_TRUE(OpenClipboard(b_));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(told, std::vector<HWND>{a_});
  HGLOBAL first = TextBlock(L"first");
  SetClipboardData(CF_UNICODETEXT, first);
  SetClipboardData(CF_UNICODETEXT, TextBlock(L"second"));
  EXPECT_FALSE(platform::IsGlobalMemoryHandle(first)) << "replaced data is freed";
  EXPECT_EQ(TextOf(GetClipboardData(CF_UNICODETEXT)), L"second");
  CloseClipboard();
  uitest::Handlers().erase(WM_DESTROYCLIPBOARD);
}

}  // namespace
