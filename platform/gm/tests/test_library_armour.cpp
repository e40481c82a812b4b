// The "QSL64:" text armour: standard base64 with "=" padding, white space ignored, anything
// else refused; and the disassembly entry point.
#include "gmCompiler.h"
#include "gmLibrary.h"
#include "gmStreamBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the text form of a library in both directions: fixed pairs first, then round trips over
// many lengths, then texts that must be accepted or refused. The last test sends a really compiled
// library through the stream overloads and on into the disassembler. Bytes turns a literal into
// the vector type the decoder fills, so that results compare directly.
std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

TEST(LibraryArmour, EncodesStandardBase64)
{
    struct Case
    {
        const char* m_plain;
        const char* m_text;
    };
    // The lengths cover each padding form: three bytes need none, two left over give "=", one left
    // over gives "==". The last two rows reach the two digits that are neither letters nor
    // numbers: FF FE FD splits into 63, 63, 59, 61, which is "//79", and FB EF begins with 62
    // twice, which is "++".
    const Case cases[] = {
        { "", "QSL64:" },           { "f", "QSL64:Zg==" },         { "fo", "QSL64:Zm8=" },
        { "foo", "QSL64:Zm9v" },    { "foob", "QSL64:Zm9vYg==" },  { "fooba", "QSL64:Zm9vYmE=" },
        { "foobar", "QSL64:Zm9vYmFy" }, { "\xFF\xFE\xFD", "QSL64://79" }, { "\xFB\xEF", "QSL64:++8=" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_plain);
        // Built from a C string, so a row cannot contain a zero byte; the round-trip test covers
        // that value.
        std::string plain = c.m_plain;
        EXPECT_EQ(c.m_text, gmLibraryToText(plain.data(), plain.size()));
        std::vector<unsigned char> back;
        std::string text = c.m_text;
        ASSERT_TRUE(gmLibraryFromText(text.data(), text.size(), back));
        EXPECT_EQ(Bytes(plain), back);
    }
}

TEST(LibraryArmour, RoundTripsEveryByteValueAndLength)
{
    std::vector<unsigned char> all;
    for (int i = 0; i < 256; ++i)
        all.push_back((unsigned char)i);
    // Lengths 0 to 8 go one by one and so meet every remainder modulo 3, which decides the
    // padding. Since 37 leaves remainder 1, the longer lengths keep moving through all three
    // remainders as well.
    for (size_t n = 0; n <= all.size(); n += (n < 8 ? 1 : 37))
    {
        std::string text = gmLibraryToText(all.data(), n);
        std::vector<unsigned char> back;
        ASSERT_TRUE(gmLibraryFromText(text.data(), text.size(), back)) << n;
        EXPECT_EQ(std::vector<unsigned char>(all.begin(), all.begin() + n), back);
    }
}

TEST(LibraryArmour, WhiteSpaceIsIgnoredAndStrayCharactersRefuse)
{
    struct Case
    {
        const char* m_text;
        bool m_ok;
    };
    // White space may stand before the prefix, inside a group of four or between two padding
    // signs, and the text still counts as complete.
    const Case cases[] = {
        { "QSL64:Zm9v YmFy", true },
        { "\n\t QSL64:\r\nZm9v\nYmE=\n  ", true },
        { "QSL64:Zm9vYg=\n=", true },
        { "QSL64:Zm9v*mFy", false },      // stray character
        { "QSL64:Zm9vYmF", false },       // unfinished group
        { "QSL64:Zm9vY===", false },      // too much padding
        { "QSL64:Zg==Zm8=", false },      // data after the padding
        { "QSL64:Z===", false },
        { "QSL64:=Zg=", false },
        { "QSL64:Zm9v-_", false },        // the URL alphabet is not ours
        { "qsl64:Zm9v", false },          // prefix is case-sensitive
        { "Zm9v", false },                // no prefix
        { "x QSL64:Zm9v", false },
        { "QSL64", false },
        { "", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        std::string text = c.m_text;
        // Starts with a marker byte so that a decoder which clears or partly fills its output
        // before refusing is caught.
        std::vector<unsigned char> out = { 7 };
        EXPECT_EQ(c.m_ok, gmLibraryFromText(text.data(), text.size(), out));
        if (!c.m_ok)
        {
            EXPECT_EQ(std::vector<unsigned char>{ 7 }, out);   // untouched on refusal
        }
        if (c.m_ok)
        {
            // Whatever decodes must also be recognised as text. The reverse does not hold:
            // recognition looks for the prefix after white space, so a bare " \nQSL64:" is enough
            // below.
            EXPECT_TRUE(gmLibraryIsText(text.data(), text.size()));
        }
    }
    std::vector<unsigned char> out;
    // A null pointer with length 0 is refused like the empty string, as there is no prefix to
    // find.
    EXPECT_FALSE(gmLibraryFromText(nullptr, 0, out));
    EXPECT_TRUE(gmLibraryIsText(" \nQSL64:", 8));
    EXPECT_FALSE(gmLibraryIsText("x QSL64:Zm9v", 12));
    EXPECT_FALSE(gmLibraryIsText("QSL64", 5));
    EXPECT_FALSE(gmLibraryIsText("<code>", 6));
}

TEST(LibraryArmour, StreamFormsAndDisassembly)
{
    const std::string source = "global f = function(a) { return a + 1; };\nprint(f(2));\n";
    std::vector<unsigned char> library;
    std::string error;
    int line;
    ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), true, library, error, line)) << error;

    gmStreamBufferDynamic stream;
    stream.Write(library.data(), gmuint32(library.size()));
    std::string text = gmLibraryToText(stream);
    // The stream overload and the pointer overload must produce the same text for the same bytes.
    EXPECT_EQ(gmLibraryToText(library.data(), library.size()), text);

    gmStreamBufferDynamic decoded;
    ASSERT_TRUE(gmLibraryFromText(text.data(), text.size(), decoded));
    ASSERT_EQ(library.size(), decoded.GetSize());
    EXPECT_EQ(library, std::vector<unsigned char>(decoded.GetData(), decoded.GetData() + decoded.GetSize()));

    std::string dis;
    ASSERT_TRUE(gmLibraryDisassemble(decoded, dis));
    EXPECT_NE(std::string::npos, dis.find("function #1 f params=1")) << dis;
    // The constant 1 on the right of a + 1 is expected to select the add form that takes a
    // constant.
    EXPECT_NE(std::string::npos, dis.find("ADDK")) << dis;
    EXPECT_NE(std::string::npos, dis.find("\"print\"")) << dis;

    // Flips one bit in the middle, well past the header, so the header still reads correctly and
    // the checksum is what fails. The earlier disassembly used the decoded copy and is not
    // affected.
    library[library.size() / 2] ^= 1;
    std::string refused;
    EXPECT_FALSE(gmLibraryDisassemble(library.data(), library.size(), refused));
    // On failure the reason arrives in the string that would otherwise hold the listing.
    EXPECT_EQ("invalid script library: bad CRC\n", refused);
}

}  // namespace
