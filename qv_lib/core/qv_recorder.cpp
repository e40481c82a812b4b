#include "core/qv_recorder.h"

namespace qv {

recorder_function recorder = nullptr;

}  // namespace qv
