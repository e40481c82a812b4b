// qvfont: bakes a bitmap font for the engine from a scalable font with FreeType. It renders
// each character of the chosen ranges at one pixel height, packs the glyph cells row by row on
// square alpha-only pages, and writes what the engine loads without any further step:
//   DATA/fonts/NAME                the cooked font (glyph records in ascending code order)
//   DATA/textures/NAME/pageK       each page's cooked texture description (8-bit alpha)
//   DATA/textures/NAME/pageK.V     its pixel file for each texture variant V (1, 2 and 4)
// Every cell is one line high and spans the glyph's ink and its advance; the underhang and
// overhang give the advance back, so a text measures as FreeType lays it out. Baking the same
// font twice gives the same bytes.
//
//   qvfont FONTFILE NAME DATA [--size PIXELS] [--page SIZE] [--ranges A-B,C-D]

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/qv_filebuffer.h"
#include "data/qv_dat_file.h"

namespace {

struct Glyph {
  unsigned short code;
  int left, top, right, bottom;
  signed char underhang, overhang;
  unsigned char page;
};

struct Options {
  std::string fontFile, name, data;
  int size = 24;
  int page = 256;
  std::vector<std::pair<unsigned, unsigned>> ranges{{32, 126}, {160, 255}};
};

int Usage() {
  std::fprintf(stderr, "usage: qvfont FONTFILE NAME DATA [--size PIXELS] [--page SIZE] [--ranges A-B,C-D]\n");
  return 2;
}

bool ParseRanges(char const* text, std::vector<std::pair<unsigned, unsigned>>& out) {
  out.clear();
  while (*text) {
    char* end;
    unsigned long first = std::strtoul(text, &end, 0);
    unsigned long last = first;
    if (*end == '-') last = std::strtoul(end + 1, &end, 0);
    if (end == text || last < first || last > 0xFFFE) return false;
    out.emplace_back(unsigned(first), unsigned(last));
    text = *end == ',' ? end + 1 : end;
    if (*end && *end != ',') return false;
  }
  return !out.empty();
}

// Writes the bytes the engine's cooked encoding gives them, through its own file buffer.
template <class Fill> bool WriteCooked(std::string const& path, Fill fill) {
  qv_dat_file file(nullptr);
  file.Path(qv_string(path.c_str()));
  {
    qv_filebuffer out(&file, true);
    fill(out);
    if (!file.Handle()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--size" || arg == "--page" || arg == "--ranges") && i + 1 < argc) {
      char const* value = argv[++i];
      if (arg == "--size") options.size = std::atoi(value);
      if (arg == "--page") options.page = std::atoi(value);
      if (arg == "--ranges" && !ParseRanges(value, options.ranges)) return Usage();
    } else if (positional == 0) {
      options.fontFile = arg, ++positional;
    } else if (positional == 1) {
      options.name = arg, ++positional;
    } else if (positional == 2) {
      options.data = arg, ++positional;
    } else {
      return Usage();
    }
  }
  if (positional != 3 || options.size <= 0 || options.size > 200 || options.page < 16 ||
      options.page > 4096 || options.name.empty() || options.name.find('/') != std::string::npos)
    return Usage();
  if (options.data.back() != '/') options.data += '/';

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return 1;
  if (FT_New_Face(library, options.fontFile.c_str(), 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, FT_UInt(options.size)) != 0) {
    std::fprintf(stderr, "qvfont: cannot open %s at %d pixels\n", options.fontFile.c_str(), options.size);
    return 1;
  }
  int ascender = int((face->size->metrics.ascender + 63) >> 6);
  int descender = int(face->size->metrics.descender >> 6);
  int lineHeight = ascender - descender;
  int const side = options.page;
  if (lineHeight + 2 > side) return Usage();

  std::vector<std::vector<unsigned char>> pages;
  std::vector<Glyph> glyphs;
  int x = side, y = 0;  // the first cell opens the first page
  for (auto const& range : options.ranges) {
    for (unsigned code = range.first; code <= range.second; ++code) {
      if (FT_Get_Char_Index(face, code) == 0 || FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      int advance = int((slot->advance.x + 32) >> 6);
      int inkLeft = slot->bitmap_left;
      int inkRight = inkLeft + int(slot->bitmap.width);
      int cellLeft = inkLeft < 0 ? inkLeft : 0;
      int cellRight = inkRight > advance ? inkRight : advance;
      int width = cellRight - cellLeft;
      if (width <= 0 || width > 255 || width + 2 > side) continue;
      if (x + width + 1 > side) {
        x = 1;
        y += lineHeight + 1;
      }
      if (pages.empty() || y + lineHeight + 1 > side) {
        if (pages.size() == 255) break;
        pages.emplace_back(size_t(side) * size_t(side), 0);
        x = 1;
        y = 1;
      }
      std::vector<unsigned char>& pixels = pages.back();
      int originX = x + inkLeft - cellLeft;
      int originY = y + ascender - slot->bitmap_top;
      for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
        int py = originY + int(row);
        if (py < y || py >= y + lineHeight) continue;
        for (unsigned col = 0; col < slot->bitmap.width; ++col) {
          unsigned char value = slot->bitmap.buffer[int(row) * slot->bitmap.pitch + int(col)];
          pixels[size_t(py) * size_t(side) + size_t(originX + int(col))] = value;
        }
      }
      Glyph glyph;
      glyph.code = static_cast<unsigned short>(code);
      glyph.left = x;
      glyph.top = y;
      glyph.right = x + width;
      glyph.bottom = y + lineHeight;
      glyph.underhang = static_cast<signed char>(cellLeft);
      glyph.overhang = static_cast<signed char>(advance - cellRight);
      glyph.page = static_cast<unsigned char>(pages.size() - 1);
      glyphs.push_back(glyph);
      x += width + 1;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (glyphs.empty()) {
    std::fprintf(stderr, "qvfont: no glyph of the ranges is in %s\n", options.fontFile.c_str());
    return 1;
  }

  bool ok = WriteCooked(options.data + "fonts/" + options.name, [&](qv_filebuffer& out) {
    out.Pack(1.0f).Pack(0.0f).Pack(static_cast<unsigned char>(pages.size()));
    for (size_t k = 0; k < pages.size(); ++k) {
      std::string page = options.name + "/page" + std::to_string(k);
      out.Pack(page.c_str());
    }
    out.Pack(static_cast<unsigned short>(glyphs.size()));
    for (Glyph const& g : glyphs) {
      out.Pack(g.left).Pack(g.top).Pack(g.right).Pack(g.bottom);
      out.Pack(g.code).Pack(g.underhang).Pack(g.overhang).Pack(g.page);
    }
  });
  for (size_t k = 0; ok && k < pages.size(); ++k) {
    std::string texture = options.data + "textures/" + options.name + "/page" + std::to_string(k);
    ok = WriteCooked(texture, [](qv_filebuffer& out) {
      out.Pack(static_cast<unsigned char>(8)).Pack(static_cast<unsigned char>(0));
    });
    for (char const* variant : {".1", ".2", ".4"}) {
      if (!ok) break;
      ok = WriteCooked(texture + variant, [&](qv_filebuffer& out) {
        out.Pack(static_cast<unsigned short>(side)).Pack(static_cast<unsigned short>(side));
        out.Pack(reinterpret_cast<char const*>(pages[k].data()), int(pages[k].size()));
      });
    }
  }
  if (!ok) {
    std::fprintf(stderr, "qvfont: cannot write below %s\n", options.data.c_str());
    return 1;
  }
  std::printf("qvfont: %s, %zu glyphs on %zu pages of %d x %d, lines %d pixels high\n", options.name.c_str(),
              glyphs.size(), pages.size(), side, side, lineHeight);
  return 0;
}
