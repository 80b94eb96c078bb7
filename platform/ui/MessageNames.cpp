// The names of message numbers and notification codes for the message log.
#include "platform/ui/MessageNames.h"

#include <cwchar>
#include <map>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/win32/Messages.h"
#include "platform/win32/TextCase.h"

namespace platform::ui {

namespace {

// Turns the numbers in window messages into readable text for a log: message numbers, notification
// codes, virtual keys and characters. Each public function looks its value up in a constant table
// and falls back to the number itself, so there is text for unknown values too. Control
// notification codes mean different things for different controls, so they are looked up by the
// sender's class. The macro writes a table entry from one word: the first use expands to the
// constant's value, while # keeps the word as spelled, so value and name can't drift apart.
#define NAMED(number) {number, L## #number}

// Built on the first call and never freed, so the names can still be used while the process ends.
// Adding a message takes one NAMED entry, and its constant must come from one of the included
// headers. A number listed twice would keep just one of its names.
const std::map<UINT, const wchar_t*>& Messages() {
  static const auto* table = new std::map<UINT, const wchar_t*>{
      NAMED(WM_NULL),           NAMED(WM_CREATE),           NAMED(WM_DESTROY),         NAMED(WM_MOVE),
      NAMED(WM_SIZE),           NAMED(WM_ACTIVATE),         NAMED(WM_SETFOCUS),        NAMED(WM_KILLFOCUS),
      NAMED(WM_ENABLE),         NAMED(WM_SETREDRAW),        NAMED(WM_SETTEXT),         NAMED(WM_GETTEXT),
      NAMED(WM_GETTEXTLENGTH),  NAMED(WM_PAINT),            NAMED(WM_CLOSE),           NAMED(WM_QUERYENDSESSION),
      NAMED(WM_QUIT),           NAMED(WM_ERASEBKGND),       NAMED(WM_SHOWWINDOW),      NAMED(WM_CANCELMODE),
      NAMED(WM_SETCURSOR),      NAMED(WM_MOUSEACTIVATE),    NAMED(WM_CHILDACTIVATE),   NAMED(WM_GETMINMAXINFO),
      NAMED(WM_SETFONT),        NAMED(WM_GETFONT),          NAMED(WM_WINDOWPOSCHANGING), NAMED(WM_WINDOWPOSCHANGED),
      NAMED(WM_NOTIFY),         NAMED(WM_HELP),             NAMED(WM_CONTEXTMENU),     NAMED(WM_STYLECHANGING),
      NAMED(WM_STYLECHANGED),   NAMED(WM_NCCREATE),         NAMED(WM_NCDESTROY),       NAMED(WM_NCCALCSIZE),
      NAMED(WM_NCHITTEST),      NAMED(WM_NCPAINT),          NAMED(WM_PRINT),           NAMED(WM_PRINTCLIENT),          NAMED(WM_NCACTIVATE),      NAMED(WM_GETDLGCODE),
      NAMED(WM_KEYDOWN),        NAMED(WM_KEYUP),            NAMED(WM_CHAR),            NAMED(WM_DEADCHAR),
      NAMED(WM_SYSKEYDOWN),     NAMED(WM_SYSKEYUP),         NAMED(WM_SYSCHAR),         NAMED(WM_SYSDEADCHAR),
      NAMED(WM_UNICHAR),        NAMED(WM_INITDIALOG),       NAMED(WM_COMMAND),         NAMED(WM_SYSCOMMAND),
      NAMED(WM_TIMER),          NAMED(WM_HSCROLL),          NAMED(WM_VSCROLL),         NAMED(WM_INITMENUPOPUP),
      NAMED(WM_MENUSELECT),     NAMED(WM_CTLCOLOREDIT),     NAMED(WM_CTLCOLORLISTBOX), NAMED(WM_CTLCOLORBTN),
      NAMED(WM_CTLCOLORDLG),    NAMED(WM_CTLCOLORSTATIC),   NAMED(WM_MOUSEMOVE),       NAMED(WM_LBUTTONDOWN),
      NAMED(WM_LBUTTONUP),      NAMED(WM_LBUTTONDBLCLK),    NAMED(WM_RBUTTONDOWN),     NAMED(WM_RBUTTONUP),
      NAMED(WM_RBUTTONDBLCLK),  NAMED(WM_MBUTTONDOWN),      NAMED(WM_MBUTTONUP),       NAMED(WM_MBUTTONDBLCLK),
      NAMED(WM_MOUSEWHEEL),     NAMED(WM_XBUTTONDOWN),      NAMED(WM_XBUTTONUP),       NAMED(WM_XBUTTONDBLCLK),
      NAMED(WM_MOUSEHWHEEL),    NAMED(WM_PARENTNOTIFY),     NAMED(WM_CAPTURECHANGED),  NAMED(WM_NCMOUSEMOVE),
      NAMED(WM_NCLBUTTONDOWN),  NAMED(WM_NCLBUTTONUP),      NAMED(WM_NCLBUTTONDBLCLK), NAMED(WM_NCRBUTTONDOWN),
      NAMED(WM_NCRBUTTONUP),    NAMED(WM_NCRBUTTONDBLCLK),  NAMED(WM_NCMBUTTONDOWN),   NAMED(WM_NCMBUTTONUP),
      NAMED(WM_NCMBUTTONDBLCLK), NAMED(WM_NEXTDLGCTL),
      // The button messages (0x00F0-0x00F7 belong to buttons alone).
      NAMED(BM_GETCHECK),       NAMED(BM_SETCHECK),         NAMED(BM_GETSTATE),        NAMED(BM_SETSTATE),
      NAMED(BM_SETSTYLE),       NAMED(BM_CLICK),            NAMED(BM_GETIMAGE),        NAMED(BM_SETIMAGE),
      // The edit and static messages, and the clipboard commands.
      NAMED(EM_GETSEL),         NAMED(EM_SETSEL),           NAMED(EM_SCROLLCARET),     NAMED(EM_GETMODIFY),
      NAMED(EM_SETMODIFY),      NAMED(EM_REPLACESEL),       NAMED(EM_LIMITTEXT),       NAMED(EM_CANUNDO),
      NAMED(EM_UNDO),           NAMED(EM_EMPTYUNDOBUFFER),  NAMED(EM_SETREADONLY),     NAMED(EM_GETLIMITTEXT),
      NAMED(STM_SETICON),       NAMED(STM_GETICON),         NAMED(STM_SETIMAGE),       NAMED(STM_GETIMAGE),
      NAMED(WM_CUT),            NAMED(WM_COPY),             NAMED(WM_PASTE),           NAMED(WM_CLEAR),
      NAMED(WM_UNDO),           NAMED(WM_DESTROYCLIPBOARD),
  };
  return *table;
}

// The code is an int so that one type holds both the unsigned 16-bit command codes and the
// negative WM_NOTIFY codes.
struct Code {
  int code;
  const wchar_t* name;
};

// WM_COMMAND notification codes by the class of the control that sends them.
const Code kEditCodes[] = {{0x100, L"EN_SETFOCUS"}, {0x200, L"EN_KILLFOCUS"}, {0x300, L"EN_CHANGE"},
                           {0x400, L"EN_UPDATE"},   {0x500, L"EN_ERRSPACE"},  {0x501, L"EN_MAXTEXT"},
                           {0x601, L"EN_HSCROLL"},  {0x602, L"EN_VSCROLL"}};
// These small numbers overlap with the tables below: 1 is BN_PAINT from a button, CBN_SELCHANGE
// from a combo box, STN_DBLCLK from a static and LBN_SELCHANGE from a list box. That is why the
// sender's class has to be known.
const Code kButtonCodes[] = {{0, L"BN_CLICKED"},       {1, L"BN_PAINT"},      {2, L"BN_HILITE"},
                             {3, L"BN_UNHILITE"},      {4, L"BN_DISABLE"},    {5, L"BN_DOUBLECLICKED"},
                             {6, L"BN_SETFOCUS"},      {7, L"BN_KILLFOCUS"}};
// CBN_ERRSPACE is written as 0xFFFF, not -1: the code arrives as a WORD, which widens to 65535 and
// would never equal -1.
const Code kComboCodes[] = {{0xFFFF, L"CBN_ERRSPACE"}, {1, L"CBN_SELCHANGE"},  {2, L"CBN_DBLCLK"},
                            {3, L"CBN_SETFOCUS"},     {4, L"CBN_KILLFOCUS"},  {5, L"CBN_EDITCHANGE"},
                            {6, L"CBN_EDITUPDATE"},   {7, L"CBN_DROPDOWN"},   {8, L"CBN_CLOSEUP"},
                            {9, L"CBN_SELENDOK"},     {10, L"CBN_SELENDCANCEL"}};
const Code kStaticCodes[] = {{0, L"STN_CLICKED"}, {1, L"STN_DBLCLK"}, {2, L"STN_ENABLE"}, {3, L"STN_DISABLE"}};
const Code kListCodes[] = {{1, L"LBN_SELCHANGE"}, {2, L"LBN_DBLCLK"}, {3, L"LBN_SELCANCEL"},
                           {4, L"LBN_SETFOCUS"},  {5, L"LBN_KILLFOCUS"}};

// WM_NOTIFY codes: the common ones and those of the common controls the system uses.
const Code kNotifyCodes[] = {
    {-1, L"NM_OUTOFMEMORY"},    {-2, L"NM_CLICK"},          {-3, L"NM_DBLCLK"},
    {-4, L"NM_RETURN"},         {-5, L"NM_RCLICK"},         {-6, L"NM_RDBLCLK"},
    {-7, L"NM_SETFOCUS"},       {-8, L"NM_KILLFOCUS"},      {-12, L"NM_CUSTOMDRAW"},
    {-13, L"NM_HOVER"},         {-15, L"NM_KEYDOWN"},       {-16, L"NM_RELEASEDCAPTURE"},
    {-17, L"NM_SETCURSOR"},     {-18, L"NM_CHAR"},          {-412, L"TVN_KEYDOWN"},
    {-450, L"TVN_SELCHANGINGW"}, {-451, L"TVN_SELCHANGEDW"}, {-452, L"TVN_GETDISPINFOW"},
    {-454, L"TVN_ITEMEXPANDINGW"}, {-455, L"TVN_ITEMEXPANDEDW"}, {-521, L"TTN_SHOW"},
    {-522, L"TTN_POP"},         {-530, L"TTN_GETDISPINFOW"}, {-550, L"TCN_KEYDOWN"},
    {-551, L"TCN_SELCHANGE"},   {-552, L"TCN_SELCHANGING"}, {-710, L"TBN_DROPDOWN"},
    {-753, L"DTN_CLOSEUP"},     {-754, L"DTN_DROPDOWN"},    {-759, L"DTN_DATETIMECHANGE"},
    {-860, L"IPN_FIELDCHANGED"},
};

// The array's length is deduced from the argument, so a table can grow without a count to update.
// The search is linear and the first match wins; null means that the code isn't listed, and each
// caller supplies its own fallback.
template <size_t N>
const wchar_t* Find(const Code (&codes)[N], int code) {
  for (const Code& entry : codes)
    if (entry.code == code) return entry.name;
  return nullptr;
}

std::wstring Hex(unsigned value, int digits) {
  wchar_t text[16];
  // digits is a minimum width, padded with zeros: Hex(0x1F, 4) gives 0x001F, while a larger value
  // is written in full and not cut. A 32-bit value needs at most 0x, eight digits and the
  // terminator, 11 places of the 16.
  std::swprintf(text, 16, L"0x%0*X", digits, value);
  return text;
}

}  // namespace

std::wstring MessageNameOf(UINT message) {
  auto it = Messages().find(message);
  if (it != Messages().end()) return it->second;
  // Four digits match the usual way of writing message numbers, so an unlisted 0x0400 is logged as
  // 0x0400.
  return Hex(message, 4);
}

std::wstring CommandCodeName(const std::wstring& senderClass, WORD code) {
  // Class names are compared without regard to case, so "Edit" and "EDIT" both find the edit
  // codes. The comparison is with the whole name; a class with any other name goes to the last
  // branch.
  const std::wstring kind = platform::UpperText(senderClass);
  const wchar_t* name = nullptr;
  if (kind == L"EDIT") name = Find(kEditCodes, code);
  else if (kind == L"BUTTON") name = Find(kButtonCodes, code);
  else if (kind == L"COMBOBOX") name = Find(kComboCodes, code);
  else if (kind == L"STATIC") name = Find(kStaticCodes, code);
  else if (kind == L"LISTBOX") name = Find(kListCodes, code);
  else name = Find(kEditCodes, code);  // the edit codes are the only ones no other class uses
  // Code 0x300 from an edit gives EN_CHANGE, while the same code from a button isn't in its table
  // and gives code=0x300.
  return name ? name : L"code=" + Hex(code, 1);
}

std::wstring KeyName(UINT vk) {
  // For letters and digits the virtual key equals the character's ASCII code, so it can be shown
  // directly. The quotes keep the '1' of the main keys apart from VK_NUMPAD1. Letters appear in
  // upper case whatever the shift state, since this is a key and not a character.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::wstring(L"'") + static_cast<wchar_t>(vk) + L"'";
  static const Code keys[] = {
      {0x08, L"VK_BACK"},     {0x09, L"VK_TAB"},       {0x0D, L"VK_RETURN"},   {0x10, L"VK_SHIFT"},
      {0x11, L"VK_CONTROL"},  {0x12, L"VK_MENU"},      {0x13, L"VK_PAUSE"},    {0x14, L"VK_CAPITAL"},
      {0x1B, L"VK_ESCAPE"},   {0x20, L"VK_SPACE"},     {0x21, L"VK_PRIOR"},    {0x22, L"VK_NEXT"},
      {0x23, L"VK_END"},      {0x24, L"VK_HOME"},      {0x25, L"VK_LEFT"},     {0x26, L"VK_UP"},
      {0x27, L"VK_RIGHT"},    {0x28, L"VK_DOWN"},      {0x2D, L"VK_INSERT"},   {0x2E, L"VK_DELETE"},
      {0x60, L"VK_NUMPAD0"},  {0x61, L"VK_NUMPAD1"},   {0x62, L"VK_NUMPAD2"},  {0x63, L"VK_NUMPAD3"},
      {0x64, L"VK_NUMPAD4"},  {0x65, L"VK_NUMPAD5"},   {0x66, L"VK_NUMPAD6"},  {0x67, L"VK_NUMPAD7"},
      {0x68, L"VK_NUMPAD8"},  {0x69, L"VK_NUMPAD9"},   {0x6A, L"VK_MULTIPLY"}, {0x6B, L"VK_ADD"},
      {0x6D, L"VK_SUBTRACT"}, {0x6E, L"VK_DECIMAL"},   {0x6F, L"VK_DIVIDE"},   {0x70, L"VK_F1"},
      {0x71, L"VK_F2"},       {0x72, L"VK_F3"},        {0x73, L"VK_F4"},       {0x74, L"VK_F5"},
      {0x75, L"VK_F6"},       {0x76, L"VK_F7"},        {0x77, L"VK_F8"},       {0x78, L"VK_F9"},
      {0x79, L"VK_F10"},      {0x7A, L"VK_F11"},       {0x7B, L"VK_F12"},      {0xBA, L"VK_OEM_1"},
      {0xBB, L"VK_OEM_PLUS"}, {0xBC, L"VK_OEM_COMMA"}, {0xBD, L"VK_OEM_MINUS"}, {0xBE, L"VK_OEM_PERIOD"},
      {0xBF, L"VK_OEM_2"},    {0xC0, L"VK_OEM_3"},     {0xDB, L"VK_OEM_4"},    {0xDC, L"VK_OEM_5"},
      {0xDD, L"VK_OEM_6"},    {0xDE, L"VK_OEM_7"},     {0xE7, L"VK_PACKET"},
  };
  const wchar_t* name = Find(keys, static_cast<int>(vk));
  // A key without an entry keeps its number: 0x6C, which the table leaves out, gives vk=0x6C.
  return name ? name : L"vk=" + Hex(vk, 2);
}

std::wstring CharacterName(UINT character) {
  // Only printable ASCII is shown as itself, and a space appears as a quoted blank. Control
  // characters, 0x7F and everything above are given as decimal numbers, which keeps line breaks
  // out of the text: a carriage return gives 13.
  if (character >= 0x20 && character < 0x7F) return std::wstring(L"'") + static_cast<wchar_t>(character) + L"'";
  return std::to_wstring(character);
}

std::wstring NotifyCodeName(UINT code) {
  // Notification codes are negative numbers carried in an unsigned field. The cast brings the sign
  // back: 0xFFFFFFFE becomes -2 and finds NM_CLICK. Without it, the table's negative codes would
  // have to be written as large unsigned values.
  const wchar_t* name = Find(kNotifyCodes, static_cast<int>(code));
  // The fallback is signed decimal, the form the table uses, so an unlisted -100 reads code=-100
  // and not 4294967196.
  return name ? name : L"code=" + std::to_wstring(static_cast<int>(code));
}

}  // namespace platform::ui
