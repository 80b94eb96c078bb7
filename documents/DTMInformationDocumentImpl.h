// CDTMInformationDocumentImpl: the DTM information document held as a DOM document (loaded
// with the common FDT prefixes). The context, the DTM's status, tells the frame's FDT version
// and is handed to the device types that GetDeviceType attaches; an object without a context
// (as CreateDTMInformationDocument makes it) acts as for an FDT 1.2 frame.
//
// Every operation but GetDocument and SetContext fails without a document: GetXML with 0x210,
// the version operations with 0x227, the others as a COM error (0x225). The failures leave as
// a CBaseException located at the operation. The object takes no lock; each user keeps its own.
#pragma once

#include "documents/DTMInformationDocument.h"

class IDTMStatus;

class CDTMInformationDocumentImpl : public CDTMInformationDocument {
 public:
  CDTMInformationDocumentImpl() = default;
  ~CDTMInformationDocumentImpl() override = default;
  CDTMInformationDocumentImpl(const CDTMInformationDocumentImpl&) = delete;
  CDTMInformationDocumentImpl& operator=(const CDTMInformationDocumentImpl&) = delete;

  void SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build) override;
  // A missing attribute reads as the empty text, which (as any text that is no unsigned decimal
  // number) fails with 0x226 and the conversion's message.
  void GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build) override;
  void SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                             const _bstr_t& date) override;
  // Without "DtmInfo" and "DtmSchemaPaths" it fails as a COM error.
  void AddSchemaPath(const _bstr_t& busCategory, const _bstr_t& path) override;
  // A device type without element fails with 0x210, a document without "DtmDeviceTypes" as a
  // COM error.
  void AddDeviceType(CDeviceType* deviceType) override;
  _bstr_t GetXML() override;
  // A text that does not parse fails with 0x20E and leaves the object without a document.
  void LoadTemplate(const _bstr_t& xml) override;
  void LoadTemplateFromFile(const _bstr_t& path) override;
  IXMLDOMDocument2Ptr GetDocument() override { return m_Document; }
  LONG GetDeviceTypeCount() override;
  bool GetDeviceType(LONG index, CDeviceType& deviceType) override;
  bool HasDeviceType(CDeviceType& deviceType) override;

  // The DTM's status (not owned).
  void SetContext(IDTMStatus* status) { m_Context = status; }
  // Puts the language text in place of every attribute value that is a text key in braces.
  void Translate();

 private:
  // Whether the frame speaks FDT 1.2.1.
  bool IsFdt121Frame() const;

  IXMLDOMDocument2Ptr m_Document;
  IDTMStatus* m_Context = nullptr;
};
