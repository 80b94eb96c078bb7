/*
 * Reads a page's XML once into plain members for printing, and parses the same text again whenever
 * an answer has to be written into it. The constructor walks the layout's controls in document
 * order, so order decides which caption is the title and which control takes the value. Answer
 * turns a typed text into a button and perhaps a value, and Respond puts both into the fresh copy.
 * The MSXML wrappers throw _com_error; the constructor turns that into a fault and Respond into an
 * empty result. COM must be initialized on the calling thread, or no document can be created.
 */
#include "frame/ConsoleMethodPage.h"

#include "platform/com/ComError.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/MsXml.h"

namespace frame {

IXMLDOMDocument2Ptr LoadDocument(const std::wstring& text, const wchar_t* selectionNamespaces) {
  IXMLDOMDocument2Ptr document;
  if (FAILED(document.CreateInstance(CLSID_DOMDocument30))) return nullptr;
  // With async off, parsing has finished when loadXML returns, so its result can be judged at
  // once.
  document->Putasync(VARIANT_FALSE);
  if (document->loadXML(_bstr_t(text.c_str())) != VARIANT_TRUE) return nullptr;
  if (selectionNamespaces) document->setProperty(L"SelectionNamespaces", _variant_t(selectionNamespaces));
  return document;
}

std::wstring NodeAttribute(IXMLDOMNode* node, const wchar_t* name) {
  // The conversion queries for IXMLDOMElement and leaves a null pointer for a null node or one of
  // another type.
  IXMLDOMElementPtr element(node);
  if (!element) return L"";
  _variant_t value = element->getAttribute(name);
  // A missing attribute comes back as VT_NULL, so it reads the same as an empty one.
  if (value.vt != VT_BSTR || !value.bstrVal) return L"";
  return std::wstring(value.bstrVal, SysStringLen(value.bstrVal));
}

namespace {

std::wstring Name(IXMLDOMNode* node) {
  // nodeName includes any namespace prefix, so a prefixed control name would match none of the
  // kinds the constructor compares with.
  const _bstr_t name = node->GetnodeName();
  return name.length() ? std::wstring(name.wstr()) : std::wstring();
}

IXMLDOMDocument2Ptr LoadPage(const std::wstring& xml) { return LoadDocument(xml); }

// The ControlData element of the page whose tag is the given one (compared as texts).
IXMLDOMNodePtr ControlDataOf(IXMLDOMDocument2Ptr& page, const std::wstring& tag) {
  // When several elements carry the tag, the first in document order is taken.
  IXMLDOMNodeListPtr data = page->selectNodes(L"/MethodPage/ControlData");
  for (LONG i = 0; data && i < data->Getlength(); ++i) {
    IXMLDOMNodePtr node = data->Getitem(i);
    if (NodeAttribute(node, L"tag") == tag) return node;
  }
  return nullptr;
}

std::string Narrow(const std::wstring& text) { return platform::ToUtf8(text); }

}  // namespace

ConsoleMethodPage::ConsoleMethodPage(const std::wstring& xml) : xml_(xml) {
  try {
    IXMLDOMDocument2Ptr page = LoadPage(xml);
    if (!page) {
      fault_ = "the page is no XML document";
      return;
    }
    if (!page->selectSingleNode(L"/MethodPage/UILayoutDescription")) {
      fault_ = "the page has no MethodPage layout";
      return;
    }
    if (!page->selectSingleNode(L"/MethodPage/Response")) {
      fault_ = "the page has no Response";
      return;
    }
    IXMLDOMNodeListPtr controls = page->selectNodes(L"/MethodPage/UILayoutDescription//GenericView/*");
    for (LONG i = 0; controls && i < controls->Getlength(); ++i) {
      IXMLDOMNodePtr control = controls->Getitem(i);
      const std::wstring kind = Name(control);
      const std::wstring tag = NodeAttribute(control, L"tag");
      const std::wstring label = NodeAttribute(control, L"label");
      if (kind == L"FdtCaptionControl") {
        // A caption with an empty label leaves the title open for the next caption; once there is
        // a title, further captions become texts.
        if (title_.empty()) title_ = label;
        else if (!label.empty()) texts_.push_back(label);
      } else if (kind == L"FdtStaticTextControl") {
        std::wstring text = label;
        // A static text without a label of its own borrows the label from the ControlData element
        // with its tag.
        if (text.empty() && !tag.empty())
          if (IXMLDOMNodePtr data = ControlDataOf(page, tag)) text = NodeAttribute(data, L"label");
        if (!text.empty()) texts_.push_back(text);
      } else if (kind == L"FdtButtonControl" || kind == L"FdtLabelButtonControl") {
        buttons_.push_back({tag, label, NodeAttribute(control, L"controlId")});
      } else if (!tag.empty() && !valueTag_) {
        // The page's one control that takes a value: a combo box with its choices, or a field.
        valueTag_ = tag;
        // May be null. The prompt then comes from the control's label alone and the unit stays
        // empty.
        IXMLDOMNodePtr data = ControlDataOf(page, tag);
        std::wstring prompt = label;
        if (prompt.empty() && data) prompt = NodeAttribute(data, L"label");
        if (!prompt.empty()) texts_.push_back(prompt);
        IXMLDOMNodeListPtr choices = control->selectNodes(L"./ChoiceCollection/Choice");
        for (LONG c = 0; choices && c < choices->Getlength(); ++c) {
          IXMLDOMNodePtr choice = choices->Getitem(c);
          choices_.push_back({NodeAttribute(choice, L"tag"), NodeAttribute(choice, L"caption")});
        }
        if (data) unit_ = NodeAttribute(data, L"unit");
        // The value in the Response goes before the one in ControlData, even when it is empty:
        // with "12" in the Response and "10" in ControlData the proposal is "12", and with "" it
        // stays "".
        bool found = false;
        IXMLDOMNodeListPtr values = page->selectNodes(L"/MethodPage/Response/Value");
        for (LONG v = 0; values && v < values->Getlength(); ++v) {
          IXMLDOMNodePtr value = values->Getitem(v);
          if (NodeAttribute(value, L"tag") != tag) continue;
          proposed_ = NodeAttribute(value, L"value");
          found = true;
          break;
        }
        if (!found && data) proposed_ = NodeAttribute(data, L"value");
      }
    }
    // The kind is judged only after all buttons are collected. A page with both "ok" and "cancel",
    // or with a single "ok" of another control id, keeps the default Modal.
    if (buttons_.size() == 1 && buttons_[0].tag == L"cancel") kind_ = Kind::CountDown;
    else if (buttons_.size() == 1 && buttons_[0].tag == L"ok" && buttons_[0].controlId == L"5") kind_ = Kind::Refreshing;
    // Set last, so that an early return or an exception leaves the page invalid. Members filled
    // before an exception keep their contents, so Valid() has to be asked first.
    valid_ = true;
  } catch (const _com_error& e) {
    fault_ = "the page cannot be read (" + Narrow(platform::SystemMessageText(e.Error())) + ")";
    valid_ = false;
  }
}

bool ConsoleMethodPage::HasButton(const std::wstring& tag) const {
  for (const Button& button : buttons_)
    if (button.tag == tag) return true;
  return false;
}

std::string ConsoleMethodPage::Describe() const {
  // Title "Trim", text "Enter value", proposal "4.0", unit "mA" and two buttons give "Trim: Enter
  // value [value 4.0 mA | ok | cancel]".
  std::string text = Narrow(title_) + ":";
  for (const std::wstring& line : texts_) {
    // Works on a copy: line breaks and tabs become blanks in the printout, while texts_ keeps
    // them.
    std::wstring flat = line;
    for (wchar_t& c : flat)
      if (c == L'\n' || c == L'\r' || c == L'\t') c = L' ';
    text += " " + Narrow(flat);
  }
  std::vector<std::string> items;
  for (const Choice& choice : choices_) items.push_back(Narrow(choice.tag) + " " + Narrow(choice.caption));
  // A proposed value is listed only for an entry field; on a page with choices the choices stand
  // in its place.
  if (valueTag_ && choices_.empty())
    items.push_back("value " + Narrow(proposed_) + (unit_.empty() ? "" : " " + Narrow(unit_)));
  for (const Button& button : buttons_) items.push_back(Narrow(button.tag));
  if (!items.empty()) {
    text += " [";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? " | " : "") + items[i];
    text += "]";
  }
  return text;
}

std::optional<std::wstring> ConsoleMethodPage::Answer(const std::wstring& answer, std::wstring* pressed) const {
  if (!valid_) return std::nullopt;
  std::wstring clicked;
  std::optional<std::wstring> value;
  // The order of these cases matters: a button's tag wins over a choice or a field value, so
  // "cancel" typed at an entry field presses the button. With choices "1" and "2", the answer "2"
  // gives value "2" and button "ok", while "3" gives nothing.
  if (answer.empty()) {
    if (!HasButton(L"ok")) return std::nullopt;
    clicked = L"ok";
  } else if (HasButton(answer)) {
    clicked = answer;
  } else if (valueTag_ && !choices_.empty()) {
    for (const Choice& choice : choices_)
      if (choice.tag == answer) value = answer;
    if (!value || !HasButton(L"ok")) return std::nullopt;
    clicked = L"ok";
  } else if (valueTag_) {
    if (!HasButton(L"ok")) return std::nullopt;
    clicked = L"ok";
    value = answer;
  } else {
    return std::nullopt;
  }
  // Set before the page is written, so it can name a button even when Respond then returns
  // nothing; the earlier returns leave it untouched.
  if (pressed) *pressed = clicked;
  return Respond(clicked, value ? &*value : nullptr);
}

std::optional<std::wstring> ConsoleMethodPage::Respond(const std::wstring& clicked, const std::wstring* value) const {
  try {
    // A fresh document keeps xml_ as it came, so the same page can be answered more than once.
    IXMLDOMDocument2Ptr page = LoadPage(xml_);
    if (!page) return std::nullopt;
    if (IXMLDOMNodePtr first = page->selectSingleNode(L"//@clicked")) {
      first->PutnodeValue(_variant_t(clicked.c_str()));
    } else {
      // Without any "clicked" attribute in the page, one is created on the Response element.
      IXMLDOMElementPtr response = page->selectSingleNode(L"/MethodPage/Response");
      if (!response) return std::nullopt;
      response->setAttribute(L"clicked", _variant_t(clicked.c_str()));
    }
    if (value) {
      bool set = false;
      IXMLDOMNodeListPtr values = page->selectNodes(L"//Value");
      for (LONG i = 0; values && i < values->Getlength(); ++i) {
        IXMLDOMElementPtr element = values->Getitem(i);
        if (!element || NodeAttribute(element, L"tag") != *valueTag_) continue;
        element->setAttribute(L"value", _variant_t(value->c_str()));
        set = true;
        break;
      }
      // A value with no matching Value element gives no response at all, rather than one that
      // silently lacks the value.
      if (!set) return std::nullopt;
    }
    const _bstr_t text = page->Getxml();
    return text.length() ? std::wstring(text.wstr()) : std::wstring();
  } catch (const _com_error&) {
    return std::nullopt;
  }
}

}  // namespace frame
