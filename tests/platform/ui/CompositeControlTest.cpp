// A composite control (a small template: two edits and a button) hosted in a frame-like window
// through the host window, as a frame hosts the online user interface.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/com/ComInitialization.h"
#include "platform/ui/atl/AtlComposite.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"

namespace {

using namespace ATL;

// The ids 10, 11 and 12 are what the tests pass to GetDlgItem. The order of the entries is also
// the tab order, so Tab from edit 10 is expected to land on edit 11.
const DialogItemTemplate kItems[] = {
    {L"EDIT", 10, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 4, 4, 60, 12, L""},
    {L"EDIT", 11, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 4, 20, 60, 12, L""},
    {L"BUTTON", 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 70, 4, 40, 14, L"Apply"},
};
// The style has WS_CHILD but no WS_VISIBLE, so the dialog starts hidden and something has to show
// it later. The size is 120 by 50 dialog units, not pixels. The 3 is the number of entries in
// kItems and has to change with that array.
const DialogTemplate kTemplate = {DS_SETFONT | DS_CONTROL | WS_CHILD, 0, 0, 0, 120, 50, L"MS Shell Dlg", 8, 0, 0,
                                  nullptr, 3, kItems};

constexpr CLSID kPanelClass = MakeGuid("2E8B61D4-7A0C-4F0E-9C11-6B5D27A3E904");
// The constructor and destructor of CPanel keep this count, so a reference the host fails to give
// back shows up as a count above zero.
int g_livePanels = 0;

// The smallest control that can be hosted in place: the OLE interfaces come from the Impl bases,
// while the window and its child controls come from the composite base and kTemplate. What it adds
// is a record of how its dialog looked during WM_INITDIALOG.
class CPanel : public CComObjectRootEx<CComSingleThreadModel>,
               public CComCoClass<CPanel, &kPanelClass>,
               public IOleObjectImpl<CPanel>,
               public IOleInPlaceObjectWindowlessImpl<CPanel>,
               public IOleInPlaceActiveObjectImpl<CPanel>,
               public IOleControlImpl<CPanel>,
               public IViewObjectExImpl<CPanel>,
               public IPersistStreamInitImpl<CPanel>,
               public CComCompositeControl<CPanel> {
 public:
  enum { IDD = 104 };
  static const DialogTemplate* FindTemplate() { return &kTemplate; }
  // OLEMISC_SETCLIENTSITEFIRST asks the container to give the site before it loads or initializes
  // the control. OLEMISC_ACTIVATEWHENVISIBLE asks for activation as soon as the control is shown,
  // without a click.
  DECLARE_OLEMISC_STATUS(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                         OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST)

  BEGIN_COM_MAP(CPanel)
  COM_INTERFACE_ENTRY(IOleObject)
  COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
  COM_INTERFACE_ENTRY(IOleInPlaceObject)
  COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
  COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
  COM_INTERFACE_ENTRY(IOleControl)
  COM_INTERFACE_ENTRY(IViewObjectEx)
  COM_INTERFACE_ENTRY(IViewObject2)
  COM_INTERFACE_ENTRY(IViewObject)
  COM_INTERFACE_ENTRY(IPersistStreamInit)
  END_COM_MAP()

  BEGIN_MSG_MAP(CPanel)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    CHAIN_MSG_MAP(CComCompositeControl<CPanel>)
  END_MSG_MAP()

  CPanel() { ++g_livePanels; }
  ~CPanel() override { --g_livePanels; }

  // The handler leaves its BOOL& argument alone, so the message counts as handled and is not
  // passed on to the chained map of the base class.
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    initialized = true;
    visibleAtInit = ::IsWindowVisible(m_hWnd) != FALSE;
    return FALSE;  // the focus stays where it is
  }
  bool initialized = false;
  // Starts as true, the value the test rejects, so the check passes only if OnInitDialog has run
  // and found the window hidden.
  bool visibleAtInit = true;
};

// Hosts one CPanel in a CAxWindow inside a visible frame. Two references matter: the one the
// fixture holds through panel_ and those the host takes when the control is attached.
class CompositeControlTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    // S_OK, not just success, is required: S_FALSE would mean that COM was already initialized on
    // this thread.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    g_livePanels = 0;
    frame_ = Top(L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 300});
    // The frame is made active before the control exists, so a later change of the active window
    // can be put down to the control.
    SetActiveWindow(frame_);
    host_ = ATL::CAxWindow();
    // The host is 300 by 200 pixels (310 - 10 and 210 - 10), the size the first test expects of
    // the control.
    RECT place{10, 10, 310, 210};
    host_.Create(frame_, place, nullptr, WS_CHILD | WS_VISIBLE);
    ASSERT_NE(host_.m_hWnd, nullptr);
    ASSERT_EQ(CComObject<CPanel>::CreateInstance(&panel_), S_OK);
    // CreateInstance returns an object with a reference count of zero. This AddRef has to come
    // before AttachControl, or a host that takes and drops a reference would delete the object
    // under panel_.
    panel_->AddRef();
    ASSERT_EQ(host_.AttachControl(panel_->GetUnknown(), nullptr), S_OK);
  }
  void TearDown() override {
    // The fixture's own reference goes first, and the count is read only after the base class has
    // torn down as well. CoUninitialize comes last, since COM objects must be gone by then.
    if (panel_) panel_->Release();
    UiTest::TearDown();
    EXPECT_EQ(g_livePanels, 0) << "the host released the control";
    CoUninitialize();
  }

  // The container's message loop: the active object sees keys first.
  void Pump() {
    // GetInterfacePtr gives the raw pointer by reference, so QueryInterface fills it in place and
    // the smart pointer releases that reference when Pump returns.
    _com_ptr_t<IOleInPlaceActiveObject> active;
    panel_->GetUnknown()->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active.GetInterfacePtr()));
    // Handling messages can post new ones, so the queue is drained three times rather than once.
    for (int round = 0; round < 3; ++round) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // S_OK means the control has used up the key. Dispatching it as well would make the edit
        // act on the same key a second time.
        if (active && active->TranslateAccelerator(&msg) == S_OK) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      platform::ui::test::PumpUntilIdle();
    }
  }

  HWND frame_ = nullptr;
  ATL::CAxWindow host_;
  CComObject<CPanel>* panel_ = nullptr;
};

TEST_F(CompositeControlTest, ActivationMakesTheTemplateAChildShownWithoutActivation) {
  HWND dialog = panel_->m_hWnd;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(panel_->initialized);
  EXPECT_EQ(GetParent(dialog), host_.m_hWnd);
  EXPECT_FALSE(panel_->visibleAtInit) << "hidden until shown";
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(GetActiveWindow(), frame_) << "showing it did not activate anything";
  EXPECT_FALSE(IsChild(dialog, GetFocus())) << "in-place activation takes no focus";
  RECT rect = RectInParent(dialog);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 300);
  EXPECT_EQ(rect.bottom, 200);

  // The natural extent is the template's size: its dialog units in its font, in HIMETRIC.
  RECT units{0, 0, 120, 50};
  // MapDialogRect turns dialog units into pixels with the font of this dialog, so the expected
  // size follows the font really in use. There are 2540 HIMETRIC units to an inch, taken here as
  // 96 pixels.
  MapDialogRect(dialog, &units);
  SIZEL expected{RoundedMulDiv(units.right, 2540, 96), RoundedMulDiv(units.bottom, 2540, 96)};
  SIZEL natural{};
  DVEXTENTINFO info{sizeof(DVEXTENTINFO), DVEXTENT_CONTENT, {}};
  EXPECT_EQ(panel_->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &info, &natural), S_OK);
  EXPECT_EQ(natural.cx, expected.cx);
  EXPECT_EQ(natural.cy, expected.cy);
  // The extent the host set is its client size.
  SIZEL extent{};
  // The cast picks the interface, because IViewObject2 has a GetExtent too, with other parameters.
  // As an example, 200 pixels are 200 * 2540 / 96 = 5291.67, rounded to 5292.
  EXPECT_EQ(static_cast<IOleObject*>(panel_)->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
  EXPECT_EQ(extent.cx, RoundedMulDiv(300, 2540, 96));
  EXPECT_EQ(extent.cy, RoundedMulDiv(200, 2540, 96));

  // The host's resizing moves the control window.
  MoveWindow(host_, 10, 10, 250, 150, TRUE);
  rect = RectInParent(dialog);
  EXPECT_EQ(rect.right, 250);
  EXPECT_EQ(rect.bottom, 150);
}

TEST_F(CompositeControlTest, TabMovesInsideAndTheFocusComesBackToTheSameEdit) {
  HWND dialog = panel_->m_hWnd;
  HWND first = GetDlgItem(dialog, 10), second = GetDlgItem(dialog, 11);
  SetFocus(first);
  // The key takes effect in Pump, where TranslateAccelerator is offered it before it can be
  // dispatched.
  platform::ui::test::Key(VK_TAB);
  Pump();
  EXPECT_EQ(GetFocus(), second) << "Tab went through TranslateAccelerator to the next edit";

  // The focus leaves to the container and comes back to the control window.
  SetFocus(frame_);
  Pump();
  EXPECT_EQ(GetFocus(), frame_);
  // The focus is given to the dialog window, not to an edit. Landing on the second edit shows that
  // the control remembers the last focused child; a fresh start would pick the first.
  SetFocus(dialog);
  Pump();
  EXPECT_EQ(GetFocus(), second);

  // Keys for windows outside the control, and other messages, are left to the container.
  MSG mouse{second, WM_LBUTTONDOWN, 0, 0, 0, {}};
  EXPECT_EQ(static_cast<IOleInPlaceActiveObject*>(panel_)->TranslateAccelerator(&mouse), S_FALSE);
  MSG elsewhere{frame_, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_EQ(static_cast<IOleInPlaceActiveObject*>(panel_)->TranslateAccelerator(&elsewhere), S_FALSE);
}

TEST_F(CompositeControlTest, AnAmbientBackColourChangeRepaintsTheBackground) {
  HWND dialog = panel_->m_hWnd;
  Pump();
  RECT client{};
  GetClientRect(dialog, &client);
  const POINT empty{client.right - 3, client.bottom - 3};  // no child there
  EXPECT_EQ(platform::ui::CaptureWindow(dialog).Pixel(empty.x, empty.y), GetSysColor(COLOR_BTNFACE));
  // The host only changes its ambient property here. The new pixel colour after Pump shows that
  // the control was told of the change, read the colour again and repainted.
  ASSERT_EQ(host_.SetAmbientBackColor(RGB(0, 128, 255)), S_OK);
  Pump();
  EXPECT_EQ(platform::ui::CaptureWindow(dialog).Pixel(empty.x, empty.y), RGB(0, 128, 255));

  // IViewObject::Draw paints the same through WM_PRINT, children included.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECTL bounds{0, 0, client.right, client.bottom};
  EXPECT_EQ(panel_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr, nullptr, 0), S_OK);
  // The bitmap has to leave the DC before its pixels are read, because GDI does not read the bits
  // of a bitmap reliably while it is selected. This also lets both objects be deleted below.
  SelectObject(memory, old);
  const platform::ui::Capture drawn = platform::ui::CaptureBitmap(bitmap);
  const platform::ui::Capture shown = platform::ui::CaptureWindow(dialog);
  EXPECT_EQ(drawn.Pixel(empty.x, empty.y), RGB(0, 128, 255));
  // Three pixels in from the corner is past the border of the edit. The point must match the
  // window on screen and also differ from the background, otherwise a drawing without children
  // could pass.
  RECT edit = RectInParent(GetDlgItem(dialog, 10));
  EXPECT_EQ(drawn.Pixel(edit.left + 3, edit.top + 3), shown.Pixel(edit.left + 3, edit.top + 3)) << "the edit is drawn";
  EXPECT_NE(drawn.Pixel(edit.left + 3, edit.top + 3), RGB(0, 128, 255));
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

TEST_F(CompositeControlTest, TheHostTakesTheControlDownWithItsWindow) {
  HWND dialog = panel_->m_hWnd;
  // With this reference gone, only the host keeps the control alive, so the count can reach zero
  // only if destroying the frame makes the host let go. Clearing panel_ stops TearDown from
  // releasing it again.
  panel_->Release();
  panel_ = nullptr;
  DestroyWindow(frame_);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(g_livePanels, 0);
}

}  // namespace
