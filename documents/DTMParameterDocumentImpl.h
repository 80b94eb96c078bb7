// CDTMParameterDocumentImpl: the DTM parameter document held as a DOM document (loaded without
// prefix declarations: a prefix in a path is the prefix as the document writes it). Without a
// text it holds the built-in template. With a context, the DTM object, GetParameters first fills
// the document from the DTM: tag, storage state, data-set state, device type, channel references,
// for an FDT 1.2.1 frame the modified-in-device flag, and last the core's part.
//
// Without a document: GetXML is empty, GetDocument null, SetDataSetState and SetTag change
// nothing, the readers and SetModifiedInDevice fail with 0x227, SetBusInformation and
// HasExportedVariables as a COM error, GetParameters with a context with 0x210.
//
// The object takes no lock: the DTM's own document is used on the thread of the frame's call,
// the other users make objects of their own.
#pragma once

#include "documents/DTMParameterDocument.h"
#include "platform/fdt/FdtInterfaces.h"

class IParameterDocumentContext;

class CDTMParameterDocumentImpl : public CDTMParameterDocument {
 public:
  // The built-in template: an empty device type and a device with an empty tag.
  static const wchar_t kTemplate[];

  CDTMParameterDocumentImpl() = default;
  ~CDTMParameterDocumentImpl() override = default;
  CDTMParameterDocumentImpl(const CDTMParameterDocumentImpl&) = delete;
  CDTMParameterDocumentImpl& operator=(const CDTMParameterDocumentImpl&) = delete;

  // Fails as a CBaseException located here (and at the filling step that failed); a document
  // without "FDT" or "DtmDevice" fails with 0x225.
  _bstr_t GetParameters() override;
  void SetDataSetState(LONG state) override;
  LONG GetDataSetState() override;
  _bstr_t GetTag() override;
  void SetTag(const _bstr_t& tag) override;
  _bstr_t GetXML() override;
  void SetBusInformation(CBusInformation* busInformation) override;
  bool GetBusInformation(CBusInformation* busInformation) override;
  // A text that does not parse fails with 0x20E and leaves the object without a document.
  void LoadTemplate(const _bstr_t& xml) override;
  void LoadTemplateFromFile(const _bstr_t& path) override;
  IXMLDOMDocument2Ptr GetDocument() override { return m_Document; }
  bool HasExportedVariables() override;
  void SetModifiedInDevice(bool modified) override;
  bool GetModifiedInDevice() override;

  // Keeps the context (not owned; null for none) and loads the text, or the built-in template
  // when the text is empty.
  void Initialize(IParameterDocumentContext* context, const _bstr_t& xml);
  // Fills the document from the context; nothing without one.
  void FillTemplate();
  void FillTag();
  void FillStorageState();
  void FillDataSetState();
  void FillModifiedInDevice();
  void FillDeviceType();
  void FillChannels();
  // Describes the channel in the reference: its bus categories and its modes.
  void FillChannelInformation(IFdtChannel* channel, IXMLDOMNode* reference);
  // Puts the language text in place of every attribute value that is a text key in braces.
  void Translate();

 private:
  // Whether an "fdt:ChannelReference" of the document has the id as its "idref" (exact).
  bool HasChannelReference(const _bstr_t& id);

  IXMLDOMDocument2Ptr m_Document;
  IParameterDocumentContext* m_Context = nullptr;
};
