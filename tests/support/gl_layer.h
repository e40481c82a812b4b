#pragma once
// Real OpenGL for the tests: the X server of CTest's display fixture and a render layer for the
// engine on it. TestDisplay() points DISPLAY at the Xvfb the fixture started (its number is in
// the file QV_XVFB_DISPLAY_FILE names), caps the threads of Mesa's software renderer so that
// parallel tests share the cores, and keeps Mesa's driver loaded for good (so that leak reports
// of the sanitizer build can name it). While a GLLayer lives it is the data root's GL layer: a
// project created then opens its render window with OpenGL in a real window of that display,
// and each frame's picture is kept as the layer held it before it was shown, and as the window
// showed it. Main thread of the test, which holds the render context.

#include <cstdint>
#include <ostream>
#include <vector>

#include <desktop/gl_layer.h>

class qv_gra_window;

namespace qv_test {

// False when there is no fixture display to use.
bool TestDisplay();

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(Rgba const& other) const {
    return r == other.r && g == other.g && b == other.b && a == other.a;
  }
  bool operator!=(Rgba const& other) const { return !(*this == other); }
  // Each channel within tolerance of the other's.
  bool Near(Rgba const& other, int tolerance) const;
};
std::ostream& operator<<(std::ostream& out, Rgba const& colour);

class GLLayer {
public:
  GLLayer();
  ~GLLayer();
  GLLayer(GLLayer const&) = delete;
  GLLayer& operator=(GLLayer const&) = delete;

  // The display exists; false makes every test of the layer fail rather than pass unseen.
  bool Ready() const { return m_ready; }
  desktop::GLLayer& Layer() { return m_layer; }

  // Frames whose picture was kept.
  int Frames() const { return m_frames; }
  // The layer (portrait) and the window (landscape) after the last frame, (0, 0) at the top
  // left; outside the picture a zero colour.
  Rgba Pixel(int x, int y) const { return At(m_picture, m_width, m_height, x, y); }
  Rgba WindowPixel(int x, int y) const { return At(m_window, m_windowWidth, m_windowHeight, x, y); }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int WindowWidth() const { return m_windowWidth; }
  int WindowHeight() const { return m_windowHeight; }

private:
  static Rgba At(std::vector<Rgba> const& picture, int width, int height, int x, int y);
  static void Keep(qv_gra_window& window, int presented);

  bool m_ready = false;
  desktop::GLLayer m_layer;
  int m_frames = 0;
  std::vector<Rgba> m_picture;
  int m_width = 0, m_height = 0;
  std::vector<Rgba> m_window;
  int m_windowWidth = 0, m_windowHeight = 0;
};

}  // namespace qv_test
