#pragma once
// qv_buffer: the engine's one binary encoding, a growable byte buffer on the script library's
// dynamic stream with typed Pack (append at the cursor) and Unpack (read at the cursor). Cooked
// files hold it little-endian, protocol messages big-endian (SetEndianOnWrite). Reads never leave
// the content: a short read gives zeros and sets the end-of-data flag, and script values nest at
// most 32 deep. A buffer is used by one thread at a time; script values need the script host.

#include <string>

#include <gmMachine.h>
#include <gmStreamBuffer.h>

#include "core/qv_string.h"

class qv_vector;

class qv_buffer : public gmStreamBufferDynamic {
public:
    // Deepest nesting of tables that Pack writes and Unpack reads.
    static const int kMaxDepth = 32;

    qv_buffer() {}

    qv_buffer& Pack(unsigned char value);
    qv_buffer& Pack(signed char value);
    qv_buffer& Pack(unsigned short value);
    qv_buffer& Pack(int value);
    qv_buffer& Pack(unsigned int value);
    qv_buffer& Pack(float value);
    qv_buffer& Pack(qv_vector const& value);
    // The text and its NUL; a null pointer writes a single NUL.
    qv_buffer& Pack(char const* text);
    // n raw bytes, never swapped.
    qv_buffer& Pack(char const* data, int n);
    qv_buffer& Pack(qv_string& text);
    qv_buffer& Pack(gmVariable& value);
    qv_buffer& Pack(gmTableObject* table);

    qv_buffer& Unpack(unsigned char& value);
    qv_buffer& Unpack(signed char& value);
    qv_buffer& Unpack(unsigned short& value);
    qv_buffer& Unpack(int& value);
    qv_buffer& Unpack(unsigned int& value);
    qv_buffer& Unpack(float& value);
    qv_buffer& Unpack(qv_vector& value);
    // Points into the buffer (valid while it lives and is not written); a text that runs to the
    // end of the content without a NUL is given terminated.
    qv_buffer& Unpack(char const*& text);
    // Points at n bytes in place; null (cursor at the end, end-of-data) when fewer are left.
    qv_buffer& Unpack(char const*& data, int n);
    qv_buffer& Unpack(qv_string& text);
    qv_buffer& Unpack(gmVariable& value);
    qv_buffer& Unpack(gmTableObject* table);

    // Reverses the four bytes at p in place.
    static void Swap4bytes(unsigned char* p);

    // Bytes left between the cursor and the end of the content.
    unsigned int Left() const {
        return gmStreamBufferDynamic::GetSize() - gmStreamBufferDynamic::Tell();
    }

private:
    void PackValue(gmVariable& value, int depth);
    void PackTable(gmTableObject* table, int depth);
    class ValueReader;
    // Unpack(char const*&), giving the text's length.
    unsigned int UnpackText(char const*& text);
    template <class T>
    T ReadWord();
    template <class T>
    void WriteWord(T word);
    void Exhaust();

    std::string m_unterminated;
};
