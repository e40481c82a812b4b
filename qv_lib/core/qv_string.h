#pragma once
// qv_string: the engine's one string type, in one form fixed at construction: hash only,
// UTF-8 bytes or wide 32-bit code points. It owns its own form's buffer (always NUL-terminated
// at index length) and a cache of the other form, rebuilt whole by each access that needs it.
// Strings compare by the script machine's 32-bit hash alone (h = h * 33 + signed element), cached
// until the text changes. One thread at a time, even for const access (the caches are rebuilt).

#include <irrString.h>

enum qv_str_type {
    qv_str_hash = 0,
    qv_str_utf8 = 1,
    qv_str_wide = 2
};

class qv_string {
public:
    qv_string()
        : m_type(qv_str_utf8), m_hash(0), m_utf8(nullptr), m_wide(nullptr), m_capacity(0),
          m_length(0) {}
    qv_string(qv_str_type form, char const* text);
    qv_string(char const* text);
    qv_string(char* text);
    qv_string(char const* text, unsigned int length);
    qv_string(wchar_t const* text);
    qv_string(wchar_t c);
    qv_string(int number);
    qv_string(unsigned int hash);
    qv_string(qv_string const& other);
    // Takes the other's buffers as they are; the other is left never-held, in its form.
    qv_string(qv_string&& other) noexcept
        : m_type(other.m_type), m_hash(other.m_hash), m_utf8(other.m_utf8), m_wide(other.m_wide),
          m_capacity(other.m_capacity), m_length(other.m_length) {
        other.m_hash = 0;
        other.m_utf8 = nullptr;
        other.m_wide = nullptr;
        other.m_capacity = 0;
        other.m_length = 0;
    }
    // Inline: most strings of short-lived objects never held text.
    ~qv_string() {
        if (m_utf8 || m_wide) FreeBuffers();
    }

    // Assignment keeps this string's form. A source that never held text leaves it unchanged.
    qv_string& operator=(qv_string const& other);
    // Swaps buffers with a text of the same form; anything else is copied as above.
    qv_string& operator=(qv_string&& other);
    qv_string& operator=(char const* text);
    qv_string& operator=(char* text);
    qv_string& operator=(wchar_t const* text);
    qv_string& operator=(wchar_t c);
    qv_string& operator=(int number);
    void Set(char const* bytes, unsigned int length);
    void Set(wchar_t const* codes, unsigned int length);
    // Hash form only: the bindings turn a script string's stored hash into a lookup key.
    void Set(unsigned int hash, unsigned int length);

    void Add(char const* bytes, unsigned int length);
    void Append(char const* bytes, unsigned int length) { Add(bytes, length); }
    void Add(wchar_t const* codes, unsigned int length);
    qv_string& operator+=(char const* text);
    qv_string& operator+=(wchar_t const* text);
    qv_string& operator+=(char c);
    qv_string& operator+=(wchar_t c);
    qv_string& operator+=(int number);
    qv_string& operator+=(qv_string const& other);
    qv_string operator+(char const* text) const;
    // Without it, string + char* would also match the built-in pointer + int through operator int.
    qv_string operator+(char* text) const { return *this + static_cast<char const*>(text); }
    qv_string operator+(int number) const;
    qv_string operator+(qv_string const& other) const;
    // Local time of `time` (seconds since 1970) formatted with strftime.
    void AppendTime(long time, char const* format);

    // By hash only. There is no == of two strings: callers negate !=.
    bool operator!=(qv_string const& other) const;
    bool operator==(char const* text) const;
    bool operator!=(char const* text) const;
    unsigned int Hash() const;
    static unsigned int CalculateHash(char const* bytes, unsigned int length);
    static unsigned int CalculateHash(wchar_t const* codes, unsigned int length);

    qv_str_type Type() const { return m_type; }
    // Elements of the own form: bytes for UTF-8, code points for wide.
    unsigned int Size() const { return m_length; }
    // Makes room for n elements of the own form, the terminator included.
    void Alloc(unsigned int n);

    operator char const*() const;
    operator char*();
    operator char*() const;
    operator wchar_t const*() const;
    // The code point at index; 0 at or beyond the end.
    wchar_t operator[](unsigned int index) const;
    wchar_t operator[](int index) const;
    operator int() const;
    operator float() const;
    operator irr::core::stringw() const;

    int Find(qv_string const& needle) const;
    int ReverseFind(qv_string const& needle) const;
    qv_string Lsplit(char c);
    qv_string Rsplit(char c);
    qv_string Rsplit(wchar_t c);
    qv_string Substr(unsigned int start, unsigned int end) const;
    void Erase(unsigned int position, unsigned int count);
    void Insert(unsigned int position, qv_string const& other);
    void Replace(unsigned int position, qv_string const& other);
    void Rstrip(char c);
    void RemoveDataUrls();
    qv_string UrlEncode() const;
    qv_string UrlDecode() const;

private:
    void FreeBuffers();
    bool HoldsText() const;
    void _UpdateHash() const;
    void _SetHash(unsigned int hash) { m_hash = hash; }
    void Changed() { if (m_type != qv_str_hash) m_hash = 0; }
    // Rebuild the other form's cache from the own form.
    char* Utf8Cache() const;
    wchar_t* WideCache(unsigned int* count) const;
    // Makes the own buffer exist and hold the empty text.
    void MakeEmpty();
    // Rsplit of either form: the result, in the given form, takes what follows the last needle
    // (or, when the needle is absent, a copy of the whole text).
    qv_string SplitAtLast(qv_string const& needle, qv_str_type form);

    qv_str_type m_type;
    mutable unsigned int m_hash;
    mutable char* m_utf8;
    mutable wchar_t* m_wide;
    unsigned int m_capacity;
    unsigned int m_length;
};

namespace qv {
// The shared never-held string that accessors return when they have no value.
extern qv_string NULLstring;
}  // namespace qv
