#include "core/qv_buffer.h"

#include <cstring>

#include "core/qv_script.h"
#include "core/qv_vector.h"
#include "data/qv_dat_log.h"

namespace {

// Tags of packed script values: the value's type number for the five kinds with a payload.
unsigned char const kTagNull = 0;
unsigned char const kTagInt = 1;
unsigned char const kTagFloat = 2;
unsigned char const kTagString = 3;
unsigned char const kTagTable = 4;
unsigned char const kTagFunction = 5;

gmMachine* HostMachine() { return _qv_script ? _qv_script->Machine() : nullptr; }

#if defined(__GNUC__)
#define QV_INLINE_READ inline __attribute__((always_inline))
#else
#define QV_INLINE_READ inline
#endif

// A fixed field in the other byte order: reads and writes swap it as one word of its size.
inline unsigned char Swapped(unsigned char word) { return word; }
inline unsigned short Swapped(unsigned short word) { return __builtin_bswap16(word); }
inline gmuint32 Swapped(gmuint32 word) { return __builtin_bswap32(word); }

}  // namespace

void qv_buffer::Swap4bytes(unsigned char* p) {
    gmuint32 word;
    std::memcpy(&word, p, 4);
    word = Swapped(word);
    std::memcpy(p, &word, 4);
}

template <class T>
void qv_buffer::WriteWord(T word) {
    if (GetSwapEndianOnWrite()) word = Swapped(word);
    Write(&word, sizeof(T));
}

namespace {

// Where the text at start ends: at its NUL, or at end when it has none. Most texts of a cooked
// file are a few bytes, shorter than a call to memchr; longer ones are left to it.
QV_INLINE_READ unsigned char const* TextEnd(unsigned char const* start, unsigned char const* end) {
    unsigned char const* const quick = end - start > 16 ? start + 16 : end;
    unsigned char const* p = start;
    while (p < quick && *p) ++p;
    if (p == quick && p < end) {
        void const* nul = std::memchr(p, 0, size_t(end - p));
        p = nul ? static_cast<unsigned char const*>(nul) : end;
    }
    return p;
}

}  // namespace

// A short read gives 0 and leaves the cursor at the end with end-of-data set. Cooked files are
// mostly small fields, so each is copied out of the content in place as one word of its size,
// not through the stream.
template <class T>
inline T qv_buffer::ReadWord() {
    unsigned int const at = gmStreamBufferDynamic::Tell();
    if (Left() < sizeof(T)) {
        Exhaust();
        return 0;
    }
    T word;
    std::memcpy(&word, gmStreamBufferDynamic::GetData() + at, sizeof(T));
    gmStreamBufferDynamic::Seek(at + gmuint32(sizeof(T)));
    return GetSwapEndianOnWrite() ? Swapped(word) : word;
}

void qv_buffer::Exhaust() {
    Seek(GetSize());
    SetEndOfData();
}

qv_buffer& qv_buffer::Pack(unsigned char value) {
    Write(&value, 1);
    return *this;
}

qv_buffer& qv_buffer::Pack(signed char value) {
    Write(&value, 1);
    return *this;
}

qv_buffer& qv_buffer::Pack(unsigned short value) {
    WriteWord(value);
    return *this;
}

qv_buffer& qv_buffer::Pack(int value) {
    WriteWord(gmuint32(value));
    return *this;
}

qv_buffer& qv_buffer::Pack(unsigned int value) {
    WriteWord(gmuint32(value));
    return *this;
}

qv_buffer& qv_buffer::Pack(float value) {
    gmuint32 bits;
    std::memcpy(&bits, &value, 4);
    WriteWord(bits);
    return *this;
}

qv_buffer& qv_buffer::Pack(qv_vector const& value) {
    return Pack(float(value.x())).Pack(float(value.y())).Pack(float(value.z())).Pack(
        float(value.w()));
}

qv_buffer& qv_buffer::Pack(char const* text) {
    if (!text) text = "";
    Write(text, gmuint32(std::strlen(text) + 1));
    return *this;
}

qv_buffer& qv_buffer::Pack(char const* data, int n) {
    if (data && n > 0) Write(data, gmuint32(n));
    return *this;
}

qv_buffer& qv_buffer::Pack(qv_string& text) { return Pack((char const*)text); }

qv_buffer& qv_buffer::Pack(gmVariable& value) {
    PackValue(value, 0);
    return *this;
}

qv_buffer& qv_buffer::Pack(gmTableObject* table) {
    PackTable(table, 1);
    return *this;
}

// A function travels as its tag and one 0 byte, so the stream stays in step; a table nested
// deeper than kMaxDepth is written as null.
void qv_buffer::PackValue(gmVariable& value, int depth) {
    switch (value.m_type) {
    case GM_NULL:
        Pack(kTagNull);
        break;
    case GM_INT:
        Pack(kTagInt).Pack((unsigned int)value.GetInt());
        break;
    case GM_FLOAT:
        Pack(kTagFloat).Pack(value.GetFloat());
        break;
    case GM_STRING:
        Pack(kTagString).Pack(value.GetCStringSafe(""));
        break;
    case GM_TABLE:
        if (depth + 1 > kMaxDepth) {
            qv::LogWrite("buffer: tables nested too deep, packed as null\n");
            Pack(kTagNull);
        } else {
            Pack(kTagTable);
            PackTable(value.GetTableObjectSafe(), depth + 1);
        }
        break;
    case GM_FUNCTION:
        Pack(kTagFunction).Pack((unsigned char)0);
        break;
    default:
        Pack((unsigned char)(value.m_type & 0xff));
        break;
    }
}

void qv_buffer::PackTable(gmTableObject* table, int depth) {
    unsigned int count = 0;
    gmTableIterator it;
    if (table)
        for (gmTableNode* node = table->GetFirst(it); node; node = table->GetNext(it)) ++count;
    Pack(count);
    if (!table) return;
    gmTableIterator again;
    for (gmTableNode* node = table->GetFirst(again); node && count > 0;
         node = table->GetNext(again), --count) {
        PackValue(node->m_key, depth);
        PackValue(node->m_value, depth);
    }
}

qv_buffer& qv_buffer::Unpack(unsigned char& value) {
    value = ReadWord<unsigned char>();
    return *this;
}

qv_buffer& qv_buffer::Unpack(signed char& value) {
    value = static_cast<signed char>(ReadWord<unsigned char>());
    return *this;
}

qv_buffer& qv_buffer::Unpack(unsigned short& value) {
    value = ReadWord<unsigned short>();
    return *this;
}

qv_buffer& qv_buffer::Unpack(int& value) {
    value = static_cast<int>(ReadWord<gmuint32>());
    return *this;
}

qv_buffer& qv_buffer::Unpack(unsigned int& value) {
    value = ReadWord<gmuint32>();
    return *this;
}

qv_buffer& qv_buffer::Unpack(float& value) {
    gmuint32 const bits = ReadWord<gmuint32>();
    std::memcpy(&value, &bits, 4);
    return *this;
}

qv_buffer& qv_buffer::Unpack(qv_vector& value) {
    float x, y, z, w;
    Unpack(x).Unpack(y).Unpack(z).Unpack(w);
    value.Set(x, y, z, w);
    return *this;
}

qv_buffer& qv_buffer::Unpack(char const*& text) {
    UnpackText(text);
    return *this;
}

// The stream's own cursor calls, not the virtual ones: these run for every field of a file.
unsigned int qv_buffer::UnpackText(char const*& text) {
    unsigned int left = Left();
    if (left == 0) {
        SetEndOfData();
        text = "";
        return 0;
    }
    unsigned int const at = gmStreamBufferDynamic::Tell();
    unsigned char const* start = GetData() + at;
    unsigned char const* nul = TextEnd(start, start + left);
    if (nul < start + left) {
        unsigned int const length = gmuint32(nul - start);
        text = reinterpret_cast<char const*>(start);
        gmStreamBufferDynamic::Seek(at + length + 1);
        return length;
    }
    m_unterminated.assign(reinterpret_cast<char const*>(start), left);
    text = m_unterminated.c_str();
    gmStreamBufferDynamic::Seek(at + left);
    return left;
}

qv_buffer& qv_buffer::Unpack(char const*& data, int n) {
    if (n < 0 || unsigned(n) > Left()) {
        Exhaust();
        data = nullptr;
        return *this;
    }
    unsigned int const at = gmStreamBufferDynamic::Tell();
    data = GetData() ? reinterpret_cast<char const*>(GetData()) + at : "";
    gmStreamBufferDynamic::Seek(at + gmuint32(n));
    return *this;
}

qv_buffer& qv_buffer::Unpack(qv_string& text) {
    unsigned int left = Left();
    if (left == 0) {
        SetEndOfData();
        text.Set("", 0);
        return *this;
    }
    unsigned int const at = gmStreamBufferDynamic::Tell();
    char const* start = reinterpret_cast<char const*>(GetData()) + at;
    void const* end = std::memchr(start, 0, left);
    unsigned int length = end ? unsigned(static_cast<char const*>(end) - start) : left;
    text.Set(start, length);
    gmStreamBufferDynamic::Seek(end ? at + length + 1 : at + left);
    return *this;
}

// Reads packed script values straight from the content with a cursor of its own, set back into
// the stream once at the end: a settings table is dozens of small fields, each of which would
// otherwise cost the stream's calls. Its reads give what the buffer's own reads give: a short
// field reads as zero and ends the data, a text without its NUL runs to the end.
class qv_buffer::ValueReader {
public:
    explicit ValueReader(qv_buffer const& buffer)
        : m_start(buffer.gmStreamBufferDynamic::GetData()),
          m_at(m_start + buffer.gmStreamBufferDynamic::Tell()),
          m_end(m_start + buffer.gmStreamBufferDynamic::GetSize()),
          m_swap(buffer.GetSwapEndianOnWrite()),
          m_short(false),
          m_machine(HostMachine()) {}

    void Finish(qv_buffer& buffer) const {
        buffer.gmStreamBufferDynamic::Seek(gmuint32(m_at - m_start));
        if (m_short) buffer.SetEndOfData();
    }

    // Strings and tables are made in the host's machine; without one they are read and dropped.
    // Inline in the table's loop: only a nested table calls out.
    QV_INLINE_READ void Value(gmVariable& value, int depth) {
        value.Nullify();
        switch (Byte()) {
        case kTagInt:
            value.SetInt(gmint32(Word()));
            break;
        case kTagFloat: {
            gmuint32 const bits = Word();
            float number;
            std::memcpy(&number, &bits, 4);
            value.SetFloat(number);
            break;
        }
        case kTagString: {
            char const* text = reinterpret_cast<char const*>(m_at);
            size_t const length = Text();
            if (m_machine)
                value.SetRef(GM_STRING, m_machine->AllocStringObject(length ? text : "", int(length)));
            break;
        }
        case kTagTable:
            Nested(value, depth);
            break;
        case kTagFunction:
            Byte();
            break;
        default:
            break;
        }
    }

    void Nested(gmVariable& value, int depth) {
        if (depth + 1 > kMaxDepth) {
            qv::LogWrite("buffer: tables nested too deep, rest of the data skipped\n");
            Exhaust();
            return;
        }
        gmTableObject* table = m_machine ? m_machine->AllocTableObject() : nullptr;
        Table(table, depth + 1);
        if (table) value.SetRef(GM_TABLE, table);
    }

    void Table(gmTableObject* table, int depth) {
        gmuint32 const count = Word();
        for (gmuint32 i = 0; i < count && m_at < m_end; ++i) {
            gmVariable key, value;
            Value(key, depth);
            Value(value, depth);
            if (key.IsNull() || !table || !m_machine) continue;
            table->Set(m_machine, key, value);
        }
    }

private:
    void Exhaust() {
        m_at = m_end;
        m_short = true;
    }
    // The length of the text at the cursor, which moves past it and its NUL.
    size_t Text() {
        unsigned char const* const start = m_at;
        if (start == m_end) m_short = true;
        unsigned char const* const p = TextEnd(start, m_end);
        m_at = p < m_end ? p + 1 : p;
        return size_t(p - start);
    }
    unsigned char Byte() {
        if (m_at == m_end) {
            m_short = true;
            return 0;
        }
        return *m_at++;
    }
    gmuint32 Word() {
        if (m_end - m_at < 4) {
            Exhaust();
            return 0;
        }
        gmuint32 word;
        std::memcpy(&word, m_at, 4);
        m_at += 4;
        return m_swap ? Swapped(word) : word;
    }

    unsigned char const* m_start;
    unsigned char const* m_at;
    unsigned char const* m_end;
    bool m_swap;
    bool m_short;
    gmMachine* m_machine;
};

qv_buffer& qv_buffer::Unpack(gmVariable& value) {
    ValueReader in(*this);
    in.Value(value, 0);
    in.Finish(*this);
    return *this;
}

qv_buffer& qv_buffer::Unpack(gmTableObject* table) {
    ValueReader in(*this);
    in.Table(table, 1);
    in.Finish(*this);
    return *this;
}
