// The layout description written from the menu trees: the whole layout with its navigation tree,
// the layout of one view and the control elements of a view.
#include <string>

#include "DeviceModel/BrandingManager.h"
#include "DeviceModel/CommandDataAssembler.h"
#include "DeviceModel/CommonServices.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/ImageParameter.h"
#include "DeviceModel/LookupService.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/Method.h"
#include "DeviceModel/ModulePaths.h"
#include "DeviceModel/NumericOptions.h"
#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/Operations.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "DeviceModel/StringParameter.h"
#include "DeviceModel/ValueTypeName.h"
#include "DeviceModel/VirtualMemory.h"
#include "documents/MethodPageLayoutBuilder.h"
#include "documents/Translator.h"
#include "dtmbase/AutoLock.h"
#include "foundation/BaseException.h"
#include "foundation/CatchCascade.h"
#include "foundation/Conversions.h"
#include "foundation/LanguageSupport.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "foundation/XMLUtilities.h"

namespace {

constexpr const char kFile[] = ".\\MenuBuilder";

// setAttribute replaces a value already present, so setting a name twice leaves the later text and
// no duplicate.
void Set(IXMLDOMElement* element, const wchar_t* name, const _bstr_t& value) {
  element->setAttribute(name, _variant_t(value));
}

// The cast keeps the bits of a negative number: -1 becomes 4294967295. View ids are written and
// compared through this same function, so both sides agree.
_bstr_t Unsigned(LONG value) { return CConversions::to_ulong_string(static_cast<ULONG>(value)); }

_bstr_t Flag(bool value) { return CConversions::to_bool_string(value); }

// The element comes from near's own document but is not attached to anything; the caller must
// append it. near must be a node inside a document, since a document node has no owner and raises
// E_POINTER here.
IXMLDOMElementPtr NewElement(IXMLDOMNode* near, const wchar_t* name) {
  IXMLDOMDocumentPtr document = near->GetownerDocument();
  if (!document) _com_issue_error(E_POINTER);
  return document->createElement(name);
}

// The start document with its root, navigation area and application area.
struct StartDocument {
  // Parses the start layout anew for each request, so what one request writes cannot show up in
  // the next. If one of the three nodes is missing, the constructor raises, and later code can use
  // them without a check.
  StartDocument() {
    document = GetXMLLoader()->LoadFromString(MENU_START_LAYOUT, false, GetNullNamespaceManager());
    root = document->selectSingleNode(L"/UILayoutDescription");
    navigation = document->selectSingleNode(L"//NavigationArea");
    application = document->selectSingleNode(L"//ApplicationArea");
    if (!root || !navigation || !application) _com_issue_error(E_POINTER);
  }
  IXMLDOMDocument2Ptr document;
  IXMLDOMElementPtr root;
  IXMLDOMElementPtr navigation;
  IXMLDOMNodePtr application;
};

// The element children of the node named name, in document order.
template <class Visit>
void ForEachChildElement(IXMLDOMNode* node, const wchar_t* name, Visit&& visit) {
  // Looks at direct children only. The next sibling is read after visit returns, so visit must not
  // remove the child it is given. It cannot end the walk early either.
  for (IXMLDOMNodePtr child = node->GetfirstChild(); child; child = child->GetnextSibling())
    if (child->GetnodeType() == NODE_ELEMENT && child->GetnodeName() == _bstr_t(name)) visit(child);
}

}  // namespace

// Sets the two members that the later build steps read, so it has to run first, with the lock
// held. The memory may be null: navigation entries do not need it, while BuildViewXml then writes
// no view.
void CMenuBuilder::BeginLayoutRequest(CUserInfo* userInfo, LONG memoryId) {
  m_pCurrentMemory = m_pParameterRegistry ? m_pParameterRegistry->GetMemory(static_cast<ULONG>(memoryId)) : nullptr;
  m_RequestUserLevelMask = ComputeUserLevelMask(userInfo);
}

// Under the registry's critical section, as the service's other document operations: the request
// state lives in members, and layouts are asked for from more than one thread.
_bstr_t CMenuBuilder::GetLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId) {
  CAutoLock lock(RegistrySection());
  BeginLayoutRequest(userInfo, memoryId);
  StartDocument start;
  // An unknown progId is no error: the start layout is still pruned, translated and returned, just
  // without entries.
  if (MenuRoot* menu = FindMenu(progId)) {
    try {
      Set(start.root, L"progId", menu->progId);
      Set(start.navigation, L"hide", Flag(menu->hide));
      IMenuItem* root = menu->root.get();
      // The root item itself gets no entry; its children become the top level. An item is written
      // when it is visible and shares a bit with the user: item mask 0x06 and user mask 0x02 give
      // 0x02 and pass, while an item mask of 0 is seen by nobody. A skipped item takes its whole
      // subtree with it.
      for (LONG n = 0; n < root->GetChildCount(); ++n) {
        IMenuItem* child = root->GetChild(n);
        if (child->IsVisible() && (child->GetUserLevel() & m_RequestUserLevelMask) != 0)
          BuildNavigationEntry(start.navigation, child);
      }
    } catch (...) {
      // The entries written so far are kept.
      LogCurrentException(L"", CATCH_LOCATION(kFile));
    }
  }
  // Placed after the catch, so a tree that was only partly built is pruned as well. This request
  // builds no views; the application area holds what the start layout brought along. Pruning first
  // also spares the translator the entries that go.
  PruneNavigationNode(start.navigation, start.application);
  CTranslator().TranslateAttributeValues(start.document);
  return start.document->Getxml();
}

_bstr_t CMenuBuilder::GetViewLayoutDescription(CUserInfo* userInfo, const _bstr_t& progId, LONG memoryId,
                                               LONG viewId) {
  CAutoLock lock(RegistrySection());
  // The plain start layout is the answer for an unknown menu, a view that is not found and a
  // failed build. It then carries neither progId nor hide, even if these were already set in the
  // document.
  _bstr_t result = MENU_START_LAYOUT;
  BeginLayoutRequest(userInfo, memoryId);
  MenuRoot* menu = FindMenu(progId);
  if (!menu) return result;
  // Built outside the try block, so a start layout that cannot be loaded raises to the caller
  // instead of giving the fallback text.
  StartDocument start;
  try {
    Set(start.root, L"progId", menu->progId);
    Set(start.navigation, L"hide", Flag(menu->hide));
    if (IMenuItem* item = FindItem(m_RequestUserLevelMask, menu->root.get(), viewId)) {
      BuildViewXml(start.application, item);
      CTranslator().TranslateAttributeValues(start.document);
      result = start.document->Getxml();
    }
  } catch (...) {
    // Unlike the navigation tree, a view that fails halfway is not returned in part.
    LogCurrentException(L"", CATCH_LOCATION(kFile));
    result = MENU_START_LAYOUT;
  }
  return result;
}

// Writes one item and, by recursion, the items below it. The caller has already tested the item
// itself; the test here is for its children.
void CMenuBuilder::BuildNavigationEntry(IXMLDOMNode* parent, IMenuItem* item) {
  IXMLDOMElementPtr entry = NewElement(parent, L"Entry");
  Set(entry, L"label", item->GetLabel());
  Set(entry, L"assignedApplicationViewId", Unsigned(item->GetId()));
  // Marks the top-level entries, those whose parent is the menu's root item.
  if (IMenuItem* owner = item->GetParent(); owner && owner->GetId() == MENU_ROOT_ITEM_ID) Set(entry, L"tag", L"RootItem");
  // Attached before the children are built, so that entries finished before an exception are
  // already part of the document.
  parent->appendChild(entry);
  for (LONG n = 0; n < item->GetChildCount(); ++n) {
    IMenuItem* child = item->GetChild(n);
    if (child->IsVisible() && (child->GetUserLevel() & m_RequestUserLevelMask) != 0) BuildNavigationEntry(entry, child);
  }
}

// Works from the leaves upwards and returns true when it removed the node. A node goes only if it
// names a view, all its children went, and that view is empty. Example: entry 5 has the children 6
// and 7, and all three views exist, with only view 7 filled. Entry 6 is removed, 7 stays, and so 5
// stays although its own view is empty.
bool CMenuBuilder::PruneNavigationNode(IXMLDOMNode* node, IXMLDOMNode* applicationArea) {
  bool everyChildRemoved = true;
  IXMLDOMNodePtr child = node->GetfirstChild();
  while (child) {
    // The sibling is taken first: a removed child has none any more.
    IXMLDOMNodePtr next = child->GetnextSibling();
    if (!PruneNavigationNode(child, applicationArea)) everyChildRemoved = false;
    child = next;
  }
  const _bstr_t viewId = CXMLUtilities::GetAttributeValue(node, L"", L"assignedApplicationViewId");
  // A node without a view id is kept, and by returning false it also keeps the nodes above it.
  if (viewId.length() == 0 || !everyChildRemoved) return false;
  IXMLDOMNodeListPtr views = applicationArea->selectNodes(L".//GenericView");
  // Stays false when no view has the id, so an entry without a view in the document is not
  // removed. Only the first view with the id is looked at.
  bool emptyView = false;
  for (LONG i = 0; views && i < views->Getlength(); ++i) {
    IXMLDOMNodePtr view = views->Getitem(i);
    if (CXMLUtilities::GetAttributeValue(view, L"", L"viewId") != viewId) continue;
    emptyView = view->hasChildNodes() == VARIANT_FALSE;
    break;
  }
  if (!emptyView) return false;
  node->GetparentNode()->removeChild(node);
  return true;
}

// Finds or creates the view element for the item and then turns its entries into controls, in list
// order. The row and column markers are shared with AddLocation through members: an entry changes
// them, and the next control written takes them over.
void CMenuBuilder::BuildViewXml(IXMLDOMNode* applicationArea, IMenuItem* item) {
  // The first control of a view starts a new row in the left column.
  m_RowMarker = L"1";
  m_ColumnMarker = L"0";
  if (!m_pCurrentMemory) return;

  const _bstr_t viewId = Unsigned(item->GetId());
  IXMLDOMNodePtr view;
  // A view already present is extended and keeps its attributes as they are. The test on view
  // makes the first match win, since the walk goes on to the end.
  ForEachChildElement(applicationArea, L"GenericView", [&](const IXMLDOMNodePtr& candidate) {
    if (!view && CXMLUtilities::GetAttributeValue(candidate, L"", L"viewId") == viewId) view = candidate;
  });
  if (!view) {
    IXMLDOMElementPtr created = NewElement(applicationArea, L"GenericView");
    Set(created, L"viewId", viewId);
    const LONG layoutKind = item->GetLayoutKind();
    Set(created, L"layoutManager", layoutKind == 0 ? L"SingleColumnLayout" : L"DoubleColumnLayout");
    // The divider is written for layout kind 1 only, the same kind for which AddLocation places
    // controls.
    if (layoutKind == 1) Set(created, L"verticalDivider", Flag(item->HasVerticalDivider()));
    if (item->GetHelpContextId() >= 0)
      Set(created, L"helpContextId", CConversions::to_long_string(item->GetHelpContextId()));
    // appendChild returns the node it attached, so view refers to the element inside the document
    // from here on.
    view = applicationArea->appendChild(created);
  }

  const LONG count = item->GetEntryCount();
  for (LONG n = 0; n < count; ++n) {
    MenuEntry* entry = item->GetEntry(n);
    if (!entry->shown) continue;
    switch (entry->kind) {
      case MenuEntryKind::Parameter:
        BuildParameterControlXml(view, item, entry->id, entry->readOnly, entry->autoSize, entry->helpContextId);
        break;
      case MenuEntryKind::Method:
        BuildMethodControlXml(view, item, entry->text);
        break;
      case MenuEntryKind::Caption:
        BuildLabelControlXml(view, item, L"FdtCaptionControl", entry->text);
        break;
      case MenuEntryKind::StaticText:
        BuildLabelControlXml(view, item, L"FdtStaticTextControl", entry->text);
        break;
      case MenuEntryKind::IndexedParameter: {
        // The steps are copied into the chain form that the resolver takes. The control is then
        // built for the id of the element found, not for the id in the entry. If nothing is found,
        // no control is written, but the row marker is still cleared below.
        CIndexChain chain;
        for (const IndexStep& step : entry->indexSteps)
          chain.push_back(CIndexStep{static_cast<ULONG>(step.value), step.fromParameter});
        if (CParameterBase* resolved = ResolveIndexedParameter(m_pCurrentMemory, entry->id, &chain))
          BuildParameterControlXml(view, item, resolved->GetId(), entry->readOnly, false, -1);
        break;
      }
      case MenuEntryKind::Image:
        BuildImageControlXml(view, item, L"", entry->text);
        break;
      case MenuEntryKind::FloatBar:
        BuildFloatBarControlXml(view, item, entry->id, entry->horizontalBar);
        break;
      // The marker entries use continue to skip the clearing of the row marker below. For the
      // entries A, NextColumn, B, NewRow, C the controls get newRow/column 1/0, 0/1 and 1/0. The
      // right column stays in force until NewRow, and NewRow followed directly by NextColumn gives
      // 1/1.
      case MenuEntryKind::NextColumn:
        m_ColumnMarker = L"1";
        continue;
      case MenuEntryKind::NewRow:
        m_RowMarker = L"1";
        m_ColumnMarker = L"0";
        continue;
      case MenuEntryKind::CustomDialog:
        BuildCustomDialogControlXml(view, item, entry->id);
        break;
      default:
        continue;
    }
    // Also when no control was written.
    m_RowMarker = L"0";
  }

  // A view with no entries, or with just one visible caption, gets the device picture. Hidden
  // entries count too, so a single hidden entry means no picture. After a caption the row marker
  // is already 0; in an empty view it is still 1.
  if (count == 0 ||
      (count == 1 && item->GetEntry(0)->kind == MenuEntryKind::Caption && item->GetEntry(0)->shown))
    BuildDevicePictureXml(view, item);
}

// Chooses the element by value type, then adds the attributes that this kind of control takes.
// Parameters that are missing, invisible or of a type not listed produce nothing. The current
// memory must be set, which BuildViewXml has checked.
void CMenuBuilder::BuildParameterControlXml(IXMLDOMNode* view, IMenuItem* item, LONG parameterId, bool readOnly,
                                            bool autoSize, LONG helpContextId) {
  CParameterBase* parameter = m_pCurrentMemory->GetParameter(static_cast<ULONG>(parameterId));
  if (!parameter) return;
  const _bstr_t tag = Unsigned(parameter->GetId());
  // Image parameters leave here, before the visibility test, and ignore the read-only, size and
  // help arguments.
  if (parameter->GetKind() == PARAMETER_KIND_IMAGE) {
    auto* image = dynamic_cast<CImageParameter*>(parameter);
    if (!image) return;
    BuildImageControlXml(view, item, tag, MakeAbsolutePath(GetText(image->GetImagePath())));
    return;
  }
  if (parameter->GetKind() != PARAMETER_KIND_PRIMITIVE) return;
  auto* primitive = dynamic_cast<CPrimitiveParameter*>(parameter);
  if (!primitive || !primitive->IsVisible()) return;

  const LONG type = primitive->GetValueType();
  auto* enumeration = dynamic_cast<CEnumParameter*>(primitive);
  auto* bits = dynamic_cast<CBitEnumParameter*>(primitive);
  // Set by the type ladder below. A type that matches no branch returns before an element is
  // created.
  const wchar_t* elementName = nullptr;
  bool withHelp = false;
  bool withSize = false;
  bool alwaysDisabled = false;
  if (IsNumericValueType(type)) {
    elementName = L"FdtNumericControl";
    withHelp = true;
  } else if (IsValueTypeWithin(type, 40, 43)) {
    elementName = L"FdtCustomComboBoxControl";
  } else if (IsValueTypeWithin(type, 60, 63)) {
    // The extra number decides how an enumeration looks: type 61 with 2 becomes an option control,
    // with another number a combo box. An option control therefore implies that enumeration is not
    // null, on which the code further down relies.
    const bool options = enumeration && enumeration->GetExtraNumber() == 2;
    elementName = options ? L"FdtOptionControl" : L"FdtCustomComboBoxControl";
    withHelp = true;
  } else if (IsValueTypeWithin(type, 70, 73)) {
    elementName = bits && bits->GetExtraNumber() == 1 ? L"FdtLEDControl" : L"FdtBitEnumeratedControl";
  } else if (type == 80) {
    elementName = L"FdtPackedAsciiControl";
    withSize = true;
  } else if (type == 81 || type == 82 || type == 91) {
    elementName = L"FdtTextControl";
    withHelp = true;
    withSize = true;
  } else if (type == 83 || IsValueTypeWithin(type, 100, 103)) {
    elementName = L"FdtTextControl";
    withSize = true;
  } else if (type == 90 || type == 92) {
    elementName = L"FdtDatePickerControl";
    withHelp = true;
  } else if (type == 104) {
    elementName = L"FdtTextControl";
    withSize = true;
    alwaysDisabled = true;
  } else {
    return;
  }

  IXMLDOMElementPtr control = NewElement(view, elementName);
  Set(control, L"tag", tag);
  // Only -1 means no help here, whereas the view's own help id is left out for every negative
  // number.
  if (withHelp && helpContextId != -1) Set(control, L"helpContextID", CConversions::to_long_string(helpContextId));
  // Needs a type that takes a size, the entry's autoSize and an object that really is a string
  // parameter; otherwise both attributes are left out.
  if (withSize && autoSize) {
    if (auto* text = dynamic_cast<CStringParameter*>(primitive)) {
      Set(control, L"autoSize", L"1");
      Set(control, L"stringLength", Unsigned(text->GetLength()));
    }
  }
  // Compares the text, because equal literals need not share one address.
  const bool optionControl = std::wstring(elementName) == L"FdtOptionControl";
  // A control that can be edited gets no enabled attribute, except the option control, which
  // states it either way.
  if (readOnly || alwaysDisabled)
    Set(control, L"enabled", L"0");
  else if (optionControl)
    Set(control, L"enabled", L"1");

  // At most one of these three branches runs. An enumeration shown as a combo box gets no list of
  // choices here.
  if (auto* numeric = dynamic_cast<CNumericParameter*>(primitive)) {
    // The second format text is the one meant for a user interface; the first formats the value.
    const _bstr_t editFormat = numeric->GetNumericOptions()->GetEditFormatOverride();
    if (editFormat.length() > 0) Set(control, L"editFormat", editFormat);
  } else if (optionControl) {
    Set(control, L"horizontal", Flag(enumeration->IsHorizontal()));
    Set(control, L"itemsEachLine", Unsigned(enumeration->GetItemsPerLine()));
    const ULONG entries = enumeration->GetEntryCount();
    for (ULONG position = 0; position < entries; ++position) {
      ULONG value = 0;
      // A position without a value is skipped, so the list may be shorter than the entry count.
      if (!enumeration->GetEntryValueAt(position, value)) continue;
      AddChoiceCollection(control, GetText(enumeration->GetEntryKey(value)), CConversions::to_ulong_string(value));
    }
  } else if (bits) {
    IXMLDOMElementPtr list = NewElement(control, L"BitEnumeratorList");
    control->appendChild(list);
    const ULONG entries = bits->GetEntryCount();
    for (ULONG position = 0; position < entries; ++position) {
      const ULONG bit = bits->GetBitValueAt(position);
      IXMLDOMElementPtr enumerator = NewElement(list, L"BitEnumerator");
      // The key is written in braces and left to the attribute translation at the end of the
      // request, while option labels are looked up with GetText at once.
      Set(enumerator, L"label", _bstr_t(L"{") + bits->GetEntryKey(bit) + L"}");
      Set(enumerator, L"value", CConversions::to_ulong_string(bit));
      const _bstr_t helpKey = bits->GetEntrySecondKey(bit);
      if (helpKey.length() > 0) Set(enumerator, L"tooltip", _bstr_t(L"{") + helpKey + L"}");
      Set(enumerator, L"status", L"ok");
      list->appendChild(enumerator);
    }
  }
  AppendControl(view, item, control);
}

// Writes a button for a visible method. The tag carries the method's name and actionId its number
// from the name lookup.
void CMenuBuilder::BuildMethodControlXml(IXMLDOMNode* view, IMenuItem* item, const _bstr_t& methodName) {
  if (!m_pOperations) return;
  // A name that the lookup does not hold raises here.
  IMethod* method = m_pOperations->GetMethodByName(methodName);
  if (!method || !method->IsVisible()) return;
  // Either an icon or a button text is enough for the labelled button; each attribute is written
  // only if the method has it.
  const bool labelled = method->HasIcon() || method->HasButtonText();
  IXMLDOMElementPtr control = NewElement(view, labelled ? L"FdtLabelButtonControl" : L"FdtButtonControl");
  Set(control, L"tag", methodName);
  if (method->HasIcon()) Set(control, L"icon", MakeAbsolutePath(GetText(method->GetIcon())));
  if (method->HasButtonText()) Set(control, L"buttonText", GetText(method->GetButtonText()));
  try {
    INameLookup* lookup = m_pCommonServices ? m_pCommonServices->GetNameLookup() : nullptr;
    // Caught just below and raised again with the location added. The control is not attached yet,
    // so the exception leaves no half-written button, and the view request falls back to the start
    // layout.
    if (!lookup) _com_issue_error(E_POINTER);
    Set(control, L"actionId", CConversions::to_ulong_string(lookup->GetIDForName(methodName)));
  } catch (...) {
    RethrowCurrentException(FormatLocation(L"CMenuBuilder::BuildMethodControlXml", kFile, __LINE__));
  }
  AppendControl(view, item, control);
}

void CMenuBuilder::BuildLabelControlXml(IXMLDOMNode* view, IMenuItem* item, const wchar_t* elementName,
                                        const _bstr_t& label) {
  IXMLDOMElementPtr control = NewElement(view, elementName);
  Set(control, L"label", label);
  AppendControl(view, item, control);
}

// The tag is empty for image entries and the device picture, and the parameter id for image
// parameters. The path is written as given; making it absolute is up to the caller.
void CMenuBuilder::BuildImageControlXml(IXMLDOMNode* view, IMenuItem* item, const _bstr_t& tag,
                                        const _bstr_t& imagePath) {
  IXMLDOMElementPtr control = NewElement(view, L"FdtImageControl");
  Set(control, L"tag", tag);
  Set(control, L"imagePath", imagePath);
  AppendControl(view, item, control);
}

void CMenuBuilder::BuildFloatBarControlXml(IXMLDOMNode* view, IMenuItem* item, LONG parameterId, bool horizontalBar) {
  // The cast also gives null for a null pointer, so a missing parameter and one that is not
  // numeric both end without a control. Visibility is not tested here.
  auto* numeric = dynamic_cast<CNumericParameter*>(m_pCurrentMemory->GetParameter(static_cast<ULONG>(parameterId)));
  if (!numeric) return;
  IXMLDOMElementPtr control = NewElement(view, L"FdtFloatBarControl");
  Set(control, L"tag", Unsigned(numeric->GetId()));
  Set(control, L"horizontalBar", Flag(horizontalBar));
  AppendControl(view, item, control);
}

void CMenuBuilder::BuildCustomDialogControlXml(IXMLDOMNode* view, IMenuItem* item, LONG dialogId) {
  IXMLDOMElementPtr control = NewElement(view, L"FdtCustomDialogControl");
  Set(control, L"tag", Unsigned(dialogId));
  AppendControl(view, item, control);
}

void CMenuBuilder::BuildDevicePictureXml(IXMLDOMNode* view, IMenuItem* item) {
  // Without a branding manager the image control is still written, with an empty path.
  const _bstr_t picture = m_pBrandingManager ? m_pBrandingManager->GetLargeDevicePicturePath(L"") : _bstr_t(L"");
  BuildImageControlXml(view, item, L"", picture);
}

// The last step of each control builder, which puts the finished control at the end of the view.
// Order in the document is therefore entry order.
void CMenuBuilder::AppendControl(IXMLDOMNode* view, IMenuItem* item, IXMLDOMElement* control) {
  AddLocation(control, item);
  view->appendChild(control);
}

void CMenuBuilder::AddLocation(IXMLDOMElement* control, IMenuItem* item) {
  // Controls of other layout kinds get no position and simply follow each other.
  if (item->GetLayoutKind() != 1) return;
  // An existing Location child is reused, so a control does not end up with two.
  IXMLDOMElementPtr location = control->selectSingleNode(L"./Location");
  if (!location) {
    location = NewElement(control, L"Location");
    control->appendChild(location);
  }
  Set(location, L"newRow", m_RowMarker);
  Set(location, L"column", m_ColumnMarker);
}
