// UTF-8 <-> code point conversion: decoding rules, the two flags, counting without a
// destination, and failure instead of partial output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8.h"

namespace {

// Runs the two converters on known bytes and codes and compares both the returned count and the
// buffer contents. Decoding rows go through Decode, which returns count and codes together; each
// encoding row calls the converter twice, once into a buffer and once only to count. The last test
// chains both directions. The tests share no state, so their order is free. Codes above 0xFFFF sit
// in single elements, so wchar_t must have 32 bits here.
struct Decoded {
    unsigned long result;
    std::vector<wchar_t> codes;
};

Decoded Decode(std::string const& bytes, int flags, unsigned long room = 16) {
    // The '#' filler exposes a slot that was counted but never written.
    std::vector<wchar_t> out(room ? room : 1, L'#');
    unsigned long const n =
        qv::utf8_to_wchar(bytes.data(), bytes.size(), room ? out.data() : nullptr, room, flags);
    // Cutting to the count makes a refused input compare equal to an empty list.
    out.resize(room ? n : 0);
    return {n, out};
}

TEST(utf8_to_wchar, DecodesAndSkipsAsTheFlagsSay) {
    struct Case {
        char const* name;
        std::string bytes;
        int flags;
        unsigned long result;
        std::vector<wchar_t> codes;
    };
    // Flag 1 steps over invalid sequences and flag 2 drops a BOM, so 3 does both. E2 82 AC gives
    // 0x2000 + 0x80 + 0x2C = 0x20AC. Literals are split before letters such as "A" because a hex
    // escape swallows every hex digit after it.
    Case const cases[] = {
        {"ascii", "Ab", 0, 2, {L'A', L'b'}},
        {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 0, 3, {0xE9, 0x20AC, 0x1F600}},
        {"bom kept", "\xEF\xBB\xBF" "A", 1, 2, {0xFEFF, L'A'}},
        {"bom skipped", "\xEF\xBB\xBF" "A", 3, 1, {L'A'}},
        {"C0 refused", "\xC0\x80", 0, 0, {}},
        {"C0 decoded when ignoring", "\xC0\x81" "a", 1, 2, {1, L'a'}},
        {"continuation lead skipped", "a\x80" "b", 1, 2, {L'a', L'b'}},
        {"continuation lead refused", "a\x80" "b", 0, 0, {}},
        {"truncated tail skipped", "ab\xE2\x82", 1, 2, {L'a', L'b'}},
        {"bad follower skips the lead only", "\xE2" "ab", 1, 2, {L'a', L'b'}},
        {"surrogate refused", "\xED\xA0\x80", 0, 0, {}},
        {"surrogate skipped", "x\xED\xA0\x80y", 1, 2, {L'x', L'y'}},
        {"FE never leads", "\xFE" "a", 1, 1, {L'a'}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", 0, 1, {0x200000}},
        {"six-byte form", "\xFC\x84\x80\x80\x80\x80", 0, 1, {0x4000000}},
        {"only invalid bytes", "\x80\x80", 1, 0, {}},
    };
    for (Case const& c : cases) {
        Decoded const d = Decode(c.bytes, c.flags);
        EXPECT_EQ(c.result, d.result) << c.name;
        EXPECT_EQ(c.codes, d.codes) << c.name;
    }
}

TEST(utf8_to_wchar, RefusesEmptyInputsAndFullDestinations) {
    wchar_t out[4];
    EXPECT_EQ(0u, qv::utf8_to_wchar(nullptr, 3, out, 4, 1));
    EXPECT_EQ(0u, qv::utf8_to_wchar("abc", 0, out, 4, 1));
    EXPECT_EQ(0u, qv::utf8_to_wchar("abc", 3, out, 0, 1));
    // Two of the three codes would fit, yet the result is 0; the next call shows that an exact fit
    // needs no slot for a terminator.
    EXPECT_EQ(0u, qv::utf8_to_wchar("abc", 3, out, 2, 1)) << "no partial result";
    EXPECT_EQ(3u, qv::utf8_to_wchar("abc", 3, out, 3, 1));
}

TEST(utf8_to_wchar, CountsWithoutADestination) {
    EXPECT_EQ(3u, qv::utf8_to_wchar("a\xC3\xA9\xE2\x82\xAC", 6, nullptr, 0, 0));
    // Counting looks at the sequences only, so a BOM still counts.
    EXPECT_EQ(2u, qv::utf8_to_wchar("\xEF\xBB\xBF" "A", 4, nullptr, 0, 3));
}

TEST(wchar_to_utf8, EncodesAndSkipsAsTheFlagsSay) {
    struct Case {
        char const* name;
        std::vector<wchar_t> codes;
        int flags;
        unsigned long result;
        std::string bytes;
    };
    // 0xE9 splits into 3 and 0x29, giving C3 A9. Values beyond 0x10FFFF are encoded too, in up to
    // six bytes.
    Case const cases[] = {
        {"ascii", {L'A'}, 0, 1, "A"},
        {"two bytes", {0xE9}, 0, 2, "\xC3\xA9"},
        {"three bytes", {0x20AC}, 0, 3, "\xE2\x82\xAC"},
        {"four bytes", {0x1F600}, 0, 4, "\xF0\x9F\x98\x80"},
        {"five bytes", {0x200000}, 0, 5, "\xF8\x88\x80\x80\x80"},
        {"six bytes", {0x4000000}, 0, 6, "\xFC\x84\x80\x80\x80\x80"},
        {"bom kept", {0xFEFF}, 0, 3, "\xEF\xBB\xBF"},
        {"bom skipped", {0xFEFF, L'x'}, 2, 1, "x"},
        {"surrogate refused", {L'a', 0xDC00}, 0, 0, ""},
        {"surrogate skipped", {L'a', 0xDC00, L'b'}, 1, 2, "ab"},
        {"negative refused", {static_cast<wchar_t>(-1)}, 0, 0, ""},
        {"negative skipped", {static_cast<wchar_t>(-1), L'z'}, 1, 1, "z"},
    };
    for (Case const& c : cases) {
        char out[32];
        unsigned long const n = qv::wchar_to_utf8(c.codes.data(), c.codes.size(), out, sizeof out, c.flags);
        EXPECT_EQ(c.result, n) << c.name;
        EXPECT_EQ(c.bytes, std::string(out, n)) << c.name;
        // The encoder's count honours both flags, so the skipped BOM row counts 1; the decoder's
        // count above still includes a BOM.
        EXPECT_EQ(c.result, qv::wchar_to_utf8(c.codes.data(), c.codes.size(), nullptr, 0, c.flags)) << c.name;
    }
}

TEST(wchar_to_utf8, FailsWhenTheRoomIsShort) {
    wchar_t const codes[] = {L'a', 0x20AC};
    char out[8];
    // The codes need 1 + 3 = 4 bytes, so room for 3 fails outright although 'a' alone would fit.
    EXPECT_EQ(0u, qv::wchar_to_utf8(codes, 2, out, 3, 1));
    EXPECT_EQ(4u, qv::wchar_to_utf8(codes, 2, out, 4, 1));
    EXPECT_EQ(0u, qv::wchar_to_utf8(codes, 0, out, 8, 1));
    EXPECT_EQ(0u, qv::wchar_to_utf8(nullptr, 2, out, 8, 1));
    EXPECT_EQ(0u, qv::wchar_to_utf8(codes, 2, out, 0, 1));
}

TEST(utf8, RoundTripsEveryEncodingLength) {
    // The values sit on both sides of each length change, such as 0x7F and 0x80, and of the
    // surrogate gap, 0xD7FF and 0xE000. The leading 0 shows that lengths, not terminators, bound
    // the data.
    std::vector<wchar_t> const codes = {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD,
                                        0xFFFF, 0x10000, 0x10FFFF, 0x1FFFFF, 0x200000, 0x3FFFFFF,
                                        0x4000000, 0x7FFFFFFF};
    char bytes[128];
    unsigned long const n = qv::wchar_to_utf8(codes.data(), codes.size(), bytes, sizeof bytes, 0);
    ASSERT_GT(n, 0u);
    std::vector<wchar_t> back(codes.size());
    ASSERT_EQ(codes.size(), qv::utf8_to_wchar(bytes, n, back.data(), back.size(), 0));
    EXPECT_EQ(codes, back);
}

}  // namespace
