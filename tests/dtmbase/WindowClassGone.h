// While it lives, the message window's class is unregistered, so that creating a message window
// fails as it does for a class that does not exist. No message window may exist while it is made.
#pragma once

#include <gtest/gtest.h>

#include "dtmbase/MessageDecoupler.h"

class WindowClassGone {
 public:
  WindowClassGone() : m_Info(CMessageDecoupler::GetWndClassInfo()) {
    auto* registering = new CMessageDecoupler;
    registering->Create(nullptr);
    registering->Discard();
    EXPECT_TRUE(UnregisterClassW(m_Info.m_wc.lpszClassName, m_Info.m_wc.hInstance));
  }
  // The next window registers the class anew.
  ~WindowClassGone() { m_Info.m_atom = 0; }
  WindowClassGone(const WindowClassGone&) = delete;
  WindowClassGone& operator=(const WindowClassGone&) = delete;

 private:
  ATL::CWndClassInfo& m_Info;
};
