/*
 * Converts between UTF-8 and 32-bit code points, one sequence at a time. Decoding takes the length
 * from the lead byte, checks the continuation bytes, then assembles the bits; encoding picks the
 * length from the value. Sequences of five and six bytes are handled in both directions, so values
 * of up to 31 bits fit. A call that fails midway returns 0 but may already have written part of
 * the destination.
 */
#include "core/utf8.h"

#include <cstdint>

namespace qv {

namespace {

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Sequence length and payload bits of a lead byte; 0 for a byte that cannot lead.
unsigned int LeadLength(unsigned char lead, uint32_t* payload) {
    if (lead < 0x80) { *payload = lead; return 1; }
    if ((lead & 0xE0) == 0xC0) { *payload = lead & 0x1F; return 2; }
    if ((lead & 0xF0) == 0xE0) { *payload = lead & 0x0F; return 3; }
    if ((lead & 0xF8) == 0xF0) { *payload = lead & 0x07; return 4; }
    if ((lead & 0xFC) == 0xF8) { *payload = lead & 0x03; return 5; }
    if ((lead & 0xFE) == 0xFC) { *payload = lead & 0x01; return 6; }
    return 0;
}

}  // namespace

unsigned long utf8_to_wchar(char const* source, unsigned long sourceLength, wchar_t* destination,
                            unsigned long destinationCount, int flags) {
    if (!source || sourceLength == 0 || (destination && destinationCount == 0)) return 0;
    bool const ignore = (flags & kUtf8IgnoreErrors) != 0;
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(source);
    unsigned long count = 0;
    unsigned long i = 0;
    while (i < sourceLength) {
        unsigned char const lead = bytes[i];
        // Leads that only start overlong or out-of-range forms; tolerated when ignoring errors.
        if ((lead == 0xC0 || lead == 0xC1 || lead == 0xF5 || lead == 0xFF) && !ignore) return 0;
        uint32_t code = 0;
        unsigned int const n = LeadLength(lead, &code);
        bool valid = n != 0 && sourceLength - i >= n;
        for (unsigned int k = 1; valid && k < n; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
        if (!valid) {
            if (!ignore) return 0;
            // Only the lead is skipped, so decoding resumes at the next byte: in E2 41 the 41
            // still comes out as "A".
            ++i;
            continue;
        }
        if (!destination) {
            // Counts well-formed sequences without decoding them, so surrogates and U+FEFF are
            // included even where a storing call drops them.
            ++count;
            i += n;
            continue;
        }
        if (count >= destinationCount) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        for (unsigned int k = 1; k < n; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
        i += n;
        if (IsSurrogate(code)) {
            if (!ignore) return 0;
            continue;
        }
        if (code == 0xFEFF && (flags & kUtf8SkipBom)) continue;
        destination[count++] = static_cast<wchar_t>(code);
    }
    return count;
}

unsigned long wchar_to_utf8(wchar_t const* source, unsigned long sourceCount, char* destination,
                            unsigned long destinationLength, int flags) {
    if (!source || sourceCount == 0 || (destination && destinationLength == 0)) return 0;
    bool const ignore = (flags & kUtf8IgnoreErrors) != 0;
    unsigned long written = 0;
    for (unsigned long i = 0; i < sourceCount; ++i) {
        uint32_t const c = static_cast<uint32_t>(source[i]);
        // A negative value has bit 31 set, one bit more than six bytes can carry.
        if (IsSurrogate(c) || static_cast<int32_t>(c) < 0) {
            if (!ignore) return 0;
            continue;
        }
        if (c == 0xFEFF && (flags & kUtf8SkipBom)) continue;
        unsigned int const n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3
                             : c < (1u << 21) ? 4 : c < (1u << 26) ? 5 : 6;
        if (destination) {
            // Compared by subtraction, which cannot wrap because written never exceeds
            // destinationLength.
            if (destinationLength - written < n) return 0;
            unsigned char* out = reinterpret_cast<unsigned char*>(destination + written);
            static unsigned char const kLeadMarks[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
            uint32_t rest = c;
            // Filled from the last byte back, leaving the top bits for the lead: 0x20AC gives AC,
            // then 82, then E2.
            for (unsigned int k = n - 1; k > 0; --k) {
                out[k] = static_cast<unsigned char>(0x80 | (rest & 0x3F));
                rest >>= 6;
            }
            out[0] = static_cast<unsigned char>(kLeadMarks[n] | rest);
        }
        written += n;
    }
    return written;
}

}  // namespace qv
