#include "COpenGLVertexAlpha.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace qvirr {

COpenGLVertexAlpha::COpenGLVertexAlpha(irr::video::IVideoDriver* driver, const irr::video::SMaterial& material) {
  if (!driver || driver->getDriverType() != irr::video::EDT_OPENGL ||
      material.MaterialType != irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL || !material.getTexture(0))
    return;
  m_active = true;
  // The driver puts a material's state in place only when it draws: one triangle of no area
  // makes it do so now, so that what follows changes the state it set rather than being
  // overwritten by it.
  static const irr::video::S3DVertex kPoint;
  static const irr::u16 kNone[3] = {0, 0, 0};
  driver->drawVertexPrimitiveList(&kPoint, 1, kNone, 1, irr::video::EVT_STANDARD, irr::scene::EPT_TRIANGLES,
                                  irr::video::EIT_16BIT);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &m_unit);
  glActiveTexture(GL_TEXTURE0);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, &m_combine);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_SRC1_ALPHA, &m_source);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, &m_operand);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

COpenGLVertexAlpha::~COpenGLVertexAlpha() {
  if (!m_active) return;
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, m_combine);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, m_source);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, m_operand);
  glActiveTexture(GLenum(m_unit));
}

}  // namespace qvirr
