// The DTM base's channel administration as a recording stand-in whose channels keep what they
// are given: their id, protocols and channel parameter document.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "dtmbase/ChannelAdministration.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "platform/com/AtlCom.h"
#include "platform/fdt/DtmPelliumLib.h"

namespace devicemodel_test {

// A channel that keeps its id, its protocols and its parameter document; it refuses the document
// when its id is in the refused set.
class FakeChannel : public CComObjectRootEx<CComSingleThreadModel>, public IChannelConfiguration, public IFdtChannel {
 public:
  // A query for IDispatch goes through the IChannelConfiguration base. The dispatch methods below
  // are stubs, so callers reach this object through its interfaces directly and not by name.
  BEGIN_COM_MAP(FakeChannel)
  COM_INTERFACE_ENTRY(IChannelConfiguration)
  COM_INTERFACE_ENTRY2(IDispatch, IChannelConfiguration)
  COM_INTERFACE_ENTRY(IFdtChannel)
  END_COM_MAP()

  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    // A null count pointer is tolerated. Zero matches GetTypeInfo, which has nothing to hand out.
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  STDMETHOD(SetParameterXML)(BSTR text) override {
    // The refusal goes by the id held at this moment, so SetChannelId has to come first; until
    // then the id is empty. A refused call leaves the earlier document in place.
    if (refused && refused->count(id)) return E_FAIL;
    document = _bstr_t(text).wstr();
    return S_OK;
  }
  STDMETHOD(GetParameterXML)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(IsChannelProtected)(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHOD(GetChannelModes)(LONG*) override { return E_NOTIMPL; }
  STDMETHOD(GetChannelId)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(SetChannelId)(BSTR text) override {
    // The refused set and the lookups in RecordingChannels go by this id, and a second call
    // replaces it.
    id = _bstr_t(text).wstr();
    return S_OK;
  }
  STDMETHOD(GetChannelTag)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(SetChannelTag)(BSTR) override { return E_NOTIMPL; }
  STDMETHOD(GetSupportedProtocolsXML)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(AddSupportedProtocol)(BSTR protocolId, BSTR protocolName) override {
    // Each call adds one entry "id|name" in call order, and repeated protocols are kept.
    protocols.push_back(_bstr_t(protocolId).wstr() + L"|" + _bstr_t(protocolName).wstr());
    return S_OK;
  }
  STDMETHOD(ReservedOperation1)(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) override { return E_NOTIMPL; }
  STDMETHOD(ReservedOperation2)(VARIANT, VARIANT) override { return E_NOTIMPL; }

  STDMETHOD(GetChannelPath)(FdtXPath*) override { return E_NOTIMPL; }
  STDMETHOD(GetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument*) override { return E_NOTIMPL; }
  STDMETHOD(SetChannelParameters)(FdtXPath, FdtUUIDString, FdtXmlDocument, VARIANT_BOOL*) override { return E_NOTIMPL; }

  std::wstring id;
  std::vector<std::wstring> protocols;
  std::wstring document;
  // Borrowed from the RecordingChannels that made the channel, which must outlive its use here.
  // Null means that no document is refused.
  const std::set<std::wstring>* refused = nullptr;
};

// The channel administration: records its calls, makes FakeChannels, keeps the entered ones.
class RecordingChannels : public IChannelAdministration {
 public:
  // The call is recorded for any channel, but only one made by CreateChannel gets into entered.
  // Adding the same channel twice enters it twice.
  void AddChannel(const _bstr_t& name, IUnknown* channel) override {
    calls.push_back(L"Add " + name.wstr());
    for (FakeChannel* made : created)
      if (static_cast<IChannelConfiguration*>(made) == IChannelConfigurationPtr(channel).GetInterfacePtr())
        entered.push_back(made);
  }
  // Records the arguments as one line: modes 3 with an owner, no handlers and context 0 gives
  // "Create 3 owner 0". The word "handlers" appears once, whether one handler is given or both.
  IFdtChannelPtr CreateChannel(LONG modes, CDTMBase* owner, IChannelRequestHandler* requestHandler,
                               IChannelParameterHandler* parameterHandler, LONG handlerContext) override {
    calls.push_back(L"Create " + std::to_wstring(modes) + (owner ? L" owner" : L"") +
                    (requestHandler || parameterHandler ? L" handlers" : L"") + L" " + std::to_wstring(handlerContext));
    CComObject<FakeChannel>* channel = nullptr;
    if (FAILED(CComObject<FakeChannel>::CreateInstance(&channel)) || !channel) return IFdtChannelPtr();
    // The channel gets the address of the set and not a copy, so ids that a test adds later still
    // count for channels already made.
    channel->refused = &refused;
    // CreateInstance returns the object with a reference count of zero; this pointer takes the
    // first reference.
    IFdtChannelPtr held(static_cast<IFdtChannel*>(channel));
    // This reference keeps the object alive after the caller lets go, which the raw pointers in
    // created and entered rely on.
    kept.push_back(held);
    created.push_back(channel);
    return held;
  }
  IFdtChannelCollectionPtr GetChannelDictionary() override { return IFdtChannelCollectionPtr(); }
  // Only the entered list is emptied. The channels stay in created and kept, so they can be
  // inspected or added again.
  void InvokeOnChannelDictionary() override {
    calls.push_back(L"Reset");
    entered.clear();
  }

  // The ids of the entered channels, in order.
  std::vector<std::wstring> EnteredIds() const {
    std::vector<std::wstring> ids;
    for (const FakeChannel* channel : entered) ids.push_back(channel->id);
    return ids;
  }
  // Answers the first match in order of entry, or null; Selected accepts that null.
  const FakeChannel* Entered(const std::wstring& id) const {
    for (const FakeChannel* channel : entered)
      if (channel->id == id) return channel;
    return nullptr;
  }

  std::vector<std::wstring> calls;
  std::set<std::wstring> refused;
  std::vector<IFdtChannelPtr> kept;
  std::vector<FakeChannel*> created;
  std::vector<FakeChannel*> entered;
};

// The value of the first node the path selects in the channel's document; "<none>" without one.
inline std::wstring Selected(const FakeChannel* channel, const wchar_t* path) {
  // Tells a channel that was not found from a document in which the path selects nothing.
  if (!channel) return L"<no channel>";
  IXMLDOMDocument2Ptr document =
      GetXMLLoader()->LoadFromString(channel->document.c_str(), false, GetNullNamespaceManager());
  IXMLDOMNodePtr node = document ? document->selectSingleNode(path) : nullptr;
  return node ? node->Gettext().wstr() : L"<none>";
}

}  // namespace devicemodel_test
