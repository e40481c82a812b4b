#pragma once
// qv_dat_font: the data file of one bitmap font, kept in the data root's font folder. It owns
// the glyph store (`qvirr::CGUIFont`) that its loaders fill from the cooked form or from an XML
// description that imports an Irrlicht font XML, and holds its texture pages through the
// textures folder: all of them after an XML load, none after a cooked load until a text first
// needs one (LoadTexture). The glyph store needs the first project's GUI environment; a font
// loaded before the render device exists is loaded again when its glyph store is first asked
// for. Used on the thread that loads data (main thread at start-up, then the update thread).

#include "core/qv_string.h"
#include "data/qv_dat_xml.h"

namespace qvirr {
class CGUIFont;
}
class qv_dat_texture;

class qv_dat_font : public qv_dat_xml {
public:
  static constexpr int typeID = 59;

  explicit qv_dat_font(qv_scr_object* owner);
  ~qv_dat_font() override;

  int TypeID() override { return typeID; }

  // Either form; a failed or damaged load leaves no glyph store.
  void Load(qv_string const& path);
  // Writes the cooked form at cookPath when the description is newer, then cooks every page
  // texture held.
  void Save(qv_string const& cookPath);
  // Grabs the page's texture and gives it to the sprite bank, once; a page at or above the page
  // count does nothing.
  void LoadTexture(int page);

  // The glyph store, or null; loads a font that waited for the render device once it exists.
  qvirr::CGUIFont* Font();
  // Before the render device closes: the glyph store and the pages go, since they hold the
  // device's driver and textures; the font loads again when its glyph store is next asked for.
  void DeviceClosing();
  qv_string& ImportPath() { return m_importPath; }
  unsigned char PageCount() const { return m_pageCount; }
  qv_string const& PageName(int page) const { return m_pageNames[page]; }
  qv_dat_texture* PageTexture(int page) const { return m_pageTextures[page]; }
  unsigned short SpriteCount() const { return m_spriteCount; }
  float Scale() const { return m_scale; }
  float ZOffset() const { return m_zOffset; }

private:
  // Gives back the glyph store and the pages (the state before any load).
  void Release();
  void MakePages(unsigned char count);
  void LoadCooked();
  void LoadXml();

  qv_string m_importPath;
  qvirr::CGUIFont* m_font;
  qv_dat_texture** m_pageTextures;
  qv_string* m_pageNames;
  unsigned char m_pageCount;
  unsigned short m_spriteCount;
  float m_scale;
  float m_zOffset;
  // Set when a load found no render device to make the glyph store with.
  bool m_waitsForDevice;
};
