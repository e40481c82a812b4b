#pragma once
// The engine's pick ray: Irrlicht's ray from a screen point through a camera, with the screen
// fractions of the landscape picture. On a landscape camera (its sign not 0) the point is given
// as the player sees the picture (x along the long side), which the ray maps onto the portrait
// viewport. Irrlicht's own collision manager cannot be changed, so the engine asks this one.
// No state; used on the update thread.

#include <irrlicht.h>

namespace qvirr {

class CCameraSceneNode;

class CSceneCollisionManager {
public:
  // The ray from the camera (from the view plane when orthogonal) to the far plane under pos,
  // on a viewport of that size; a zero line without a camera or with an empty viewport.
  static irr::core::line3d<irr::f32> getRayFromScreenCoordinates(const irr::core::position2d<irr::s32>& pos,
                                                                 const CCameraSceneNode* camera,
                                                                 const irr::core::dimension2d<irr::u32>& viewport);
};

}  // namespace qvirr
