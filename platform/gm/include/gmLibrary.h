#pragma once
// Compiled script libraries as the host handles them outside the machine: the "QSL64:"
// text armour (base64 of the library bytes) that XML descriptions carry, and a readable
// disassembly. Free functions without state; any thread.

#include "gmStream.h"

#include <cstddef>
#include <string>
#include <vector>

// "QSL64:" followed by standard base64 ("=" padded, no line breaks) of size bytes.
std::string gmLibraryToText(const void* data, size_t size);
// The whole content of a stream, whatever its cursor.
std::string gmLibraryToText(const gmStream& library);

// Decodes an armoured text (ASCII white space anywhere after "QSL64:" is ignored; any other
// stray character, bad padding or a missing prefix refuses it). Appends the bytes to out and
// returns true, or returns false and leaves out unchanged. The bytes are not validated as a
// library: loading does that.
bool gmLibraryFromText(const char* text, size_t length, std::vector<unsigned char>& out);
// The same, writing the bytes at out's cursor (false when the stream takes fewer).
bool gmLibraryFromText(const char* text, size_t length, gmStream& out);

// True when text starts with the armour prefix (after leading white space).
bool gmLibraryIsText(const char* text, size_t length);

// Validates a library and appends its disassembly (functions, constants, one line per
// instruction with its source line when debug data is present). On a refused library
// returns false and appends "invalid script library: <reason>\n".
bool gmLibraryDisassemble(const void* data, size_t size, std::string& out);
bool gmLibraryDisassemble(const gmStream& library, std::string& out);
