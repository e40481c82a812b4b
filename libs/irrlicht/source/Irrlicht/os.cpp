#include "os.h"

namespace qvirr {

namespace {

irr::ILogger* s_logger = 0;
irr::s32 s_seed = 0x0f0f0f0f;

}  // namespace

void Printer::log(const irr::c8* text, irr::ELOG_LEVEL level) {
  if (s_logger) s_logger->log(text, level);
}

void Printer::setLogger(irr::ILogger* logger) { s_logger = logger; }

irr::ILogger* Printer::getLogger() { return s_logger; }

// seed = 16807 * seed mod (2^31 - 1), by Schrage's method so that nothing overflows.
irr::s32 Randomizer::rand() {
  const irr::s32 m = 2147483647, a = 16807, q = m / a, r = m % a;
  s_seed = a * (s_seed % q) - r * (s_seed / q);
  if (s_seed < 0) s_seed += m;
  return s_seed;
}

void Randomizer::reset(irr::s32 seed) { s_seed = seed > 0 ? seed : 0x0f0f0f0f; }

}  // namespace qvirr
