#pragma once
// The printer the engine's own Irrlicht classes write their messages through: one logger for
// the process, the one the project graphics installs (its messages become engine log lines);
// without a logger, messages are dropped. The randomizer is the generator of those classes (the
// minimal standard generator of Park and Miller). Both are used on the thread that runs the
// engine.

#include <irrlicht.h>

namespace qvirr {

class Printer {
public:
  static void log(const irr::c8* text, irr::ELOG_LEVEL level = irr::ELL_INFORMATION);
  // The logger is not grabbed: its owner clears it before the logger goes.
  static void setLogger(irr::ILogger* logger);
  static irr::ILogger* getLogger();
};

// Floats toward zero as integers, the nearest end beyond their range and 0 for NaN, where the
// plain conversion would be undefined (frames and times can come from damaged files).
irr::s32 toS32(irr::f32 value);
irr::u32 toU32(irr::f32 value);

class Randomizer {
public:
  // 0 to 2^31 - 2.
  static irr::s32 rand();
  static void reset(irr::s32 seed = 0x0f0f0f0f);
};

}  // namespace qvirr
