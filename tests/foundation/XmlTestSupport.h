// Helpers of the XML tests: a COM-initialized test thread, a fixture folder, and a schema
// collection that records what the loader asks of it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/BaseException.h"
#include "platform/com/ComApi.h"
#include "platform/xml/MsXml.h"

// Every DOM test runs on a thread that has initialized COM.
class ComThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

// A folder of its own below the build folder, removed with the object.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& name)
      : m_Path(std::filesystem::path(PROJECT_BINARY_ROOT) / "test-tmp" /
               (name + "-" + std::to_string(getpid()) + "-" + std::to_string(++Counter()))) {
    std::filesystem::remove_all(m_Path);
    std::filesystem::create_directories(m_Path);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  const std::filesystem::path& Path() const { return m_Path; }
  std::wstring WidePath() const { return m_Path.wstring(); }
  // Writes a file (creating its folders) at a path relative to the folder.
  void Write(const std::string& relative, const std::string& content = "") const {
    std::filesystem::path file = m_Path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

 private:
  static std::atomic<int>& Counter() {
    static std::atomic<int> counter{0};
    return counter;
  }
  std::filesystem::path m_Path;
};

// A schema collection that keeps the locations it is given under their namespaces, in order; an
// add whose location contains the failing text fails.
class RecordingSchemaCollection final : public IXMLDOMSchemaCollection {
 public:
  std::vector<std::pair<std::wstring, std::wstring>> added;  // namespace, location
  std::vector<std::wstring> asked;                            // namespaces passed to get
  std::wstring failingLocation;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(IDispatch) || iid == IID_IXMLDOMSchemaCollection) {
      *object = static_cast<IXMLDOMSchemaCollection*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_References;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE raw_add(BSTR namespaceURI, VARIANT location) override {
    std::wstring where = location.vt == VT_BSTR ? _bstr_t(location.bstrVal).wstr() : L"";
    if (!failingLocation.empty() && where.find(failingLocation) != std::wstring::npos) return E_FAIL;
    added.emplace_back(_bstr_t(namespaceURI).wstr(), where);
    return S_OK;
  }
  // Answers the document node of a new document for a namespace that was added, else nothing.
  HRESULT STDMETHODCALLTYPE raw_get(BSTR namespaceURI, IXMLDOMNode** schema) override {
    *schema = nullptr;
    std::wstring uri = _bstr_t(namespaceURI).wstr();
    asked.push_back(uri);
    for (auto& entry : added)
      if (entry.first == uri) {
        IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
        *schema = document.Detach();
        return S_OK;
      }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE raw_remove(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_length(LONG* length) override {
    *length = static_cast<LONG>(added.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_namespaceURI(LONG index, BSTR* uri) override {
    if (index < 0 || index >= static_cast<LONG>(added.size())) return E_INVALIDARG;
    *uri = SysAllocString(added[index].first.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE raw_addCollection(IXMLDOMSchemaCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown**) override { return E_NOTIMPL; }

  std::vector<std::wstring> AddedNamespaces() const {
    std::vector<std::wstring> names;
    for (auto& entry : added) names.push_back(entry.first);
    return names;
  }

 private:
  ~RecordingSchemaCollection() = default;
  ULONG m_References = 1;
};

// Runs the body and answers the CBaseException it throws (one that is not set when none).
template <class Body>
CBaseException CaughtBaseException(Body&& body) {
  try {
    body();
  } catch (const CBaseException& error) {
    return error;
  }
  return CBaseException();
}
