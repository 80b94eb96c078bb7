// CDeviceType: one FDT device type, an "fdt:DtmDeviceType" element (prefix fdt for
// "x-schema:FDTDataTypesSchema.xml") held inside a DOM document: either a document of its own
// (ReadFromXML) or the caller's (Attach). It reads the element's attributes, pictures, documents
// and protocols, edits it in place keeping its children in the order of the data-types schema,
// and is kept in the data set as the element's XML text.
//
// Copies share: CopyTo hands the same element, document, status and modified flag to the target,
// so that a change through either object is seen by both. The class takes no lock.
//
// Every operation but the constructors, IsModified, ResetModified, Attach, CopyTo and IsEqual
// throws CBaseException 0x210 when no element is held.
#pragma once

#include "foundation/Persistence.h"
#include "platform/fdt/FdtTypes.h"
#include "platform/xml/MsXml.h"

class IDTMStatus;

// The kind of target of a device-type document.
enum DtmDocumentKind : LONG {
  DtmDocumentKind_file = 0,        // "fdt:DocumentFile", attribute "file"
  DtmDocumentKind_url = 1,         // "fdt:DocumentUrl", attribute "url"
  DtmDocumentKind_executable = 2,  // "fdt:DocumentExe", attributes "file" and "parameters"
};

// The device graphic state that callers pass for a picture of no particular state.
inline constexpr FdtDeviceGraphicState FdtDeviceGraphicState_none = static_cast<FdtDeviceGraphicState>(3);

class CDeviceType : public IPersistence {
 public:
  // No element, no document, no status; modified.
  CDeviceType();
  // Keeps the status and reads the text (ReadFromXML; its failure leaves the constructor); modified.
  CDeviceType(const _bstr_t& xml, IDTMStatus* status);
  ~CDeviceType() override;
  CDeviceType(const CDeviceType&) = delete;
  CDeviceType& operator=(const CDeviceType&) = delete;

  // Loads the text (no validation, common FDT prefixes) into a new document and holds its first
  // "//fdt:DtmDeviceType"; not modified afterwards. A text that does not load, or one without the
  // element (0x20E, the text as additional information), throws a CBaseException located here and
  // keeps what was held.
  void ReadFromXML(const _bstr_t& xml) override;
  // The XML of the element alone. It declares the prefixes it uses also when their declarations
  // stand on an ancestor, so it reads back on its own.
  _bstr_t WriteToXML() override;
  bool IsModified() override;
  void ResetModified() override;

  // Holds the caller's element inside the caller's document (reads and edits then act there) and
  // the status; not modified afterwards. The document's selections must declare the fdt prefix.
  virtual void Attach(IXMLDOMDocument2* document, IXMLDOMNode* element, IDTMStatus* status);
  // A deep copy of the element, of the same document but not inserted anywhere.
  virtual IXMLDOMNodePtr GetNode();

  // The version information's "date"; with formatted the date in the user's short-date format
  // (a value that is no date throws the conversion's COM error). Missing: the empty text.
  virtual _bstr_t GetVerInfo_Date(bool formatted);
  virtual _bstr_t GetVerInfo_Version();
  // Required: without it CBaseException 0x22E with the XPath.
  virtual _bstr_t GetVerInfo_Name();
  virtual _bstr_t GetVerInfo_Vendor();
  virtual _bstr_t GetDeviceTypeInformation();
  virtual _bstr_t GetSubDeviceType();
  virtual void SetSubDeviceType(const _bstr_t& subDeviceType);
  // The numbers are parsed strictly as decimal (CConversions::to_ulong): a missing or empty value
  // throws std::invalid_argument "Input is empty", a malformed one std::runtime_error.
  virtual ULONG GetManufacturerId();
  virtual ULONG GetDeviceTypeId();
  virtual void SetDeviceTypeId(ULONG deviceTypeId);
  // A DTMProtocolsSchema document of the bus categories marked "supported"; CBaseException 0x218
  // when there is none.
  virtual _bstr_t ExtractSupportedProtocols();
  // The same of the categories marked "required" and, after them, of those without any entry,
  // which first get an explicit "required" entry in the held document (the modified flag stays).
  // 0x218 when there is none; the result is validated.
  virtual _bstr_t ExtractRequiredProtocols();
  // The target releases what it held and shares this object's element, document, status and
  // modified flag.
  virtual void CopyTo(CDeviceType& target);
  // Whether both elements carry the same attributes at the same element paths (CXMLComparer). A
  // missing element on either side fails with the COM error E_POINTER.
  virtual bool IsEqual(CDeviceType& other);
  virtual _bstr_t GetDeviceTypeInformationPath();
  virtual _bstr_t GetDtmDevTypeID();
  virtual ULONG GetDtmDevTypeIDVersion();
  // The "path" of the icon or bitmap of the state; the empty text when none matches. A single
  // icon without (or with an empty) state serves every state; bitmaps have no such rule.
  // Failures after the element check are logged and give the empty text.
  virtual _bstr_t GetDeviceIcon(FdtDeviceGraphicState state);
  virtual _bstr_t GetDeviceBitmap(FdtDeviceGraphicState state);
  // The first document of the classification (and of the language, when languageId is not 0 and
  // some document names a language): its label, kind, target and, for an executable, its
  // parameters. Outputs that do not apply keep the caller's values. False when there is none or
  // it has no target; failures after the element check are logged and give false.
  virtual bool GetDtmDocument(FdtDocumentClassification classification, ULONG languageId, DtmDocumentKind& kind,
                              _bstr_t& label, _bstr_t& target, _bstr_t& parameters);
  // The "dataSetID" of the current data-set format; empty when missing or on a (logged) failure.
  virtual _bstr_t GetCurrentDataSetFormat();
  // Writes the file's content to "deviceTypeInformation" (UTF-8, or Latin-1 where the bytes are no
  // UTF-8) and, under an FDT 1.2.1 frame, the path to "deviceTypeInformationPath". Failures after
  // the element check, a missing file (0x23C) among them, are logged, not passed on.
  virtual void SetDeviceTypeInformationFromFile(const _bstr_t& path);
  // The three setters log their failures after the element check instead of passing them on.
  virtual void SetDeviceTypeInformationFromString(const _bstr_t& information);
  virtual void SetDtmDevTypeID(const _bstr_t& dtmDevTypeID);
  virtual void SetDtmDevTypeIDVersion(INT version);
  // Creates the version information when missing and sets "name", "vendor", "version" and
  // "date"; failures leave as a CBaseException located here.
  virtual void SetVersionInfo(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                              const _bstr_t& date);
  // With FdtDeviceGraphicState_none an existing icon without state gets the path; otherwise a new
  // icon goes in front of the existing ones.
  virtual void AddDeviceIcon(FdtDeviceGraphicState state, const _bstr_t& path);
  virtual void AddDeviceBitmap(FdtDeviceGraphicState state, const _bstr_t& path);
  // A new first document of "fdt:DtmDocuments" ("documentLanguageId" only when languageId is not
  // 0). A kind outside the three fails as a COM error and adds nothing.
  virtual void AddDtmDocument(FdtDocumentClassification classification, ULONG languageId, DtmDocumentKind kind,
                              const _bstr_t& label, const _bstr_t& target, const _bstr_t& parameters);
  // A new first category of "fdt:BusCategories"; communicationTypes 0 supported, 1 required, 2
  // both ("supported" first), anything else no entry.
  virtual void AddBusCategory(const _bstr_t& busCategory, const _bstr_t& busCategoryName, LONG communicationTypes);
  // Sets the one current data-set format, creating "fdt:DataSetFormats" when missing.
  virtual void AddCurrentDataSetFormat(const _bstr_t& dataSetID, const _bstr_t& description);
  // Appends a supported format; without "fdt:DataSetFormats" it only logs that the current format
  // comes first.
  virtual void AddSupportedDataSetFormat(const _bstr_t& dataSetID, FdtLevelOfSupport levelOfSupport,
                                         const _bstr_t& description);

  // Whether a bus category names the protocol id (compared without regard to case).
  bool HasProtocol(const _bstr_t& protocolId);
  // A new reference to the held document; null when there is none.
  IXMLDOMDocument2Ptr GetDocument() const { return m_Document; }

 private:
  // Throws CBaseException 0x210 at the function when no element is held.
  void CheckElement(const wchar_t* function, LONG line) const;
  // After the element check: the value of the node the XPath selects from the element.
  _bstr_t ReadValue(const wchar_t* function, LONG line, const wchar_t* xpath, bool required = false);
  // After the element check: sets the element's attribute and the modified flag; the logged form
  // logs a failure of the write instead of passing it on.
  void WriteAttribute(const wchar_t* function, LONG line, const wchar_t* name, const _bstr_t& value);
  void WriteAttributeLogged(const wchar_t* function, LONG line, const wchar_t* name, const _bstr_t& value);
  // A new element of the held document in the fdt namespace; 0x203 at the function when the
  // document gives none.
  IXMLDOMNodePtr CreateElement(const wchar_t* qualifiedName, const wchar_t* function, LONG line);
  // Inserts a new child of the element behind the children that precede it in the schema order.
  void InsertInOrder(IXMLDOMNode* child, size_t predecessorCount);
  // The container child (".//" + name) of the element, created and inserted in order when missing.
  IXMLDOMNodePtr FindOrCreateContainer(const wchar_t* qualifiedName, size_t predecessorCount, const wchar_t* function,
                                       LONG line);
  // The protocols document around the XML of the categories.
  static _bstr_t ProtocolsDocument(const _bstr_t& categories);

  IXMLDOMNodePtr m_Element;
  IXMLDOMDocument2Ptr m_Document;
  bool m_Modified = true;
  IDTMStatus* m_Status = nullptr;
};
