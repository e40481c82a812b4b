/*
 * Keeps no state, so repeated calls are traced one by one.
 */
#include "desktop/vibration.h"

#include "desktop/trace.h"

namespace desktop {

void Vibrate() { Trace("vibrate"); }

}  // namespace desktop
