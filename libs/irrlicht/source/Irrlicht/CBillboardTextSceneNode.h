#pragma once
// The engine's text billboard: a wide text in a bitmap font drawn as one slanted, camera-facing
// quad per character, in lines that '\n' separates, upright along the node's own up axis. It
// holds one reference to its font and owns a mesh with one buffer per texture page of the font,
// so each page is drawn in one call. Text, font and colours rebuild the quads' texture
// coordinates and colours; every registration places their corners for the active camera.
// Made with new under the entity's root node; engine update thread.

#include "CRowMatrixNode.h"

namespace qvirr {

class CBillboardTextSceneNode : public CRowMatrixNode<irr::scene::IBillboardTextSceneNode> {
public:
  // One character: its page (and mesh buffer), its width and the kerning before it in font
  // pixels, where its quad lies in its buffer, and its sprite (-1 for a line break). A character
  // whose page has no texture has no quad: it still takes its place on the line.
  struct SSymbolInfo {
    irr::u32 bufNo;
    irr::f32 Width;
    irr::f32 Kerning;
    irr::u32 firstInd;
    irr::u32 firstVert;
    irr::s32 spriteNo;
    bool hasQuad;
  };

  CBillboardTextSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id,
                          irr::gui::IGUIFont* font, const wchar_t* text, const irr::core::vector3df& position,
                          const irr::core::dimension2d<irr::f32>& size, irr::video::SColor colorTop,
                          irr::video::SColor colorBottom);
  ~CBillboardTextSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_box; }
  irr::video::SMaterial& getMaterial(irr::u32 i) override;
  irr::u32 getMaterialCount() const override;
  irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_TEXT; }

  // A side of 0 becomes 1.
  void setSize(const irr::core::dimension2d<irr::f32>& size) override;
  void setSize(irr::f32 height, irr::f32 bottomEdgeWidth, irr::f32 topEdgeWidth) override;
  const irr::core::dimension2d<irr::f32>& getSize() const override { return m_size; }
  void getSize(irr::f32& height, irr::f32& bottomEdgeWidth, irr::f32& topEdgeWidth) const override;
  void setColor(const irr::video::SColor& overallColor) override;
  void setColor(const irr::video::SColor& topColor, const irr::video::SColor& bottomColor) override;
  void getColor(irr::video::SColor& topColor, irr::video::SColor& bottomColor) const override;
  void setText(const wchar_t* text) override;
  void setTextColor(irr::video::SColor color) override;

  // A bitmap font only (another type is logged and changes nothing); the previous font and mesh
  // are given back, a new mesh gets one buffer per page, and the text is rebuilt.
  virtual void setFont(irr::gui::IGUIFont* font);
  virtual irr::gui::IGUIFont* getFont() const { return m_font; }
  virtual const wchar_t* getText() const { return m_text.c_str(); }
  // The widest line in font pixels.
  virtual irr::f32 getTextWidth() const;
  virtual irr::s32 getNbLines() const;

  irr::scene::SMesh* Mesh() const { return m_mesh; }
  const irr::core::array<SSymbolInfo>& Symbols() const { return m_symbols; }

protected:
  // Called before a character's page is used, so that a subclass can load it first.
  virtual void preparePage(irr::u32 page) { (void)page; }
  // Rebuilds every quad's texture coordinates and colours from the text, keeping storage.
  void buildSymbols();

private:
  irr::core::stringw m_text;
  irr::video::SColor m_textColor;
  irr::gui::IGUIFontBitmap* m_font = nullptr;
  irr::core::dimension2d<irr::f32> m_size;
  irr::core::aabbox3d<irr::f32> m_box;
  irr::video::SMaterial m_material;
  irr::video::SColor m_colorTop;
  irr::video::SColor m_colorBottom;
  irr::core::array<SSymbolInfo> m_symbols;
  irr::scene::SMesh* m_mesh = nullptr;
};

}  // namespace qvirr
