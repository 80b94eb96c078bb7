// ConsoleMethodPage: a page of a device method (a MethodPage document of notification 5000) as the
// frame's console reads, prints and answers it. The console answers as the online user interface
// does: the page's first "clicked" attribute set to the pressed button's tag, the value of the
// page's Value element of a control set, the whole page sent back. Tags are compared as texts;
// nothing of a page or an answer becomes part of a selection expression.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/xml/MsXml.h"

namespace frame {

// A document loaded for reading, with the selection namespaces when given; null when the text is
// not XML.
MSXML2::IXMLDOMDocument2Ptr LoadDocument(const std::wstring& text, const wchar_t* selectionNamespaces = nullptr);
// The attribute's text; empty when the node is no element or has no such attribute.
std::wstring NodeAttribute(MSXML2::IXMLDOMNode* node, const wchar_t* name);

class ConsoleMethodPage {
 public:
  // How the page waits: for an answer (modal), until it has counted down (its only button
  // "cancel"; never answered), or until "ok", re-sent meanwhile with fresh values (its only
  // button "ok" carries the waiting pages' control id 5).
  enum class Kind { Modal, CountDown, Refreshing };

  struct Button {
    std::wstring tag, label, controlId;
  };
  struct Choice {
    std::wstring tag, caption;
  };

  // Reads the page; Valid() is false for a text that is no MethodPage with a layout.
  explicit ConsoleMethodPage(const std::wstring& xml);

  bool Valid() const { return valid_; }
  // Why the page is not valid.
  const std::string& Fault() const { return fault_; }
  Kind PageKind() const { return kind_; }
  const std::wstring& Title() const { return title_; }
  const std::vector<std::wstring>& Texts() const { return texts_; }
  const std::vector<Button>& Buttons() const { return buttons_; }
  const std::vector<Choice>& Choices() const { return choices_; }
  // The tag of the page's value control (a combo box or an entry field), when it has one.
  const std::optional<std::wstring>& ValueTag() const { return valueTag_; }
  // The value the page proposes for its value control, and its unit.
  const std::wstring& ProposedValue() const { return proposed_; }
  const std::wstring& Unit() const { return unit_; }

  // "title: text text [ok | cancel]" (choices as "tag caption", a value as "value V unit").
  std::string Describe() const;

  // The page answered with the text: a button's tag presses that button; on a page with choices a
  // choice's tag chooses it; on a page with an entry field any other text is its value. Choices
  // and values are confirmed with the "ok" button. An empty text presses "ok" (a proposed value
  // stays). Nothing when the text fits no control of the page; `pressed` names the button.
  std::optional<std::wstring> Answer(const std::wstring& answer, std::wstring* pressed = nullptr) const;

 private:
  bool HasButton(const std::wstring& tag) const;
  std::optional<std::wstring> Respond(const std::wstring& clicked, const std::wstring* value) const;

  std::wstring xml_;
  bool valid_ = false;
  std::string fault_;
  Kind kind_ = Kind::Modal;
  std::wstring title_;
  std::vector<std::wstring> texts_;
  std::vector<Button> buttons_;
  std::vector<Choice> choices_;
  std::optional<std::wstring> valueTag_;
  std::wstring proposed_, unit_;
};

}  // namespace frame
