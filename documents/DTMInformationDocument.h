// CDTMInformationDocument: the FDT DTM information document (schema
// "x-schema:DTMInformationSchema.xml") that the frame receives when it asks for the DTM's
// information: the FDT version, the DTM's version information, its schema paths and its device
// types. The document has no built-in template: its text comes from the caller or from a file.
#pragma once

#include "platform/xml/MsXml.h"

class CDeviceType;

class CDTMInformationDocument {
 public:
  virtual ~CDTMInformationDocument() = default;

  // The attributes of the first "FDTVersion": major and minor always, release and build only for
  // an FDT 1.2.1 frame. Without the element nothing is written.
  virtual void SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build) = 0;
  // The same attributes read as decimal numbers; release and build are 0 for an FDT 1.2 frame.
  virtual void GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build) = 0;
  // The attributes of "//DtmInfo/fdt:VersionInformation"; without the element nothing is written.
  virtual void SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                                     const _bstr_t& date) = 0;
  // A new first "DtmSchemaPath" of "DtmSchemaPaths", which is created behind the version elements
  // of "DtmInfo" when missing.
  virtual void AddSchemaPath(const _bstr_t& busCategory, const _bstr_t& path) = 0;
  // A copy of the device type's element as the last child of "DtmDeviceTypes"; null adds nothing.
  virtual void AddDeviceType(CDeviceType* deviceType) = 0;
  virtual _bstr_t GetXML() = 0;
  // Replaces the document by the text (or the file), loaded without validation, and translates
  // its text keys.
  virtual void LoadTemplate(const _bstr_t& xml) = 0;
  virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
  // A new reference to the document; null when none is loaded.
  virtual IXMLDOMDocument2Ptr GetDocument() = 0;
  // Every "fdt:DtmDeviceType" of the document, wherever it stands.
  virtual LONG GetDeviceTypeCount() = 0;
  // Attaches the device type to the entry of "DtmDeviceTypes" at the index (from 0), so that it
  // reads and edits that element of this document. False when there is no such entry.
  virtual bool GetDeviceType(LONG index, CDeviceType& deviceType) = 0;
  // Whether an entry has the device type's "dtmDevTypeID" and version-information name (exact).
  virtual bool HasDeviceType(CDeviceType& deviceType) = 0;
};
