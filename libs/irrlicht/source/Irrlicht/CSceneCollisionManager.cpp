/*
 * Turns a screen point into a world ray by taking it as fractions of the viewport and laying those
 * along the top and left edges of the camera's far plane.
 */
#include "CSceneCollisionManager.h"

#include "CCameraSceneNode.h"

namespace qvirr {

irr::core::line3d<irr::f32> CSceneCollisionManager::getRayFromScreenCoordinates(
    const irr::core::position2d<irr::s32>& pos, const CCameraSceneNode* camera,
    const irr::core::dimension2d<irr::u32>& viewport) {
  irr::core::line3d<irr::f32> ray(0, 0, 0, 0, 0, 0);
  if (!camera || viewport.Width == 0 || viewport.Height == 0) return ray;
  const irr::scene::SViewFrustum* f = camera->getViewFrustum();
  irr::core::vector3df farLeftUp = f->getFarLeftUp();
  irr::core::vector3df leftToRight = f->getFarRightUp() - farLeftUp;
  irr::core::vector3df upToDown = f->getFarLeftDown() - farLeftUp;
  irr::f32 const vw = irr::f32(viewport.Width);
  irr::f32 const vh = irr::f32(viewport.Height);
  irr::f32 dx, dy;
  if (camera->LandscapeSign != 0) {
    // A tap at x 800, y 0 on a 480 by 800 viewport gives dx 1 and dy 1, the far plane's lower
    // right corner.
    dx = 1.f - irr::f32(pos.Y) / vw;
    dy = irr::f32(pos.X) / vh;
  } else {
    dx = irr::f32(pos.X) / vw;
    dy = irr::f32(pos.Y) / vh;
  }
  if (camera->isOrthogonal())
    ray.start = f->cameraPosition + leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
  else
    ray.start = f->cameraPosition;
  ray.end = farLeftUp + leftToRight * dx + upToDown * dy;
  return ray;
}

}  // namespace qvirr
