// The machine library: the global functions every machine offers (print, format, type and
// table queries, the clock, collector controls and doString). The thread natives are bound by
// the machine itself. Bound once by the machine's constructor; used on the machine's thread.
#pragma once

class gmMachine;

void gmBindMachineLib(gmMachine* machine);
