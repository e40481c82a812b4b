// The math library: abs, sqrt, power, rounding, angles, trigonometry, log, min/max/clamp and
// a random generator owned by each machine (seed 0 when the machine is built). Bound as
// globals by the host; it creates no type. Used on the machine's thread.
#pragma once

class gmMachine;

void gmBindMathLib(gmMachine* machine);
