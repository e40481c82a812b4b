// The string library: a few methods on string values (s.Length(), s.Upper(), s.Lower(),
// s.Find(text), s.Mid(start, count)). Hosts bind it by choice; the engine does not, so game
// content cannot rely on it. Used on the machine's thread.
#pragma once

class gmMachine;

void gmBindStringLib(gmMachine* machine);
