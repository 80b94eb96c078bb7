// Image lists: images of one size, each with its mask (or alpha), drawn by index; and a WTL-like
// CImageList wrapper that, as WTL's, does not destroy the list it holds.
#pragma once

#include "platform/ui/gdi/Icons.h"

struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_MASK 0x00000010u
#define ILD_IMAGE 0x00000020u

#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the bitmap cut into images of the list's width; the mask (white: transparent) counts only
// with ILC_MASK. Answers the index of the first image, -1 on failure.
PLATFORM_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, with the pixels of the key colour transparent (and black in the image).
PLATFORM_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key);
// index -1 appends; the icon is scaled to the list's size. Answers the index, -1 on failure.
PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
// index -1 removes every image.
PLATFORM_API BOOL ImageList_Remove(HIMAGELIST list, int index);
#define ImageList_RemoveAll(list) ImageList_Remove(list, -1)
PLATFORM_API int ImageList_GetImageCount(HIMAGELIST list);
PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
PLATFORM_API COLORREF ImageList_GetBkColor(HIMAGELIST list);
// ILD_NORMAL: with ILC_MASK over the background colour (CLR_NONE: transparent), else opaque;
// ILD_TRANSPARENT: through the mask (or alpha); ILD_MASK: the mask alone.
PLATFORM_API BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
// A new icon of an image (the caller destroys it).
PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);

class CImageList {
 public:
  HIMAGELIST m_hImageList = nullptr;

  CImageList(HIMAGELIST list = nullptr) : m_hImageList(list) {}
  CImageList& operator=(HIMAGELIST list) {
    m_hImageList = list;
    return *this;
  }
  operator HIMAGELIST() const { return m_hImageList; }
  bool IsNull() const { return m_hImageList == nullptr; }
  void Attach(HIMAGELIST list) { m_hImageList = list; }
  HIMAGELIST Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
  }

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  BOOL Destroy() {
    if (!m_hImageList) return FALSE;
    const BOOL done = ImageList_Destroy(m_hImageList);
    if (done) m_hImageList = nullptr;
    return done;
  }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  int Add(HBITMAP bitmap, HBITMAP mask = nullptr) { return ImageList_Add(m_hImageList, bitmap, mask); }
  int Add(HBITMAP bitmap, COLORREF key) { return ImageList_AddMasked(m_hImageList, bitmap, key); }
  int AddIcon(HICON icon) { return ImageList_ReplaceIcon(m_hImageList, -1, icon); }
  int ReplaceIcon(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  BOOL RemoveAll() { return ImageList_Remove(m_hImageList, -1); }
  BOOL Draw(HDC hdc, int index, int x, int y, UINT style) { return ImageList_Draw(m_hImageList, index, hdc, x, y, style); }
  BOOL Draw(HDC hdc, int index, POINT point, UINT style) { return Draw(hdc, index, point.x, point.y, style); }
  HICON GetIcon(int index, UINT flags = ILD_NORMAL) const { return ImageList_GetIcon(m_hImageList, index, flags); }
  COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
  BOOL GetIconSize(int& cx, int& cy) const { return ImageList_GetIconSize(m_hImageList, &cx, &cy); }
};
