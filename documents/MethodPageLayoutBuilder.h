// CMethodPageLayoutBuilder: writes the layout of a page that the online user interface renders
// (a method page, the page before an edit action) into a DOM document that the caller owns: the
// UILayoutDescription element with its ApplicationArea, GenericView elements and the generic
// controls inside them, with the decorations a control carries.
//
// A caller builds on its document, creates a view, then adds controls, decorating each right
// after adding it: controls go to the view created last, decorations to the control added last.
// Nothing is caught: a failing DOM call raises _com_error, and so does an operation that needs
// the document or a view while there is none (E_POINTER). The decorations do nothing, or answer
// false, without a control. A builder belongs to the one thread that builds its page.
#pragma once

#include "platform/xml/MsXml.h"

class CMethodPageLayoutBuilder {
 public:
  // Takes a reference to the document and finds its UILayoutDescription, or appends one to the
  // document node (which fails when the document has another document element).
  explicit CMethodPageLayoutBuilder(IXMLDOMDocument* document);
  ~CMethodPageLayoutBuilder() = default;
  CMethodPageLayoutBuilder(const CMethodPageLayoutBuilder&) = delete;
  CMethodPageLayoutBuilder& operator=(const CMethodPageLayoutBuilder&) = delete;

  // Appends a GenericView to the ApplicationArea (found anywhere in the document, else appended
  // to the layout root) and makes it the current view. Layout kind 1 is "DummyLayout", every
  // other kind "SingleColumnLayout"; autoSizeLables and a helpContextId other than 0 add their
  // attributes. The current control stays.
  IXMLDOMElementPtr CreateGenericView(UINT viewId, LONG layoutKind, bool autoSizeLables, ULONG helpContextId);

  // The controls: each is appended to the current view and becomes the current control.
  IXMLDOMElementPtr AddCaptionControl(UINT controlId, const _bstr_t& label);
  // The tag only when it is not empty.
  IXMLDOMElementPtr AddStaticTextControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label);
  // The tag always; stringLength only when greater than 0 (callers without a length pass -1).
  IXMLDOMElementPtr AddTextControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label, LONG stringLength);
  IXMLDOMElementPtr AddPackedAsciiControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label, LONG stringLength);
  // With an empty BitEnumeratorList / ChoiceCollection child.
  IXMLDOMElementPtr AddBitEnumeratedControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label);
  IXMLDOMElementPtr AddComboBoxControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label);
  IXMLDOMElementPtr AddButtonControl(UINT controlId, const _bstr_t& tag, const _bstr_t& label, ULONG actionId);

  // Append an OverwriteSize (controlWidth and controlHeight, each only when greater than 0) or an
  // OverwriteLabelLines (labelLines only when not 0) to the current control, even when no
  // attribute qualifies.
  void SetOverwriteSize(LONG width, LONG height);
  void SetOverwriteLabelLines(UINT labelLines);
  // Sets groupType on the current control.
  bool SetGroupType(LONG groupType);
  // One BitEnumerator (status "ok") when the current control is a bit-enumeration control.
  bool AddBitEnumerators(const _bstr_t& label, ULONG value, const _bstr_t& tooltip);
  // One Choice when the current control is a combo box.
  bool AddChoices(const _bstr_t& caption, const _bstr_t& tag);

  // The text of the whole document.
  _bstr_t GetXML();

 private:
  // The method pages that ask for a value add their own value controls (numeric, date picker).
  friend class CBuiltInGetParameterValue;

  void EnsureLayoutRoot();
  void EnsureApplicationArea();
  // A new control element in the current view, with controlId and label, made current.
  IXMLDOMElementPtr AddControl(const wchar_t* name, UINT controlId, const _bstr_t& label);
  IXMLDOMElementPtr CreateElement(const wchar_t* name);

  IXMLDOMDocumentPtr m_Document;
  IXMLDOMElementPtr m_CurrentView;
  IXMLDOMElementPtr m_CurrentControl;
  IXMLDOMElementPtr m_ApplicationArea;
  IXMLDOMElementPtr m_LayoutRoot;
};

// Decorations of any control node of any document; new elements come from the node's document.
// Finds the node's Validator child or appends one, then sets type ("numericRange_double" for kind
// 1, "numericRange" for any other), min and max: a second call overwrites the first's values.
void AddNumericRangeValidator(IXMLDOMNode* node, LONG kind, const _bstr_t& min, const _bstr_t& max);
// Appends one Choice to the node's ChoiceCollection (appended when missing).
void AddChoiceCollection(IXMLDOMNode* node, const _bstr_t& caption, const _bstr_t& tag);
// Appends one BitEnumerator to the node's BitEnumeratorList (appended when missing).
void AddBitEnumeratorList(IXMLDOMNode* node, const _bstr_t& label, ULONG value, const _bstr_t& tooltip,
                          const _bstr_t& status);
