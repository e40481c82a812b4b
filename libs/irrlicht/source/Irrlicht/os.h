#pragma once
// The printer the engine's own Irrlicht classes write their messages through: one logger for
// the process, the one the project graphics installs (its messages become engine log lines).
// Without a logger, messages are dropped. Set and used on the thread that runs the engine.

#include <irrlicht.h>

namespace qvirr {

class Printer {
public:
  static void log(const irr::c8* text, irr::ELOG_LEVEL level = irr::ELL_INFORMATION);
  // The logger is not grabbed: its owner clears it before the logger goes.
  static void setLogger(irr::ILogger* logger);
  static irr::ILogger* getLogger();
};

}  // namespace qvirr
