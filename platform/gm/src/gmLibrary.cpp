/*
 * Turns a binary script library into base64 text behind the "QSL64:" prefix and back, and appends
 * a readable disassembly of a library to a string. The encoder writes one unbroken line; the
 * decoder also takes white space before the prefix and between characters. Decoding looks only at
 * the text form, so the bytes it yields are not yet known to be a valid library; gmReadLibrary
 * decides that, as it does for the disassembler. The gmStream overloads pass their data to the
 * byte versions.
 */
#include "gmLibrary.h"

#include "gmLibImage.h"

#include <cstring>

namespace {

const char kPrefix[] = "QSL64:";
const size_t kPrefixLength = 6;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int Sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Skips leading white space; returns the offset of the prefix or length when absent.
size_t PrefixAt(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && IsSpace(text[i]))
        ++i;
    // The loop leaves i <= length, so the subtraction cannot wrap below zero, and the length test
    // keeps memcmp inside the text.
    if (length - i < kPrefixLength || std::memcmp(text + i, kPrefix, kPrefixLength) != 0)
        return length;
    return i;
}

}  // namespace

std::string gmLibraryToText(const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out(kPrefix);
    // Every started group of three bytes takes four characters: 4 bytes make 2 groups, so 8
    // characters follow the prefix.
    out.reserve(kPrefixLength + (size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3)
    {
        // Three bytes fill 24 bits from the top, and absent ones count as zero. The single byte
        // 0x4D gives sextets 19 and 16, written "TQ==".
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < size)
            v |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < size)
            v |= p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::string gmLibraryToText(const gmStream& library)
{
    return gmLibraryToText(library.GetData(), library.GetSize());
}

bool gmLibraryIsText(const char* text, size_t length)
{
    return text && PrefixAt(text, length) < length;
}

bool gmLibraryFromText(const char* text, size_t length, std::vector<unsigned char>& out)
{
    if (!text)
        return false;
    size_t start = PrefixAt(text, length);
    if (start >= length)
        return false;
    // Decoded bytes collect here first, so a refused text leaves out unchanged. On success they
    // are appended to what out already holds.
    std::vector<unsigned char> bytes;
    uint32_t group = 0;
    int have = 0;      // sextets in the current group
    int padding = 0;   // '=' seen; only white space may follow the group they close
    for (size_t i = start + kPrefixLength; i < length; ++i)
    {
        char c = text[i];
        if (IsSpace(c))
            continue;
        if (c == '=')
        {
            // "xx==" or "xxx=": padding only in the last two places of a group.
            if (have + padding < 2)
                return false;
            ++padding;
            if (have + padding > 4)
                return false;
            if (have + padding == 4)
            {
                // Two sextets carry 12 bits, one byte and 4 spare; three carry 18 bits, two bytes
                // and 2 spare. The shifts drop the spare bits.
                if (have == 2)
                    bytes.push_back((unsigned char)(group >> 4));
                else
                {
                    bytes.push_back((unsigned char)(group >> 10));
                    bytes.push_back((unsigned char)(group >> 2));
                }
                have = 4;   // closed: anything but white space after this refuses the text
            }
            continue;
        }
        int v = Sextet(c);
        if (v < 0 || padding)
            return false;
        group = (group << 6) | uint32_t(v);
        if (++have == 4)
        {
            bytes.push_back((unsigned char)(group >> 16));
            bytes.push_back((unsigned char)(group >> 8));
            bytes.push_back((unsigned char)group);
            group = 0;
            have = 0;
        }
    }
    // A padded text must have closed its group, and an unpadded one must end on a group boundary.
    // "TQ=" and "TQ" both fail here.
    if (padding ? have != 4 : have != 0)
        return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool gmLibraryFromText(const char* text, size_t length, gmStream& out)
{
    std::vector<unsigned char> bytes;
    if (!gmLibraryFromText(text, length, bytes))
        return false;
    // A bare prefix decodes to no bytes and succeeds without a write.
    return bytes.empty() || out.Write(bytes.data(), gmuint32(bytes.size())) == bytes.size();
}

bool gmLibraryDisassemble(const void* data, size_t size, std::string& out)
{
    gmLibImage image;
    std::string reason;
    if (!gmReadLibrary(data, size, true, image, reason))
    {
        out += "invalid script library: " + reason + "\n";
        return false;
    }
    gmDisassembleImage(image, out);
    return true;
}

bool gmLibraryDisassemble(const gmStream& library, std::string& out)
{
    return gmLibraryDisassemble(library.GetData(), library.GetSize(), out);
}
