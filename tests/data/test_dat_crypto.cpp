/*
 * Checks the RC4 cipher against a published key stream, against itself when a text is enciphered
 * in pieces, and for the key it takes from the cipher_key setting. An object keeps its place in
 * the key stream between calls, so deciphering needs a new object with the same key. The settings
 * are process-wide, and the last test resets them when it is done.
 */
#include "data/qv_dat_crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "desktop/settings.h"

namespace {

// RFC 6229, key 0x0102030405: key stream bytes at offsets 0 and 16.
TEST(DatCrypto, KeyStreamMatchesPublishedVector) {
    uint8_t const key[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    uint8_t const expect[32] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52,
                                0x4a, 0x0a, 0x11, 0x18, 0xa8, 0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc,
                                0x82, 0xd5, 0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19};
    // Enciphering zeros yields the key stream itself, since 0 XOR a byte is that byte.
    uint8_t data[32] = {};
    qv_dat_crypto crypto(key);
    crypto.RC4(data, sizeof data);
    EXPECT_EQ(0, std::memcmp(data, expect, sizeof data));
}

TEST(DatCrypto, TwoHalvesContinueOneStreamAndDecipherWithAFreshObject) {
    uint8_t const key[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    std::string const text = "<config modification_date=\"2026-12-19 03:00:00\"/>";
    std::vector<uint8_t> whole(text.begin(), text.end()), halves = whole;
    qv_dat_crypto(key).RC4(whole.data(), static_cast<unsigned>(whole.size()));
    qv_dat_crypto split(key);
    // Seven bytes use up stream bytes 0 to 6, so the second call has to go on at byte 7.
    split.RC4(halves.data(), 7);
    split.RC4(halves.data() + 7, static_cast<unsigned>(halves.size() - 7));
    EXPECT_EQ(whole, halves);
    qv_dat_crypto(key).RC4(whole.data(), static_cast<unsigned>(whole.size()));
    EXPECT_EQ(text, std::string(whole.begin(), whole.end()));
}

TEST(DatCrypto, KeyComesFromTheSettingAndIsRefusedWhenMalformed) {
    struct Case { char const* setting; bool keyed; };
    Case const cases[] = {{"0102030405", true}, {"0A0b0C0d0E", true}, {"", false},
                          {"01020304", false}, {"010203040506", false}, {"01020304zz", false}};
    for (Case const& c : cases) {
        desktop::SetSetting("cipher_key", c.setting);
        qv_dat_crypto crypto;
        EXPECT_EQ(c.keyed, crypto.Keyed()) << c.setting;
        // Without a valid key RC4 leaves the data alone, so the first byte is still 1.
        if (!c.keyed) {
            uint8_t data[4] = {1, 2, 3, 4};
            crypto.RC4(data, sizeof data);
            EXPECT_EQ(1, data[0]);
        }
    }
    desktop::SetSetting("cipher_key", "0102030405");
    uint8_t data[1] = {0};
    qv_dat_crypto().RC4(data, 1);
    EXPECT_EQ(0xb2, data[0]);
    desktop::ResetSettings();
}

}  // namespace
