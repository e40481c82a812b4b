#pragma once
// How the camera-facing nodes (billboards, texts) turn their quads to the viewer. They span each
// quad with h along its line and v down it, meaning h to point to the viewer's left. Whether it
// does depends on how the scene shows through the camera: the engine's axes (X right, Y forward,
// Z up) seen through Irrlicht's left-handed view come out mirrored, with up x view pointing to
// the right. So h is turned round whenever the quad would show mirrored on the screen the
// camera's view makes: pictures and texts read as they were drawn, their quads' fronts face the
// camera, and the up axis alone decides which way is up. Engine update thread, after the camera
// has built its view for the frame.

#include <irrlicht.h>

namespace qvirr {

inline void FaceViewer(const irr::scene::ICameraSceneNode* camera, irr::core::vector3df& h,
                       const irr::core::vector3df& v) {
  const irr::core::matrix4& view = camera->getViewMatrix();
  irr::core::vector3df right(view[0], view[4], view[8]);
  irr::core::vector3df up(view[1], view[5], view[9]);
  // On the screen the quad's right (-h) turned to its down (v) must turn the way the screen's
  // right turns to its down: clockwise.
  irr::f32 turn = h.dotProduct(up) * v.dotProduct(right) - h.dotProduct(right) * v.dotProduct(up);
  if (turn > 0) h = -h;
}

}  // namespace qvirr
