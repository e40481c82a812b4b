/*
 * Copies the pixels of drawn frames out of OpenGL into vectors that tests can compare. The
 * constructor looks for the display, installs the layer in qv::data and sets Keep as
 * qv::frame_drawn. That callback has no object argument, so Keep finds its object through
 * g_current, which serves one GLLayer at a time. A non-zero presented makes Keep read the window,
 * and zero makes it read the layer.
 */
#include "gl_layer.h"

#include <dlfcn.h>

#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "data/qv_data.h"
#include "graphics/qv_gra_window.h"

namespace qv_test {

namespace {

GLLayer* g_current = nullptr;

// Reads the bound read buffer, bottom row first as GL gives it, into rows from the top.
void ReadPixels(int width, int height, std::vector<Rgba>& out) {
  std::vector<Rgba> rows(std::size_t(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  out.resize(rows.size());
  // Row 0 of the read is the bottom one: with height 3, output row 0 comes from read row 2 and
  // output row 2 from read row 0.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[std::size_t(y) * width + x] = rows[std::size_t(height - 1 - y) * width + x];
}

}  // namespace

bool TestDisplay() {
  // The initializer runs once per process, so later calls return the stored result without
  // touching the environment again.
  static bool const found = [] {
    char const* file = std::getenv("QV_XVFB_DISPLAY_FILE");
#ifdef QV_XVFB_DISPLAY_FILE
    if (!file) file = QV_XVFB_DISPLAY_FILE;
#endif
    if (!file) return false;
    std::ifstream in(file);
    std::string number;
    if (!(in >> number) || number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Mesa's renderer starts a thread per core otherwise; tests run side by side.
    setenv("LP_NUM_THREADS", "2", 0);
#ifdef QV_MESA_DRIVER
    // Never unloaded: leak reports then name the driver's module, which the suppressions match.
    dlopen(QV_MESA_DRIVER, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
    return true;
  }();
  return found;
}

bool Rgba::Near(Rgba const& other, int tolerance) const {
  // Testing both differences makes the order irrelevant: 250 against 255 gives -5 and 5, near at
  // tolerance 5 but not at 4.
  auto close = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
  return close(r, other.r) && close(g, other.g) && close(b, other.b) && close(a, other.a);
}

std::ostream& operator<<(std::ostream& out, Rgba const& colour) {
  return out << "rgba(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", "
             << int(colour.a) << ")";
}

GLLayer::GLLayer() {
  m_ready = TestDisplay();
  qv::data.GLLayer(&m_layer);
  g_current = this;
  qv::frame_drawn = Keep;
}

GLLayer::~GLLayer() {
  qv::frame_drawn = nullptr;
  g_current = nullptr;
  // Takes out only this object's own layer, so one installed later by someone else stays in place.
  if (qv::data.GLLayer() == &m_layer) qv::data.GLLayer(nullptr);
}

void GLLayer::Keep(qv_gra_window& window, int presented) {
  GLLayer* self = g_current;
  if (!self || !window.LayerTexture()) return;
  if (presented) {
    irr::core::dimension2d<irr::u32> const size = window.Device()->getVideoDriver()->getScreenSize();
    self->m_windowWidth = int(size.Width);
    self->m_windowHeight = int(size.Height);
    ReadPixels(self->m_windowWidth, self->m_windowHeight, self->m_window);
    return;
  }
  irr::core::dimension2d<irr::u32> const size = window.LayerSize();
  self->m_width = int(size.Width);
  self->m_height = int(size.Height);
  ReadPixels(self->m_width, self->m_height, self->m_picture);
  // Window reads return earlier, so a frame that is drawn and then presented counts once.
  ++self->m_frames;
}

Rgba GLLayer::At(std::vector<Rgba> const& picture, int width, int height, int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return Rgba();
  return picture[std::size_t(y) * width + x];
}

}  // namespace qv_test
