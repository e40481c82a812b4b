#pragma once
// The text billboard of a 3D text: the engine's text billboard node that also knows the font
// data file whose glyph store it draws with, and has that file load each texture page when a
// character first needs it. The file is not owned: the text component holds it by grab. Engine
// update thread.

#include "CBillboardTextSceneNode.h"

class qv_dat_font;

class qv_CBillboardTextSceneNode : public qvirr::CBillboardTextSceneNode {
public:
  using qvirr::CBillboardTextSceneNode::CBillboardTextSceneNode;

  void FontFile(qv_dat_font* file) { m_fontFile = file; }
  qv_dat_font* FontFile() const { return m_fontFile; }

protected:
  void preparePage(irr::u32 page) override;

private:
  qv_dat_font* m_fontFile = nullptr;
};
