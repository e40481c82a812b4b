/*
 * Byte-wise URL helpers without shared state: one checks and lowers the scheme, one escapes, one
 * decodes. Escaping keeps '%', so decoding its result does not always give the input back.
 */
#include "desktop/url.h"

#include <cctype>
#include <cstring>

namespace desktop {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string UrlScheme(std::string const& url) {
    size_t const colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char const c = url[i];
        // A digit or sign may not come first: "1a:x" has no scheme, while "A1:x" gives "a1".
        bool const valid = std::isalpha(static_cast<unsigned char>(c)) ||
                           (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!valid) return std::string();
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

std::string PercentEscape(std::string const& text) {
    // '%' is kept so that text already escaped is not escaped twice: "a b%20" becomes "a%20b%20".
    static char const kKept[] = "-._~:/?#[]@!$&'()*+,;=%";
    static char const kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : text) {
        unsigned char const byte = static_cast<unsigned char>(c);
        // strchr also finds the list's closing zero, so a zero byte is ruled out first and becomes
        // %00.
        if (byte < 0x80 && (std::isalnum(byte) || (byte && std::strchr(kKept, c)))) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

std::string UrlDecodePath(std::string const& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, 'A', but "%4" stays.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace desktop
