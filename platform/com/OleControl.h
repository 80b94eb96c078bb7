// The OLE interfaces between a control and its container: embedding (IOleObject, IOleClientSite),
// in-place activation (IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject, IOleInPlaceSite,
// IOleInPlaceUIWindow, IOleInPlaceFrame), controls (IOleControl, IOleControlSite), drawing
// (IViewObject, IViewObject2, IViewObjectEx), windowless objects, persistence in storages, quick
// activation, property pages and data transfer, with the verbs, flags and ambient-property ids
// they use. Method orders and ids are the platform's documented ones.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Persist.h"
#include "platform/win32/WindowTypes.h"

// The handle structs are declared and not defined: their pointers are distinct types, so an
// accelerator table can't be passed where a palette is expected. HOLEMENU below is a plain HANDLE
// and gets no such check.
struct HACCEL__;
typedef HACCEL__* HACCEL;
struct HPALETTE__;
typedef HPALETTE__* HPALETTE;
typedef HANDLE HOLEMENU;
typedef WORD CLIPFORMAT;
typedef DWORD OLE_COLOR;

// Has the fields of a RECT but is a type of its own, so the two don't convert to each other.
// Drawing bounds use this one, in-place positions use RECT.
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECTL* LPRECTL;
typedef const RECTL* LPCRECTL;
struct POINTL {
  LONG x;
  LONG y;
};
struct POINTF {
  float x;
  float y;
};
// An alias and not a new type, so a SIZE can be passed wherever a SIZEL is wanted. The compiler
// therefore can't tell pixel sizes from HIMETRIC sizes.
typedef SIZE SIZEL;
typedef SIZE* LPSIZEL;
// Shares RECT's layout, but the four numbers are thicknesses and not coordinates: {0, 30, 0, 0}
// asks for a strip 30 pixels high along the top edge.
typedef RECT BORDERWIDTHS;
typedef RECT* LPBORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;

// Variable-length block: tdData marks where the trailing names and device mode begin, and the
// offsets count bytes from the start of the struct. A copy must take tdSize bytes, since sizeof
// covers little more than the header.
struct DVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
};

// Describes one rendering of the data. A null ptd means no particular device, lindex -1 means the
// whole object, and tymed is a bit set, so a request can name several media at once.
struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
typedef FORMATETC* LPFORMATETC;

struct IStorage;
// A tagged union: tymed tells which member is valid, and reading another one misinterprets the
// same bits. When pUnkForRelease is null the receiver frees the medium by its kind; otherwise it
// goes through that object's Release. ReleaseStgMedium handles both cases.
struct STGMEDIUM {
  DWORD tymed;
  union {
    HANDLE hBitmap;
    HANDLE hMetaFilePict;
    HANDLE hEnhMetaFile;
    HANDLE hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
};
typedef STGMEDIUM* LPSTGMEDIUM;

// The caller sets cb before passing the struct to GetWindowContext. The accelerator table stays
// the container's: the object consults it to leave the frame's keys alone and must not destroy it.
struct OLEINPLACEFRAMEINFO {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
};
typedef OLEINPLACEFRAMEINFO* LPOLEINPLACEFRAMEINFO;

// Number of menus in each of six groups of a shared menu bar. The container fills entries 0, 2 and
// 4 and the object 1, 3 and 5, so a container with File, two middle menus and Window has {1, 0, 2,
// 0, 1, 0}.
struct OLEMENUGROUPWIDTHS {
  LONG width[6];
};
typedef OLEMENUGROUPWIDTHS* LPOLEMENUGROUPWIDTHS;

struct CONTROLINFO {
  ULONG cb;
  HACCEL hAccel;
  USHORT cAccel;
  DWORD dwFlags;
};
typedef CONTROLINFO* LPCONTROLINFO;

// A counted array. The callee allocates pElems with the COM task allocator and the caller frees
// it, after reading cElems entries.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

struct DVEXTENTINFO {
  ULONG cb;
  DWORD dwExtentMode;
  SIZEL sizelProposed;
};

// These types appear below just as pointers, so incomplete declarations are enough here. Code that
// calls their methods needs the full definitions.
struct LOGPALETTE;
struct IMoniker;
struct IBindCtx;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
struct IEnumFORMATETC;
struct IEnumUnknown;
struct IDropTarget;
struct IAdviseSinkEx;
struct IPropertyNotifySink;
struct IFont;
struct IOleUndoManager;
struct IBindHost;
struct IServiceProvider;

// --- verbs, aspects and flags --------------------------------------------------------------

#define OLEIVERB_PRIMARY (0L)
// Negative verbs are the system's predefined actions. Positive numbers are the object's own, the
// ones it lists through EnumVerbs.
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)

// The values are single bits, so SetAdvise on a view can watch several aspects together: content
// and icon give 5. Drawing and extent calls take one aspect at a time.
#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

// Plain alternatives and not bits, so they can't be combined. Zero is the saving choice, which
// makes a zeroed argument to Close keep changes.
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2

// Bits that GetMiscStatus combines: an object that is inside-out and activates when visible
// reports 0x80 | 0x100 = 0x180. Test them with a mask, not by equality.
#define OLEMISC_RECOMPOSEONRESIZE 0x1
#define OLEMISC_ONLYICONIC 0x2
#define OLEMISC_INSERTNOTREPLACE 0x4
#define OLEMISC_STATIC 0x8
#define OLEMISC_CANTLINKINSIDE 0x10
#define OLEMISC_CANLINKBYOLE1 0x20
#define OLEMISC_ISLINKOBJECT 0x40
#define OLEMISC_INSIDEOUT 0x80
#define OLEMISC_ACTIVATEWHENVISIBLE 0x100
#define OLEMISC_RENDERINGISDEVICEINDEPENDENT 0x200
#define OLEMISC_INVISIBLEATRUNTIME 0x400
#define OLEMISC_ALWAYSRUN 0x800
#define OLEMISC_ACTSLIKEBUTTON 0x1000
#define OLEMISC_ACTSLIKELABEL 0x2000
#define OLEMISC_NOUIACTIVATE 0x4000
#define OLEMISC_ALIGNABLE 0x8000
#define OLEMISC_SIMPLEFRAME 0x10000
// Tells the container to call SetClientSite before it loads or initializes the object, for objects
// that read ambient properties while loading. The container must therefore ask for the status bits
// first.
#define OLEMISC_SETCLIENTSITEFIRST 0x20000
#define OLEMISC_IMEMODE 0x40000

// Bits returned by GetViewStatus. An opaque view lets the container leave out painting what lies
// behind it.
#define VIEWSTATUS_OPAQUE 1
#define VIEWSTATUS_SOLIDBKGND 2

// Ambient properties of a container.
#define DISPID_AMBIENT_BACKCOLOR (-701)
// A control reads these ids through the IDispatch of its client site. The same ids arrive in
// OnAmbientPropertyChange when a value changes.
#define DISPID_AMBIENT_DISPLAYNAME (-702)
#define DISPID_AMBIENT_FONT (-703)
#define DISPID_AMBIENT_FORECOLOR (-704)
#define DISPID_AMBIENT_LOCALEID (-705)
#define DISPID_AMBIENT_MESSAGEREFLECT (-706)
#define DISPID_AMBIENT_SCALEUNITS (-707)
#define DISPID_AMBIENT_TEXTALIGN (-708)
#define DISPID_AMBIENT_USERMODE (-709)
#define DISPID_AMBIENT_UIDEAD (-710)
#define DISPID_AMBIENT_SHOWGRABHANDLES (-711)
#define DISPID_AMBIENT_SHOWHATCHING (-712)
#define DISPID_AMBIENT_DISPLAYASDEFAULT (-713)
#define DISPID_AMBIENT_SUPPORTSMNEMONICS (-714)
#define DISPID_AMBIENT_AUTOCLIP (-715)
#define DISPID_AMBIENT_APPEARANCE (-716)

// The set high bit marks these as failures. The constant exceeds the positive range of a signed
// 32-bit value, hence the cast to HRESULT.
#define OLE_E_ADVISENOTSUPPORTED static_cast<HRESULT>(0x80040003L)
#define OLE_E_NOCONNECTION static_cast<HRESULT>(0x80040004L)
#define OLE_E_NOTRUNNING static_cast<HRESULT>(0x80040005L)
#define OLE_E_INVALIDRECT static_cast<HRESULT>(0x8004000DL)
#define DV_E_FORMATETC static_cast<HRESULT>(0x80040064L)
#define OLEOBJ_E_NOVERBS static_cast<HRESULT>(0x80040180L)
#define OLEOBJ_E_INVALIDVERB static_cast<HRESULT>(0x80040181L)
// The two codes with a clear high bit pass SUCCEEDED. A caller that cares whether its verb was
// recognized has to compare with OLEOBJ_S_INVALIDVERB explicitly.
#define OLE_S_USEREG static_cast<HRESULT>(0x00040000L)
#define OLEOBJ_S_INVALIDVERB static_cast<HRESULT>(0x00040180L)

// --- embedding -----------------------------------------------------------------------------

struct IAdviseSink : public IUnknown {
  // Notifications return nothing, so the sender can't learn of a failure. The medium stays the
  // sender's: a sink that wants the data later copies it before returning.
  virtual void STDMETHODCALLTYPE OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
  virtual void STDMETHODCALLTYPE OnViewChange(DWORD dwAspect, LONG lindex) = 0;
  virtual void STDMETHODCALLTYPE OnRename(IMoniker* pmk) = 0;
  virtual void STDMETHODCALLTYPE OnSave() = 0;
  virtual void STDMETHODCALLTYPE OnClose() = 0;

 protected:
  // Protected and non-virtual: delete through an interface pointer won't compile, so lifetime goes
  // through Release, and no destructor entry is added to the virtual table. The other interfaces
  // below repeat this.
  ~IAdviseSink() = default;
};
// Specializes InterfaceId, so it stands at global scope and ahead of the __uuidof that reads it.
// The id is a binary contract with other modules and can't change while the method list stays the
// same.
DECLARE_INTERFACE_IID(IAdviseSink, "0000010F-0000-0000-C000-000000000046")
inline constexpr IID IID_IAdviseSink = __uuidof(IAdviseSink);

struct IParseDisplayName : public IUnknown {
  // pchEaten receives the number of characters consumed, which lets a caller go on with the
  // remainder. The moniker returned carries a reference that the caller releases.
  virtual HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten,
                                                     IMoniker** ppmkOut) = 0;

 protected:
  ~IParseDisplayName() = default;
};
DECLARE_INTERFACE_IID(IParseDisplayName, "0000011A-0000-0000-C000-000000000046")
inline constexpr IID IID_IParseDisplayName = __uuidof(IParseDisplayName);

// Derived methods follow the inherited ones in the table: three from IUnknown, then
// ParseDisplayName, so EnumObjects is the fifth entry. Adding or reordering a method would shift
// the later entries and break binary callers.
struct IOleContainer : public IParseDisplayName {
  virtual HRESULT STDMETHODCALLTYPE EnumObjects(DWORD grfFlags, IEnumUnknown** ppenum) = 0;
  // Locks are counted: each TRUE needs its own FALSE, or the container is kept running.
  virtual HRESULT STDMETHODCALLTYPE LockContainer(BOOL fLock) = 0;

 protected:
  ~IOleContainer() = default;
};
DECLARE_INTERFACE_IID(IOleContainer, "0000011B-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleContainer = __uuidof(IOleContainer);

struct IOleClientSite : public IUnknown {
  // The object asks and the container does the work, usually by calling back into the object's
  // IPersistStorage. The object must be ready for that call before this one returns.
  virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL fShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};
DECLARE_INTERFACE_IID(IOleClientSite, "00000118-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleClientSite = __uuidof(IOleClientSite);
typedef IOleClientSite* LPOLECLIENTSITE;

struct IDataObject : public IUnknown {
  // The two calls differ in who supplies the medium: GetData has the object allocate it and the
  // caller release it, while GetDataHere writes into one the caller has already allocated.
  virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
  // With fRelease TRUE, a successful call passes the medium to the object, which frees it. With
  // FALSE, or on failure, the caller still owns it.
  virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
  // The number stored in *pdwConnection is what DUnadvise needs later. Losing it leaves the sink
  // connected.
  virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                            DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

 protected:
  ~IDataObject() = default;
};
DECLARE_INTERFACE_IID(IDataObject, "0000010E-0000-0000-C000-000000000046")
inline constexpr IID IID_IDataObject = __uuidof(IDataObject);

struct IOleObject : public IUnknown {
  // The object keeps a reference to its site while the container holds the object, which forms a
  // cycle. Passing null here during shutdown breaks it.
  virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) = 0;
  // lprcPosRect is in pixels, relative to the client area of hwndParent. lpmsg may be null when no
  // window message caused the verb.
  virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                                           HWND hwndParent, LPCRECT lprcPosRect) = 0;
  // May answer OLE_S_USEREG, a success code without an enumerator: the caller is then to read the
  // verbs from the registry.
  virtual HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) = 0;
  virtual HRESULT STDMETHODCALLTYPE Update() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUpToDate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) = 0;
  // The string is allocated with the COM task allocator and belongs to the caller.
  virtual HRESULT STDMETHODCALLTYPE GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
  // Extents are in HIMETRIC, so a container converts its pixels first: 96 pixels become 2540.
  virtual HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  // Allows several sinks, each with its own connection number, for rename, save and close. View
  // changes are registered through IViewObject::SetAdvise instead.
  virtual HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* pLogpal) = 0;

 protected:
  ~IOleObject() = default;
};
DECLARE_INTERFACE_IID(IOleObject, "00000112-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleObject = __uuidof(IOleObject);
typedef IOleObject* LPOLEOBJECT;

// --- in-place activation -------------------------------------------------------------------

struct IOleWindow : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) = 0;

 protected:
  ~IOleWindow() = default;
};
DECLARE_INTERFACE_IID(IOleWindow, "00000114-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleWindow = __uuidof(IOleWindow);

struct IOleInPlaceObject : public IOleWindow {
  // Ends the whole in-place session, taking down the user interface first if it is active.
  // UIDeactivate removes just menus, tools and focus and leaves the object in place.
  virtual HRESULT STDMETHODCALLTYPE InPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE UIDeactivate() = 0;
  // The first rectangle is the full size of the object, the second what may show; the visible part
  // is their intersection. With a position 200 wide and a clip 150 wide, the object keeps its
  // scale and loses the last 50 pixels.
  virtual HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReactivateAndUndo() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};
DECLARE_INTERFACE_IID(IOleInPlaceObject, "00000113-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleInPlaceObject = __uuidof(IOleInPlaceObject);

// Declared early because ResizeBorder takes a pointer to it, while its own SetActiveObject takes
// the interface defined next.
struct IOleInPlaceUIWindow;

struct IOleInPlaceActiveObject : public IOleWindow {
  // S_OK means the key was used and S_FALSE that it wasn't. Both pass SUCCEEDED, so the message
  // loop compares with S_OK.
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL fActivate) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL fActivate) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                                 BOOL fFrameWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;

 protected:
  ~IOleInPlaceActiveObject() = default;
};
DECLARE_INTERFACE_IID(IOleInPlaceActiveObject, "00000117-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleInPlaceActiveObject = __uuidof(IOleInPlaceActiveObject);

struct IOleInPlaceUIWindow : public IOleWindow {
  // Tool space is negotiated in this order: GetBorder gives the available rectangle,
  // RequestBorderSpace asks without claiming, and SetBorderSpace claims. A null argument to
  // SetBorderSpace says the object has no tools, so the container can keep its own.
  virtual HRESULT STDMETHODCALLTYPE GetBorder(LPRECT lprectBorder) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  // Null clears the active object. It must be sent on deactivation, or the frame goes on passing
  // keys to an object that has left.
  virtual HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;

 protected:
  ~IOleInPlaceUIWindow() = default;
};
DECLARE_INTERFACE_IID(IOleInPlaceUIWindow, "00000115-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleInPlaceUIWindow = __uuidof(IOleInPlaceUIWindow);

struct IOleInPlaceFrame : public IOleInPlaceUIWindow {
  // The object creates an empty menu, the container inserts its groups here, and the object then
  // adds its own between them. RemoveMenus takes the container's entries out again before the
  // object destroys the menu.
  virtual HRESULT STDMETHODCALLTYPE InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU hmenuShared) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR pszStatusText) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
  // Not an override: the extra wID gives it a signature unlike that of the active object's method
  // with the same name. wID is the command the key maps to in the container's table.
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;

 protected:
  ~IOleInPlaceFrame() = default;
};
DECLARE_INTERFACE_IID(IOleInPlaceFrame, "00000116-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleInPlaceFrame = __uuidof(IOleInPlaceFrame);

struct IOleInPlaceSite : public IOleWindow {
  // Activation climbs from this question through OnInPlaceActivate to OnUIActivate, and comes down
  // through OnUIDeactivate and OnInPlaceDeactivate. A refusal is S_FALSE, which SUCCEEDED would
  // let through.
  virtual HRESULT STDMETHODCALLTYPE CanInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIActivate() = 0;
  // Both interfaces come back with a reference for the caller to release. *ppDoc is null when the
  // document window is also the frame window, so test it before use.
  virtual HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                                     LPRECT lprcPosRect, LPRECT lprcClipRect,
                                                     LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE Scroll(SIZE scrollExtant) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE DiscardUndoState() = 0;
  virtual HRESULT STDMETHODCALLTYPE DeactivateAndUndo() = 0;
  // The object reports the rectangle it wants and doesn't move itself; the site answers by calling
  // SetObjectRects with what it grants.
  virtual HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};
DECLARE_INTERFACE_IID(IOleInPlaceSite, "00000119-0000-0000-C000-000000000046")
inline constexpr IID IID_IOleInPlaceSite = __uuidof(IOleInPlaceSite);

struct IOleInPlaceObjectWindowless : public IOleInPlaceObject {
  // Without a window the object receives messages from its container. S_FALSE means it was not
  // handled and default processing should follow; *plResult matters when it was.
  virtual HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget** ppDropTarget) = 0;

 protected:
  ~IOleInPlaceObjectWindowless() = default;
};
DECLARE_INTERFACE_IID(IOleInPlaceObjectWindowless, "1C2056CC-5EF4-101B-8BC8-00AA003E3B29")
inline constexpr IID IID_IOleInPlaceObjectWindowless = __uuidof(IOleInPlaceObjectWindowless);

// --- controls ------------------------------------------------------------------------------

struct IOleControl : public IUnknown {
  // Containers cache this answer, so a control whose mnemonics change must call
  // OnControlInfoChanged on its site to have it read again.
  virtual HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* pCI) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* pMsg) = 0;
  // DISPID_UNKNOWN stands for several properties at once, upon which the control reads again
  // whichever ambients it uses.
  virtual HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) = 0;
  // Freezes nest: after two TRUE calls, events resume on the second FALSE.
  virtual HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) = 0;

 protected:
  ~IOleControl() = default;
};
DECLARE_INTERFACE_IID(IOleControl, "B196B288-BAB4-101A-B69C-00AA00341D07")
inline constexpr IID IID_IOleControl = __uuidof(IOleControl);

struct IOleControlSite : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnControlInfoChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL fLock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** ppDisp) = 0;
  // Both points are in-out parameters: dwFlags gives the direction and whether a position or a
  // size is meant. The input is read from one and the result written to the other.
  virtual HRESULT STDMETHODCALLTYPE TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnFocus(BOOL fGotFocus) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};
DECLARE_INTERFACE_IID(IOleControlSite, "B196B289-BAB4-101A-B69C-00AA00341D07")
inline constexpr IID IID_IOleControlSite = __uuidof(IOleControlSite);

struct ISpecifyPropertyPages : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};
DECLARE_INTERFACE_IID(ISpecifyPropertyPages, "B196B28B-BAB4-101A-B69C-00AA00341D07")
inline constexpr IID IID_ISpecifyPropertyPages = __uuidof(ISpecifyPropertyPages);

// Packs into one call what a container would otherwise hand over in many. The caller sets cbSize.
// The pointers are borrowed, so the control takes a reference on those it keeps.
struct QACONTAINER {
  ULONG cbSize;
  IOleClientSite* pClientSite;
  IAdviseSinkEx* pAdviseSink;
  IPropertyNotifySink* pPropertyNotifySink;
  IUnknown* pUnkEventSink;
  DWORD dwAmbientFlags;
  OLE_COLOR colorFore;
  OLE_COLOR colorBack;
  IFont* pFont;
  IOleUndoManager* pUndoMgr;
  DWORD dwAppearance;
  LONG lcid;
  HPALETTE hpal;
  IBindHost* pBindHost;
  IOleControlSite* pOleControlSite;
  IServiceProvider* pServiceProvider;
};
// The control's answers. The status words use the OLEMISC and VIEWSTATUS bits, and the cookies are
// needed later to disconnect the sinks attached during the call.
struct QACONTROL {
  ULONG cbSize;
  DWORD dwMiscStatus;
  DWORD dwViewStatus;
  DWORD dwEventCookie;
  DWORD dwPropNotifyCookie;
  DWORD dwPointerActivationPolicy;
};

struct IQuickActivate : public IUnknown {
  // Takes the place of separate site, sink and status calls, and comes before the control's state
  // is loaded or initialized through its persistence interface.
  virtual HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL pSizel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL pSizel) = 0;

 protected:
  ~IQuickActivate() = default;
};
DECLARE_INTERFACE_IID(IQuickActivate, "CF51ED10-62FE-11CF-BF86-00A0C9034836")
inline constexpr IID IID_IQuickActivate = __uuidof(IQuickActivate);

// --- drawing -------------------------------------------------------------------------------

struct IViewObject : public IUnknown {
  // lprcWBounds applies when hdcDraw is a metafile and is otherwise null. During a long drawing
  // the object calls pfnContinue from time to time, passing dwContinue back, and stops when it
  // returns FALSE.
  virtual HRESULT STDMETHODCALLTYPE Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                         HDC hdcTargetDev, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                                         BOOL(STDMETHODCALLTYPE* pfnContinue)(ULONG_PTR dwContinue),
                                         ULONG_PTR dwContinue) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                                HDC hicTargetDev, LOGPALETTE** ppColorSet) = 0;
  // The number returned in *pdwFreeze is the key for Unfreeze. Until then the view draws the same
  // picture even if the data changes.
  virtual HRESULT STDMETHODCALLTYPE Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unfreeze(DWORD dwFreeze) = 0;
  // Holds a single sink without a connection number: a second call replaces the first, and null
  // removes it.
  virtual HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) = 0;

 protected:
  ~IViewObject() = default;
};
DECLARE_INTERFACE_IID(IViewObject, "0000010D-0000-0000-C000-000000000046")
inline constexpr IID IID_IViewObject = __uuidof(IViewObject);

struct IViewObject2 : public IViewObject {
  virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                              LPSIZEL lpsizel) = 0;

 protected:
  ~IViewObject2() = default;
};
DECLARE_INTERFACE_IID(IViewObject2, "00000127-0000-0000-C000-000000000046")
inline constexpr IID IID_IViewObject2 = __uuidof(IViewObject2);

struct IViewObjectEx : public IViewObject2 {
  virtual HRESULT STDMETHODCALLTYPE GetRect(DWORD dwAspect, LPRECTL pRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetViewStatus(DWORD* pdwStatus) = 0;
  // A miss is a successful call, so the answer is in *pHitResult and not in the HRESULT.
  virtual HRESULT STDMETHODCALLTYPE QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint,
                                                  DWORD* pHitResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc,
                                                 LONG lCloseHint, DWORD* pHitResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNaturalExtent(DWORD dwAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                                     HDC hicTargetDev, DVEXTENTINFO* pExtentInfo, LPSIZEL pSizel) = 0;

 protected:
  ~IViewObjectEx() = default;
};
DECLARE_INTERFACE_IID(IViewObjectEx, "3AF24292-0C96-11CE-A0CF-00AA00600AB8")
inline constexpr IID IID_IViewObjectEx = __uuidof(IViewObjectEx);

// --- storages ------------------------------------------------------------------------------

struct IPersistStorage : public IPersist {
  // Clean is S_FALSE and dirty is S_OK. SUCCEEDED is true for both and can't decide whether to
  // save.
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  // An object gets either InitNew or Load, once. It may keep the storage open afterwards, which is
  // why HandsOffStorage exists.
  virtual HRESULT STDMETHODCALLTYPE InitNew(IStorage* pStg) = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(IStorage* pStg) = 0;
  // After Save the object must not write to its storage until SaveCompleted. A storage passed
  // there replaces the one it held; null means it goes on with the old one.
  virtual HRESULT STDMETHODCALLTYPE Save(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* pStgNew) = 0;
  virtual HRESULT STDMETHODCALLTYPE HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};
DECLARE_INTERFACE_IID(IPersistStorage, "0000010A-0000-0000-C000-000000000046")
inline constexpr IID IID_IPersistStorage = __uuidof(IPersistStorage);

// --- units ---------------------------------------------------------------------------------

// HIMETRIC (0.01 mm) and pixels at the screen's 96 dpi: 2540 HIMETRIC to the inch, rounded to the
// nearest as MulDiv rounds.
inline constexpr LONG kHimetricPerInch = 2540;
inline constexpr LONG kPixelsPerInch = 96;
// Expects a positive denominator. Adding half of it before dividing rounds to the nearest: 100
// pixels give 254000 + 48 over 96, which is 2646. Division truncates toward zero, so negatives are
// mirrored first and -100 gives -2646.
constexpr LONG RoundedMulDiv(LONG value, LONG numerator, LONG denominator) {
  // Widened before multiplying: 1,000,000 * 2540 already exceeds a 32-bit LONG.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<LONG>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}
inline void AtlPixelToHiMetric(const SIZEL* pixels, SIZEL* himetric) {
  himetric->cx = RoundedMulDiv(pixels->cx, kHimetricPerInch, kPixelsPerInch);
  himetric->cy = RoundedMulDiv(pixels->cy, kHimetricPerInch, kPixelsPerInch);
}
// Pixels survive a round trip: 1 becomes 26 HIMETRIC, then (2496 + 1270) / 2540 = 1. The reverse
// loses detail, as 1 HIMETRIC becomes 0 pixels.
inline void AtlHiMetricToPixel(const SIZEL* himetric, SIZEL* pixels) {
  pixels->cx = RoundedMulDiv(himetric->cx, kPixelsPerInch, kHimetricPerInch);
  pixels->cy = RoundedMulDiv(himetric->cy, kPixelsPerInch, kHimetricPerInch);
}
