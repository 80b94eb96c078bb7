// The layout builder: the layout descriptions of a layout file, one per ProgID of a user interface
// and optionally a default, handed out with their text keys translated. Beside it,
// BuildMethodPageParameterControl adds to a method page the control that suits a parameter.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class CMethodPageLayoutBuilder;
class CParameterBase;
class IVirtualMemory;

class ILayoutBuilder {
 public:
  virtual ~ILayoutBuilder() = default;
  // Loads the whole file; a failure throws CBaseException.
  virtual void LoadLayoutFile(const _bstr_t& path) = 0;
  // The translated UILayoutDescription for the ProgID, or "<UILayoutDescription />".
  virtual _bstr_t GetLayoutDescription(const _bstr_t& progId) = 0;
  virtual void SetVirtualMemory(IVirtualMemory* memory) = 0;
};

// Loads the file once; every request selects and translates again, so a change of language shows
// at the next request. Keeps the texts of the last request, so requests must not overlap (the
// service serialises them).
class CLayoutBuilder : public ILayoutBuilder {
 public:
  CLayoutBuilder() = default;
  ~CLayoutBuilder() override = default;
  CLayoutBuilder(const CLayoutBuilder&) = delete;
  CLayoutBuilder& operator=(const CLayoutBuilder&) = delete;

  // Loads the file with validation requested (a file that declares no schema is not checked
  // against one). An unreadable or unparsable file throws the loader's 0x20E; every failure leaves
  // as a CBaseException located in "CDTMCoreImpl::InitializeDeviceModel" in front of its chain.
  void LoadLayoutFile(const _bstr_t& path) override;
  // The first UILayoutDescription, at any depth in document order, whose progId is the ProgID
  // (the same text, case-sensitive), else the first without a progId, else none. Without a loaded
  // file it throws _com_error E_POINTER; a failure of the translation passes on.
  _bstr_t GetLayoutDescription(const _bstr_t& progId) override;
  // Kept; the layouts of a file do not depend on the memory.
  void SetVirtualMemory(IVirtualMemory* memory) override { m_pMemory = memory; }

  IVirtualMemory* GetVirtualMemory() const { return m_pMemory; }

 private:
  // The selected layout with every attribute value that is a key in braces replaced by its
  // language text.
  void TranslateLayout();

  IXMLDOMDocument2Ptr m_LayoutDocument;
  // The last answer, and the XML text of the element it was translated from.
  _bstr_t m_TranslatedLayout;
  _bstr_t m_SelectedLayout;
  IVirtualMemory* m_pMemory = nullptr;
};

// A primitive parameter gets its control under the page's current view, with the parameter id as
// tag and the label (the language text of the parameter's label key when the label is empty);
// the control becomes the current control. By value type: the numeric control (the integer types
// up to 32 bits, float and double), a combo box without choices (index and enumeration types; the
// page's ControlData carries the choices), a bit-enumeration control with one bit enumerator per
// entry, a packed-ASCII or a text control without a string length, a date picker (date and custom
// date). Other value types and other kinds add nothing. Nothing is caught.
void BuildMethodPageParameterControl(const _bstr_t& label, CParameterBase* parameter,
                                     CMethodPageLayoutBuilder* pageBuilder, LONG controlId);
