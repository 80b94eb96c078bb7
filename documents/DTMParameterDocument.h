// CDTMParameterDocument: the FDT DTM parameter document (schema "x-schema:DTMParameterSchema.xml"):
// the DTM's tag, its data-set and storage state, its device type, its channel references, its
// bus information and its exported variables.
#pragma once

#include "platform/xml/MsXml.h"

class CBusInformation;

class CDTMParameterDocument {
 public:
  // The document filled from the DTM (when the object has a context), as text.
  virtual _bstr_t GetParameters() = 0;
  virtual ~CDTMParameterDocument() = default;
  // The FDT data-set state (0 default, 1 validModified, 2 invalidModified, 3 allDataLoaded; any
  // other value is written as "default") into "//FDT/@fdt:dataSetState" when it exists.
  virtual void SetDataSetState(LONG state) = 0;
  // The state of that attribute; 0 for another text or without it.
  virtual LONG GetDataSetState() = 0;
  // "//FDT/DtmDevice/@fdt:tag"; empty without it. SetTag writes it only when it exists.
  virtual _bstr_t GetTag() = 0;
  virtual void SetTag(const _bstr_t& tag) = 0;
  // The document as text; empty when none is loaded.
  virtual _bstr_t GetXML() = 0;
  // The bus information's element in place of the document's first "BusInformation", under
  // "DtmDevice" behind its channel references.
  virtual void SetBusInformation(CBusInformation* busInformation) = 0;
  // Lets the bus information read its element out of the document; true when it was there.
  virtual bool GetBusInformation(CBusInformation* busInformation) = 0;
  // Replace the document by the text (or the file), loaded without validation, and translate
  // its text keys.
  virtual void LoadTemplate(const _bstr_t& xml) = 0;
  virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
  // A new reference to the document; null when none is loaded.
  virtual IXMLDOMDocument2Ptr GetDocument() = 0;
  // Whether "/FDT/DtmDevice/ExportedVariables" exists.
  virtual bool HasExportedVariables() = 0;
  // "fdt:modifiedInDevice" of the first "FDT" as "1" or "0", created when missing.
  virtual void SetModifiedInDevice(bool modified) = 0;
  // That attribute as a flag ("1"/"true", "0"/"false"/empty/missing); another text throws the
  // standard exception "Input format is not valid".
  virtual bool GetModifiedInDevice() = 0;
};
