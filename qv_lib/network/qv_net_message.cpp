/*
 * Frames the engine's messages in both directions. A sender packs its payload behind the reserved
 * header, then BuildHeader fills that space in and may encipher the payload. A receiver passes the
 * 9 header bytes to SetHeader, appends the payload and calls Done, which relies on the flags
 * SetHeader stored.
 */
#include "network/qv_net_message.h"

#include "data/qv_dat_crypto.h"
#include "data/qv_dat_log.h"

namespace {

unsigned short Big16(unsigned char const* bytes) {
    return static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
}

void PutBig16(unsigned char* bytes, unsigned int value) {
    bytes[0] = static_cast<unsigned char>(value >> 8);
    bytes[1] = static_cast<unsigned char>(value);
}

}  // namespace

qv_net_message::qv_net_message()
    : m_enciphered(0), m_large(0), m_length(0), m_version(0), m_id(0), m_from(nullptr),
      m_reply(nullptr), m_request(nullptr), m_answersQuery(false) {
    SetEndianOnWrite(GM_ENDIAN_BIG);
    unsigned char const zeros[kHeaderSize] = {};
    Write(zeros, kHeaderSize);
}

// RC4 is symmetric, so this one call both enciphers and deciphers. The header stays plain, which
// lets a receiver read the flags and length first. Run twice, it would undo itself.
bool qv_net_message::Cipher() {
    qv_dat_crypto crypto;
    if (!crypto.Keyed()) return false;
    if (GetSize() > kHeaderSize) crypto.RC4(GetData() + kHeaderSize, PayloadSize());
    return true;
}

// A payload the length field cannot describe would cut a receiver's stream in the wrong place
// from then on, so it is never sent.
int qv_net_message::BuildHeader(unsigned short version, bool encipher) {
    unsigned int const payload = PayloadSize();
    if (payload > kMaxPayload) {
        qv::LogLine(qv_string("network: message too large"));
        return 0;
    }
    unsigned char header[kHeaderSize];
    header[0] = 'Q';
    header[1] = 'V';
    PutBig16(header + 2, version);
    PutBig16(header + 4, m_id);
    // The length field has 16 bits, so flag bit 7 stands for 65536 more: a payload of 70000 is
    // sent as 0x80 with length 4464, and SetHeader adds the 65536 back.
    header[6] = payload >= 65536 ? 0x80 : 0;
    PutBig16(header + 7, payload >= 65536 ? payload - 65536 : payload);
    if (encipher) {
        if (!Cipher()) {
            qv::LogLine(qv_string("network: message not sent: no cipher_key setting"));
            return 0;
        }
        // Set only after the cipher has run, so the flag matches the payload.
        header[6] |= 1;
    }
    Seek(0);
    Write(header, kHeaderSize);
    Seek(GetSize());
    return 1;
}

int qv_net_message::SetHeader(message_header const* header) {
    unsigned char const* bytes = header->bytes;
    m_version = Big16(bytes + 2);
    m_id = Big16(bytes + 4);
    m_length = Big16(bytes + 7);
    m_enciphered = bytes[6] & 1;
    m_large = (bytes[6] >> 7) & 1;
    if (m_large) m_length += 65536;
    if (bytes[0] != 'Q' || bytes[1] != 'V') {
        qv::LogLine(qv_string("network: wrong magic header bytes"));
        return 0;
    }
    if (m_version != kVersion) {
        qv::LogLine(qv_string("network: wrong protocol version: ") + int(m_version));
        return 0;
    }
    unsigned int const cursor = Tell();
    Seek(0);
    Write(bytes, kHeaderSize);
    Seek(cursor);
    return 1;
}

// Call once, after the whole payload has been appended.
int qv_net_message::Done() {
    Seek(kHeaderSize);
    ClearEndOfData();
    if (m_enciphered && !Cipher()) {
        qv::LogLine(qv_string("network: message dropped: no cipher_key setting"));
        return 0;
    }
    return 1;
}
