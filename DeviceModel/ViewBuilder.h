// IViewBuilder / CViewBuilder: the writer of the ViewData document, the current data of many
// controls at once. Each control gives one ControlData element: a parameter control its full
// description from the description builder, a method button a short element that names the
// method. Two forms: the controls of a ListOfControls document (with preEditActionFlag on the
// root), and the controls of one view of a layout description. Attribute values that are text
// keys in braces become language texts, except the parameters' values.
//
// The builder keeps the request's memory in a member and has no lock: the user-interface service
// serialises its requests.
#pragma once

#include <functional>

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/xml/MsXml.h"

class IOperations;
class IParameterDescriptionBuilder;
class IVirtualMemory;

class IViewBuilder {
 public:
  virtual ~IViewBuilder() = default;
  // ViewData of the controls listed in a ListOfControls document, also left in viewData.
  virtual _bstr_t GetViewData(_bstr_t& viewData, const _bstr_t& listOfControls) = 0;
  // ViewData of the controls of the view with the id in the layout description.
  virtual _bstr_t GetViewData(_bstr_t& viewData, const _bstr_t& layout, LONG viewId) = 0;
  // Not owned; passed on to the description builder.
  virtual void SetVirtualMemory(IVirtualMemory* memory) = 0;
  // Not owned.
  virtual void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) = 0;
};

inline constexpr const wchar_t* EMPTY_VIEW_DATA_TEXT = L"<ViewData />";

// Calls visit, in document order, for each control of a layout's view that has a "tag" attribute
// (its text may be empty), with the control and that attribute. The controls are the view's
// element children; their own children (the choices of an option control) are not visited.
void ForEachTaggedControl(const IXMLDOMNodePtr& view,
                          const std::function<void(const IXMLDOMNodePtr& control, const IXMLDOMNodePtr& tag)>& visit);

class CViewBuilder : public IViewBuilder {
 public:
  // None is owned; the operations may be null (then a view's method buttons give nothing).
  CViewBuilder(IParameterDescriptionBuilder* descriptionBuilder, IOperations* operations, IVirtualMemory* memory);
  ~CViewBuilder() override = default;
  CViewBuilder(const CViewBuilder&) = delete;
  CViewBuilder& operator=(const CViewBuilder&) = delete;

  // Never throw: a failure is logged ("Error in GetViewData()") and answers "<ViewData />".
  _bstr_t GetViewData(_bstr_t& viewData, const _bstr_t& listOfControls) override;
  _bstr_t GetViewData(_bstr_t& viewData, const _bstr_t& layout, LONG viewId) override;
  void SetVirtualMemory(IVirtualMemory* memory) override;
  void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) override {
    m_pDescriptionBuilder = builder;
  }

  IVirtualMemory* GetVirtualMemory() const { return m_pMemory; }
  IParameterDescriptionBuilder* GetParameterDescriptionBuilder() const { return m_pDescriptionBuilder; }

  // The text of the value (VariantChangeType to VT_BSTR); a failed conversion throws the
  // _com_error of its HRESULT.
  static _bstr_t VariantToString(const _variant_t& value);

 protected:
  // Parses the raw text, puts language texts in place of the keys in braces of every attribute
  // but the ControlData values, and keeps the document's text as the result text.
  void TranslateViewData();

 private:
  // The ControlData element of a method button for the method named by the tag.
  _bstr_t MethodButtonElement(const _bstr_t& tag);
  // The result text, or "<ViewData />" when it is empty, also left in viewData.
  _bstr_t Answer(_bstr_t& viewData);

  IVirtualMemory* m_pMemory;
  IParameterDescriptionBuilder* m_pDescriptionBuilder;
  IOperations* m_pOperations;
  _bstr_t m_RawText;
  _bstr_t m_ResultText;
};
