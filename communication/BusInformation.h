// CBusInformation: where the device sits on its bus, as the "BusInformation" element of an FDT
// parameter document (schema "x-schema:DTMParameterSchema.xml"). The forms: CSlaveAddressInfo
// (HART, element "SlaveAddress") and CMasterSlaveBusInfo (master/slave bus, element
// "MasterSlaveBus"); CreateBusInformation picks one by the FDT protocol id.
//
// The objects take no lock: each is used by one thread at a time.
#pragma once

#include "foundation/CatchCascade.h"
#include "foundation/Persistence.h"
#include "platform/xml/MsXml.h"

class CBusInformation : public IPersistence {
 public:
  CBusInformation() = default;
  ~CBusInformation() override = default;

  // ParseStored, then not modified: a value restored from the data set counts as unchanged.
  void ReadFromXML(const _bstr_t& xml) override;
  // GetXML.
  _bstr_t WriteToXML() override;
  bool IsModified() override { return m_Modified; }
  void ResetModified() override { m_Modified = false; }

  // Reads the form's element out of a whole document text and marks the object modified. True
  // when the document has the element: its values are taken. False when it has none: every value
  // becomes empty. A text that does not load or a bad value throws a CBaseException and leaves
  // every value and the modified flag as they were.
  virtual bool Parse(const _bstr_t& xml) = 0;
  // The "BusInformation" element as text, written directly (not through a DOM).
  virtual _bstr_t GetXML() = 0;
  // Whether the other object is of the same form and names the same place on the bus; the access
  // attributes are not compared. Another form (or none) answers false with a level-1 log line.
  virtual bool IsEqual(CBusInformation* other);
  // A new object of the same form with the same values, modified; the caller owns it.
  virtual CBusInformation* Clone() = 0;
  // A deep copy of the "BusInformation" element of GetXML, in a document of its own.
  virtual IXMLDOMNodePtr GetClonedNode() = 0;

 protected:
  // The access attributes of the FDT data types, which every form carries as text.
  struct Access {
    _bstr_t readAccess{L""};
    _bstr_t writeAccess{L""};
  };

  CBusInformation(const CBusInformation&) = default;
  CBusInformation& operator=(const CBusInformation&) = default;

  // Parse of the text the data set keeps, which is what GetXML wrote: as Parse, except that an
  // empty number reads as the empty value it was written for, so that an object without a place
  // on the bus reads back from its own text.
  virtual bool ParseStored(const _bstr_t& xml) = 0;

  // IsEqual for another object of any form: whether it names the same place (std::bad_cast for
  // another form).
  virtual bool IsSamePlace(CBusInformation& other) = 0;

  // Parse of a form, in the rethrowing guard at the location: loads the text and, when the
  // presence path selects a node, lets read take the form's values out of the document. Only
  // then are the held values replaced (by empty ones for a document without the element) and
  // the object marked modified.
  template <class Values, class Read>
  bool ParseValues(const CodeLocation& location, const _bstr_t& xml, const wchar_t* presencePath, Values& held,
                   Read read) {
    return TryAndRethrow(location, [&] {
      IXMLDOMDocument2Ptr document = LoadDocument(xml);
      bool present = document->selectSingleNode(presencePath) != nullptr;
      Values values = present ? read(document.GetInterfacePtr()) : Values();
      held = values;
      m_Modified = true;
      return present;
    });
  }
  // The text of the attribute, which must exist (0x22E with the path) and be an unsigned decimal
  // number (the conversion's standard exception), or empty where emptyAllowed.
  static _bstr_t ReadNumberText(IXMLDOMDocument2* document, const wchar_t* attributePath, bool emptyAllowed = false);
  // The access attributes of the element, empty where absent.
  static Access ReadAccess(IXMLDOMDocument2* document, const wchar_t* elementPath);

  // The text loaded without validation and with the null namespace manager.
  static IXMLDOMDocument2Ptr LoadDocument(const _bstr_t& xml);
  // GetXML's element copied, with failures leaving as a CBaseException at the location.
  IXMLDOMNodePtr CloneElement(const CodeLocation& location);
  // The start of GetXML up to the form's element name and the blank after it, and its end.
  static _bstr_t ElementStart(const wchar_t* elementName);
  static _bstr_t ElementEnd();
  // name='value' and a blank, the value escaped for a single-quoted attribute.
  static _bstr_t Attribute(const wchar_t* name, const _bstr_t& value);
  // The access attributes that are not empty, in that form.
  static _bstr_t AccessAttributes(const Access& access);

  bool m_Modified = true;
};

// The protocol ids the factory builds itself.
inline constexpr wchar_t kMasterSlaveBusProtocolId[] = L"036D1499-387B-11D4-86E1-00E0987270B9";

// A new object for the protocol id (compared without regard to case): CMasterSlaveBusInfo for
// the master/slave bus, CSlaveAddressInfo for HART, else a clone of the prototype that the
// process-wide registry holds for the id, else null. The caller owns the object.
CBusInformation* CreateBusInformation(const _bstr_t& protocolId);
