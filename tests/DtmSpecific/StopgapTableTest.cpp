// The interim menu table that the deliverable links until the device's menu trees exist: it fills
// nothing.
#include <gtest/gtest.h>

#include "DeviceModel/CommonServices.h"
#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/MenuBuilder.h"

namespace {

TEST(StopgapTableTest, TheMenuTableFillsNothing) {
  CCommonServices services;
  CMenuBuilder menu(nullptr, nullptr, &services, nullptr, nullptr, nullptr, nullptr);
  CMenuInitializer(&menu).Initialize();
  EXPECT_EQ(menu.GetCurrentItem(), nullptr);
  EXPECT_EQ(menu.FindMenu(L"ValvePosDtm.Online.UICtrl"), nullptr);
}

}  // namespace
