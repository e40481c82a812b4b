#pragma once
// One particle of the engine's particle bursts: Irrlicht's particle record with a velocity of
// its own, which moves it (its direction only turns with it). Values, held by the particle
// system node; update thread.

#include <irrlicht.h>

namespace qvirr {

struct SParticle {
  irr::core::vector3df pos;
  irr::core::vector3df vector;
  irr::u32 startTime;
  irr::u32 endTime;
  irr::video::SColor color;
  irr::video::SColor startColor;
  irr::core::vector3df startVector;
  // Scene units per second.
  irr::core::vector3df velocity;
  irr::core::dimension2df size;
  irr::core::dimension2df startSize;
};

}  // namespace qvirr
