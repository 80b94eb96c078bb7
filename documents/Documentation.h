// CDocumentation: the DTM's FDT documentation document (schema
// "x-schema:DTMDocumentationSchema.xml"), which the frame prints or shows for a device: a title,
// the DTM's version information and a tree of named lists of documented variables, each
// variable with its display text, an optional status, its unit and its range.
//
// The writer keeps a current list, which receives new lists and variables, and a current
// variable, which receives the unit and the range. Within a list the nested lists come before
// the variables, and within a variable the unit before the range, whatever the order of the
// calls. Nothing is caught: misuse throws CBaseException 0x210, DOM failures _com_error. One
// documentation request builds one document on one thread.
#pragma once

#include "platform/xml/MsXml.h"

class CDocumentation {
 public:
  CDocumentation() = default;
  virtual ~CDocumentation() = default;
  CDocumentation(const CDocumentation&) = delete;
  CDocumentation& operator=(const CDocumentation&) = delete;

  // Loads the template with validation (a failure throws the loader's 0x20E) in place of any
  // earlier document and fills its title, version information and the name of its top list,
  // which becomes the current list.
  void Initialize(const _bstr_t& title, const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                  const _bstr_t& date, const _bstr_t& variablesName);
  // Opens a nested list in the current list, behind its other lists and in front of its
  // variables, and makes it current. 0x210 without a document.
  void PushVariableList(const _bstr_t& name);
  // Returns to the enclosing list; at the top list it stays there. Never throws.
  void PopVariableList();
  // Appends a variable to the current list and makes it current. A status flag other than 0
  // writes fdt:statusFlag (1 "ok", 2 "warning", 3 "error", 4 "invalid", any other the empty
  // text). 0x210 without a current list.
  void AddDocumentVariable(const _bstr_t& name, const _bstr_t& display, LONG statusFlag);
  // Puts the unit in front of the current variable's children; an empty unit adds nothing. 0x210
  // without a current variable (none after Initialize, PushVariableList and PopVariableList).
  void AddUnit(const _bstr_t& unit);
  // Puts the range behind the current variable's unit. Both bounds are written when one of them
  // is given, none when both are empty. 0x210 without a current variable.
  void AddRange(const _bstr_t& lower, const _bstr_t& upper);
  // The document's text, not validated; the empty text without a document.
  _bstr_t GetXML();

 private:
  // A new DocumentVariables or DocumentVariable element in the document's own namespace.
  IXMLDOMElementPtr CreateDocumentationElement(const wchar_t* name);

  IXMLDOMDocument2Ptr m_Document;
  IXMLDOMElementPtr m_CurrentList;
  IXMLDOMElementPtr m_CurrentVariable;
};
