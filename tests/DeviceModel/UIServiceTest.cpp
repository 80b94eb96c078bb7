// The user-interface services as the device model makes them (the layout-file service and the
// menu builder): the empty documents and their error lines while no builder writes them, the
// description builder they own and point at the memory of each request, the branding manager
// and the expiry time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/BrandingManager.h"
#include "DeviceModel/MenuBuilder.h"
#include "DeviceModel/ParameterDescriptionBuilder.h"
#include "DeviceModel/UIService.h"
#include "DeviceModel/VirtualMemory.h"
#include "tests/DeviceModel/support/DocumentTree.h"
#include "tests/DeviceModel/support/LogCapture.h"
#include "tests/DeviceModel/support/PageRig.h"
#include "tests/DeviceModel/support/RegistryRig.h"

using namespace devicemodel_test;

namespace {

// The tests compare whole message texts, so a change of wording in the service fails here until
// these constants follow it.
const std::wstring kNoViewBuilder = L"Error in CUIServiceBase::GetViewData - there is no view builder available";
const std::wstring kNoBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no parameter description builder available";
const std::wstring kNoCustomBuilder =
    L"Error in CUIServiceBase::GetParameterDescription - there is no custom parameter description builder available";
const std::wstring kNullType = L"Error in CUIServiceBase::GetParameterDescription - the pointer for ParameterType is NULL";

// An empty text is answered without asking wstr(), because an empty _bstr_t can hold a null
// pointer, which a std::wstring must not be built from.
std::wstring Text(const _bstr_t& text) { return text.length() ? text.wstr() : std::wstring(); }

// What a builder was asked, kept beyond the builder's life.
struct BuilderLog {
  // Kept for comparing addresses only; the log neither owns nor uses the memories.
  std::vector<IVirtualMemory*> memories;
  std::vector<ULONG> parameterIds;
  std::vector<bool> enabled;
  std::vector<ULONG> expiryTimes;
  // A count and not a flag, so that a builder deleted twice would show as 2 and a leaked one as 0.
  int deleted = 0;
};

// Writes each call into a BuilderLog that it holds by reference. The service under test owns the
// builder and deletes it, so the log has to be declared before the service: the destructor still
// counts itself there when the service goes.
class PlainBuilder : public IParameterDescriptionBuilder {
 public:
  explicit PlainBuilder(BuilderLog& log) : m_Log(log) {}
  ~PlainBuilder() override { ++m_Log.deleted; }
  _bstr_t GetParameterDescription(_bstr_t& description, ULONG parameterId, bool enabled) override {
    m_Log.parameterIds.push_back(parameterId);
    m_Log.enabled.push_back(enabled);
    // The id goes into the tag, so the text a caller gets back shows which request it answers: id
    // 20 gives <ControlData tag='20' />. The same text goes out through the reference and as the
    // return value.
    description = (L"<ControlData tag='" + std::to_wstring(parameterId) + L"' />").c_str();
    return description;
  }
  void SetVirtualMemory(IVirtualMemory* memory) override { m_Log.memories.push_back(memory); }
  void SetExpiryTime(ULONG seconds) override { m_Log.expiryTimes.push_back(seconds); }

 protected:
  BuilderLog& m_Log;
};

// Forwards to an inner PlainBuilder, so that requests, memories, expiry times and the deletion
// land in the log in the same way for both kinds of builder.
class CustomBuilder : public ICustomParameterDescriptionBuilder {
 public:
  explicit CustomBuilder(BuilderLog& log) : m_Plain(log) {}
  _bstr_t GetParameterDescription(_bstr_t& description, ULONG parameterId, bool enabled) override {
    return m_Plain.GetParameterDescription(description, parameterId, enabled);
  }
  // Answers type 2, which differs from the 5 that the service gives without a custom builder and
  // from the -7 the tests start with, so the value shows who set it.
  _bstr_t GetParameterDescription(_bstr_t& description, ULONG parameterId, LONG* parameterType) override {
    *parameterType = 2;
    // The bool argument selects the untyped overload above, since true does not convert to a LONG
    // pointer. This form has no enabled argument, so the log shows true for typed requests.
    return GetParameterDescription(description, parameterId, true);
  }
  void SetVirtualMemory(IVirtualMemory* memory) override { m_Plain.SetVirtualMemory(memory); }
  void SetExpiryTime(ULONG seconds) override { m_Plain.SetExpiryTime(seconds); }

 private:
  PlainBuilder m_Plain;
};

// The device model's two memories, without tables, in a registry with the online memory selected.
struct Registry : RegistryRig {
  Registry() : RegistryRig(Tables::None) {}
  // The error lines' messages; the extra text is always empty.
  std::vector<std::wstring> ErrorLines() const {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : LogLines(1)) {
      // Each line has to end in the bare separator, so an unexpected extra text fails here. The
      // three characters are then cut off, and what remains can be compared with the message
      // constants.
      EXPECT_EQ(line.substr(line.size() - 3), L" | ");
      lines.push_back(line.substr(0, line.size() - 3));
    }
    return lines;
  }
};

// registry false: the service is made without the registry (and so without builders).
using ServiceFactory = std::function<std::unique_ptr<CUIServiceBase>(Registry&, bool registry)>;

struct ServiceKind {
  const char* name;
  ServiceFactory make;
};

// Tests loop over this table, so what they expect has to hold for both services. The name goes
// into the trace of a failure.
const ServiceKind kKinds[] = {
    {"layout file",
     [](Registry& r, bool registry) {
       // Only the registry is withheld when the flag is false. The common services are still
       // passed, and the missing-builder lines can still be logged. The service gets pointers into
       // r, so r has to outlive it.
       return std::make_unique<CUIService>(registry ? &r.registry : nullptr, nullptr, &r.services, nullptr, nullptr, nullptr, nullptr,
                                           L"/opt/dtm/layout.xml");
     }},
    {"menu builder",
     [](Registry& r, bool registry) {
       return std::make_unique<CMenuBuilder>(registry ? &r.registry : nullptr, nullptr, &r.services, nullptr, nullptr, nullptr, nullptr);
     }},
};

// Runs the check on each kind of service, each made anew on its own registry.
void ForEachKind(const std::function<void(Registry&, CUIServiceBase&, BuilderLog&)>& check) {
  for (const ServiceKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Registry r;
    BuilderLog builderLog;
    // Made last and so destroyed first, while the registry and the log that its builder writes to
    // still exist.
    std::unique_ptr<CUIServiceBase> service = kind.make(r, true);
    check(r, *service, builderLog);
  }
}

TEST(UIServiceTest, WithoutBuildersEveryDocumentIsEmptyAndTheMissingBuilderIsLogged) {
  struct Case {
    const char* operation;
    std::function<_bstr_t(IUIService&)> call;
    const wchar_t* document;
    std::vector<std::wstring> lines;
    bool menuStartsFromItsOwn = false;
  };
  ComScope com;
  // Both sides of the comparison go through Tree, so the menu builder's document is compared by
  // its tree form and not by its raw text.
  const std::vector<std::wstring> menuStart = Tree(
      L"<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1'>"
      L"<GenericView viewId='0' layoutManager='SingleColumnLayout'/></ApplicationArea></UILayoutDescription>");
  const Case cases[] = {
      {"view data of a list", [](IUIService& s) { return s.GetViewData(2, L"<ListOfControls />"); }, L"<ViewData />",
       {kNoViewBuilder}},
      {"view data of a view", [](IUIService& s) { return s.GetViewData(nullptr, L"ValvePosDtm.Online.UICtrl", 2, 1000); },
       L"<ViewData />", {kNoViewBuilder}},
      // The menu builder has no tree for the ProgID: its start document, with the one empty view.
      {"layout", [](IUIService& s) { return s.GetLayoutDescription(nullptr, L"ValvePosDtm.Online.UICtrl", 2); },
       L"<UILayoutDescription />", {}, true},
      {"layout of a view",
       [](IUIService& s) { return s.GetViewLayoutDescription(nullptr, L"ValvePosDtm.Online.UICtrl", 2, 1000); },
       L"<UILayoutDescription />", {}, true},
      {"plain description", [](IUIService& s) { return s.GetParameterDescription(2, 20); }, L"<ControlData />",
       {kNoBuilder}},
  };
  for (const ServiceKind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.operation);
      // Registry and service are new for each case, so the lines checked below come from this one
      // call.
      Registry r;
      std::unique_ptr<CUIServiceBase> service = kind.make(r, false);
      // Only the menu builder takes this branch; the layout-file service answers the same two
      // layout calls with the plain empty document.
      if (c.menuStartsFromItsOwn && dynamic_cast<CMenuBuilder*>(service.get()))
        EXPECT_EQ(Tree(Text(c.call(*service))), menuStart);
      else
        EXPECT_EQ(Text(c.call(*service)), c.document);
      // The whole list is compared, so the layout cases, which expect no lines, also prove that
      // those calls log no error.
      EXPECT_EQ(r.ErrorLines(), c.lines);
    }
  }
}

TEST(UIServiceTest, TypedDescriptionWithoutCustomBuilderAnswersTypeFiveAndANullPointerGetsNothing) {
  struct Case {
    const char* builder;
    bool plainBuilder;
    bool nullPointer;
    LONG type;  // as left in the caller's variable, which starts at -7
    std::vector<std::wstring> lines;
  };
  // The pointer is checked before any builder is looked for: with a null pointer only that error
  // is logged, even where both builders are missing. With a valid pointer and no builder, the
  // plain one is reported first and the custom one second.
  const Case cases[] = {
      {"none", false, false, 5, {kNoBuilder, kNoCustomBuilder}},
      {"plain", true, false, 5, {kNoCustomBuilder}},
      {"none, null pointer", false, true, -7, {kNullType}},
      {"plain, null pointer", true, true, -7, {kNullType}},
  };
  for (const ServiceKind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.builder);
      Registry r;
      BuilderLog builderLog;
      // Without a plain builder the service is made without the registry, so it has none.
      std::unique_ptr<CUIServiceBase> service = kind.make(r, c.plainBuilder);
      // The service takes ownership of the builder, so the test does not delete it.
      if (c.plainBuilder) service->ReplaceParameterDescriptionBuilder(new PlainBuilder(builderLog));
      LONG type = -7;
      EXPECT_EQ(Text(service->GetParameterDescription(2, 20, c.nullPointer ? nullptr : &type)), L"<ControlData />");
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(r.ErrorLines(), c.lines);
      // A plain builder is not asked in place of the missing custom one, although it could
      // describe the parameter.
      EXPECT_TRUE(builderLog.parameterIds.empty());
    }
  }
}

TEST(UIServiceTest, DescriptionsComeFromTheBuilderPointedAtTheRequestsMemory) {
  ForEachKind([](Registry& r, CUIServiceBase& service, BuilderLog& builderLog) {
    service.ReplaceParameterDescriptionBuilder(new CustomBuilder(builderLog));

    EXPECT_EQ(Text(service.GetParameterDescription(1, 20)), L"<ControlData tag='20' />");
    LONG type = -7;
    EXPECT_EQ(Text(service.GetParameterDescription(2, 21, &type)), L"<ControlData tag='21' />");
    EXPECT_EQ(type, 2);

    // Memory id 1 is the offline memory and 2 the online one. Two entries for two requests also
    // show that the builder is pointed once per request and not when it is handed over.
    EXPECT_EQ(builderLog.memories, (std::vector<IVirtualMemory*>{&r.offline, &r.online}));
    EXPECT_EQ(builderLog.parameterIds, (std::vector<ULONG>{20, 21}));
    // The untyped request passes no flag and reaches the builder as enabled; the second true comes
    // from CustomBuilder itself.
    EXPECT_EQ(builderLog.enabled, (std::vector<bool>{true, true}));
    EXPECT_TRUE(r.ErrorLines().empty());
    // A memory id that the registry does not hold reaches the caller as the registry's error.
    EXPECT_ANY_THROW(service.GetParameterDescription(9, 20));
  });
}

TEST(UIServiceTest, OwnsItsDescriptionBuilderAndDeletesEachOneOnce) {
  for (const ServiceKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Registry r;
    BuilderLog first, second;
    {
      std::unique_ptr<CUIServiceBase> service = kind.make(r, true);
      // The pointer is kept only to hand the same builder in twice. It dangles once the second
      // builder replaces it.
      auto* builder = new PlainBuilder(first);
      service->ReplaceParameterDescriptionBuilder(builder);
      service->ReplaceParameterDescriptionBuilder(builder);  // the same builder again stays
      EXPECT_EQ(first.deleted, 0);
      service->ReplaceParameterDescriptionBuilder(new PlainBuilder(second));
      EXPECT_EQ(first.deleted, 1);
      // A null builder is refused: the current one stays and goes on describing.
      service->ReplaceParameterDescriptionBuilder(nullptr);
      EXPECT_EQ(second.deleted, 0);
      EXPECT_EQ(Text(service->GetParameterDescription(2, 20)), L"<ControlData tag='20' />");
    }
    // The service is gone here. The replaced builder was not deleted again, and the current one
    // was deleted with its owner.
    EXPECT_EQ(first.deleted, 1);
    EXPECT_EQ(second.deleted, 1);
    // A service without builders destroys the given builder at once and keeps none.
    BuilderLog third;
    std::unique_ptr<CUIServiceBase> bare = kind.make(r, false);
    bare->ReplaceParameterDescriptionBuilder(new PlainBuilder(third));
    EXPECT_EQ(third.deleted, 1);
    EXPECT_EQ(bare->GetParameterDescriptionBuilder(), nullptr);
    EXPECT_EQ(Text(bare->GetParameterDescription(2, 20)), L"<ControlData />");
    EXPECT_TRUE(third.parameterIds.empty());
  }
}

TEST(UIServiceTest, KeepsTheBrandingManagerAndTheExpiryTimeAndPassesTheTimeToItsBuilder) {
  ForEachKind([](Registry&, CUIServiceBase& service, BuilderLog& builderLog) {
    EXPECT_EQ(service.GetBrandingManager(), nullptr);
    EXPECT_EQ(service.GetExpiryTime(), 0u);

    // Lives on the stack and ends before the service does, so the service must neither delete it
    // nor use it in its destructor.
    CBrandingManager branding;  // kept, not read
    IUIService& face = service;
    face.SetBrandingManager(&branding);
    face.SetExpiryTime(10);  // given to the builder the service made, not to the later one
    service.ReplaceParameterDescriptionBuilder(new PlainBuilder(builderLog));
    face.SetExpiryTime(60);
    face.SetExpiryTime(10);

    EXPECT_EQ(service.GetBrandingManager(), &branding);
    EXPECT_EQ(service.GetExpiryTime(), 10u);
    // The 10 set before the replacement is missing: a new builder is not given the stored time,
    // only the times set after it arrived.
    EXPECT_EQ(builderLog.expiryTimes, (std::vector<ULONG>{60, 10}));
  });
}

TEST(UIServiceTest, WithoutRegistryOrCommonServicesTheServicesAnswerEmptyAndLogNothing) {
  LogCapture log;
  CUIService layoutFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"");
  CMenuBuilder menuBuilder(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The casts give both pointers one type, which the braced list needs for its element type to be
  // deduced.
  for (IUIService* service : {static_cast<IUIService*>(&layoutFile), static_cast<IUIService*>(&menuBuilder)}) {
    EXPECT_EQ(Text(service->GetViewData(2, L"<ListOfControls />")), L"<ViewData />");
    // Starts at 0, so the 5 below proves that the service wrote the type even with nothing to work
    // with.
    LONG type = 0;
    EXPECT_EQ(Text(service->GetParameterDescription(2, 20, &type)), L"<ControlData />");
    EXPECT_EQ(type, 5);
    // With no builder to pass the time to, the call still has to return normally.
    service->SetExpiryTime(10);
  }
  EXPECT_EQ(menuBuilder.GetCurrentMemory(), nullptr);
  EXPECT_TRUE(log.DeviceModelEntries().empty());
}

TEST(UIServiceTest, LayoutFileServiceKeepsItsPath) {
  Registry r;
  CUIService service(&r.registry, nullptr, &r.services, nullptr, nullptr, nullptr, nullptr, L"/opt/dtm/layout.xml");
  EXPECT_EQ(Text(service.GetLayoutFilePath()), L"/opt/dtm/layout.xml");
}

}  // namespace
