/*
 * Shows a text as a block of glyph quads facing the active camera, with one mesh buffer for each
 * texture page of a bitmap font. Work is split by how often it changes: a new font rebuilds the
 * buffers, a new text refills them with texture coordinates, colours and indices, and each
 * registration places the corners for the current camera. The symbol list links these steps, as it
 * records for each character its width, kerning and place in the buffers. Rendering only draws
 * what the last registration placed, so registration has to come first.
 */
#include "CBillboardTextSceneNode.h"

#include "CFacingQuad.h"
#include "COpenGLVertexAlpha.h"
#include "os.h"

namespace qvirr {

using irr::core::vector3df;

CBillboardTextSceneNode::CBillboardTextSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                                                 irr::s32 id, irr::gui::IGUIFont* font, const wchar_t* text,
                                                 const vector3df& position,
                                                 const irr::core::dimension2d<irr::f32>& size,
                                                 irr::video::SColor colorTop, irr::video::SColor colorBottom)
    : CRowMatrixNode<irr::scene::IBillboardTextSceneNode>(parent, manager, id, position),
      m_box(-1, -1, -1, 1, 1, 1), m_colorTop(colorTop), m_colorBottom(colorBottom) {
  // The material must be complete before setFont, which copies it into the buffer of each font
  // page.
  m_material.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
  // The alpha reference is one step of an 8-bit channel, so soft glyph edges stay and only almost
  // clear pixels are dropped.
  m_material.MaterialTypeParam = 1.0f / 255.0f;
  m_material.Lighting = false;
  // Depth is still tested, so nearer solid objects hide the text, but the clear parts of a glyph's
  // quad leave no depth that would hide things drawn later.
  m_material.ZWriteEnable = false;
  m_material.BackfaceCulling = true;
  m_material.ZBuffer = irr::video::ECFN_LESSEQUAL;
  setFont(font);
  setText(text);
  setSize(size);
  setAutomaticCulling(irr::scene::EAC_BOX);
}

CBillboardTextSceneNode::~CBillboardTextSceneNode() {
  if (m_font) m_font->drop();
  if (m_mesh) m_mesh->drop();
}

void CBillboardTextSceneNode::setFont(irr::gui::IGUIFont* font) {
  // A null font or one of another type leaves the present font, mesh and symbols as they are.
  if (!font) return;
  if (font->getType() != irr::gui::EGFT_BITMAP) {
    Printer::log("Sorry, CBillboardTextSceneNode does not support this font type", irr::ELL_INFORMATION);
    return;
  }
  // Grabbed before the old font is dropped: if both are the same object and this node holds the
  // last reference, the reverse order would destroy it.
  font->grab();
  if (m_font) m_font->drop();
  if (m_mesh) m_mesh->drop();
  m_font = static_cast<irr::gui::IGUIFontBitmap*>(font);
  m_mesh = new irr::scene::SMesh();
  if (irr::gui::IGUISpriteBank* bank = m_font->getSpriteBank()) {
    for (irr::u32 page = 0; page < bank->getTextureCount(); ++page) {
      // One buffer is added for each page, in page order, so a sprite frame's texture number is
      // also its buffer's index. buildSymbols and the layout rely on this.
      irr::scene::SMeshBuffer* buffer = new irr::scene::SMeshBuffer();
      buffer->Material = m_material;
      buffer->Material.setTexture(0, bank->getTexture(page));
      m_mesh->addMeshBuffer(buffer);
      // The mesh holds its own reference by now, so the buffer goes away together with the mesh.
      buffer->drop();
    }
  }
  // The symbols still describe places in the dropped mesh, so they are rebuilt for the new one
  // before anything uses them.
  setText(getText());
}

void CBillboardTextSceneNode::setText(const wchar_t* text) {
  // The text may be our own (setFont passes getText()): copy before clearing anything.
  irr::core::stringw copy(text ? text : L"");
  m_text = copy;
  buildSymbols();
}

void CBillboardTextSceneNode::buildSymbols() {
  // Cleared before the early returns, so that without a mesh, font or sprite bank no symbol is
  // left pointing into an emptied buffer.
  m_symbols.set_used(0);
  if (!m_mesh) return;
  for (irr::u32 i = 0; i < m_mesh->getMeshBufferCount(); ++i) {
    irr::scene::SMeshBuffer* buffer = static_cast<irr::scene::SMeshBuffer*>(m_mesh->getMeshBuffer(i));
    buffer->Indices.set_used(0);
    buffer->Vertices.set_used(0);
  }
  if (!m_font) return;
  irr::gui::IGUISpriteBank* bank = m_font->getSpriteBank();
  if (!bank) return;
  irr::core::array<irr::core::rect<irr::s32>>& rects = bank->getPositions();
  irr::core::array<irr::gui::SGUISprite>& sprites = bank->getSprites();
  const wchar_t* chars = m_text.c_str();

  for (irr::u32 i = 0; i < m_text.size(); ++i) {
    const wchar_t* c = chars + i;
    irr::u32 spriteNo = m_font->getSpriteNoFromChar(c);
    SSymbolInfo info;
    info.bufNo = 0;
    info.Width = 0;
    // Kerning depends on the pair of characters; the first one has no predecessor and passes null.
    info.Kerning = irr::f32(m_font->getKerningWidth(c, i > 0 ? c - 1 : 0));
    info.firstInd = 0;
    info.firstVert = 0;
    // A sprite number of -1 marks a line break, for the layout and for getNbLines.
    info.spriteNo = *c == L'\n' ? -1 : irr::s32(spriteNo);
    info.hasQuad = false;

    // A sprite, rectangle or page the bank does not have, or a page without a texture, gives
    // the character no quad: nothing is read out of range and nothing divides by a size of 0.
    if (spriteNo < sprites.size() && !sprites[spriteNo].Frames.empty() &&
        sprites[spriteNo].Frames[0].rectNumber < rects.size()) {
      const irr::gui::SGUISpriteFrame& frame = sprites[spriteNo].Frames[0];
      const irr::core::rect<irr::s32>& r = rects[frame.rectNumber];
      irr::u32 page = frame.textureNumber;
      info.bufNo = page;
      // Set before the page is checked, so a glyph whose texture is absent still takes up its
      // width in the line.
      info.Width = irr::f32(r.LowerRightCorner.X - r.UpperLeftCorner.X);
      preparePage(page);
      irr::video::ITexture* texture = page < bank->getTextureCount() ? bank->getTexture(page) : nullptr;
      irr::core::dimension2d<irr::u32> pageSize = texture ? texture->getSize() : irr::core::dimension2d<irr::u32>();
      if (page < m_mesh->getMeshBufferCount() && pageSize.Width > 0 && pageSize.Height > 0) {
        irr::scene::SMeshBuffer* buffer = static_cast<irr::scene::SMeshBuffer*>(m_mesh->getMeshBuffer(page));
        // The buffer gets the texture fetched just above, so the page size used for the
        // coordinates belongs to the texture that is drawn.
        buffer->Material.setTexture(0, texture);
        info.firstInd = buffer->Indices.size();
        info.firstVert = buffer->Vertices.size();
        info.hasQuad = true;
        irr::f32 w = irr::f32(pageSize.Width);
        irr::f32 h = irr::f32(pageSize.Height);
        // The rectangle is widened by half a texel on each side. On a page 100 wide, a glyph from
        // x 10 to 20 gets left 0.095 and right 0.205.
        irr::f32 right = (irr::f32(r.LowerRightCorner.X) + 0.5f) / w;
        irr::f32 bottom = (irr::f32(r.LowerRightCorner.Y) + 0.5f) / h;
        irr::f32 top = (irr::f32(r.UpperLeftCorner.Y) - 0.5f) / h;
        irr::f32 left = (irr::f32(r.UpperLeftCorner.X) - 0.5f) / w;
        irr::video::S3DVertex corners[4];
        corners[0].TCoords.set(right, bottom);
        corners[1].TCoords.set(right, top);
        corners[2].TCoords.set(left, top);
        corners[3].TCoords.set(left, bottom);
        corners[0].Color = corners[3].Color = m_colorBottom;
        corners[1].Color = corners[2].Color = m_colorTop;
        for (int k = 0; k < 4; ++k) buffer->Vertices.push_back(corners[k]);
        static const irr::u16 kOrder[6] = {0, 2, 1, 0, 3, 2};
        // Indices count from the start of the page's buffer: the second glyph on a page has
        // firstVert 4 and gets 4, 6, 5, 4, 7, 6. With 16-bit indices a page has room for 16384
        // glyphs.
        for (int k = 0; k < 6; ++k) buffer->Indices.push_back(irr::u16(info.firstVert + kOrder[k]));
      }
    }
    // Characters without a quad are stored too, because the layout needs their widths, kerning and
    // line breaks.
    m_symbols.push_back(info);
  }
}

// Places the glyphs here and not in render, because the bounding box comes from the corners and
// has to be up to date when the scene manager receives the node. Without a font, mesh or camera
// the children are not registered either.
void CBillboardTextSceneNode::OnRegisterSceneNode() {
  irr::scene::ICameraSceneNode* camera = SceneManager->getActiveCamera();
  if (!IsVisible || !m_font || !m_mesh || !camera) return;

  vector3df pos = getAbsolutePosition();
  vector3df view = camera->getTarget() - camera->getAbsolutePosition();
  view.normalize();
  vector3df up(RelativeTransformation[8], RelativeTransformation[9], RelativeTransformation[10]);
  // h points to the viewer's left on the engine's axes; v half a line down the screen.
  vector3df h = up.crossProduct(view);
  if (h.getLength() == 0) h.set(up.Y, up.X, up.Z);
  h.normalize();
  vector3df v = (h * (m_size.Width * 0.5f)).crossProduct(view);
  v.normalize();
  v *= m_size.Height * 0.5f;
  FaceViewer(camera, h, v);
  vector3df normal = -view;
  // Leans the glyphs like italics. With h of length 1 and a line height of 10, the top corners
  // move 1 to the viewer's right and the bottom corners 1 to the left.
  vector3df slant = h * (-0.1f * m_size.Height);

  // Widths are scaled from font pixels to the block's width; a text of no width (only line
  // breaks, or glyphs of width 0) puts every quad at the pen with no width.
  irr::f32 textWidth = getTextWidth();
  // For a text 200 pixels wide in a block of width 10 the factor is 0.05, so a 20 pixel glyph is 1
  // unit wide and its w is 0.5.
  irr::f32 toScene = textWidth > 0 ? m_size.Width / textWidth : 0.0f;
  vector3df lineStart = pos + h * (m_size.Width * 0.5f);
  vector3df pen = lineStart;
  irr::s32 line = 0;
  for (irr::u32 i = 0; i < m_symbols.size(); ++i) {
    const SSymbolInfo& info = m_symbols[i];
    irr::f32 w = 0.5f * info.Width * toScene;
    // Subtracting h moves right. The pen goes from the glyph's left edge to its centre, the
    // corners are set w to either side, and the step at the end of the loop covers the other half
    // plus the kerning.
    pen -= h * w;
    if (info.hasQuad) {
      irr::scene::SMeshBuffer* buffer = static_cast<irr::scene::SMeshBuffer*>(m_mesh->getMeshBuffer(info.bufNo));
      irr::video::S3DVertex* vertices = &buffer->Vertices[info.firstVert];
      vertices[0].Pos = pen - h * w + v - slant;
      vertices[1].Pos = pen - h * w - v + slant;
      vertices[2].Pos = pen + h * w - v + slant;
      vertices[3].Pos = pen + h * w + v - slant;
      for (int k = 0; k < 4; ++k) vertices[k].Normal = normal;
    }
    if (info.spriteNo == -1) {
      ++line;
      // Counted from the first line, so rounding does not add up. As v is half a line, lines are
      // 0.875 of the height apart: at height 10 the second line lies 8.75 below the first, which
      // stays centred on the node's position.
      pen = lineStart + v * (1.75f * irr::f32(line));
    } else {
      pen -= h * (w + info.Kerning * toScene);
    }
  }

  // The buffers come first, since the mesh's box is merged from theirs.
  for (irr::u32 i = 0; i < m_mesh->getMeshBufferCount(); ++i) m_mesh->getMeshBuffer(i)->recalculateBoundingBox();
  m_mesh->recalculateBoundingBox();
  m_box = m_mesh->getBoundingBox();
  irr::core::matrix4 inverse;
  // The corners are in world space but the node's box is kept in its own space, where the absolute
  // transform is applied to it again, as for the debug box.
  AbsoluteTransformation.getInverse(inverse);
  inverse.transformBoxEx(m_box);

  SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_TRANSPARENT);
  ISceneNode::OnRegisterSceneNode();
}

void CBillboardTextSceneNode::render() {
  irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
  if (!driver || !m_mesh) return;
  // The corners are already in world space.
  driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
  for (irr::u32 i = 0; i < m_mesh->getMeshBufferCount(); ++i) {
    irr::scene::IMeshBuffer* buffer = m_mesh->getMeshBuffer(i);
    driver->setMaterial(buffer->getMaterial());
    // Made after setMaterial and ended with each pass of the loop, before the next page's material
    // is set.
    COpenGLVertexAlpha colourAlpha(driver, buffer->getMaterial());
    driver->drawMeshBuffer(buffer);
  }
  if (DebugDataVisible & irr::scene::EDS_BBOX) {
    driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation);
    irr::video::SMaterial plain;
    plain.Lighting = false;
    driver->setMaterial(plain);
    driver->draw3DBox(m_box, irr::video::SColor(0, 208, 195, 152));
  }
}

irr::video::SMaterial& CBillboardTextSceneNode::getMaterial(irr::u32 i) {
  // Each page has its own copy of the material, so a change to one page does not reach the others;
  // the node's own material is returned only when there is no such page.
  if (m_mesh && i < m_mesh->getMeshBufferCount()) return m_mesh->getMeshBuffer(i)->getMaterial();
  return m_material;
}

irr::u32 CBillboardTextSceneNode::getMaterialCount() const { return m_mesh ? m_mesh->getMeshBufferCount() : 0; }

void CBillboardTextSceneNode::setSize(const irr::core::dimension2d<irr::f32>& size) {
  // Nothing is rebuilt here: the size is first used when the next registration lays out the text.
  m_size = size;
  if (m_size.Width == 0.0f) m_size.Width = 1.0f;
  if (m_size.Height == 0.0f) m_size.Height = 1.0f;
}

void CBillboardTextSceneNode::setSize(irr::f32 height, irr::f32 bottomEdgeWidth, irr::f32) {
  setSize(irr::core::dimension2d<irr::f32>(bottomEdgeWidth, height));
}

void CBillboardTextSceneNode::getSize(irr::f32& height, irr::f32& bottomEdgeWidth, irr::f32& topEdgeWidth) const {
  height = m_size.Height;
  bottomEdgeWidth = m_size.Width;
  topEdgeWidth = m_size.Width;
}

void CBillboardTextSceneNode::setColor(const irr::video::SColor& overallColor) {
  if (!m_mesh) return;
  for (irr::u32 i = 0; i < m_symbols.size(); ++i) {
    if (!m_symbols[i].hasQuad) continue;
    irr::scene::IMeshBuffer* buffer = m_mesh->getMeshBuffer(m_symbols[i].bufNo);
    irr::video::S3DVertex* vertices = static_cast<irr::video::S3DVertex*>(buffer->getVertices());
    for (int k = 0; k < 4; ++k) vertices[m_symbols[i].firstVert + k].Color = overallColor;
  }
}

void CBillboardTextSceneNode::setColor(const irr::video::SColor& topColor, const irr::video::SColor& bottomColor) {
  m_colorTop = topColor;
  m_colorBottom = bottomColor;
  if (!m_mesh) return;
  for (irr::u32 i = 0; i < m_symbols.size(); ++i) {
    if (!m_symbols[i].hasQuad) continue;
    irr::scene::IMeshBuffer* buffer = m_mesh->getMeshBuffer(m_symbols[i].bufNo);
    irr::video::S3DVertex* vertices =
        static_cast<irr::video::S3DVertex*>(buffer->getVertices()) + m_symbols[i].firstVert;
    // Corners 0 and 3 are the lower ones, in the order buildSymbols stored them.
    vertices[0].Color = vertices[3].Color = bottomColor;
    vertices[1].Color = vertices[2].Color = topColor;
  }
}

void CBillboardTextSceneNode::getColor(irr::video::SColor& topColor, irr::video::SColor& bottomColor) const {
  topColor = m_colorTop;
  bottomColor = m_colorBottom;
}

void CBillboardTextSceneNode::setTextColor(irr::video::SColor color) {
  m_textColor = color;
  // The form with two colours also stores them, so quads built for a later text get this colour
  // too.
  setColor(color, color);
}

irr::f32 CBillboardTextSceneNode::getTextWidth() const {
  return m_font ? irr::f32(m_font->getDimension(m_text.c_str()).Width) : 0.0f;
}

irr::s32 CBillboardTextSceneNode::getNbLines() const {
  // Starts at 1 because breaks separate lines: two lines have one break, and an empty text still
  // counts as one line.
  irr::s32 lines = 1;
  for (irr::u32 i = 0; i < m_symbols.size(); ++i)
    if (m_symbols[i].spriteNo == -1) ++lines;
  return lines;
}

}  // namespace qvirr
