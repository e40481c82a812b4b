/*
 * Implements a string that holds UTF-8 bytes, wide characters or just a 32-bit hash, as m_type
 * tells. The buffer of that form holds the text, with m_length and m_capacity counted in its
 * units, while the other buffer is a conversion cache filled on demand, even from const methods.
 * Assignment and appending go through Set() and Add(), which convert foreign input to the target's
 * form, grow the buffer with Alloc() and write the terminator. Comparison works on hashes kept in
 * m_hash, where zero means not computed yet. The search, split and edit methods work directly on
 * the buffers, and edits of text end with Changed().
 */
#include "core/qv_string.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <utility>

#include "core/utf8.h"

namespace {

// Tells whether a source pointer lies in a buffer that is about to be reallocated or overwritten.
// A null buffer contains nothing, so a string without storage needs no copy of its input.
bool Inside(void const* p, void const* begin, std::size_t bytes) {
    auto const* b = static_cast<char const*>(begin);
    auto const* q = static_cast<char const*>(p);
    return begin && q >= b && q < b + bytes;
}

bool IsAsciiAlnum(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Gives 0 to 15 for a hex digit of either case and -1 for other bytes, which lets UrlDecode() tell
// a real escape from a stray percent sign.
int HexValue(unsigned char b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

}  // namespace

// For a text form this only selects the form and allocates nothing, which is how SplitAtLast()
// prepares its result. The text is used for the hash form alone, and then only its hash is kept.
qv_string::qv_string(qv_str_type form, char const* text) : qv_string() {
    m_type = form;
    if (form == qv_str_hash && text) _SetHash(CalculateHash(text, std::strlen(text)));
}

qv_string::qv_string(char const* text) : qv_string() {
    if (text) Set(text, std::strlen(text));
}

qv_string::qv_string(char* text) : qv_string(static_cast<char const*>(text)) {}

qv_string::qv_string(char const* text, unsigned int length) : qv_string() {
    if (text) Set(text, length);
}

qv_string::qv_string(wchar_t const* text) : qv_string() {
    // The form is chosen before Set() runs, because Set() converts to whatever form it finds; here
    // the codes are then copied without conversion.
    m_type = qv_str_wide;
    if (text) Set(text, std::wcslen(text));
}

qv_string::qv_string(wchar_t c) : qv_string() {
    m_type = qv_str_wide;
    Set(&c, 1);
}

qv_string::qv_string(int number) : qv_string() { *this = number; }

qv_string::qv_string(unsigned int hash) : qv_string() {
    m_type = qv_str_hash;
    m_hash = hash;
    m_length = 1;
}

qv_string::qv_string(qv_string const& other) : qv_string() {
    // Assignment keeps the target's form and converts, so a true copy has to take over the form
    // first.
    m_type = other.m_type;
    *this = other;
}

// Releases both the text and the conversion cache. The pointers keep their old values, so the
// caller must not use them afterwards without setting them anew.
void qv_string::FreeBuffers() {
    delete[] m_utf8;
    delete[] m_wide;
}

// True when the buffer of the string's own form exists; a filled cache does not count. Empty text
// with a buffer passes, while a string never given text and a hash do not, so callers may
// dereference the main buffer after this check.
bool qv_string::HoldsText() const {
    return (m_type == qv_str_utf8 && m_utf8) || (m_type == qv_str_wide && m_wide);
}

// Makes room for n elements, terminator included, by doubling: from no buffer, a request for 6
// goes 1, 2, 4, 8 and allocates 8. Doubling keeps repeated appends cheap. Old content is carried
// over, but the buffer may move, so pointers into it die here.
void qv_string::Alloc(unsigned int n) {
    if (m_capacity >= n) return;
    unsigned int capacity = m_capacity ? m_capacity : 1;
    while (capacity < n) capacity *= 2;
    if (m_type == qv_str_utf8) {
        // The new block is filled before the old one is freed, since the old one is the source of
        // the copy.
        char* block = new char[capacity];
        // A string that never held text holds the empty text once it has a buffer.
        if (m_utf8) std::memcpy(block, m_utf8, m_capacity);
        else block[0] = 0;
        delete[] m_utf8;
        m_utf8 = block;
    } else if (m_type == qv_str_wide) {
        wchar_t* block = new wchar_t[capacity];
        if (m_wide) std::memcpy(block, m_wide, m_capacity * sizeof(wchar_t));
        else block[0] = 0;
        delete[] m_wide;
        m_wide = block;
    }
    m_capacity = capacity;
}

void qv_string::MakeEmpty() {
    if (m_type == qv_str_hash) return;
    // Gives a string that never held text a buffer, so that the terminator below has a place to
    // go.
    Alloc(1);
    m_length = 0;
    if (m_type == qv_str_utf8) m_utf8[0] = 0;
    else m_wide[0] = 0;
    Changed();
}

// ---- assignment ----

// A copy of the same form holds the same elements, so it keeps the other's cached hash.
qv_string& qv_string::operator=(qv_string const& other) {
    if (&other == this) return *this;
    if (other.m_type == qv_str_utf8) {
        // A source that never held text leaves the target as it is, unlike a source holding empty
        // text, which empties it.
        if (!other.m_utf8) return *this;
        Set(other.m_utf8, other.m_length);
    } else if (other.m_type == qv_str_wide) {
        if (!other.m_wide) return *this;
        Set(other.m_wide, other.m_length);
    } else {
        if (other.m_hash != 0) Set(other.m_hash, other.m_length);
        return *this;
    }
    // The hash may not cross forms: "é" is hashed as two sign-extended bytes in UTF-8 but as a
    // single code in wide form.
    if (m_type == other.m_type) m_hash = other.m_hash;
    return *this;
}

qv_string& qv_string::operator=(qv_string&& other) {
    // Buffers can only be exchanged between strings of the same form, as m_type is not swapped. In
    // the other cases this falls back to copying, which converts and leaves the source intact.
    if (&other == this || other.m_type != m_type || !other.HoldsText())
        return *this = static_cast<qv_string const&>(other);
    // After the swap the source owns this string's former buffers, so nothing is freed here and
    // neither string shares storage with the other.
    std::swap(m_hash, other.m_hash);
    std::swap(m_utf8, other.m_utf8);
    std::swap(m_wide, other.m_wide);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_length, other.m_length);
    return *this;
}

qv_string& qv_string::operator=(char const* text) {
    // Null is ignored, and so is the string's own UTF-8 pointer, as handed out by the conversion
    // operators.
    if (text && text != m_utf8) Set(text, std::strlen(text));
    return *this;
}

qv_string& qv_string::operator=(char* text) { return *this = static_cast<char const*>(text); }

qv_string& qv_string::operator=(wchar_t const* text) {
    if (text && text != m_wide) Set(text, std::wcslen(text));
    return *this;
}

qv_string& qv_string::operator=(wchar_t c) {
    Set(&c, 1);
    return *this;
}

qv_string& qv_string::operator=(int number) {
    char text[32];
    // The longest result, "-2147483648", takes 12 bytes with its terminator, well within the
    // buffer.
    std::snprintf(text, sizeof text, "%d", number);
    return *this = static_cast<char const*>(text);
}

void qv_string::Set(char const* bytes, unsigned int length) {
    // Null input counts as empty text, so a text string is emptied rather than left alone.
    if (!bytes) length = 0;
    if (m_type == qv_str_hash) {
        // A hash string never stores the characters; it keeps just the hash they would have.
        _SetHash(CalculateHash(bytes, length));
        return;
    }
    if (m_type == qv_str_utf8) {
        // A part of our own buffer: copy it out before the buffer may move.
        std::string keep;
        if (Inside(bytes, m_utf8, m_capacity)) {
            keep.assign(bytes, length);
            bytes = keep.data();
        }
        Alloc(length + 1);
        if (length) std::memcpy(m_utf8, bytes, length);
        m_utf8[length] = 0;
        m_length = length;
    } else {
        // One wide element per input byte is enough, because a UTF-8 sequence never yields more
        // elements than it has bytes: the two bytes of "é" become one.
        Alloc(length + 1);
        unsigned long const count =
            length ? qv::utf8_to_wchar(bytes, length, m_wide, length + 1, qv::kUtf8IgnoreErrors) : 0;
        // The count comes from the conversion and not from the input, since multi-byte sequences
        // shrink and malformed ones are handled under the ignore-errors flag.
        m_wide[count] = 0;
        m_length = static_cast<unsigned int>(count);
    }
    Changed();
}

void qv_string::Set(wchar_t const* codes, unsigned int length) {
    if (!codes) length = 0;
    if (m_type == qv_str_hash) {
        _SetHash(CalculateHash(codes, length));
        m_length = length;
        return;
    }
    if (m_type == qv_str_wide) {
        std::wstring keep;
        // Allocation may free the buffer the codes point into, so an overlapping source is copied
        // out first. The range is in bytes, hence the factor for the element size.
        if (Inside(codes, m_wide, m_capacity * sizeof(wchar_t))) {
            keep.assign(codes, length);
            codes = keep.data();
        }
        Alloc(length + 1);
        if (length) std::memcpy(m_wide, codes, length * sizeof(wchar_t));
        m_wide[length] = 0;
        m_length = length;
    } else {
        // Counted first, so text rich in code points above U+FFFF is never cut.
        unsigned long const needed =
            length ? qv::wchar_to_utf8(codes, length, nullptr, 0, qv::kUtf8IgnoreErrors) : 0;
        // The counted size excludes the terminator. A single code point above U+FFFF needs 4
        // bytes, so 5 are requested and an empty string ends up with a capacity of 8.
        Alloc(static_cast<unsigned int>(needed) + 1);
        unsigned long const written =
            needed ? qv::wchar_to_utf8(codes, length, m_utf8, needed, qv::kUtf8IgnoreErrors) : 0;
        m_utf8[written] = 0;
        m_length = static_cast<unsigned int>(written);
    }
    Changed();
}

void qv_string::Set(unsigned int hash, unsigned int length) {
    // A text string keeps its text: a recorded length without the text would break its terminator.
    if (m_type != qv_str_hash) return;
    m_hash = hash;
    m_length = length;
}

// ---- appending ----

void qv_string::Add(char const* bytes, unsigned int length) {
    // A hash has no text to extend, so appending to it does nothing.
    if (m_type == qv_str_hash) return;
    if (!bytes) length = 0;
    if (m_type == qv_str_utf8) {
        std::string keep;
        // Covers appending a string to itself: Alloc() could free the very bytes that are to be
        // copied.
        if (Inside(bytes, m_utf8, m_capacity)) {
            keep.assign(bytes, length);
            bytes = keep.data();
        }
        Alloc(m_length + length + 1);
        if (length) std::memcpy(m_utf8 + m_length, bytes, length);
        m_length += length;
        m_utf8[m_length] = 0;
    } else {
        // Reserves for the worst case of one element per byte; m_length then grows only by what
        // the conversion really wrote.
        Alloc(m_length + length + 1);
        unsigned long const count =
            length ? qv::utf8_to_wchar(bytes, length, m_wide + m_length, length + 1,
                                       qv::kUtf8IgnoreErrors)
                   : 0;
        m_length += static_cast<unsigned int>(count);
        m_wide[m_length] = 0;
    }
    Changed();
}

void qv_string::Add(wchar_t const* codes, unsigned int length) {
    if (m_type == qv_str_hash) return;
    if (!codes) length = 0;
    if (m_type == qv_str_wide) {
        std::wstring keep;
        if (Inside(codes, m_wide, m_capacity * sizeof(wchar_t))) {
            keep.assign(codes, length);
            codes = keep.data();
        }
        Alloc(m_length + length + 1);
        if (length) std::memcpy(m_wide + m_length, codes, length * sizeof(wchar_t));
        m_length += length;
        m_wide[m_length] = 0;
    } else {
        unsigned long const needed =
            length ? qv::wchar_to_utf8(codes, length, nullptr, 0, qv::kUtf8IgnoreErrors) : 0;
        // The size is measured before allocating because one code can take up to four bytes; the
        // conversion then writes over the old terminator and a new one is set behind it.
        Alloc(m_length + static_cast<unsigned int>(needed) + 1);
        unsigned long const written =
            needed ? qv::wchar_to_utf8(codes, length, m_utf8 + m_length, needed,
                                       qv::kUtf8IgnoreErrors)
                   : 0;
        m_length += static_cast<unsigned int>(written);
        m_utf8[m_length] = 0;
    }
    Changed();
}

qv_string& qv_string::operator+=(char const* text) {
    if (text) Add(text, std::strlen(text));
    return *this;
}

qv_string& qv_string::operator+=(wchar_t const* text) {
    if (text) Add(text, std::wcslen(text));
    return *this;
}

qv_string& qv_string::operator+=(char c) {
    Add(&c, 1);
    return *this;
}

qv_string& qv_string::operator+=(wchar_t c) {
    Add(&c, 1);
    return *this;
}

qv_string& qv_string::operator+=(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", number);
    return *this += static_cast<char const*>(text);
}

qv_string& qv_string::operator+=(qv_string const& other) {
    if (other.m_type == qv_str_utf8 && other.m_utf8) Add(other.m_utf8, other.m_length);
    else if (other.m_type == qv_str_wide && other.m_wide) Add(other.m_wide, other.m_length);
    return *this;
}

qv_string qv_string::operator+(char const* text) const {
    // The copy takes the left operand's form, so the sum has that form too and the right side is
    // converted when it differs.
    qv_string result(*this);
    result += text;
    return result;
}

qv_string qv_string::operator+(int number) const {
    qv_string result(*this);
    result += number;
    return result;
}

qv_string qv_string::operator+(qv_string const& other) const {
    qv_string result(*this);
    result += other;
    return result;
}

void qv_string::AppendTime(long time, char const* format) {
    if (!format) return;
    std::time_t const when = static_cast<std::time_t>(time);
    std::tm local;
    // Uses the local time zone, and appends nothing when the time cannot be broken down.
    if (!localtime_r(&when, &local)) return;
    char text[256];
    // The result is zero when the formatted text does not fit, and the buffer's content is then
    // unspecified, so it is appended only for a positive count.
    std::size_t const n = std::strftime(text, 255, format, &local);
    if (n > 0) Add(text, static_cast<unsigned int>(n));
}

// ---- comparison ----

unsigned int qv_string::CalculateHash(char const* bytes, unsigned int length) {
    // Multiplies by 33 and adds each byte, wrapping at 32 bits: "ab" gives 97 * 33 + 98 = 3299.
    // Bytes are sign-extended explicitly, so the value does not depend on whether the platform's
    // char is signed. Empty or null text gives 0.
    uint32_t h = 0;
    for (unsigned int i = 0; bytes && i < length; ++i)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i])));
    return h;
}

unsigned int qv_string::CalculateHash(wchar_t const* codes, unsigned int length) {
    // The same formula over whole codes. ASCII text therefore has the same hash in both text
    // forms, which is what lets a wide string be compared with a plain literal.
    uint32_t h = 0;
    for (unsigned int i = 0; codes && i < length; ++i)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(codes[i]));
    return h;
}

void qv_string::_UpdateHash() const {
    // Zero serves as the mark for "not computed", so text that truly hashes to 0, such as the
    // empty one, is simply hashed again at each request.
    if (m_hash != 0) return;
    if (m_type == qv_str_utf8) m_hash = CalculateHash(m_utf8, m_utf8 ? m_length : 0);
    else if (m_type == qv_str_wide) m_hash = CalculateHash(m_wide, m_wide ? m_length : 0);
}

unsigned int qv_string::Hash() const {
    _UpdateHash();
    return m_hash;
}

// Equality means equal hashes, not a comparison of characters, which allows a hash string to be
// compared with text directly.
bool qv_string::operator!=(qv_string const& other) const { return Hash() != other.Hash(); }

bool qv_string::operator==(char const* text) const {
    // Null compares like the empty text, whose hash is 0.
    return Hash() == (text ? CalculateHash(text, std::strlen(text)) : 0u);
}

bool qv_string::operator!=(char const* text) const { return !(*this == text); }

// ---- access and conversion ----

char* qv_string::Utf8Cache() const {
    if (!m_wide) return nullptr;
    unsigned long const needed =
        m_length ? qv::wchar_to_utf8(m_wide, m_length, nullptr, 0, qv::kUtf8IgnoreErrors) : 0;
    // Each call replaces the cache, so a pointer obtained from an earlier conversion of this
    // string is no longer valid. The wide text itself is not touched.
    delete[] m_utf8;
    m_utf8 = new char[needed + 1];
    unsigned long const written =
        needed ? qv::wchar_to_utf8(m_wide, m_length, m_utf8, needed, qv::kUtf8IgnoreErrors) : 0;
    m_utf8[written] = 0;
    return m_utf8;
}

wchar_t* qv_string::WideCache(unsigned int* count) const {
    *count = 0;
    if (!m_utf8) return nullptr;
    delete[] m_wide;
    // The UTF-8 byte count is an upper bound for the number of codes, plus one for the terminator.
    // As with the UTF-8 cache, earlier pointers die with the rebuild.
    m_wide = new wchar_t[m_length + 1];
    unsigned long const n =
        m_length ? qv::utf8_to_wchar(m_utf8, m_length, m_wide, m_length + 1, qv::kUtf8IgnoreErrors)
                 : 0;
    m_wide[n] = 0;
    *count = static_cast<unsigned int>(n);
    return m_wide;
}

qv_string::operator char const*() const {
    if (m_type == qv_str_utf8) return m_utf8;
    if (m_type == qv_str_wide) return Utf8Cache();
    return nullptr;
}

// The cast goes through a const view to pick the const conversion; on a non-const object it would
// select this same operator again and never end.
qv_string::operator char*() { return const_cast<char*>(static_cast<char const*>(std::as_const(*this))); }

qv_string::operator char*() const { return const_cast<char*>(static_cast<char const*>(*this)); }

qv_string::operator wchar_t const*() const {
    if (m_type == qv_str_wide) return m_wide;
    if (m_type == qv_str_utf8) {
        unsigned int count;
        return WideCache(&count);
    }
    return nullptr;
}

// The index counts codes, not bytes: in the UTF-8 text "é1", index 1 is '1'. For UTF-8 each call
// converts the whole text again, so a loop over a long string costs quadratic time. Positions past
// the end give 0.
wchar_t qv_string::operator[](unsigned int index) const {
    if (m_type == qv_str_wide) return m_wide && index < m_length ? m_wide[index] : 0;
    if (m_type == qv_str_utf8 && m_utf8) {
        unsigned int count;
        wchar_t const* codes = WideCache(&count);
        return index < count ? codes[index] : 0;
    }
    return 0;
}

wchar_t qv_string::operator[](int index) const {
    if (index < 0 || static_cast<unsigned int>(index) >= Size()) return 0;
    return (*this)[static_cast<unsigned int>(index)];
}

qv_string::operator int() const {
    if (m_type == qv_str_hash) return static_cast<int>(m_hash);
    // Parsing stops at the first character that does not fit, so "12px" gives 12 and text without
    // a leading number gives 0.
    if (m_type == qv_str_utf8 && m_utf8) return std::atoi(m_utf8);
    return 0;
}

qv_string::operator float() const {
    if (m_type == qv_str_hash) return static_cast<float>(m_hash);
    if (m_type == qv_str_utf8 && m_utf8) return static_cast<float>(std::atof(m_utf8));
    return 0.0f;
}

qv_string::operator irr::core::stringw() const {
    if (m_type == qv_str_utf8 && m_utf8) return irr::core::stringw(m_utf8);
    if (m_type == qv_str_wide && m_wide) return irr::core::stringw(m_wide);
    return irr::core::stringw();
}

// ---- search, split and edit ----

int qv_string::Find(qv_string const& needle) const {
    if (m_type != qv_str_utf8 || needle.m_type != qv_str_utf8 || !m_utf8 || !needle.m_utf8) return -1;
    unsigned int const n = needle.m_length;
    if (n > m_length) return -1;
    // Positions are byte offsets, not code indexes. The earlier length check keeps the comparison
    // inside the text, and an empty needle is found at 0.
    for (unsigned int p = 0; p + n <= m_length; ++p)
        if (std::memcmp(m_utf8 + p, needle.m_utf8, n) == 0) return static_cast<int>(p);
    return -1;
}

int qv_string::ReverseFind(qv_string const& needle) const {
    if (m_type != needle.m_type || !HoldsText() || !needle.HoldsText()) return -1;
    unsigned int const n = needle.m_length;
    if (n > m_length) return -1;
    // Counts down without an unsigned index ever being used below zero: with length 5 and a needle
    // of 1 it starts at 5, and the test lowers it first, so 4 down to 0 are tried. An empty needle
    // is found at the end.
    for (unsigned int p = m_length - n + 1; p-- > 0;) {
        bool const same = m_type == qv_str_utf8
                              ? std::memcmp(m_utf8 + p, needle.m_utf8, n) == 0
                              : std::wmemcmp(m_wide + p, needle.m_wide, n) == 0;
        if (same) return static_cast<int>(p);
    }
    return -1;
}

// Cuts off the part before the first separator: "a/b/c" split at '/' returns "a" and leaves "b/c".
// Without a separator the whole text is returned and this string becomes empty, so a loop can
// split until nothing is left.
qv_string qv_string::Lsplit(char c) {
    qv_string head;
    if (!HoldsText()) return head;
    unsigned int p = 0;
    if (m_type == qv_str_utf8) {
        while (p < m_length && m_utf8[p] != c) ++p;
        head.Set(m_utf8, p);
    } else {
        wchar_t const code = static_cast<wchar_t>(static_cast<signed char>(c));
        while (p < m_length && m_wide[p] != code) ++p;
        head.Set(m_wide, p);
    }
    if (p < m_length) Erase(0, p + 1);
    else MakeEmpty();
    return head;
}

// Cuts at the last separator: "a/b/c" returns "c" and leaves "a/b", with p = 3 and the tail
// starting at 4. Just one element is skipped, so the needle must be one element long. The form
// argument decides the form of the tail, not of this string.
qv_string qv_string::SplitAtLast(qv_string const& needle, qv_str_type form) {
    qv_string tail(form, nullptr);
    if (!HoldsText()) return tail;
    int const p = ReverseFind(needle);
    unsigned int const from = p < 0 ? 0 : static_cast<unsigned int>(p) + 1;
    if (m_type == qv_str_utf8)
        tail.Set(m_utf8 + from, m_length - from);
    else
        tail.Set(m_wide + from, m_length - from);
    // With no match the tail has already received the full text, which is why this string can now
    // be emptied.
    if (p < 0) {
        MakeEmpty();
        return tail;
    }
    // Shortening only moves the terminator; the buffer keeps its capacity for later use.
    m_length = static_cast<unsigned int>(p);
    if (m_type == qv_str_utf8)
        m_utf8[m_length] = 0;
    else
        m_wide[m_length] = 0;
    Changed();
    return tail;
}

qv_string qv_string::Rsplit(char c) { return SplitAtLast(qv_string(&c, 1), qv_str_utf8); }

qv_string qv_string::Rsplit(wchar_t c) { return SplitAtLast(qv_string(c), qv_str_wide); }

// Takes bytes from start up to but not including end: on "hello", 1 and 3 give "el", 3 and 99 give
// "lo", and a start beyond the end gives empty text.
qv_string qv_string::Substr(unsigned int start, unsigned int end) const {
    qv_string part;
    if (m_type != qv_str_utf8 || !m_utf8) return part;
    // Positions also come from request text: keep them inside the string.
    if (end > m_length) end = m_length;
    if (start > end) start = end;
    part.Set(m_utf8 + start, end - start);
    return part;
}

void qv_string::Erase(unsigned int position, unsigned int count) {
    if (!HoldsText()) return;
    if (position > m_length) position = m_length;
    // Compared with what remains after the position, so even a huge count cannot overflow the sum;
    // it just erases to the end.
    if (count > m_length - position) count = m_length - position;
    // For "hello" with position 1 and count 2 this is 5 - 1 - 2 + 1 = 3, so "lo" and its
    // terminator move down and "hlo" remains.
    unsigned int const tail = m_length - position - count + 1;  // the terminator included
    if (m_type == qv_str_utf8) std::memmove(m_utf8 + position, m_utf8 + position + count, tail);
    else std::memmove(m_wide + position, m_wide + position + count, tail * sizeof(wchar_t));
    m_length -= count;
    Changed();
}

void qv_string::Insert(unsigned int position, qv_string const& other) {
    if (m_type != qv_str_utf8 || other.m_type != qv_str_utf8 || !m_utf8 || !other.m_utf8) return;
    // Inserting a string into itself needs a copy, since growing the buffer and opening the gap
    // would both disturb the source.
    if (&other == this) {
        qv_string const copy(other);
        Insert(position, copy);
        return;
    }
    if (position > m_length) position = m_length;
    unsigned int const n = other.m_length;
    Alloc(m_length + n + 1);
    // Opens the gap before filling it, moving the terminator along: "b" put at 1 into "ace" first
    // shifts "ce" and its terminator by one place. The ranges overlap, so a plain memcpy would not
    // do.
    std::memmove(m_utf8 + position + n, m_utf8 + position, m_length - position + 1);
    std::memcpy(m_utf8 + position, other.m_utf8, n);
    m_length += n;
    Changed();
}

// Overwrites in place and never changes the length: "abc" put at 3 into "hello" gives "helab". A
// replacement longer than the whole string is ignored altogether rather than cut.
void qv_string::Replace(unsigned int position, qv_string const& other) {
    if (!HoldsText() || position > m_length) return;
    unsigned int const room = m_length - position;
    if (m_type == qv_str_utf8) {
        if (other.m_type != qv_str_utf8 || !other.m_utf8 || other.m_length > m_length) return;
        unsigned int const n = other.m_length < room ? other.m_length : room;
        std::memmove(m_utf8 + position, other.m_utf8, n);
    } else {
        if (!other.HoldsText() || other.Size() == 0 || other.Size() > m_length) return;
        unsigned int count = other.m_length;
        // A UTF-8 replacement is converted first, and the count becomes its number of codes, which
        // can be lower than its byte length.
        wchar_t const* codes = other.m_type == qv_str_wide ? other.m_wide : other.WideCache(&count);
        unsigned int const n = count < room ? count : room;
        std::wmemmove(m_wide + position, codes, n);
    }
    Changed();
}

void qv_string::Rstrip(char c) {
    if (!HoldsText()) return;
    if (m_type == qv_str_utf8) {
        while (m_length > 0 && m_utf8[m_length - 1] == c) --m_length;
        m_utf8[m_length] = 0;
    } else {
        wchar_t const code = static_cast<wchar_t>(static_cast<signed char>(c));
        while (m_length > 0 && m_wide[m_length - 1] == code) --m_length;
        m_wide[m_length] = 0;
    }
    Changed();
}

// Each prefix in turn loses all its places in one copy of the text onto itself: a prefix that
// the copy completes (one inside another, "tetex://x://") is dropped as soon as its last byte
// lands, which leaves the text that removing the first place again and again would leave, as no
// prefix begins the way it ends.
void qv_string::RemoveDataUrls() {
    static char const* const kPrefixes[] = {"pro://", "sce://", "ent://", "mes://",
                                            "tex://", "fon://", "sou://"};
    // All the prefixes are six bytes long; the comparisons below depend on that, so one of another
    // length cannot simply be added to the table.
    unsigned int const n = 6;
    if (m_type != qv_str_utf8 || !m_utf8 || m_length < n) return;
    if (!memmem(m_utf8, m_length, "://", 3)) return;
    for (char const* prefix : kPrefixes) {
        if (!memmem(m_utf8, m_length, prefix, n)) continue;
        unsigned int out = 0;
        for (unsigned int in = 0; in < m_length; ++in) {
            m_utf8[out++] = m_utf8[in];
            if (out >= n && m_utf8[out - 1] == '/' && std::memcmp(m_utf8 + out - n, prefix, n) == 0)
                out -= n;
        }
        m_length = out;
        m_utf8[out] = 0;
        Changed();
    }
}

qv_string qv_string::UrlEncode() const {
    qv_string out("");
    char const* text = *this;
    if (!text) return out;
    // The wide form has its length in codes, so the byte length of the converted text has to be
    // measured.
    unsigned int const length = m_type == qv_str_utf8 ? m_length : static_cast<unsigned int>(std::strlen(text));
    std::string const source(text, length);  // our own cache may be rebuilt below
    static char const kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(length);
    // Bytes are taken as unsigned because the shift below indexes the digit table. Multi-byte
    // characters are escaped byte by byte: "é" becomes "%C3%A9" and a space "%20", while '/' and
    // ':' pass so that a path keeps its shape.
    for (unsigned char const b : source) {
        // Letters and digits are the ASCII ones whatever the host's locale says.
        if (IsAsciiAlnum(b) || b == '/' || b == '-' || b == '_' || b == '.' || b == ':') {
            encoded += static_cast<char>(b);
        } else {
            encoded += '%';
            encoded += kHex[b >> 4];
            encoded += kHex[b & 0x0F];
        }
    }
    out.Set(encoded.data(), static_cast<unsigned int>(encoded.size()));
    return out;
}

qv_string qv_string::UrlDecode() const {
    qv_string out("");
    char const* text = *this;
    if (!text) return out;
    unsigned int const length = m_type == qv_str_utf8 ? m_length : static_cast<unsigned int>(std::strlen(text));
    std::string const source(text, length);
    std::string decoded;
    decoded.reserve(length);
    for (unsigned int i = 0; i < length; ++i) {
        unsigned char const b = static_cast<unsigned char>(source[i]);
        // Both digits must lie inside the text; a shorter or malformed escape such as "%4" at the
        // end or "%zz" is copied as it stands.
        if (b == '%' && i + 2 < length) {
            int const high = HexValue(static_cast<unsigned char>(source[i + 1]));
            int const low = HexValue(static_cast<unsigned char>(source[i + 2]));
            if (high >= 0 && low >= 0) {
                // For "%41" this is 4 * 16 + 1 = 65, the letter 'A'. The loop's own increment
                // steps over the percent sign, so only the two digits are skipped here.
                int const value = high * 16 + low;
                // "%00" drops the '%' and keeps the digits: a NUL never enters the text.
                if (value != 0) {
                    decoded += static_cast<char>(value);
                    i += 2;
                }
                continue;
            }
        }
        // Also undoes the markup form of an ampersand, so "a&amp;b" becomes "a&b". Decoding is a
        // single pass over the source: an ampersand produced from "%26" is not examined again, and
        // "%26amp;" yields "&amp;".
        if (b == '&' && i + 4 < length && source.compare(i + 1, 4, "amp;") == 0) {
            decoded += '&';
            i += 4;
            continue;
        }
        decoded += static_cast<char>(b);
    }
    out.Set(decoded.data(), static_cast<unsigned int>(decoded.size()));
    return out;
}
