#pragma once
// The entry point of the script compiler: source text in, library bytes out.
// It owns nothing between calls and uses no machine heap, so any thread may compile
// (each call is independent). Safe on any input: nesting, sizes and counts are capped
// with compile errors.

#include <cstddef>
#include <string>
#include <vector>

// Compiles source (length bytes, NULs allowed) into a library (gmLibImage.h layout),
// with debug data (function names, line tables, local names) when debug is set.
// Returns the error count, 0 or 1: the first error stops the compile. On success the
// library is appended to `library`, error is empty and errorLine 0; on an error nothing
// is written, error is "line N: <message>" and errorLine is N.
int gmCompileSource(const char* source, size_t length, bool debug,
                    std::vector<unsigned char>& library, std::string& error, int& errorLine);
