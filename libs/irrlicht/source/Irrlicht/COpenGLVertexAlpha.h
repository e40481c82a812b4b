#pragma once
// While it lives, what Irrlicht's alpha-channel material draws takes the texture's alpha times
// the vertex colour's alpha: 1.8.5's OpenGL material takes the texture's alone, so a billboard's
// fade and a text's colour alpha would not show. Only on the OpenGL driver, for a textured
// alpha-channel material just set; the texture stage's alpha state is put back when it ends, so
// the driver's record of the state stays true. Engine update thread, render context current.

#include <irrlicht.h>

namespace qvirr {

class COpenGLVertexAlpha {
public:
  COpenGLVertexAlpha(irr::video::IVideoDriver* driver, const irr::video::SMaterial& material);
  ~COpenGLVertexAlpha();
  COpenGLVertexAlpha(COpenGLVertexAlpha const&) = delete;
  COpenGLVertexAlpha& operator=(COpenGLVertexAlpha const&) = delete;

private:
  bool m_active = false;
  int m_unit = 0;
  int m_combine = 0;
  int m_source = 0;
  int m_operand = 0;
};

}  // namespace qvirr
