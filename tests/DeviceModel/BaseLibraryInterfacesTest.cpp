/*
 * Checks what the interface bundles promise to the code that receives them: the HART form alone
 * gives out a HART access pointer, and a bundle never owns the objects it points to. Lenders holds
 * these objects and builds both bundle forms over them, returned under the common base type as
 * callers see them. The notification, status and container faces report their own destruction
 * through flags that live outside them. A test can therefore destroy a bundle, read the flags and
 * go on using the objects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceModel/BaseLibraryInterfaces.h"
#include "documents/DeviceType.h"
#include "dtmbase/FunctionManagerImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "tests/DeviceModel/support/FrameFaces.h"

namespace {

using namespace devicemodel_test;

// The framework objects a bundle names; the faces tell whether they were destroyed.
struct Lenders {
  // The flag belongs to Lenders and is held by reference, so it can still be read after the face
  // is gone. The destructor overrides a virtual one, so a delete through the base type would set
  // it too. Status and Container work the same way.
  struct Notification : RecordingNotification {
    explicit Notification(bool& gone) : m_Gone(gone) {}
    ~Notification() override { m_Gone = true; }
    bool& m_Gone;
  };
  struct Status : RecordingDTMStatus {
    explicit Status(bool& gone) : m_Gone(gone) {}
    ~Status() override { m_Gone = true; }
    bool& m_Gone;
  };
  struct Container : RecordingContainerServices {
    explicit Container(bool& gone) : m_Gone(gone) {}
    ~Container() override { m_Gone = true; }
    bool& m_Gone;
  };

  // Must stay declared before the faces: these bind to the flags when built and write to them when
  // destroyed, which happens in reverse order.
  bool notificationGone = false, statusGone = false, containerGone = false;
  Notification notification{notificationGone};
  Status status{statusGone};
  Container container{containerGone};
  CUIManager uiManager;
  CDeviceType deviceType;
  CFunctionManagerImpl functionManager;
  CPersistenceManager persistenceManager;
  // The bundle only points to the HART access object and never reaches into it: any address will do.
  int hartAccessObject = 0;
  CHartAccessSynchron* hartAccess = reinterpret_cast<CHartAccessSynchron*>(&hartAccessObject);
  _bstr_t moduleDirectory{L"C:\\Program Files\\ValvePos\\"};

  // The bundle receives addresses of this object's members, so it must not be used after the
  // Lenders object is gone.
  std::unique_ptr<CBaseLibraryInterfaces> Plain() {
    return std::make_unique<CBaseLibraryInterfaces>(&notification, &uiManager, moduleDirectory, &deviceType, &container,
                                                    &functionManager, &status, &persistenceManager);
  }
  // Takes the access pointer as an argument so that a test can also build the HART form without
  // one.
  std::unique_ptr<CBaseLibraryInterfaces> Hart(CHartAccessSynchron* access) {
    return std::make_unique<CHartBaseLibraryInterfaces>(&notification, &uiManager, moduleDirectory, &deviceType,
                                                        &container, &functionManager, &status, &persistenceManager,
                                                        access);
  }
};

// The form alone is not enough: a HART bundle built with null answers null, just like the plain
// form and like no bundle at all. Each temporary bundle dies at the end of its statement, but the
// pointer compared is the lender's own and does not depend on it.
TEST(BaseLibraryInterfaces, OnlyTheHartFormLendsHartAccess) {
  Lenders lenders;
  EXPECT_EQ(nullptr, HartAccessOf(lenders.Plain().get()));
  EXPECT_EQ(lenders.hartAccess, HartAccessOf(lenders.Hart(lenders.hartAccess).get()));
  EXPECT_EQ(nullptr, HartAccessOf(lenders.Hart(nullptr).get()));
  EXPECT_EQ(nullptr, HartAccessOf(nullptr));
}

// Both forms run over the same Lenders, so the second pass would also notice damage done by
// destroying the first bundle.
TEST(BaseLibraryInterfaces, DestroyingABundleLeavesWhatItNames) {
  Lenders lenders;
  for (bool hart : {false, true}) {
    SCOPED_TRACE(hart ? "HART form" : "plain form");
    std::unique_ptr<CBaseLibraryInterfaces> bundle = hart ? lenders.Hart(lenders.hartAccess) : lenders.Plain();
    // The cast brings both sides to the same class, so the comparison is about the object and not
    // about which base part each pointer names.
    EXPECT_EQ(&lenders.notification, static_cast<RecordingNotification*>(bundle->m_pDTMBase));
    EXPECT_EQ(&lenders.deviceType, bundle->m_pDeviceType);
    EXPECT_EQ(std::wstring(L"C:\\Program Files\\ValvePos\\"), bundle->m_ModuleDirectory.wstr());
    // The bundle shares the caller's text rather than copying it.
    EXPECT_EQ(static_cast<const wchar_t*>(lenders.moduleDirectory), static_cast<const wchar_t*>(bundle->m_ModuleDirectory));
    // Ends the bundle while its lenders live on. The directory text is read again below because
    // the bundle held a share of it, and giving up that share must not free the caller's text.
    bundle.reset();
    EXPECT_FALSE(lenders.notificationGone || lenders.statusGone || lenders.containerGone);
    EXPECT_EQ(std::wstring(L"C:\\Program Files\\ValvePos\\"), lenders.moduleDirectory.wstr());
    // The objects still work (AddressSanitizer reports any use of a freed one).
    lenders.notification.SignalParameterChanged();
    EXPECT_EQ(L"POSITIONER", std::wstring(lenders.status.GetDeviceTag()));
    lenders.persistenceManager.SetDirty();
    lenders.uiManager.NotifyAll(1, L"still there");
  }
}

}  // namespace
