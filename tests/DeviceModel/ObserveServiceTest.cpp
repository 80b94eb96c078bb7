// The observe service: its list of watched parameters, the notification of each effective change
// and the ObserveUIParams document built from the online memory of the test description.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceModel/ObserveService.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "tests/DeviceModel/support/EventRig.h"
#include "tests/DeviceModel/support/RegistryRig.h"
#include "tests/DeviceModel/support/TestDescription.h"

using namespace devicemodel_test;

namespace {

// The offline memory (without a table) is selected: the document still reads the online one.
struct ObserveRig : RegistryRig {
  // Labels are looked up under the parameter's name plus _Label, and units under their own key.
  // These texts reappear in the label and unit attributes of the expected document lines.
  ObserveRig() : RegistryRig(Tables::OnlineOnly, 1) {
    texts.SetText(L"sensor_value_Label", L"Sensor value");
    texts.SetText(L"UNITS_PERCENT", L"%");
    texts.SetText(L"descriptor_Label", L"Descriptor");
  }

  // The 1700 notifications since the last call; any other code fails the test.
  size_t ListChanges() {
    size_t count = 0;
    // The tests call this twice and expect zero the second time, so it relies on Events()
    // returning only what it has not returned before.
    for (const ReceivedEvent& event : events.Events()) {
      EXPECT_EQ((ReceivedEvent{OBSERVE_NOTIFICATION_LIST_CHANGED, L""}), event);
      ++count;
    }
    return count;
  }

  // Must stay above service, whose initialiser already asks for the event manager. The registry
  // belongs to the base class and therefore exists earlier still.
  EventRig events;
  CObserveService service{CObserveEnvironment(&registry, events.Manager())};
};

// The document's root name and one line per child: its name and its attributes in their order.
std::vector<std::wstring> Described(const _bstr_t& document) {
  std::vector<std::wstring> lines;
  // A marker line replaces parsing here, so a missing document shows up as a readable mismatch in
  // the comparison.
  if (document.length() == 0) return {L"(empty)"};
  IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(document, false, GetNullNamespaceManager());
  IXMLDOMElementPtr root = loaded->GetdocumentElement();
  lines.push_back(root->GetnodeName().wstr());
  IXMLDOMNodeListPtr children = root->GetchildNodes();
  for (LONG i = 0; i < children->Getlength(); ++i) {
    IXMLDOMNodePtr child = children->Getitem(i);
    std::wstring line = child->GetnodeName().wstr();
    IXMLDOMNamedNodeMapPtr attributes = child->Getattributes();
    // MSXML returns no attribute map for nodes such as text, so the pointer is tested before its
    // length is read.
    for (LONG a = 0; attributes && a < attributes->Getlength(); ++a) {
      IXMLDOMNodePtr attribute = attributes->Getitem(a);
      const _bstr_t value = attribute->Gettext();
      // An attribute without text ends in a bare equals sign, as unit= does in the descriptor's
      // line.
      line += L" " + attribute->GetnodeName().wstr() + L"=" + (value.length() ? value.wstr() : std::wstring());
    }
    lines.push_back(line);
  }
  return lines;
}

// Only effective changes count: a repeated add or the removal of an absent id raises nothing.
TEST(ObserveService, ListChangesAndTheirDocument) {
  struct Case {
    const char* name;
    std::function<void(CObserveService&)> steps;
    size_t changes;  // notifications 1700
    std::vector<ULONG> observed;
    std::vector<std::wstring> document;
  };
  const std::wstring root = L"ObserveUIParams";
  // The ids 21 and 22 are spelled out in these lines and must agree with kSensorValue and
  // kDescriptor of the test description.
  const std::wstring sensorValue = L"Parameter parameterID=21 name=sensor_value label=Sensor value unit=%";
  const std::wstring descriptor = L"Parameter parameterID=22 name=descriptor label=Descriptor unit=";
  const Case cases[] = {
      {"nothing observed: the bare root", [](auto&) {}, 0, {}, {root}},
      {"the same id twice",
       [](auto& s) {
         s.AddObservedParameter(kSensorValue);
         s.AddObservedParameter(kSensorValue);
       },
       1, {kSensorValue}, {root, sensorValue}},
      {"an id the online memory lacks is kept but not described",
       [](auto& s) {
         // Adding does not check the id against the online memory, so this counts as one of the
         // two changes. The id is skipped only when the document is built.
         s.AddObservedParameter(4711);
         s.AddObservedParameter(kSensorValue);
       },
       2, {4711, kSensorValue}, {root, sensorValue}},
      {"list order, and a parameter without unit key has an empty unit",
       [](auto& s) {
         s.AddObservedParameter(kDescriptor);
         s.AddObservedParameter(kSensorValue);
       },
       2, {kDescriptor, kSensorValue}, {root, descriptor, sensorValue}},
      {"removing an id that is not observed",
       [](auto& s) {
         s.AddObservedParameter(kSensorValue);
         s.RemoveObservedParameter(kDescriptor);
       },
       1, {kSensorValue}, {root, sensorValue}},
      {"removing an observed id moves the later ones up",
       [](auto& s) {
         s.AddObservedParameter(kSensorValue);
         s.AddObservedParameter(4711);
         s.AddObservedParameter(kDescriptor);
         // Three additions and this removal make four changes. The order of the remaining two ids
         // is kept, and only the descriptor is described, since 4711 is unknown.
         s.RemoveObservedParameter(kSensorValue);
       },
       4, {4711, kDescriptor}, {root, descriptor}},
      {"an id removed and added again",
       [](auto& s) {
         s.AddObservedParameter(kSensorValue);
         s.RemoveObservedParameter(kSensorValue);
         // Finds nothing left to remove, so the row expects three changes from four calls.
         s.RemoveObservedParameter(kSensorValue);
         s.AddObservedParameter(kSensorValue);
       },
       3, {kSensorValue}, {root, sensorValue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObserveRig t;
    c.steps(t.service);
    // Read before the document is built, so that the last check of the loop sees only events
    // raised by the building itself.
    EXPECT_EQ(c.changes, t.ListChanges());
    EXPECT_EQ(c.observed, t.service.GetObservedParameters());
    EXPECT_EQ(c.document, Described(t.service.GetObserveUIParams()));
    EXPECT_EQ(0u, t.ListChanges()) << "building the document notifies nobody";
  }
}

TEST(ObserveService, DocumentOfAnEmptyListIsTheBareRootElement) {
  ObserveRig t;
  const _bstr_t document = t.service.GetObserveUIParams();
  // Fatal on failure, because the checks below need a document that can be loaded.
  ASSERT_GT(document.length(), 0u);
  IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(document, false, GetNullNamespaceManager());
  EXPECT_EQ(std::wstring(L"ObserveUIParams"), loaded->GetdocumentElement()->GetnodeName().wstr());
  EXPECT_FALSE(loaded->GetdocumentElement()->hasChildNodes());
  EXPECT_EQ(0, loaded->GetdocumentElement()->Getattributes()->Getlength());
}

TEST(ObserveService, WithoutOnlineMemoryTheDocumentIsEmpty) {
  ObserveRig t;
  // Holds no memory at all. It is declared before the service that receives its address, so it
  // also outlives it.
  CParameters emptyRegistry;
  // Shares the rig's event manager, so t.ListChanges() counts this service's notifications while
  // the rig's own service stays idle.
  CObserveService service{CObserveEnvironment(&emptyRegistry, t.events.Manager())};
  service.AddObservedParameter(kSensorValue);
  // Observing works without an online memory, and the change is still announced.
  EXPECT_EQ(1u, t.ListChanges());
  // No root element is produced here, in contrast to an empty list, which still yields the bare
  // root.
  EXPECT_EQ(0u, service.GetObserveUIParams().length());
}

}  // namespace
