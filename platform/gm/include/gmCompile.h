// gmCompileStringToLib: the compiler without a machine. It keeps nothing between calls and
// touches no machine, so a host compiles code that no machine runs yet (or one that is busy)
// without building one; any thread may call it.
#pragma once

class gmLog;
class gmStream;

// Compiles source into a library written at out's cursor, with debug data (function names,
// line tables, local names) when debug is set. Returns the error count: on an error nothing is
// written, its message ("line N: <message>") is one entry of log and line is N; after a success
// line is 0.
int gmCompileStringToLib(const char* source, gmStream& out, bool debug, gmLog& log, int& line);
