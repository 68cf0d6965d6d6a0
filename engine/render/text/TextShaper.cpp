/*
 * Turns UTF-8 text into positioned glyphs and keeps their bitmaps in one shared texture. A font
 * table, loaded on first use, serves both halves: layout uses faces fixed at one size and scales
 * the results, while the atlas renders bitmaps at the requested pixel size from separate faces.
 * The font index stored in a shaped glyph is the one the atlas expects. Callers shape, ask the
 * atlas for each glyph, then flush before drawing; if the atlas generation changed in between,
 * rectangles fetched earlier are stale. The shared tables and atlas have no locking.
 */
#include "engine/render/text/TextShaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <tuple>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"

namespace engine::text {
namespace {

// Shaping runs at this size; results are scaled to the requested size so one
// HarfBuzz font per face serves every size.
constexpr float kShapeSize = 64.0f;

// Regular faces first, then the bold ones in the same order.
enum Script { kLatin = 0, kDevanagari = 1, kCjk = 2, kScripts = 3 };
// The column order must follow Script, because a face's index is bold * kScripts + script: bold
// CJK is 3 + 2 = 5.
const char* const kFontNames[2][kScripts] = {
    {"DejaVuSans.ttf", "NotoSansDevanagari-Regular.ttf", "NotoSansCJK-Regular.ttc"},
    {"DejaVuSans-Bold.ttf", "NotoSansDevanagari-Bold.ttf", "NotoSansCJK-Bold.ttc"}};

// Two handles on the same file, because HarfBuzz reads its metrics from shape; resizing that one
// for bitmaps would change the advances.
struct Face {
  std::string path;
  FT_Face shape = nullptr;   // fixed at kShapeSize
  FT_Face raster = nullptr;  // resized per glyph bitmap
  hb_font_t* hb = nullptr;
  int rasterSize = 0;
  float ascender = 0, lineHeight = 0;  // at kShapeSize
};

struct Fonts {
  FT_Library lib = nullptr;
  std::vector<Face> faces;  // 2 * kScripts entries; missing files have null faces
  bool any = false;

  // If FreeType fails to start, faces stays empty, so code that indexes it must check the size or
  // FontsAvailable() first.
  Fonts() {
    if (FT_Init_FreeType(&lib) != 0) {
      Log::Error("FreeType could not start; text will not be drawn");
      return;
    }
    std::map<std::string, std::string> found;
    std::vector<std::string> roots;
    // The environment directory is searched first, and the first file found under a name wins, so
    // it can override a system font.
    if (const char* d = std::getenv("CRAGWAY_FONT_DIR"); d && *d) roots.emplace_back(d);
    roots.emplace_back("/usr/share/fonts");
    for (const auto& root : roots) {
      std::error_code ec;
      // The error_code overloads do not throw, so a missing or unreadable root just ends its own
      // scan.
      for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string file = it->path().filename().string();
        if (!found.count(file)) found[file] = it->path().string();
      }
    }
    faces.resize(2 * kScripts);
    for (int bold = 0; bold < 2; ++bold)
      for (int s = 0; s < kScripts; ++s) {
        auto it = found.find(kFontNames[bold][s]);
        if (it == found.end()) continue;
        Face& f = faces[static_cast<size_t>(bold * kScripts + s)];
        f.path = it->second;
        if (FT_New_Face(lib, f.path.c_str(), 0, &f.shape) != 0 || FT_New_Face(lib, f.path.c_str(), 0, &f.raster) != 0) {
          Log::Warning("Cannot open font " + f.path);
          f.shape = f.raster = nullptr;
          continue;
        }
        // The size must be set before the HarfBuzz font is created, which takes its scale from the
        // face at that moment.
        FT_Set_Pixel_Sizes(f.shape, 0, static_cast<FT_UInt>(kShapeSize));
        f.hb = hb_ft_font_create_referenced(f.shape);
        // Unhinted advances grow in proportion to size, which is what makes scaling from
        // kShapeSize valid.
        hb_ft_font_set_load_flags(f.hb, FT_LOAD_NO_HINTING);
        // FreeType metrics are in 1/64 pixel.
        f.ascender = static_cast<float>(f.shape->size->metrics.ascender) / 64.0f;
        f.lineHeight = static_cast<float>(f.shape->size->metrics.height) / 64.0f;
        any = true;
      }
    if (!faces[kLatin].shape) Log::Error("Font DejaVuSans.ttf not found under /usr/share/fonts; text will not be drawn");
  }
};

// The first call scans the font directories, so it is far slower than later ones.
Fonts& F() {
  static Fonts* f = new Fonts();  // lives for the process (FreeType handles)
  return *f;
}

// Decodes one UTF-8 code point; invalid bytes become U+FFFD, one byte each.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  uint32_t cp;
  size_t n;
  if (c < 0x80) { ++i; return c; }
  // The lead byte gives the number of continuation bytes. For E2 82 AC, cp starts at 2, becomes
  // 0x82, then 0x20AC.
  if ((c & 0xe0) == 0xc0) { cp = c & 0x1f; n = 1; }
  else if ((c & 0xf0) == 0xe0) { cp = c & 0x0f; n = 2; }
  else if ((c & 0xf8) == 0xf0) { cp = c & 0x07; n = 3; }
  else { ++i; return 0xfffd; }
  for (size_t k = 1; k <= n; ++k) {
    // A cut-off or broken sequence uses up only its lead byte, so decoding resumes at the very
    // next byte and cannot read past the end.
    if (i + k >= s.size() || (b(i + k) & 0xc0) != 0x80) { ++i; return 0xfffd; }
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  i += n + 1;
  return cp;
}

// Covers CJK punctuation, kana, Hangul and full-width forms as well as ideographs. The result
// decides both the font and where lines may break.
bool IsCjk(uint32_t cp) {
  return (cp >= 0x2e80 && cp <= 0x9fff) || (cp >= 0xac00 && cp <= 0xd7af) || (cp >= 0xf900 && cp <= 0xfaff) ||
         (cp >= 0xff00 && cp <= 0xffef) || (cp >= 0x20000 && cp <= 0x3ffff);
}
bool IsDevanagari(uint32_t cp) { return (cp >= 0x0900 && cp <= 0x097f) || (cp >= 0xa8e0 && cp <= 0xa8ff); }

// Characters that take the font of their neighbours (spaces, marks, punctuation).
bool IsNeutral(uint32_t cp) {
  hb_script_t s = hb_unicode_script(hb_unicode_funcs_get_default(), cp);
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Returns an index into Fonts::faces. It tries the script's preferred face, then the others in
// order, each in bold if that file was found; with bold CJK missing, index 2 stands in for 5.
// Needs a loaded font table.
int FontFor(uint32_t cp, int boldBase, int previous) {
  Fonts& f = F();
  auto has = [&](int idx) {
    const Face& face = f.faces[static_cast<size_t>(idx)];
    return face.shape && FT_Get_Char_Index(face.shape, cp) != 0;
  };
  auto pick = [&](int script) {
    int idx = boldBase + script;
    if (f.faces[static_cast<size_t>(idx)].shape) return idx;
    return script;  // no bold face: the regular one
  };
  int preferred = IsDevanagari(cp) ? kDevanagari : IsCjk(cp) ? kCjk : kLatin;
  // Keeping the neighbour's font stops a space or comma from splitting a run, which would shape
  // the two sides separately.
  if (previous >= 0 && IsNeutral(cp) && has(previous)) return previous;
  int idx = pick(preferred);
  if (has(idx)) return idx;
  for (int s = 0; s < kScripts; ++s)
    if (has(pick(s))) return pick(s);
  // No font has the character, so it stays in the current run and is drawn as that font's
  // missing-glyph shape.
  return previous >= 0 ? previous : pick(kLatin);
}

// A stretch of one paragraph in a single font, as a half-open byte range relative to the paragraph
// start.
struct Run {
  int font;
  size_t begin, end;  // bytes
};

// 0x3000 is the full-width ideographic space.
bool IsBreakable(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }

// East Asian line-breaking rules: closing punctuation, small kana and the
// prolonged sound mark never start a line; opening brackets never end one.
bool NeverStartsLine(uint32_t cp) {
  static constexpr std::u32string_view kChars =
      U"\u3001\u3002\uFF0C\uFF0E\uFF09\u300D\u300F\u3011\u3015\u3009\u300B\u3019\u301F"
      U"\uFF01\uFF1F\uFF1A\uFF1B\u30FC\u30FB\u309D\u309E\u30FD\u30FE\u3005"
      U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E"
      U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6"
      U"!),.:;?]}\u00BB\u2019\u201D";
  return kChars.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}
bool NeverEndsLine(uint32_t cp) {
  static constexpr std::u32string_view kChars =
      U"\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\u3018\u301D([{\u00AB\u2018\u201C";
  return kChars.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}

}  // namespace

// The size test covers a failed FreeType start, which leaves no faces at all.
bool FontsAvailable() { return F().faces.size() > kLatin && F().faces[kLatin].shape; }

std::vector<std::string> FontFiles() {
  std::vector<std::string> out;
  for (const Face& f : F().faces)
    if (f.shape) out.push_back(f.path);
  return out;
}

ShapedText Shape(std::string_view text, const TextStyle& style) {
  ShapedText out;
  Fonts& fonts = F();
  // A 32 pixel style gives a scale of 0.5.
  const float scale = style.pixelSize / kShapeSize;
  out.pixelSize = style.pixelSize;
  // Without a Latin face the result has no lines, and only pixelSize is filled in.
  if (!FontsAvailable()) return out;
  const Face& base = fonts.faces[kLatin];
  out.ascender = base.ascender * scale;
  out.lineHeight = base.lineHeight * scale * style.lineSpacing;
  const int boldBase = style.bold ? kScripts : 0;

  // Paragraphs split at '\n'; each is shaped run by run, then broken into lines.
  size_t paraStart = 0;
  int lineIndex = 0;
  // The <= lets empty text produce one empty line, and "a\n" produce two lines.
  while (paraStart <= text.size()) {
    size_t paraEnd = text.find('\n', paraStart);
    if (paraEnd == std::string_view::npos) paraEnd = text.size();
    std::string_view para = text.substr(paraStart, paraEnd - paraStart);

    // Runs by font.
    std::vector<Run> runs;
    // Font choice starts afresh in each paragraph, so leading punctuation does not depend on the
    // line above.
    int prev = -1;
    for (size_t i = 0; i < para.size();) {
      size_t at = i;
      uint32_t cp = NextCodepoint(para, i);
      int font = FontFor(cp, boldBase, prev);
      if (runs.empty() || runs.back().font != font) runs.push_back({font, at, i});
      else runs.back().end = i;
      prev = font;
    }
    // Shaped glyphs of the paragraph, with their pen x along one long line.
    struct PGlyph {
      ShapedGlyph g;
      float penX;
      bool breakAfter;  // a line may end after this glyph
      bool space;
    };
    std::vector<PGlyph> pg;
    float pen = 0;
    hb_buffer_t* buf = hb_buffer_create();
    for (const Run& r : runs) {
      const Face& face = fonts.faces[static_cast<size_t>(r.font)];
      hb_buffer_clear_contents(buf);
      // HarfBuzz gets the whole paragraph with the run marked inside it, so it sees the
      // neighbouring characters as context and reports clusters as paragraph offsets.
      hb_buffer_add_utf8(buf, para.data(), static_cast<int>(para.size()), static_cast<unsigned>(r.begin),
                         static_cast<int>(r.end - r.begin));
      // Clearing the buffer also drops direction and script, so they are worked out again for each
      // run.
      hb_buffer_guess_segment_properties(buf);
      hb_shape(face.hb, buf, nullptr, 0);
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      for (unsigned k = 0; k < n; ++k) {
        PGlyph p{};
        p.g.font = r.font;
        p.g.glyph = info[k].codepoint;
        // Clusters are stored relative to the full text, so code below subtracts paraStart before
        // decoding from para.
        p.g.cluster = static_cast<uint32_t>(paraStart + info[k].cluster);
        // Positions are in 1/64 pixel at kShapeSize: 2560 is 40 pixels, or 20 at a scale of 0.5.
        p.g.advance = static_cast<float>(pos[k].x_advance) / 64.0f * scale;
        p.g.x = pen + static_cast<float>(pos[k].x_offset) / 64.0f * scale;
        // HarfBuzz offsets point up, while the layout's y points down.
        p.g.y = -static_cast<float>(pos[k].y_offset) / 64.0f * scale;
        p.penX = pen;
        size_t ci = info[k].cluster;
        // The first character of the cluster stands for the glyph, since a ligature covers several
        // characters.
        uint32_t cp = NextCodepoint(para, ci);
        p.space = IsBreakable(cp);
        p.breakAfter = p.space || IsCjk(cp);
        pen += p.g.advance;
        pg.push_back(p);
      }
    }
    hb_buffer_destroy(buf);
    // A glyph before a CJK character may break too.
    for (size_t k = 0; k + 1 < pg.size(); ++k) {
      size_t ci = pg[k + 1].g.cluster - paraStart;
      if (IsCjk(NextCodepoint(para, ci))) pg[k].breakAfter = true;
    }
    auto codepointOf = [&](size_t k) {
      size_t ci = pg[k].g.cluster - paraStart;
      return NextCodepoint(para, ci);
    };
    // Runs after the breaks are set, because it takes some of them back: in 字。 the break after 字
    // is removed and both move together. Spaces keep their break even before closing punctuation.
    for (size_t k = 0; k < pg.size(); ++k) {
      if (pg[k].space) continue;
      if (NeverEndsLine(codepointOf(k)) || (k + 1 < pg.size() && NeverStartsLine(codepointOf(k + 1))))
        pg[k].breakAfter = false;
    }

    // Greedy line breaking.
    size_t start = 0;
    // The body runs at least once, so an empty paragraph still adds a line.
    while (true) {
      size_t end = pg.size();
      if (style.maxWidth > 0 && start < pg.size()) {
        float x0 = pg[start].penX;
        size_t lastBreak = SIZE_MAX;
        for (size_t k = start; k < pg.size(); ++k) {
          float right = pg[k].penX + pg[k].g.advance - x0;
          // Spaces may hang past the edge, and k > start keeps at least one glyph on the line,
          // without which a very narrow width would loop forever. The 0.01 absorbs rounding.
          if (right > style.maxWidth + 0.01f && !pg[k].space && k > start) {
            // With glyphs 10 wide and maxWidth 35, "ab cd" overflows at c (40). The last break is
            // the space, so the next line starts at c; with no break seen, the cut falls right
            // before the glyph that overflows.
            end = lastBreak != SIZE_MAX ? lastBreak + 1 : k;
            break;
          }
          if (pg[k].breakAfter) lastBreak = k;
        }
      }
      ShapedLine line;
      line.firstGlyph = out.glyphs.size();
      line.baseline = out.ascender + static_cast<float>(lineIndex) * out.lineHeight;
      float x0 = start < pg.size() ? pg[start].penX : 0;
      // Trailing spaces do not count toward the width.
      size_t visibleEnd = end;
      while (visibleEnd > start && pg[visibleEnd - 1].space) --visibleEnd;
      // In that example the width is 20, not 30, so centring shifts the line by 7.5.
      line.width = visibleEnd > start ? pg[visibleEnd - 1].penX + pg[visibleEnd - 1].g.advance - x0 : 0;
      // Within a wrap width each line is aligned in that box here; without
      // one, against the widest line once all are known (below).
      float shift = 0;
      if (style.maxWidth > 0) {
        if (style.align == HorizontalAlign::Center) shift = (style.maxWidth - line.width) * 0.5f;
        else if (style.align == HorizontalAlign::Right) shift = style.maxWidth - line.width;
      }
      for (size_t k = start; k < end; ++k) {
        ShapedGlyph g = pg[k].g;
        // penX runs on through the whole paragraph, so subtracting x0 brings each line back to its
        // own start.
        g.x = g.x - x0 + shift;
        g.y += line.baseline;
        out.glyphs.push_back(g);
      }
      line.glyphCount = out.glyphs.size() - line.firstGlyph;
      line.firstByte = static_cast<uint32_t>(start < pg.size() ? pg[start].g.cluster : paraStart + para.size());
      // A wrapped line ends at the byte where the next glyph begins; the last one ends at the
      // newline or the end of the text, so the newline itself is in neither line.
      line.endByte = static_cast<uint32_t>(end < pg.size() ? pg[end].g.cluster : paraStart + para.size());
      out.lines.push_back(line);
      out.width = std::max(out.width, line.width);
      ++lineIndex;
      start = end;
      // Spaces at the start of a wrapped line are dropped.
      while (start < pg.size() && pg[start].space && style.maxWidth > 0) ++start;
      if (start >= pg.size()) break;
    }
    if (paraEnd >= text.size()) break;
    paraStart = paraEnd + 1;
  }
  // Without a wrap width, alignment is relative to the widest line.
  if (style.maxWidth <= 0 && style.align != HorizontalAlign::Left) {
    for (ShapedLine& l : out.lines) {
      float shift = style.align == HorizontalAlign::Center ? (out.width - l.width) * 0.5f : out.width - l.width;
      for (size_t k = l.firstGlyph; k < l.firstGlyph + l.glyphCount; ++k) out.glyphs[k].x += shift;
    }
  }
  out.height = static_cast<float>(out.lines.size()) * out.lineHeight;
  return out;
}

// Does the full shaping work, so a caller that also needs the glyphs should call Shape once and
// read its width and height.
Vec2 Measure(std::string_view utf8, const TextStyle& style) {
  ShapedText t = Shape(utf8, style);
  return {t.width, t.height};
}

// ---- atlas ----

struct GlyphAtlas::Impl {
  // Size is part of the key because bitmaps are not scaled: the same glyph at 16 and 32 pixels
  // takes two entries.
  struct Key {
    int font;
    uint32_t glyph;
    int size;
    bool operator<(const Key& o) const {
      return std::tie(font, glyph, size) < std::tie(o.font, o.glyph, o.size);
    }
  };
  // Map entries do not move when others are added, so references returned by Glyph() hold until
  // Clear().
  std::map<Key, AtlasGlyph> glyphs;
  // Bitmaps are packed left to right in rows: shelfX and shelfY mark the next free corner, and
  // shelfH is the tallest bitmap in the row so far. Starting at 1 leaves an empty border.
  int shelfX = 1, shelfY = 1, shelfH = 0;
};

namespace {
constexpr int kAtlasSize = 2048;
}

// Allocated once and not destroyed, so it can still be used while other statics are torn down at
// exit.
GlyphAtlas& GlyphAtlas::Get() {
  static GlyphAtlas* a = new GlyphAtlas();
  return *a;
}

GlyphAtlas::GlyphAtlas() : impl_(std::make_shared<Impl>()) {
  texture_ = std::make_shared<Texture2D>(kAtlasSize, kAtlasSize, TextureFormat::Alpha8, false);
  texture_->setName("GlyphAtlas");
  texture_->filterMode = FilterMode::Bilinear;
}

// Drops the entries, so references from Glyph() dangle afterwards. The texels are zeroed because
// new bitmaps of other sizes would leave old ones showing in the gaps.
void GlyphAtlas::Clear() {
  impl_->glyphs.clear();
  impl_->shelfX = impl_->shelfY = 1;
  impl_->shelfH = 0;
  std::fill(texture_->rawDataMutable().begin(), texture_->rawDataMutable().end(), 0);
  ++generation_;
  dirty_ = true;
}

// New bitmaps exist only in the texture's pixel data until this runs, so call it after the last
// Glyph() and before drawing.
void GlyphAtlas::Flush() {
  if (!dirty_) return;
  texture_->Apply();
  dirty_ = false;
}

// Returns the cached entry or renders and packs a new one. A bad font index or missing face gives
// a shared entry with valid false. A glyph that FreeType cannot render is cached as invalid and
// not tried again, while an empty one such as a space is valid, has zero size and takes no atlas
// room.
const AtlasGlyph& GlyphAtlas::Glyph(int font, uint32_t glyph, int pixelSize) {
  static const AtlasGlyph kNone{};
  Fonts& fonts = F();
  if (font < 0 || static_cast<size_t>(font) >= fonts.faces.size()) return kNone;
  Face& face = fonts.faces[static_cast<size_t>(font)];
  if (!face.raster) return kNone;
  // Clamped before the key is built, so sizes 2 and 4 share one entry.
  pixelSize = std::clamp(pixelSize, 4, 256);
  Impl::Key key{font, glyph, pixelSize};
  auto it = impl_->glyphs.find(key);
  if (it != impl_->glyphs.end()) return it->second;

  // Setting the size is skipped when the face already has it, so asking for many glyphs at one
  // size in a row is cheaper.
  if (face.rasterSize != pixelSize) {
    FT_Set_Pixel_Sizes(face.raster, 0, static_cast<FT_UInt>(pixelSize));
    face.rasterSize = pixelSize;
  }
  AtlasGlyph g;
  if (FT_Load_Glyph(face.raster, glyph, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(face.raster->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bm = face.raster->glyph->bitmap;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    g.valid = true;
    g.width = w;
    g.height = h;
    g.bearingX = static_cast<float>(face.raster->glyph->bitmap_left);
    g.bearingY = static_cast<float>(face.raster->glyph->bitmap_top);
    if (w > 0 && h > 0) {
      if (w + 2 > kAtlasSize || h + 2 > kAtlasSize) return kNone;
      Impl& a = *impl_;
      // With shelfX at 2030 and a bitmap 20 wide, 2051 exceeds 2048, so a new row starts above the
      // tallest bitmap of this one.
      if (a.shelfX + w + 1 > kAtlasSize) {
        a.shelfX = 1;
        a.shelfY += a.shelfH + 1;
        a.shelfH = 0;
      }
      if (a.shelfY + h + 1 > kAtlasSize) {
        // Full: start over; callers see the new generation and lay out again.
        Clear();
        // Recurses only once: the size check above guarantees that the bitmap fits an empty atlas.
        return Glyph(font, glyph, pixelSize);
      }
      // Atlas rows run from the bottom; the bitmap's top row goes highest.
      auto& px = texture_->rawDataMutable();
      for (int row = 0; row < h; ++row) {
        // Rows are pitch bytes apart, which may be more than w, so they are copied one at a time.
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
        // With shelfY 1 and h 10, bitmap row 0 goes to texture row 10 and row 9 to row 1.
        int ty = a.shelfY + (h - 1 - row);
        std::copy(src, src + w, px.begin() + static_cast<ptrdiff_t>(ty) * kAtlasSize + a.shelfX);
      }
      float s = 1.0f / kAtlasSize;
      g.uv = {static_cast<float>(a.shelfX) * s, static_cast<float>(a.shelfY) * s,
              static_cast<float>(a.shelfX + w) * s, static_cast<float>(a.shelfY + h) * s};
      // The extra texel keeps bilinear filtering from picking up the neighbouring glyph.
      a.shelfX += w + 1;
      a.shelfH = std::max(a.shelfH, h);
      dirty_ = true;
    }
  }
  return impl_->glyphs.emplace(key, g).first->second;
}

}  // namespace engine::text
