// The text engine: a private fontconfig configuration holding only Liberation Sans (regular and
// bold) and DejaVu Sans for glyphs Liberation Sans lacks, never the machine's fonts or the user's
// configuration; 96 dpi, gray antialiasing, metrics hinted to whole pixels, slight hinting; the
// language fixed to English, so that neither HOME nor the locale changes a pixel.
#include "platform/ui/gdi/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform::ui::gdi {

namespace {

// The pinned font files, under the font folder, with the Debian package that installs each.
struct FontFile {
  const char* path;
  const char* package;
};
// Checked in this order when the engine starts, so the first file that cannot be opened is the one
// the error names.
constexpr FontFile kFontFiles[] = {
    {"liberation2/LiberationSans-Regular.ttf", "fonts-liberation2"},
    {"liberation2/LiberationSans-Bold.ttf", "fonts-liberation2"},
    {"dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
};

// Guards g_fontFolder as well as g_started. It is separate from the engine's own mutex, because
// the folder can be set before an engine exists.
std::mutex g_folderMutex;
std::string g_fontFolder = "/usr/share/fonts/truetype";
bool g_started = false;  // g_folderMutex

// Liberation Sans: the Windows ascent and descent in units of its 2048-unit em.
constexpr int kUnitsPerEm = 2048;
constexpr int kAscentUnits = 1854;
constexpr int kDescentUnits = 434;

// The cell height of a character height, ascent and descent each taken up to whole pixels as the
// hinted metrics are.
int CellOf(int em) {
  // Adding kUnitsPerEm - 1 makes the integer division round up. For an em of 11: 11 * 1854 / 2048
  // = 9.96 gives 10, 11 * 434 / 2048 = 2.33 gives 3, so the cell is 13.
  return (em * kAscentUnits + kUnitsPerEm - 1) / kUnitsPerEm + (em * kDescentUnits + kUnitsPerEm - 1) / kUnitsPerEm;
}

// The grid's 13-pixel height and 10-pixel ascent are what CellOf's arithmetic gives for the
// default 11-pixel em, so default-font layouts keep their line height in this mode.
constexpr int kGridWidth = 6;
constexpr int kGridHeight = 13;
constexpr int kGridAscent = 10;

// Atomic because the measuring functions read it before they take the engine's mutex, or without
// taking it at all.
std::atomic<bool> g_fixedGrid{false};

// Either map and context are set and error is empty, or map is null and error holds the reason.
// Those three do not change after TheEngine has built the object; the mutex is for the Pango work
// done through them.
struct Engine {
  std::mutex mutex;
  PangoFontMap* map = nullptr;  // null when the engine refused to start
  PangoContext* context = nullptr;
  std::string error;
};

// Created once and kept until the process ends (fontconfig's caches live as long). Without every
// pinned font file it does not start: another font would change every measurement and pixel.
Engine& TheEngine() {
  // Initialisation of a function's static runs once, with other threads waiting for it, so the
  // set-up below needs no engine lock. The object is never deleted, so a thread still drawing
  // while the process exits does not meet a destroyed mutex.
  static Engine* engine = [] {
    auto* e = new Engine;
    std::string folder;
    {
      std::lock_guard<std::mutex> lock(g_folderMutex);
      // Set under the same lock as the copy of the folder: a SetFontFolder call either comes
      // before the copy and counts, or finds this flag and answers false.
      g_started = true;
      folder = g_fontFolder;
    }
    for (const FontFile& file : kFontFiles) {
      const std::string path = folder + "/" + file.path;
      if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        continue;
      }
      e->error = "the text engine does not start: its font file " + path + " is missing or unreadable (package " +
                 file.package + "; scripts/setup.sh installs it)";
      std::fprintf(stderr, "%s\n", e->error.c_str());
      return e;
    }
    // A newly created configuration is empty; it holds only what is added to it below, since no
    // configuration file is loaded into it.
    FcConfig* config = FcConfigCreate();
    for (const FontFile& file : kFontFiles) {
      const std::string path = folder + "/" + file.path;
      // A file that opens may still not be a font fontconfig can read. The loop goes on after a
      // failure but keeps only the first reason.
      if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) && e->error.empty())
        e->error = "the text engine does not start: fontconfig cannot read its font file " + path;
    }
    if (!e->error.empty()) {
      // No font map has taken a reference yet, so this is the only one to release.
      FcConfigDestroy(config);
      std::fprintf(stderr, "%s\n", e->error.c_str());
      return e;
    }
    // The FreeType kind is asked for by name because the cast on the next line needs a
    // fontconfig-based map. The configuration is set before the context is made, so no font is
    // looked up in the machine's own set.
    e->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(e->map), config);
    FcConfigDestroy(config);  // the font map holds its own reference
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(e->map), 96.0);
    e->context = pango_font_map_create_context(e->map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(e->context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(e->context, 96.0);
    pango_context_set_language(e->context, pango_language_from_string("en-us"));
    pango_context_set_base_dir(e->context, PANGO_DIRECTION_LTR);
    return e;
  }();
  return *engine;
}

// The character height in pixels: negative heights are one, positive ones a cell height (the
// largest whole size whose cell fits, as hinted fonts are drawn at whole sizes), 0 the GUI font's.
int EmPixels(const LOGFONTW& font) {
  // A height of -13 gives an em of 13. The upper limit keeps absurd requests from asking for
  // gigantic glyphs.
  if (font.lfHeight < 0) return std::clamp<LONG>(-font.lfHeight, 1, 2000);
  if (font.lfHeight == 0) return 11;
  // The cap also keeps the product on the next line small: 2300 * 2048 is about 4.7 million, well
  // within an int.
  const int cell = std::min<LONG>(font.lfHeight, 2300);
  // The ratio is only a first guess, as CellOf rounds ascent and descent up separately; the loops
  // correct it. A cell of 17 guesses 15, whose cell is 18, so it steps down to 14, whose cell is
  // 16. A cell of 1 stays at em 1, although that em's cell is 2.
  int em = std::max(1, cell * kUnitsPerEm / (kAscentUnits + kDescentUnits));
  while (em > 1 && CellOf(em) > cell) --em;
  while (CellOf(em + 1) <= cell) ++em;
  return em;
}

// The caller frees the result. The face name and lfWidth are not read, so fonts differing only in
// those look the same.
PangoFontDescription* Describe(const LOGFONTW& font) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, "Liberation Sans");
  // An absolute size is in device units and is not scaled by the resolution: 11 pixels become 11 *
  // 1024 Pango units.
  pango_font_description_set_absolute_size(desc, EmPixels(font) * PANGO_SCALE);
  const int weight = font.lfWeight <= 0 ? FW_NORMAL : std::clamp<LONG>(font.lfWeight, 100, 1000);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(desc, font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

// Each wchar_t is taken as a whole code point and yields exactly one encoded character, even when
// replaced by U+FFFD. LayoutLocked relies on this to turn a character index into a byte offset.
std::string Utf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    if (c == 0 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;  // no valid character
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Engine locked: a one-line layout of the text (underline: a character index or -1).
PangoLayout* LayoutLocked(Engine& engine, const LOGFONTW& font, const std::wstring& text, int underline) {
  // The caller owns the layout and must release it with g_object_unref while still holding the
  // engine's mutex.
  PangoLayout* layout = pango_layout_new(engine.context);
  PangoFontDescription* desc = Describe(font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  const std::string utf8 = Utf8(text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (font.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  if (underline >= 0 && static_cast<size_t>(underline) < text.size()) {
    // Pango counts attribute ranges in UTF-8 bytes, not characters. In "aéb" with underline 2, the
    // text before takes 3 bytes and "b" takes 1, so the range is 3 to 4.
    const std::string before = Utf8(text.substr(0, static_cast<size_t>(underline)));
    const std::string one = Utf8(text.substr(static_cast<size_t>(underline), 1));
    PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    attr->start_index = static_cast<guint>(before.size());
    attr->end_index = static_cast<guint>(before.size() + one.size());
    pango_attr_list_insert(attrs, attr);
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

}  // namespace

TEXTMETRICW FontMetrics(const LOGFONTW& font) {
  TEXTMETRICW tm{};
  tm.tmWeight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
  tm.tmItalic = font.lfItalic;
  tm.tmUnderlined = font.lfUnderline;
  tm.tmStruckOut = font.lfStrikeOut;
  tm.tmPitchAndFamily = FF_SWISS | 0x06;  // variable pitch, TrueType
  tm.tmCharSet = ANSI_CHARSET;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  // Answered before TheEngine is called, so measuring in grid mode neither needs the font files
  // nor starts the engine.
  if (g_fixedGrid.load()) {
    tm.tmHeight = kGridHeight;
    tm.tmAscent = kGridAscent;
    tm.tmDescent = kGridHeight - kGridAscent;
    tm.tmInternalLeading = 0;
    tm.tmAveCharWidth = tm.tmMaxCharWidth = kGridWidth;
    return tm;
  }
  Engine& engine = TheEngine();
  const int em = EmPixels(font);
  // Height and widths are still zero here, so callers must not divide by them unchecked.
  if (!engine.map) return tm;
  std::lock_guard<std::mutex> lock(engine.mutex);
  PangoFontDescription* desc = Describe(font);
  PangoFont* loaded = pango_font_map_load_font(engine.map, engine.context, desc);
  pango_font_description_free(desc);
  if (!loaded) {
    tm.tmHeight = em;
    tm.tmAscent = em;
    tm.tmAveCharWidth = tm.tmMaxCharWidth = std::max(1, em / 2);
    return tm;
  }
  // The scaled font belongs to the loaded font and is not released here; loaded must therefore
  // outlive its use.
  cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded));
  cairo_font_extents_t extents{};
  if (scaled) cairo_scaled_font_extents(scaled, &extents);
  // The small subtraction absorbs floating-point noise: 10.0000004 stays 10, while 10.3 still
  // becomes 11.
  tm.tmAscent = static_cast<LONG>(std::ceil(extents.ascent - 1e-6));
  tm.tmDescent = static_cast<LONG>(std::ceil(extents.descent - 1e-6));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - em);
  tm.tmExternalLeading = 0;
  tm.tmMaxCharWidth = static_cast<LONG>(std::lround(extents.max_x_advance));
  PangoFontMetrics* metrics = pango_font_get_metrics(loaded, pango_language_from_string("en-us"));
  tm.tmAveCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(loaded);
  return tm;
}

int TextWidth(const LOGFONTW& font, const std::wstring& text) {
  if (text.empty()) return 0;
  // Limiting the count to 2^24 before the cast keeps the product, about 100 million, within an
  // int.
  if (g_fixedGrid.load()) return static_cast<int>(std::min<size_t>(text.size(), 1 << 24)) * kGridWidth;
  Engine& engine = TheEngine();
  if (!engine.map) return 0;
  std::lock_guard<std::mutex> lock(engine.mutex);
  PangoLayout* layout = LayoutLocked(engine, font, text, -1);
  PangoRectangle logical{};
  // The logical rectangle is built from advances, so leading and trailing spaces count towards the
  // width; the ink rectangle is not requested.
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return logical.width;
}

void DrawTextLine(cairo_t* cr, const LOGFONTW& font, const std::wstring& text, double x, double y, COLORREF color,
                  int underline) {
  if (text.empty()) return;
  // Must come before the lock below: FontMetrics takes the same non-recursive mutex, and calling
  // it with the lock held would deadlock.
  const TEXTMETRICW tm = FontMetrics(font);
  Engine& engine = TheEngine();
  // Grid mode fixes only positions and measurements; its glyphs still come from the fonts, so
  // without an engine nothing is drawn.
  if (!engine.map) return;
  std::lock_guard<std::mutex> lock(engine.mutex);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Translating first makes (x, y) the pivot. Cairo's positive angles turn clockwise with y
  // pointing down, hence the minus: 900 becomes a quarter turn anticlockwise, and the text runs
  // up.
  if (font.lfEscapement % 3600 != 0) cairo_rotate(cr, -font.lfEscapement * M_PI / 1800.0);
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
  if (g_fixedGrid.load()) {
    // One character per grid cell.
    for (size_t i = 0; i < text.size(); ++i) {
      // Each layout holds a single character, so the underlined one is always index 0 in its own
      // layout. The third character starts at x = 12.
      PangoLayout* layout = LayoutLocked(engine, font, text.substr(i, 1), static_cast<int>(i) == underline ? 0 : -1);
      cairo_move_to(cr, static_cast<double>(i) * kGridWidth, tm.tmAscent);
      pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
      g_object_unref(layout);
    }
  } else {
    PangoLayout* layout = LayoutLocked(engine, font, text, underline);
    // Cairo's current point is the line's baseline, so the ascent leads down to it from the top of
    // the cell.
    cairo_move_to(cr, 0, tm.tmAscent);
    // Only the layout's first line is shown, so callers must split text at line breaks beforehand.
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
    g_object_unref(layout);
  }
  cairo_restore(cr);
}

}  // namespace platform::ui::gdi

namespace platform::ui {

// Asking starts the engine, after which SetFontFolder is refused. The string is written only
// during that start, so it is read without the engine's mutex.
std::string TextEngineStartError() { return gdi::TheEngine().error; }

}  // namespace platform::ui

namespace platform::ui::test {

bool SetFontFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gdi::g_folderMutex);
  if (gdi::g_started) return false;
  gdi::g_fontFolder = folder;
  return true;
}

void SetTextMetricsMode(TextMetricsMode mode) { gdi::g_fixedGrid.store(mode == TextMetricsMode::FixedGrid); }

TextMetricsMode GetTextMetricsMode() {
  return gdi::g_fixedGrid.load() ? TextMetricsMode::FixedGrid : TextMetricsMode::Fonts;
}

}  // namespace platform::ui::test
