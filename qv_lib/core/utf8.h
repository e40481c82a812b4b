#pragma once
// UTF-8 <-> 32-bit code point conversion used by the engine string. Both routines count when
// no destination is given, write no terminator, and return 0 on failure. Pure functions: any
// thread.

namespace qv {

// Flags of both conversions.
enum utf8_flags {
    kUtf8IgnoreErrors = 1,  // skip what cannot be converted instead of failing
    kUtf8SkipBom = 2        // drop U+FEFF
};

// Number of code points stored (or that would be stored when destination is null).
unsigned long utf8_to_wchar(char const* source, unsigned long sourceLength, wchar_t* destination,
                            unsigned long destinationCount, int flags);

// Number of bytes written (or needed when destination is null).
unsigned long wchar_to_utf8(wchar_t const* source, unsigned long sourceCount, char* destination,
                            unsigned long destinationLength, int flags);

}  // namespace qv
