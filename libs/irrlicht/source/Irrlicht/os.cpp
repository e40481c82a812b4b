#include "os.h"

namespace qvirr {

namespace {

irr::ILogger* s_logger = 0;

}  // namespace

void Printer::log(const irr::c8* text, irr::ELOG_LEVEL level) {
  if (s_logger) s_logger->log(text, level);
}

void Printer::setLogger(irr::ILogger* logger) { s_logger = logger; }

irr::ILogger* Printer::getLogger() { return s_logger; }

}  // namespace qvirr
