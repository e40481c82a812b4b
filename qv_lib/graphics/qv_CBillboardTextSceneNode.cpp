/*
 * Passes the text node's page requests on to its font file.
 */
#include "graphics/qv_CBillboardTextSceneNode.h"

#include "graphics/qv_dat_font.h"

void qv_CBillboardTextSceneNode::preparePage(irr::u32 page) {
  if (m_fontFile && page < 256) m_fontFile->LoadTexture(int(page));
}
