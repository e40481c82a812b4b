/*
 * Measures and draws text by walking it one character at a time and looking each up in the glyph
 * table. getDimension and draw advance by the same sum of underhang, width, overhang and global
 * kerning, and break lines by the same rule, which keeps centring in step with what is drawn. The
 * glyphs and the sprite bank's rectangles must be filled first and the line height computed after
 * them; until then it is 0 and lines fall on top of each other.
 */
#include "CGUIFont.h"

#include <atomic>

namespace qvirr {

namespace {

// The environment refuses a second bank of a name in use, and the cooked form keeps no name of
// its own: a counter keeps every font's bank apart.
irr::core::stringw BankName(const irr::core::stringw& name) {
  // Atomic, so fonts made on several threads at once still get different numbers; the first font,
  // if named a, gets qv_font#1:a.
  static std::atomic<unsigned int> serial{0};
  irr::core::stringw unique(L"qv_font#");
  unique += irr::core::stringw(serial.fetch_add(1) + 1);
  unique += L":";
  unique += name;
  return unique;
}

// A line ends at "\r", "\r\n" or "\n"; returns the length of the break at text (0: none).
int BreakLength(const wchar_t* text) {
  // Reading text[1] stays in bounds, as text[0] is not the terminator here.
  if (text[0] == L'\r') return text[1] == L'\n' ? 2 : 1;
  return text[0] == L'\n' ? 1 : 0;
}

}  // namespace

CGUIFont::CGUIFont(irr::gui::IGUIEnvironment* env, const irr::core::stringw& name)
    : m_glyphs(new SFontGlyph[kGlyphCount]()), m_environment(env), m_invisible(L" ") {
  // Without an environment the driver and bank stay null and draw returns at once; the glyph table
  // exists either way, zeroed, so each code starts without a glyph.
  if (!env) return;
  m_driver = env->getVideoDriver();
  if (m_driver) m_driver->grab();
  m_spriteBank = env->addEmptySpriteBank(BankName(name).c_str());
  if (m_spriteBank) m_spriteBank->grab();
}

CGUIFont::~CGUIFont() {
  if (m_spriteBank) m_spriteBank->drop();
  if (m_driver) m_driver->drop();
  delete[] m_glyphs;
}

irr::u32 CGUIFont::getAreaFromCharacter(wchar_t c) const {
  // wchar_t may hold 32 bits: 0x10041 is looked up as 0x0041. The fallback is returned even when
  // it has no glyph itself.
  irr::u32 code = irr::u32(c) & 0xFFFF;
  if (code < kGlyphCount && m_glyphs[code].width != 0) return code;
  return irr::u32(m_fallback);
}

irr::u32 CGUIFont::getSpriteNoFromChar(const wchar_t* c) const { return Entry(*c).sprite; }

irr::s32 CGUIFont::getKerningWidth(const wchar_t* thisLetter, const wchar_t* previousLetter) const {
  irr::s32 kerning = m_kerningWidth;
  if (thisLetter) {
    // With global kerning 1, an overhang of 2 here and an underhang of -1 on the previous letter,
    // the result is 2. A previous letter without thisLetter is ignored.
    kerning += Entry(*thisLetter).overhang;
    if (previousLetter) kerning += Entry(*previousLetter).underhang;
  }
  return kerning;
}

irr::s32 CGUIFont::getCharacterFromPos(const wchar_t* text, irr::s32 pixel_x) const {
  irr::s32 x = 0;
  for (irr::s32 i = 0; text && text[i]; ++i) {
    const SFontGlyph& glyph = Entry(text[i]);
    x += glyph.underhang + glyph.width + glyph.overhang;
    // The first character whose right edge reaches pixel_x wins: with two glyphs 5 wide, 5 gives
    // index 0 and 7 gives 1. A position past the end, or null or empty text, gives -1.
    if (x >= pixel_x) return i;
  }
  return -1;
}

irr::s32 CGUIFont::LineWidth(const wchar_t* text) const {
  irr::s32 width = 0;
  for (; *text && !BreakLength(text); ++text) {
    const SFontGlyph& glyph = Entry(*text);
    width += glyph.underhang + glyph.width + glyph.overhang + m_kerningWidth;
  }
  return width;
}

irr::core::dimension2d<irr::u32> CGUIFont::getDimension(const wchar_t* text) const {
  irr::s32 widest = 0;
  // Counting starts at one, so null or empty text still measures one line high and 0 wide, and a
  // trailing break adds a line.
  irr::u32 lines = 1;
  const wchar_t* p = text ? text : L"";
  for (;;) {
    irr::s32 width = LineWidth(p);
    if (width > widest) widest = width;
    while (*p && !BreakLength(p)) ++p;
    if (!*p) break;
    p += BreakLength(p);
    ++lines;
  }
  return irr::core::dimension2d<irr::u32>(irr::u32(widest), irr::u32(m_lineHeight) * lines);
}

void CGUIFont::setMaxHeight() {
  m_lineHeight = 0;
  if (!m_spriteBank) return;
  irr::core::array<irr::core::rect<irr::s32>>& rects = m_spriteBank->getPositions();
  for (irr::u32 i = 0; i < rects.size(); ++i) {
    irr::s32 height = rects[i].getHeight();
    if (height > m_lineHeight) m_lineHeight = height;
  }
}

void CGUIFont::draw(const irr::core::stringw& text, const irr::core::rect<irr::s32>& position,
                    irr::video::SColor color, bool hcenter, bool vcenter,
                    const irr::core::rect<irr::s32>* clip) {
  if (!m_driver || !m_spriteBank) return;
  irr::core::position2di offset = position.UpperLeftCorner;
  irr::core::dimension2d<irr::u32> size;
  if (hcenter || vcenter || clip) size = getDimension(text.c_str());
  if (hcenter) offset.X += (position.getWidth() - irr::s32(size.Width)) >> 1;
  if (vcenter) offset.Y += (position.getHeight() - irr::s32(size.Height)) >> 1;
  if (clip) {
    irr::core::rect<irr::s32> covered(offset, irr::core::dimension2d<irr::s32>(irr::s32(size.Width),
                                                                              irr::s32(size.Height)));
    covered.clipAgainst(*clip);
    if (!covered.isValid()) return;
  }
  const wchar_t* chars = text.c_str();
  for (irr::u32 i = 0; i < text.size();) {
    if (int length = BreakLength(chars + i)) {
      i += length;
      offset.Y += m_lineHeight;
      offset.X = position.UpperLeftCorner.X;
      // The rest of the text is centred on the room it leaves, halved as a signed number: a rest
      // wider than the rectangle starts left of it rather than far off to the right.
      if (hcenter)
        offset.X += (position.getWidth() - irr::s32(getDimension(chars + i).Width)) >> 1;
      continue;
    }
    wchar_t c = chars[i++];
    const SFontGlyph& glyph = Entry(c);
    offset.X += glyph.underhang;
    // An invisible character skips only the sprite; the pen still moves by its full advance.
    if (m_invisible.findFirst(c) < 0)
      m_spriteBank->draw2DSprite(glyph.sprite, offset, clip, color, 0, 0, true, false);
    offset.X += glyph.width + glyph.overhang + m_kerningWidth;
  }
}

}  // namespace qvirr
