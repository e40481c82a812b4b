/*
 * Splits script source into tokens, one per call to Next, which looks at the byte under m_pos and
 * hands over to the routine for that kind of token. Each routine moves m_pos past what it consumed
 * and fills in the caller's token, while m_pos, m_line and the error fields carry the state
 * between calls. Whitespace and comments are dropped first; m_line advances only there and inside
 * raw strings. Failures go through Error, and a caller sees them in the token's m_type. Describe
 * works the other way, from a token back to readable text, and needs no lexer object.
 */
#include "gmLexer.h"

#include <charconv>
#include <cstring>

namespace {

struct Keyword
{
    const char* m_text;
    gmTokenType m_type;
};

// Next searches this table by text and Describe by type. A new keyword needs a row here and an
// enumerator outside the punctuation run, because Describe indexes from GM_TOK_LPAREN.
const Keyword kKeywords[] = {
    { "if", GM_TOK_IF }, { "else", GM_TOK_ELSE }, { "for", GM_TOK_FOR }, { "while", GM_TOK_WHILE },
    { "do", GM_TOK_DO }, { "foreach", GM_TOK_FOREACH }, { "in", GM_TOK_IN }, { "and", GM_TOK_AND },
    { "or", GM_TOK_OR }, { "not", GM_TOK_NOT }, { "break", GM_TOK_BREAK }, { "continue", GM_TOK_CONTINUE },
    { "return", GM_TOK_RETURN }, { "function", GM_TOK_FUNCTION }, { "local", GM_TOK_LOCAL },
    { "global", GM_TOK_GLOBAL }, { "member", GM_TOK_MEMBER }, { "this", GM_TOK_THIS }, { "null", GM_TOK_NULL },
    { "true", GM_TOK_TRUE }, { "false", GM_TOK_FALSE }, { "table", GM_TOK_TABLE }, { "switch", GM_TOK_SWITCH },
};

// Fixed ASCII ranges do not depend on the locale, and the -1 that Peek gives at the end matches
// none of them, so scanning loops stop there without a separate test.
bool IsNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsNameChar(int c) { return IsNameStart(c) || IsDigit(c); }
// Returns -1 for anything that is not a hex digit, the end of input included. Number also uses it
// for binary digits by comparing the result with the base.
int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Only the pointer is kept, so the buffer must outlive the lexer. A null source counts as empty
// whatever length says, and the first Next then gives GM_TOK_END.
gmLexer::gmLexer(const char* source, size_t length) : m_src(source ? source : ""), m_length(source ? length : 0) {}

// Going through unsigned char keeps a 0xFF byte at 255, distinct from the -1 that marks the end. A
// zero byte does not end the source; only m_length does.
int gmLexer::Peek(size_t ahead) const
{
    return m_pos + ahead < m_length ? (unsigned char)m_src[m_pos + ahead] : -1;
}

// The first failure wins: later calls ignore their message and hand back the stored one with its
// line. token.m_line must therefore be set before the first call. The constant false lets Escape
// return the result directly.
bool gmLexer::Error(gmToken& token, const char* message)
{
    if (!m_failed)
    {
        m_failed = true;
        m_error = message;
        m_errorLine = token.m_line;
    }
    token.m_type = GM_TOK_ERROR;
    token.m_text = m_error;
    token.m_line = m_errorLine;
    return false;
}

void gmLexer::SkipSpaceAndComments(gmToken& token)
{
    for (;;)
    {
        int c = Peek();
        if (c == '\n')
        {
            ++m_line;
            ++m_pos;
        }
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
            ++m_pos;
        else if (c == '/' && Peek(1) == '/')
        {
            // The newline itself is left for the outer loop, which counts it.
            while (Peek() != -1 && Peek() != '\n')
                ++m_pos;
        }
        else if (c == '/' && Peek(1) == '*')
        {
            // Recorded before scanning, so an unterminated comment is reported where it opens and
            // not at the last line of the source.
            token.m_line = m_line;
            m_pos += 2;
            for (;;)
            {
                int d = Peek();
                if (d == -1)
                {
                    Error(token, "unterminated comment");
                    return;
                }
                if (d == '*' && Peek(1) == '/')
                {
                    m_pos += 2;
                    break;
                }
                if (d == '\n')
                    ++m_line;
                ++m_pos;
            }
        }
        else
            return;
    }
}

void gmLexer::Next(gmToken& token)
{
    // The string routines append to m_text, so it must start empty. m_int and m_float are not
    // reset, and only the one that m_type calls for is meaningful.
    token.m_text.clear();
    if (m_failed)
    {
        Error(token, "");
        return;
    }
    SkipSpaceAndComments(token);
    if (m_failed)
        return;
    // Taken after the skipping and before the token is read, so a raw string over several lines
    // carries the line it starts on.
    token.m_line = m_line;
    int c = Peek();
    if (c == -1)
    {
        token.m_type = GM_TOK_END;
        return;
    }
    if (IsNameStart(c))
    {
        size_t start = m_pos;
        while (IsNameChar(Peek()))
            ++m_pos;
        token.m_text.assign(m_src + start, m_pos - start);
        token.m_type = GM_TOK_NAME;
        // Names are most of the tokens: a keyword is looked at only when its first letter fits.
        for (const Keyword& k : kKeywords)
        {
            // The whole text has to match, so "format" stays a name although it begins with "for".
            // A keyword token keeps its spelling in m_text.
            if (k.m_text[0] == token.m_text[0] && token.m_text == k.m_text)
            {
                token.m_type = k.m_type;
                break;
            }
        }
        return;
    }
    // A dot starts a number only when a digit follows: ".5" goes to Number, while a lone "."
    // reaches the punctuation table.
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1))))
    {
        Number(token);
        return;
    }
    if (c == '"')
    {
        QuotedString(token);
        return;
    }
    if (c == '`')
    {
        RawString(token);
        return;
    }
    if (c == '\'')
    {
        CharConstant(token);
        return;
    }

    // Punctuation: longest match first.
    struct Punct
    {
        const char* m_text;
        gmTokenType m_type;
    };
    // The scan takes the first row that fits. With "<" above "<<=", that operator would come out
    // as three tokens.
    static const Punct kPuncts[] = {
        { "<<=", GM_TOK_SHL_ASSIGN }, { ">>=", GM_TOK_SHR_ASSIGN },
        { "+=", GM_TOK_ADD_ASSIGN }, { "-=", GM_TOK_SUB_ASSIGN }, { "*=", GM_TOK_MUL_ASSIGN },
        { "/=", GM_TOK_DIV_ASSIGN }, { "%=", GM_TOK_REM_ASSIGN }, { "&=", GM_TOK_AND_ASSIGN },
        { "|=", GM_TOK_OR_ASSIGN }, { "^=", GM_TOK_XOR_ASSIGN }, { "<<", GM_TOK_SHL }, { ">>", GM_TOK_SHR },
        { "<=", GM_TOK_LE }, { ">=", GM_TOK_GE }, { "==", GM_TOK_EQ }, { "!=", GM_TOK_NE },
        { "&&", GM_TOK_ANDAND }, { "||", GM_TOK_OROR },
        { "(", GM_TOK_LPAREN }, { ")", GM_TOK_RPAREN }, { "{", GM_TOK_LBRACE }, { "}", GM_TOK_RBRACE },
        { "[", GM_TOK_LBRACKET }, { "]", GM_TOK_RBRACKET }, { ";", GM_TOK_SEMI }, { ",", GM_TOK_COMMA },
        { ".", GM_TOK_DOT }, { ":", GM_TOK_COLON }, { "=", GM_TOK_ASSIGN }, { "+", GM_TOK_PLUS },
        { "-", GM_TOK_MINUS }, { "*", GM_TOK_STAR }, { "/", GM_TOK_SLASH }, { "%", GM_TOK_PERCENT },
        { "<", GM_TOK_LT }, { ">", GM_TOK_GT }, { "&", GM_TOK_AMP }, { "^", GM_TOK_CARET },
        { "|", GM_TOK_PIPE }, { "!", GM_TOK_BANG }, { "~", GM_TOK_TILDE },
    };
    // Tested ahead of the table, which would read "++" as two plus tokens. "a + +b" still passes
    // because of the space.
    if (c == '+' && Peek(1) == '+')
    {
        Error(token, "'++' is not supported, use '+= 1'");
        return;
    }
    if (c == '-' && Peek(1) == '-')
    {
        Error(token, "'--' is not supported, use '-= 1'");
        return;
    }
    for (const Punct& p : kPuncts)
    {
        if ((unsigned char)p.m_text[0] != c)
            continue;
        size_t n = std::strlen(p.m_text);
        // The length test comes first so that memcmp stays inside the source, which need not be
        // zero-terminated.
        if (m_pos + n <= m_length && std::memcmp(m_src + m_pos, p.m_text, n) == 0)
        {
            m_pos += n;
            token.m_type = p.m_type;
            return;
        }
    }
    if (c >= 0x21 && c < 0x7F)
    {
        // Index 22 is the x between the quotes, so rewording the message means moving the index.
        // Control and non-ASCII bytes get the plain message below.
        char message[40] = "unexpected character 'x'";
        message[22] = char(c);
        Error(token, message);
    }
    else
        Error(token, "unexpected character");
}

// Scans the digits first and converts afterwards. A name character directly after the number is an
// error, so "12abc" does not split into a number and a name.
void gmLexer::Number(gmToken& token)
{
    size_t start = m_pos;
    int c = Peek();
    if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X' || Peek(1) == 'b' || Peek(1) == 'B'))
    {
        int base = (Peek(1) == 'x' || Peek(1) == 'X') ? 16 : 2;
        m_pos += 2;
        uint64_t value = 0;
        int digits = 0;
        for (;;)
        {
            int d = HexValue(Peek());
            if (d < 0 || d >= base)
                break;
            // Checking after each digit means value is at most 0xFFFFFFFF before the
            // multiplication, so the 64-bit arithmetic cannot overflow.
            value = value * uint64_t(base) + uint64_t(d);
            if (value > 0xFFFFFFFFull)
            {
                Error(token, "integer constant too large");
                return;
            }
            ++digits;
            ++m_pos;
        }
        // Catches a bare "0x" as well as "0b12", where the loop stops at the 2 because it is not
        // below the base.
        if (digits == 0 || IsNameChar(Peek()))
        {
            Error(token, "bad number");
            return;
        }
        token.m_type = GM_TOK_INT;
        // All 32-bit patterns are accepted, so 0xFFFFFFFF becomes -1.
        token.m_int = int32_t(uint32_t(value));
        return;
    }

    bool isFloat = false;
    while (IsDigit(Peek()))
        ++m_pos;
    if (Peek() == '.')
    {
        isFloat = true;
        ++m_pos;
        while (IsDigit(Peek()))
            ++m_pos;
    }
    if (Peek() == 'e' || Peek() == 'E')
    {
        size_t e = 1;
        if (Peek(e) == '+' || Peek(e) == '-')
            ++e;
        // "1e" and "1e+" are refused here, before m_pos moves over the exponent.
        if (!IsDigit(Peek(e)))
        {
            Error(token, "bad number");
            return;
        }
        isFloat = true;
        m_pos += e;
        while (IsDigit(Peek()))
            ++m_pos;
    }
    // The end is noted before the suffix, so the f of "1.5f" never reaches from_chars. "1f" has no
    // dot or exponent, so its f is refused as a name character.
    size_t end = m_pos;
    if (isFloat && (Peek() == 'f' || Peek() == 'F'))
        ++m_pos;
    if (IsNameChar(Peek()))
    {
        Error(token, "bad number");
        return;
    }
    const char* first = m_src + start;
    const char* last = m_src + end;
    if (!isFloat)
    {
        // Leading zeros do not mean octal: "010" is ten. As with hex, 4294967295 wraps to -1 and
        // 4294967296 is refused.
        uint64_t value = 0;
        for (const char* p = first; p < last; ++p)
        {
            value = value * 10 + uint64_t(*p - '0');
            if (value > 0xFFFFFFFFull)
            {
                Error(token, "integer constant too large");
                return;
            }
        }
        token.m_type = GM_TOK_INT;
        token.m_int = int32_t(uint32_t(value));
        return;
    }
    // from_chars does not take a leading '.', so ".5" is read as "0.5".
    std::string text;
    if (*first == '.')
        text = "0";
    text.append(first, last);
    float f = 0.0f;
    auto result = std::from_chars(text.data(), text.data() + text.size(), f);
    if (result.ec == std::errc::result_out_of_range)
    {
        double d = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        f = float(d);
    }
    else if (result.ec != std::errc() || result.ptr != text.data() + text.size())
    {
        Error(token, "bad number");
        return;
    }
    token.m_type = GM_TOK_FLOAT;
    token.m_float = f;
}

bool gmLexer::Escape(gmToken& token, std::string& out)
{
    int c = Peek();
    if (c == -1)
        return Error(token, "unterminated string");
    ++m_pos;
    switch (c)
    {
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case 'r': out += '\r'; break;
    case 'a': out += '\a'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'v': out += '\v'; break;
    // Takes no further digits: "\012" gives a zero byte followed by "12".
    case '0': out += '\0'; break;
    case 'x':
    {
        // One or two digits are read: "\x41" is A, and "\x4g" is byte 4 followed by g. With no
        // digit at all the x is kept as a letter.
        int hi = HexValue(Peek());
        if (hi < 0)
        {
            out += 'x';
            break;
        }
        ++m_pos;
        int lo = HexValue(Peek());
        int value = hi;
        if (lo >= 0)
        {
            ++m_pos;
            value = hi * 16 + lo;
        }
        out += char(value);
        break;
    }
    case '\n':
        return Error(token, "unterminated string");
    default:
        out += char(c);
        break;
    }
    return true;
}

void gmLexer::QuotedString(gmToken& token)
{
    ++m_pos;
    for (;;)
    {
        int c = Peek();
        if (c == -1 || c == '\n')
        {
            Error(token, "unterminated string");
            return;
        }
        ++m_pos;
        if (c == '"')
            break;
        if (c == '\\')
        {
            if (!Escape(token, token.m_text))
                return;
        }
        else
            token.m_text += char(c);
    }
    token.m_type = GM_TOK_STRING;
}

void gmLexer::RawString(gmToken& token)
{
    ++m_pos;
    for (;;)
    {
        int c = Peek();
        if (c == -1)
        {
            Error(token, "unterminated string");
            return;
        }
        ++m_pos;
        if (c == '`')
        {
            // A doubled backtick stands for one: `a``b` decodes to a`b. Backslashes have no
            // special meaning here.
            if (Peek() != '`')
                break;
            ++m_pos;
        }
        if (c == '\n')
            ++m_line;
        token.m_text += char(c);
    }
    token.m_type = GM_TOK_STRING;
}

void gmLexer::CharConstant(gmToken& token)
{
    ++m_pos;
    std::string bytes;
    for (;;)
    {
        int c = Peek();
        if (c == -1 || c == '\n')
        {
            Error(token, "unterminated character constant");
            return;
        }
        ++m_pos;
        if (c == '\'')
            break;
        if (c == '\\')
        {
            if (!Escape(token, bytes))
            {
                // Escape has already stored its string message, and Error would keep that one, so
                // m_error is overwritten directly.
                m_error = "unterminated character constant";
                token.m_text = m_error;
                return;
            }
        }
        else
            bytes += char(c);
        // Checked inside the loop, so a long constant stops at its fifth byte.
        if (bytes.size() > 4)
        {
            Error(token, "character constant longer than four characters");
            return;
        }
    }
    if (bytes.empty())
    {
        Error(token, "empty character constant");
        return;
    }
    uint32_t value = 0;
    // The first character ends up in the highest used byte: 'ab' gives 0x6162, which is 24930.
    for (unsigned char b : bytes)
        value = (value << 8) | b;
    token.m_type = GM_TOK_INT;
    token.m_int = int32_t(value);
}

std::string gmLexer::Describe(const gmToken& token)
{
    switch (token.m_type)
    {
    case GM_TOK_END: return "end of file";
    case GM_TOK_ERROR: return "error";
    case GM_TOK_NAME: return "name '" + token.m_text + "'";
    case GM_TOK_INT:
    case GM_TOK_FLOAT: return "number";
    case GM_TOK_STRING: return "string";
    default: break;
    }
    for (const Keyword& k : kKeywords)
        if (k.m_type == token.m_type)
            return std::string("'") + k.m_text + "'";
    // Must follow the order of gmTokenType from GM_TOK_LPAREN on. GM_TOK_SEMI lies six places
    // after it, so index 6 has to be ";".
    static const char* const kPunctText[] = {
        "(", ")", "{", "}", "[", "]", ";", ",", ".", ":", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=",
        "<<=", ">>=", "+", "-", "*", "/", "%", "<<", ">>", "<", "<=", ">", ">=", "==", "!=", "&", "^", "|",
        "&&", "||", "!", "~",
    };
    int index = int(token.m_type) - int(GM_TOK_LPAREN);
    if (index >= 0 && index < int(sizeof kPunctText / sizeof kPunctText[0]))
        return std::string("'") + kPunctText[index] + "'";
    return "token";
}
