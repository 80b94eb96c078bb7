// The method layer in its setting: the HART communication service's rig (ServiceRig) with two
// user interfaces (the observe page and the online page), a method environment over it, the
// operations object with its store, and three test methods: test_method (20000) and two further
// instances for abort lists, abort_one (20001) and abort_two (20002). Methods run on the DTM's
// worker thread; the test answers their pages from its own thread, as the DTM core does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodStore.h"
#include "DeviceModel/Operations.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"
#include "tests/DeviceModel/support/ServiceRig.h"
#include "tests/DeviceModel/support/TestMethod.h"

namespace devicemodel_test {

inline constexpr LONG kAbortOne = 20001;
inline constexpr LONG kAbortTwo = 20002;
inline constexpr LONG kMethodPage = 5000;
inline constexpr LONG kMethodFinished = 5001;

inline void SetMethodTexts(StandInLanguageSupport& texts) {
  texts.SetText(L"METHOD_START_NO_HELP_AVAILABLE", L"No help available.");
  texts.SetText(L"METHOD_START_SCREEN_NOTE", L"Press OK to start.");
  texts.SetText(L"METHOD_LABEL_OK", L"OK");
  texts.SetText(L"METHOD_LABEL_CANCEL", L"Cancel");
  texts.SetText(L"test_method_Label", L"  Test method \t");
  texts.SetText(L"test_method_Help", L"Moves the valve.");
}

// An attribute of a page or an answer, by XPath; empty when the text has none.
inline std::wstring PageAttribute(const std::wstring& xml, const wchar_t* path) {
  IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml.c_str(), false, GetNullNamespaceManager());
  IXMLDOMNodePtr node = document->selectSingleNode(path);
  if (!node) return L"";
  const _bstr_t text = node->Gettext();
  return text.length() ? text.wstr() : std::wstring();
}
inline std::wstring PageLabel(const ReceivedEvent& page) {
  return PageAttribute(page.text, L"/MethodPage/ControlData/@label");
}

struct MethodRig {
  MethodRig() : t({kListener, kOtherListener}) {
    SetMethodTexts(t.texts);
    env.m_pOperations = &ops;
    method = Add(kTestMethod, L"test_method");
    abortOne = Add(kAbortOne, L"abort_one");
    abortTwo = Add(kAbortTwo, L"abort_two");
  }
  CMethod_test_method* Add(LONG id, const std::wstring& name) {
    auto* added = new CMethod_test_method(&env, id, name.c_str());
    added->SetLabel((name + L"_Label").c_str());
    ops.GetMethodStore()->AddMethod(id, added);
    return added;
  }
  // Answers the page with a Response whose clicked attribute is the text.
  bool Answer(const std::wstring& clicked) {
    return ops.SetMethodResponse((L"<MethodPage><Response clicked='" + clicked + L"'/></MethodPage>").c_str());
  }

  ServiceRig t;
  CHARTMethodEnvironment env{&t.bundle, &t.registry, &t.service, &t.services, nullptr};
  COperations ops{&env};
  CMethod_test_method* method;
  CMethod_test_method* abortOne;
  CMethod_test_method* abortTwo;
};

// ExecuteMethod on the worker, running while the test answers its pages.
class RunningMethod {
 public:
  RunningMethod(MethodRig& rig, LONG id, const wchar_t* contextId)
      : m_Result(std::make_shared<bool>(false)),
        m_Call(rig.t, [&rig, id, context = std::wstring(contextId), result = m_Result] {
          *result = rig.ops.ExecuteMethod(id, context.c_str());
        }) {}
  // Waits for the end; the call must not have thrown.
  bool Result() {
    EXPECT_EQ(Returned(), m_Call.Get());
    return *m_Result;
  }
  int AdvanceWhileWaiting(ULONGLONG step) { return m_Call.AdvanceWhileWaiting(step); }

 private:
  std::shared_ptr<bool> m_Result;
  PendingCall m_Call;
};

}  // namespace devicemodel_test
