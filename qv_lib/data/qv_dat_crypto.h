#pragma once
// One RC4 key stream over the 40-bit key that every configuration, profile and network message
// shares (the `cipher_key` setting). A new object starts the stream from its first byte, so each
// file or message uses its own object. Any thread may make one; an object is used by one thread.

#include <cstdint>

class qv_dat_crypto {
public:
    // Keys a new state with the `cipher_key` setting. Without a valid key the object is unkeyed:
    // Keyed() is false and RC4() leaves data as it is, so callers must refuse to read or write.
    qv_dat_crypto();
    // Keys a new state with the given 5 key bytes (the setting's value once parsed).
    explicit qv_dat_crypto(uint8_t const key[5]);

    // Enciphers or deciphers length bytes in place; successive calls continue the same stream.
    void RC4(void* data, unsigned int length);

    bool Keyed() const { return m_keyed; }

    // Parses 10 hexadecimal digits into 5 key bytes; false when the text is anything else.
    static bool ParseKey(char const* text, uint8_t key[5]);

private:
    void Schedule(uint8_t const key[5]);

    uint32_t m_state[256];
    uint32_t m_i = 0;
    uint32_t m_j = 0;
    bool m_keyed = false;
};
