/*
 * Keeps one logger and one random seed for the whole program, and turns floats into integers by
 * clamping.
 */
#include "os.h"

namespace qvirr {

namespace {

irr::ILogger* s_logger = 0;
irr::s32 s_seed = 0x0f0f0f0f;

}  // namespace

void Printer::log(const irr::c8* text, irr::ELOG_LEVEL level) {
  if (s_logger) s_logger->log(text, level);
}

// No reference is taken, so the caller must keep the logger alive until it is replaced.
void Printer::setLogger(irr::ILogger* logger) { s_logger = logger; }

irr::ILogger* Printer::getLogger() { return s_logger; }

irr::s32 toS32(irr::f32 value) {
  if (!(value == value)) return 0;
  if (value >= 2147483648.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return irr::s32(value);
}

irr::u32 toU32(irr::f32 value) {
  // The negated test catches NaN too.
  if (!(value > 0)) return 0;
  if (value >= 4294967296.0f) return 4294967295u;
  return irr::u32(value);
}

// seed = 16807 * seed mod (2^31 - 1), by Schrage's method so that nothing overflows.
irr::s32 Randomizer::rand() {
  const irr::s32 m = 2147483647, a = 16807, q = m / a, r = m % a;
  s_seed = a * (s_seed % q) - r * (s_seed / q);
  // Seed 127773 gives -2836, which wraps to 2147480811.
  if (s_seed < 0) s_seed += m;
  return s_seed;
}

// Zero would repeat forever.
void Randomizer::reset(irr::s32 seed) { s_seed = seed > 0 ? seed : 0x0f0f0f0f; }

}  // namespace qvirr
