// What the activation tests and the test server share: class ids and interfaces.
#pragma once

#include "platform/com/Unknown.h"

inline constexpr CLSID CLSID_TestWidget = MakeGuid("A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E50");
inline constexpr CLSID CLSID_TestFailing = MakeGuid("A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E51");
inline constexpr IID IID_ITestShared = MakeGuid("A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5F");
inline constexpr GUID kTestServerAppId = MakeGuid("A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5A");

// Two faces of one object; each tells which one it is.
struct ITestAlpha : public IUnknown {
  virtual int STDMETHODCALLTYPE Face() = 0;

 protected:
  ~ITestAlpha() = default;
};
DECLARE_INTERFACE_IID(ITestAlpha, "A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5B")

struct ITestBeta : public IUnknown {
  virtual int STDMETHODCALLTYPE Face() = 0;

 protected:
  ~ITestBeta() = default;
};
DECLARE_INTERFACE_IID(ITestBeta, "A3C1E5F7-9B2D-4F61-8E03-5C7A9B1D3E5C")

inline constexpr int kAlphaFace = 1;
inline constexpr int kBetaFace = 2;

// Exports of the server besides the four Dll* entry points.
typedef LONG (*TestServerLiveObjectsFn)();  // "TestServerLiveObjects": widgets alive now
