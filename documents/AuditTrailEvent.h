// CAuditTrailEvent: one FDT audit-trail event document (schema
// "x-schema:DTMAuditTrailSchema.xml") for the frame's audit trail: a function event (a function
// was carried out) or a variable event (a named value changed from one text to another).
//
// Each initialization starts from a fresh template, so a second one replaces the earlier event.
// The texts are checked against the schemas only when the XML is taken. An event object lives on
// the one thread that builds and sends it.
#pragma once

#include "platform/xml/MsXml.h"

class CAuditTrailEvent {
 public:
  CAuditTrailEvent() = default;
  virtual ~CAuditTrailEvent() = default;
  CAuditTrailEvent(const CAuditTrailEvent&) = delete;
  CAuditTrailEvent& operator=(const CAuditTrailEvent&) = delete;

  // The event becomes a function event with the function's display text. A template that does
  // not load is logged; the operation then throws CBaseException 0x210.
  void InitFunctionEvent(const _bstr_t& display);
  // The event becomes a variable event: the value's name, the old and the new value text.
  void InitVariableEvent(const _bstr_t& name, const _bstr_t& changedFrom, const _bstr_t& changedTo);
  // The document's text after validating it against the loader's schemas: 0x210 before any
  // initialization succeeded, 0x20E when the text does not validate.
  _bstr_t GetXML();

 private:
  static constexpr LONG kFunctionEvent = 0;
  static constexpr LONG kVariableEvent = 1;

  // Drops the held document and loads the template of the kind; a failure is logged and leaves
  // the object without a document.
  void LoadTemplate(LONG kind);

  LONG m_Kind = kFunctionEvent;
  IXMLDOMDocument2Ptr m_Document;
};
