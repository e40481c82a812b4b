#pragma once
// The engine's bitmap font: the metrics of every character code 0 to 0xFFFE lie in one flat
// glyph table indexed by the code, so a lookup is one index; a width of 0 marks a code without
// glyph, which the fallback code's glyph stands in for. The rectangles, sprites and page
// textures are in a sprite bank of the font's own (made through the GUI environment under a
// name no other font has), grabbed with the video driver. Filled by the font data kind's
// loaders; measured, drawn and read on the engine update thread.

#include <irrlicht.h>

namespace qvirr {

struct SFontGlyph {
  irr::s8 underhang = 0;  // pixels added to the pen before the glyph
  irr::s8 overhang = 0;   // pixels added after the glyph's width
  irr::u8 width = 0;      // advance width; 0: no glyph
  irr::u16 sprite = 0;    // sprite (and rectangle) number in the sprite bank
};

class CGUIFont : public irr::gui::IGUIFontBitmap {
public:
  // Codes 0 to 0xFFFE have an entry; 0xFFFF has none.
  static const irr::u32 kGlyphCount = 0xFFFF;

  // With an environment: its driver and a new sprite bank registered under a unique name made
  // from `name`, both grabbed. Without one the font has neither and draws nothing.
  CGUIFont(irr::gui::IGUIEnvironment* env, const irr::core::stringw& name);
  ~CGUIFont() override;
  CGUIFont(CGUIFont const&) = delete;
  CGUIFont& operator=(CGUIFont const&) = delete;

  void draw(const irr::core::stringw& text, const irr::core::rect<irr::s32>& position,
            irr::video::SColor color, bool hcenter = false, bool vcenter = false,
            const irr::core::rect<irr::s32>* clip = 0) override;
  irr::core::dimension2d<irr::u32> getDimension(const wchar_t* text) const override;
  irr::s32 getCharacterFromPos(const wchar_t* text, irr::s32 pixel_x) const override;
  void setKerningWidth(irr::s32 kerning) override { m_kerningWidth = kerning; }
  void setKerningHeight(irr::s32 kerning) override { m_kerningHeight = kerning; }
  irr::s32 getKerningWidth(const wchar_t* thisLetter = 0,
                           const wchar_t* previousLetter = 0) const override;
  irr::s32 getKerningHeight() const override { return m_kerningHeight; }
  void setInvisibleCharacters(const wchar_t* s) override { m_invisible = s ? s : L""; }
  irr::gui::IGUISpriteBank* getSpriteBank() const override { return m_spriteBank; }
  irr::u32 getSpriteNoFromChar(const wchar_t* c) const override;

  // The entry that stands for c: its low 16 bits when that entry has a glyph, else the fallback
  // code (also for 0xFFFF, which has no entry). Always below kGlyphCount.
  irr::u32 getAreaFromCharacter(wchar_t c) const;
  // Line height = the tallest rectangle of the sprite bank.
  void setMaxHeight();

  // The entry of a code below kGlyphCount, for the loaders.
  SFontGlyph& Glyph(irr::u32 code) { return m_glyphs[code]; }
  const SFontGlyph& Glyph(irr::u32 code) const { return m_glyphs[code]; }
  // The fallback becomes the entry that stands for a space.
  void FallbackToSpace() { m_fallback = irr::s32(getAreaFromCharacter(L' ')); }
  irr::s32 Fallback() const { return m_fallback; }
  irr::s32 LineHeight() const { return m_lineHeight; }
  irr::video::IVideoDriver* Driver() const { return m_driver; }

private:
  const SFontGlyph& Entry(wchar_t c) const { return m_glyphs[getAreaFromCharacter(c)]; }
  // The width of the text's first line, to its end or its first line break.
  irr::s32 LineWidth(const wchar_t* text) const;

  SFontGlyph* m_glyphs;
  irr::video::IVideoDriver* m_driver = nullptr;
  irr::gui::IGUISpriteBank* m_spriteBank = nullptr;
  irr::gui::IGUIEnvironment* m_environment;
  irr::s32 m_fallback = 0;
  irr::s32 m_lineHeight = 0;
  irr::s32 m_kerningWidth = 0;
  irr::s32 m_kerningHeight = 0;
  irr::core::stringw m_invisible;
};

}  // namespace qvirr
