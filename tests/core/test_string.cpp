// The engine string: hashing shared with the script machine, the three forms and their
// conversions, the edit operations (which must refresh the cached hash), URL coding.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include <gmStringObject.h>

#include "core/qv_string.h"

namespace {

// Checks the engine string in its three forms: UTF-8, wide and hash-only. Most cases build a
// string, edit or convert it, and read it back through Text or Wide, which show a null pointer as
// "<null>" so that "no text" and "empty text" stay apart. Two rules run through the tests: a
// string keeps its own form when text of another form is assigned or appended, and comparison goes
// by hash, so an edit has to leave the hash matching the new text.
std::string Text(qv_string const& s) {
    char const* text = s;
    return text ? std::string(text) : std::string("<null>");
}

std::wstring Wide(qv_string const& s) {
    wchar_t const* text = s;
    return text ? std::wstring(text) : std::wstring(L"<null>");
}

TEST(qv_string, HashIsTheScriptMachinesHash) {
    struct Case {
        char const* text;
        unsigned int hash;
    };
    // The values follow hash * 33 + byte, with the byte taken as signed. For "\xC3\xA9" that is
    // -61 * 33 - 87 = -2100, which is 0xFFFFF7CC in 32 bits. "\xE9" alone is -23, or 4294967273.
    Case const cases[] = {
        {"Name", 2912417u},
        {"", 0u},
        {"\xE9", 4294967273u},  // a byte above 0x7F counts as negative
        {"Update", 0xCE69B7C3u},
        {"\xC3\xA9", 0xFFFFF7CCu},
    };
    // The script machine's function, the text constructor, the hash-form constructor and the
    // static function must all agree, or a name hashed in C++ would not match the same name in a
    // script.
    for (Case const& c : cases) {
        unsigned int const length = static_cast<unsigned int>(std::strlen(c.text));
        EXPECT_EQ(c.hash, gmStringObject::Hash(c.text, static_cast<int>(length))) << c.text;
        EXPECT_EQ(c.hash, qv_string(c.text).Hash()) << c.text;
        EXPECT_EQ(c.hash, qv_string(qv_str_hash, c.text).Hash()) << c.text;
        EXPECT_EQ(c.hash, qv_string::CalculateHash(c.text, length)) << c.text;
        EXPECT_TRUE(qv_string(c.text) == c.text);
        EXPECT_FALSE(qv_string(c.hash) != qv_string(c.text)) << "a hash-only key finds the name";
    }
    // Long text wraps modulo 2^32 the same way in both.
    char const* const longText = "the quick brown fox jumps over the lazy dog, twice over";
    EXPECT_EQ(gmStringObject::Hash(longText, static_cast<int>(std::strlen(longText))),
              qv_string(longText).Hash());
}

TEST(qv_string, FormsCompareEqualOnlyForAsciiText) {
    EXPECT_FALSE(qv_string("abc") != qv_string(L"abc"));
    // The same letter is two bytes in UTF-8 but one wide character, so the two hashes differ.
    // ASCII has equal values in both forms.
    EXPECT_TRUE(qv_string("\xC3\xA9") != qv_string(L"\u00E9"));
    EXPECT_TRUE(qv_string("Name") != qv_string("name"));
    // Equal hashes are equal names; the never-held string and the empty text both hash to 0.
    EXPECT_FALSE(qv_string() != qv_string(""));
}

TEST(qv_string, ConstructionGivesFormAndContent) {
    EXPECT_EQ(qv_str_utf8, qv_string().Type());
    EXPECT_EQ(nullptr, static_cast<char const*>(qv_string()));
    EXPECT_EQ(nullptr, static_cast<char const*>(qv_string(static_cast<char const*>(nullptr))));
    EXPECT_EQ("", Text(qv_string("")));
    // The second argument limits how much is taken: 2 of the 6 characters.
    EXPECT_EQ("ab", Text(qv_string("abcdef", 2)));
    EXPECT_EQ("-42", Text(qv_string(-42)));
    EXPECT_EQ(qv_str_wide, qv_string(L'x').Type());
    EXPECT_EQ(L"x", Wide(qv_string(L'x')));

    // Signedness picks the constructor: an int such as -42 becomes decimal text, while an unsigned
    // int becomes a bare hash without text. Such a key still reports a size of 1.
    qv_string const key(7u);
    EXPECT_EQ(qv_str_hash, key.Type());
    EXPECT_EQ(1u, key.Size());
    EXPECT_EQ(7u, key.Hash());
    EXPECT_EQ(nullptr, static_cast<char const*>(key));
    EXPECT_EQ(nullptr, static_cast<wchar_t const*>(key));

    // The form constructor ignores text given with a text form.
    qv_string const wide(qv_str_wide, "ignored");
    EXPECT_EQ(qv_str_wide, wide.Type());
    EXPECT_EQ(nullptr, static_cast<wchar_t const*>(wide));
    // The hash form does use the text, but only to compute the hash. Unlike the key made from a
    // number, it has size 0.
    qv_string const hashed(qv_str_hash, "Name");
    EXPECT_EQ(2912417u, hashed.Hash());
    EXPECT_EQ(0u, hashed.Size());
}

TEST(qv_string, NeverHeldSourcesLeaveTheTargetAlone) {
    qv_string s("abc");
    s = qv::NULLstring;
    EXPECT_EQ("abc", Text(s));
    // A null pointer is skipped too, so assigning null does not clear a string.
    s = static_cast<char const*>(nullptr);
    EXPECT_EQ("abc", Text(s));
    s = qv_string(0u);  // a hash-only source with hash 0
    EXPECT_EQ("abc", Text(s));
    s += qv::NULLstring;
    EXPECT_EQ("abc", Text(s));
    s = "";
    EXPECT_EQ("", Text(s));
    EXPECT_EQ(0u, s.Size());
    EXPECT_EQ(nullptr, static_cast<char const*>(qv::NULLstring));

    qv_string copy(qv::NULLstring);
    EXPECT_EQ(nullptr, static_cast<char const*>(copy));
}

TEST(qv_string, AssignmentConvertsToTheTargetsForm) {
    qv_string utf8("x");
    // The target was built as UTF-8 and stays so: the first character becomes two bytes and the
    // second three, which gives the size of 5.
    utf8 = qv_string(L"\u00E9\u20AC");
    EXPECT_EQ(qv_str_utf8, utf8.Type());
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC", Text(utf8));
    EXPECT_EQ(5u, utf8.Size());

    qv_string wide(L"x");
    wide = "\xC3\xA9\xE2\x82\xAC";
    EXPECT_EQ(qv_str_wide, wide.Type());
    EXPECT_EQ(L"\u00E9\u20AC", Wide(wide));
    // Size counts wide characters here, so the same five bytes come out as 2.
    EXPECT_EQ(2u, wide.Size());

    qv_string key(1u);
    // A hash-only target keeps the hash of the assigned text and not the text.
    key = "Name";
    EXPECT_EQ(2912417u, key.Hash());
    key.Set(99u, 4u);
    EXPECT_EQ(99u, key.Hash());
    EXPECT_EQ(4u, key.Size());

    qv_string n("old");
    n = 1234;
    EXPECT_EQ("1234", Text(n));
    n = n;  // self-assignment keeps the text
    EXPECT_EQ("1234", Text(n));
}

TEST(qv_string, AppendingKeepsTheOwnForm) {
    qv_string s("a");
    s += "b";
    s += 'c';
    s += L'\u00E9';
    // An int is appended as its decimal digits, not as the character with that code.
    s += 7;
    s += qv_string(L"\u20AC");
    s += static_cast<char const*>(nullptr);
    // The literal is split because a hex escape takes every hex digit that follows, and the 7
    // would become part of \xA9.
    EXPECT_EQ("abc\xC3\xA9" "7\xE2\x82\xAC", Text(s));

    qv_string w(L"a");
    w += "\xC3\xA9";
    w += qv_string("b");
    w.Add(L"\u20AC", 1);
    EXPECT_EQ(L"a\u00E9b\u20AC", Wide(w));

    // Appending a string to itself reads the text before the buffer grows.
    qv_string twice("abcdefghij");
    twice += twice;
    EXPECT_EQ("abcdefghijabcdefghij", Text(twice));
    char const* own = twice;
    // The pointer leads into the string's own buffer. Going from 20 to 25 characters may move that
    // buffer, so the source has to be read before the old memory is released.
    twice.Add(own + 10, 5);
    EXPECT_EQ("abcdefghijabcdefghijabcde", Text(twice));

    EXPECT_EQ("x-3", Text(qv_string("x") + -3));
    EXPECT_EQ("xy", Text(qv_string("x") + "y"));
    char mutableText[] = "z";
    // A writable array has to be added as text, just as a literal is.
    EXPECT_EQ("xz", Text(qv_string("x") + mutableText));
    EXPECT_EQ("xy", Text(qv_string("x") + qv_string(L"y")));

    qv_string never;
    // Assigning a never-held string changes nothing, but such a string can still be the target and
    // takes on the appended text.
    never += "t";
    EXPECT_EQ("t", Text(never));
}

TEST(qv_string, WideTextAlwaysConvertsWhole) {
    // Four bytes per code point: more than three per code point, yet nothing is lost.
    qv_string const astral(L"\U0001F600\U0001F601");
    EXPECT_EQ("\xF0\x9F\x98\x80\xF0\x9F\x98\x81", Text(astral));
    qv_string utf8("");
    // The length counts wide characters, so 2 covers both only where wchar_t holds a whole code
    // point. They become 2 * 4 = 8 bytes, and the one added below makes 12.
    utf8.Set(static_cast<wchar_t const*>(astral), 2);
    EXPECT_EQ(8u, utf8.Size());
    utf8.Add(L"\U0001F602", 1);
    EXPECT_EQ(12u, utf8.Size());
    EXPECT_EQ(L"\U0001F600\U0001F601\U0001F602", Wide(utf8));

    EXPECT_EQ("\xD0\x96\xD0\x97", Text(qv_string(L"\u0416\u0417")));
    // Invalid input is skipped, never kept: a lone continuation byte and a surrogate.
    EXPECT_EQ(L"ab", Wide(qv_string(L"") = "a\x80" "b"));
    // The surrogate is put in as a number because C++ does not allow one as a universal character
    // name in a literal.
    wchar_t const surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    EXPECT_EQ("ab", Text(qv_string("") = surrogate));
}

TEST(qv_string, IndexCountsCodePointsAndStopsAtTheEnd) {
    qv_string const s("a\xC3\xA9z");
    EXPECT_EQ(4u, s.Size());
    // An unsigned index counts code points: the accented letter fills bytes 1 and 2, so 2u finds
    // the z at byte 3, and 3u is already past the end although Size is 4.
    EXPECT_EQ(L'a', s[0u]);
    EXPECT_EQ(static_cast<wchar_t>(0xE9), s[1u]);
    EXPECT_EQ(L'z', s[2u]);
    EXPECT_EQ(0, s[3u]);   // past the last code point
    EXPECT_EQ(0, s[99u]);
    // The signed index accepts negative values as well and answers 0 outside the text.
    EXPECT_EQ(0, s[-1]);
    EXPECT_EQ(0, s[4]);
    EXPECT_EQ(0, qv::NULLstring[0u]);
    EXPECT_EQ(0, qv_string(5u)[0u]);
    qv_string const w(L"xy");
    EXPECT_EQ(L'y', w[1]);
    EXPECT_EQ(0, w[2u]);
}

TEST(qv_string, NumberConversions) {
    EXPECT_EQ(42, static_cast<int>(qv_string("42abc")));
    EXPECT_EQ(0, static_cast<int>(qv::NULLstring));
    // Only UTF-8 text is parsed for numbers; wide digits give 0.
    EXPECT_EQ(0, static_cast<int>(qv_string(L"42")));
    // A hash-only string converts to its hash, and the bits of 4294967291 read as a signed int are
    // -5.
    EXPECT_EQ(-5, static_cast<int>(qv_string(static_cast<unsigned int>(-5))));
    EXPECT_FLOAT_EQ(2.5f, static_cast<float>(qv_string("2.5")));
    // The float conversion takes the hash as unsigned, so all bits set gives 4294967295 and not
    // -1.
    EXPECT_FLOAT_EQ(4294967295.0f, static_cast<float>(qv_string(0xFFFFFFFFu)));
    EXPECT_FLOAT_EQ(0.0f, static_cast<float>(qv_string(L"2.5")));
}

TEST(qv_string, IrrlichtWideStringCopiesBytes) {
    irr::core::stringw const bytes = qv_string("a\xC3\xA9");
    ASSERT_EQ(3u, bytes.size());
    // Every byte becomes one wide character of its own, with the sign carried over, so 0xC3
    // arrives as -61. The two letters therefore give a size of 3, while the wide source below
    // keeps its 2.
    EXPECT_EQ(static_cast<wchar_t>(static_cast<signed char>('\xC3')), bytes[1]);
    irr::core::stringw const codes = qv_string(L"a\u00E9");
    ASSERT_EQ(2u, codes.size());
    EXPECT_EQ(static_cast<wchar_t>(0xE9), codes[1]);
    irr::core::stringw const none = qv_string(3u);
    EXPECT_EQ(0u, none.size());
}

TEST(qv_string, FindAndReverseFind) {
    struct Case {
        char const* text;
        char const* needle;
        int first;
        int last;
    };
    // Matches may overlap: in "aaa" the needle "aa" is found first at 0 and last at 1. A needle
    // longer than the text gives -1.
    Case const cases[] = {
        {"a", "a", 0, 0},
        {"abcabc", "bc", 1, 4},
        {"abc", "", 0, 3},
        {"abc", "abcd", -1, -1},
        {"abc", "x", -1, -1},
        {"", "a", -1, -1},
        {"aaa", "aa", 0, 1},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.first, qv_string(c.text).Find(qv_string(c.needle))) << c.text << " / " << c.needle;
        EXPECT_EQ(c.last, qv_string(c.text).ReverseFind(qv_string(c.needle))) << c.text << " / " << c.needle;
    }
    // The needle must have the same form as the text, even for plain ASCII.
    EXPECT_EQ(-1, qv_string(L"abc").Find(qv_string("b")));
    EXPECT_EQ(1, qv_string(L"abc").ReverseFind(qv_string(L"b")));
    EXPECT_EQ(-1, qv_string(L"abc").ReverseFind(qv_string("b")));
    EXPECT_EQ(-1, qv::NULLstring.Find(qv_string("")));
}

TEST(qv_string, Splits) {
    struct Case {
        char const* text;
        char op;  // 'L' Lsplit, 'R' Rsplit
        char at;
        char const* result;
        char const* rest;
    };
    // Lsplit returns the part before the first separator and leaves what follows it, while Rsplit
    // returns the part after the last one and leaves what precedes it. The separator itself is
    // dropped. Without one, the whole text moves to the result.
    Case const cases[] = {
        {"key=value", 'L', '=', "key", "value"},
        {"plain", 'L', '=', "plain", ""},
        {"=v", 'L', '=', "", "v"},
        {"a/b/c", 'R', '/', "c", "a/b"},
        {"abc/", 'R', '/', "", "abc"},
        {"abc", 'R', '/', "abc", ""},
        {"/x", 'R', '/', "x", ""},
    };
    for (Case const& c : cases) {
        qv_string s(c.text);
        qv_string const part = c.op == 'L' ? s.Lsplit(c.at) : s.Rsplit(c.at);
        EXPECT_EQ(qv_str_utf8, part.Type());
        EXPECT_EQ(c.result, Text(part)) << c.op << " " << c.text;
        EXPECT_EQ(c.rest, Text(s)) << c.op << " " << c.text;
        EXPECT_EQ(std::strlen(c.rest), s.Size());
    }

    qv_string wide(L"k\u00E9y=v");
    // Unlike Rsplit, Lsplit does find a narrow separator in wide text. The part it returns is
    // UTF-8, while the remainder stays wide.
    qv_string const key = wide.Lsplit('=');
    EXPECT_EQ(qv_str_utf8, key.Type());
    EXPECT_EQ("k\xC3\xA9y", Text(key));
    EXPECT_EQ(L"v", Wide(wide));

    qv_string path(L"a/b\u00E9");
    qv_string const leaf = path.Rsplit(L'/');
    EXPECT_EQ(qv_str_wide, leaf.Type());
    EXPECT_EQ(L"b\u00E9", Wide(leaf));
    EXPECT_EQ(L"a", Wide(path));

    // A narrow needle never matches wide text: the whole text moves to the result.
    // A needle of the other form never matches: the whole text moves to a result of the
    // needle's form, and this string keeps its form, empty.
    qv_string narrowOnWide(L"a/b\u00E9");
    qv_string const narrowTail = narrowOnWide.Rsplit('/');
    EXPECT_EQ(qv_str_utf8, narrowTail.Type());
    EXPECT_EQ("a/b\xC3\xA9", Text(narrowTail));
    EXPECT_EQ(qv_str_wide, narrowOnWide.Type());
    EXPECT_EQ(L"", Wide(narrowOnWide));
    qv_string wideOnNarrow("a/b\xC3\xA9");
    qv_string const wideTail = wideOnNarrow.Rsplit(L'/');
    EXPECT_EQ(qv_str_wide, wideTail.Type());
    EXPECT_EQ(L"a/b\u00E9", Wide(wideTail));
    EXPECT_EQ("", Text(wideOnNarrow));

    // Splitting a string that never held text gives another such string and leaves the source
    // without text, not with an empty one.
    qv_string never;
    EXPECT_EQ(nullptr, static_cast<char const*>(never.Lsplit('=')));
    EXPECT_EQ(nullptr, static_cast<char const*>(never));
}

TEST(qv_string, EditsStayInsideTheText) {
    struct Case {
        char const* name;
        std::function<void(qv_string&)> edit;
        char const* expected;
    };
    // Positions and lengths beyond the text are cut back or ignored. Replace overwrites in place
    // and never grows the text: at 5 there is room for only the X of "XYZ", and a replacement
    // longer than the whole text is dropped. Inserting a string into itself has to read the source
    // before the text moves.
    Case const cases[] = {
        {"erase middle", [](qv_string& s) { s.Erase(1, 2); }, "adef"},
        {"erase past end", [](qv_string& s) { s.Erase(4, 100); }, "abcd"},
        {"erase from beyond", [](qv_string& s) { s.Erase(50, 2); }, "abcdef"},
        {"insert", [](qv_string& s) { s.Insert(2, qv_string("XY")); }, "abXYcdef"},
        {"insert beyond end appends", [](qv_string& s) { s.Insert(99, qv_string("!")); }, "abcdef!"},
        {"insert itself", [](qv_string& s) { s.Insert(3, s); }, "abcabcdefdef"},
        {"insert wide: nothing", [](qv_string& s) { s.Insert(0, qv_string(L"w")); }, "abcdef"},
        {"replace", [](qv_string& s) { s.Replace(1, qv_string("XY")); }, "aXYdef"},
        {"replace cut at the end", [](qv_string& s) { s.Replace(5, qv_string("XYZ")); }, "abcdeX"},
        {"replace longer: nothing", [](qv_string& s) { s.Replace(0, qv_string("1234567")); }, "abcdef"},
        {"replace beyond: nothing", [](qv_string& s) { s.Replace(9, qv_string("X")); }, "abcdef"},
        {"rstrip", [](qv_string& s) { s.Rstrip('f'); }, "abcde"},
        {"rstrip absent", [](qv_string& s) { s.Rstrip('/'); }, "abcdef"},
    };
    for (Case const& c : cases) {
        qv_string s("abcdef");
        c.edit(s);
        EXPECT_EQ(c.expected, Text(s)) << c.name;
        EXPECT_EQ(std::strlen(c.expected), s.Size()) << c.name;
    }

    qv_string slashes("///");
    slashes.Rstrip('/');
    EXPECT_EQ("", Text(slashes));

    qv_string const s("abcdef");
    // The second argument is the end and not a count: 1 to 4 takes the three characters at 1, 2
    // and 3.
    EXPECT_EQ("bcd", Text(s.Substr(1, 4)));
    EXPECT_EQ("ef", Text(s.Substr(4, 99)));
    EXPECT_EQ("", Text(s.Substr(9, 12)));
    EXPECT_EQ(nullptr, static_cast<char const*>(qv_string(L"abc").Substr(0, 1)));

    qv_string wide(L"abcd");
    // Replace converts a UTF-8 argument for a wide target, so the two bytes count as one character
    // and only the b is overwritten.
    wide.Replace(1, qv_string("\xC3\xA9"));
    EXPECT_EQ(L"a\u00E9cd", Wide(wide));
    wide.Erase(0, 2);
    EXPECT_EQ(L"cd", Wide(wide));
    wide.Rstrip('d');
    EXPECT_EQ(L"c", Wide(wide));
}

TEST(qv_string, ChangedTextComparesByItsNewHash) {
    struct Case {
        char const* name;
        std::function<void(qv_string&)> edit;
    };
    // The RemoveDataUrls case asks for the hash between the assignment and the edit, so that a
    // cached value exists which the edit must discard.
    Case const cases[] = {
        {"Erase", [](qv_string& s) { s.Erase(0, 1); }},
        {"Insert", [](qv_string& s) { s.Insert(0, qv_string("z")); }},
        {"Replace", [](qv_string& s) { s.Replace(0, qv_string("z")); }},
        {"Rstrip", [](qv_string& s) { s.Rstrip('c'); }},
        {"Lsplit", [](qv_string& s) { s.Lsplit('b'); }},
        {"Rsplit", [](qv_string& s) { s.Rsplit('b'); }},
        {"Set", [](qv_string& s) { s.Set("xy", 2); }},
        {"+=", [](qv_string& s) { s += "d"; }},
        {"=", [](qv_string& s) { s = "other"; }},
        {"RemoveDataUrls", [](qv_string& s) { s = "tex://a"; s.Hash(); s.RemoveDataUrls(); }},
    };
    for (Case const& c : cases) {
        qv_string s("abc");
        ASSERT_FALSE(s != qv_string("abc"));  // caches the hash
        c.edit(s);
        // The right side is a fresh string built from the edited text, with a hash of its own. A
        // stale cached hash would differ from it here and would still equal "abc" in the next
        // check.
        EXPECT_FALSE(s != qv_string(Text(s).c_str())) << c.name;
        EXPECT_TRUE(s != qv_string("abc")) << c.name;
    }
}

TEST(qv_string, RemoveDataUrls) {
    struct Case {
        char const* text;
        char const* expected;
    };
    Case const cases[] = {
        {"tex://wall.png", "wall.png"},
        {"pro://a sce://b ent://c mes://d", "a b c d"},
        {"fon://sou://x", "x"},
        {"sou://tex://y", "y"},
        // One inside another: the outer one forms when the inner one goes, and goes too.
        {"tetex://x://a", "a"},
        {"sotex://u://b", "b"},
        {"ab tetex://x:// tex://", "ab  "},
        {"http://site", "http://site"},
        {"", ""},
    };
    for (Case const& c : cases) {
        qv_string s(c.text);
        s.RemoveDataUrls();
        EXPECT_EQ(c.expected, Text(s)) << c.text;
    }
}

TEST(qv_string, UrlCoding) {
    struct Case {
        char const* text;
        char const* encoded;
    };
    Case const encodes[] = {
        {"a b\n/c", "a%20b%0A/c"},
        {"Az09/-_.:", "Az09/-_.:"},
        {"\xC3\xA9", "%C3%A9"},  // bytes above 0x7F are always escaped
        {"a&b=c?", "a%26b%3Dc%3F"},
        {"", ""},
    };
    // Every pair is checked in both directions, so decoding must restore exactly what was encoded.
    for (Case const& c : encodes) {
        EXPECT_EQ(c.encoded, Text(qv_string(c.text).UrlEncode())) << c.text;
        EXPECT_EQ(c.text, Text(qv_string(c.encoded).UrlDecode())) << c.encoded;
    }
    // In this table the field named encoded holds the expected decoded text. Incomplete or invalid
    // escapes stay as they are, and "%00" loses only its percent sign, since a zero byte would end
    // the text. Decoding does not start over on its own output: "a&amp;;" gives "a&;".
    Case const decodes[] = {
        {"a%20b%2", "a b%2"},
        {"x&amp;y", "x&y"},
        {"%00", "00"},
        {"%4a%4A", "JJ"},
        {"%zz%", "%zz%"},
        {"&amp", "&amp"},
        {"&amp;", "&"},
        {"a&amp;;", "a&;"},
    };
    for (Case const& c : decodes) EXPECT_EQ(c.encoded, Text(qv_string(c.text).UrlDecode())) << c.text;

    // Wide text is escaped by its UTF-8 bytes, so one character gives two escapes.
    EXPECT_EQ("%C3%A9", Text(qv_string(L"\u00E9").UrlEncode()));
    EXPECT_EQ("", Text(qv_string(5u).UrlDecode()));
    EXPECT_EQ(qv_str_utf8, qv_string(L"a").UrlDecode().Type());
}

TEST(qv_string, AppendTimeFormatsLocalTime) {
    // This is 545 days after the start of 1970. That year takes 365 of them, which leaves the
    // middle of 1971, so no time zone offset can change the year.
    long const midYear1971 = (365L + 180L) * 86400L;
    qv_string s("y=");
    s.AppendTime(midYear1971, "%Y");
    EXPECT_EQ("y=1971", Text(s));
    s.AppendTime(midYear1971, "");
    EXPECT_EQ("y=1971", Text(s));
}

TEST(qv_string, CapacityDoublesForTheOwnForm) {
    qv_string s;
    // Room is reserved before the string has held any text, and Set must still work on it.
    s.Alloc(5);
    s.Set("abc", 3);
    EXPECT_EQ("abc", Text(s));
    // A thousand single appends outgrow the reserved 5 many times over, so text lost when the
    // buffer grows would show in the comparison: 3 + 1000 = 1003.
    for (int i = 0; i < 1000; ++i) s += 'x';
    EXPECT_EQ(1003u, s.Size());
    EXPECT_EQ(std::string("abc") + std::string(1000, 'x'), Text(s));
}

}  // namespace
