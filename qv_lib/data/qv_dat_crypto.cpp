#include "data/qv_dat_crypto.h"

#include <string>

#include "desktop/settings.h"

qv_dat_crypto::qv_dat_crypto() {
    uint8_t key[5];
    std::string const text = desktop::Setting("cipher_key");
    if (ParseKey(text.c_str(), key)) Schedule(key);
}

qv_dat_crypto::qv_dat_crypto(uint8_t const key[5]) { Schedule(key); }

void qv_dat_crypto::Schedule(uint8_t const key[5]) {
    for (uint32_t i = 0; i < 256; ++i) m_state[i] = i;
    uint32_t j = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        j = (j + m_state[i] + key[i % 5]) & 0xFF;
        uint32_t const t = m_state[i];
        m_state[i] = m_state[j];
        m_state[j] = t;
    }
    m_i = 0;
    m_j = 0;
    m_keyed = true;
}

void qv_dat_crypto::RC4(void* data, unsigned int length) {
    if (!m_keyed) return;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (unsigned int n = 0; n < length; ++n) {
        m_i = (m_i + 1) & 0xFF;
        m_j = (m_j + m_state[m_i]) & 0xFF;
        uint32_t const t = m_state[m_i];
        m_state[m_i] = m_state[m_j];
        m_state[m_j] = t;
        bytes[n] ^= static_cast<uint8_t>(m_state[(m_state[m_i] + m_state[m_j]) & 0xFF]);
    }
}

bool qv_dat_crypto::ParseKey(char const* text, uint8_t key[5]) {
    if (!text) return false;
    for (int n = 0; n < 10; ++n) {
        char const c = text[n];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        if (n % 2 == 0) key[n / 2] = static_cast<uint8_t>(digit << 4);
        else key[n / 2] = static_cast<uint8_t>(key[n / 2] | digit);
    }
    return text[10] == '\0';
}
