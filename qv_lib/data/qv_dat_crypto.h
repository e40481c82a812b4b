#pragma once
// One RC4 key stream over the 40-bit key that every configuration, profile and network message
// shares (the `cipher_key` setting). A new object starts the stream from its first byte, so each
// file or message uses its own object. Any thread may make one; an object is used by one thread.
// Beside it, the enciphered files of configurations and profiles: read whole and deciphered, or
// enciphered and written through a temporary file renamed over the old one (update thread).

#include <cstdint>

class qv_dat_file;
class qv_string;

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

namespace qv {

// Opens the file at path through `file`, reads it whole, closes it and deciphers the bytes with a
// fresh key stream into text. 0 when the file does not open, or when no key is set: the log then
// says so for `label` (such as "configuration settings") and the file is not even opened.
int ReadEnciphered(qv_dat_file& file, qv_string const& path, qv_string& text,
                   qv_string const& label);

// Enciphers text with a fresh key stream and replaces the file at path with it (ReplaceFile).
// 0 with a log line for `label` when no key is set or the write fails; the old file then stays.
int SaveEnciphered(qv_string const& path, qv_string const& text, qv_string const& label);

// Replaces the file at path with the bytes so that the path always names a whole file, the old
// one or the new one: they go to a new hidden temporary file in the same directory (named with
// the writer's process id), are flushed to disk, and the temporary file is renamed over the
// path. Temporary files of the same path whose writer no longer runs (killed during a save) are
// removed first. Missing directories are made. 0 when any step fails (errno tells why); the
// temporary file is then removed and the old file stays.
int ReplaceFile(char const* path, void const* data, unsigned long length);

}  // namespace qv
