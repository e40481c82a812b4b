#pragma once
// The system vibration. The desktop has none: the fake only traces the call ("vibrate").

namespace desktop {

void Vibrate();

}  // namespace desktop
