/*
 * Converts compiled script libraries between a little-endian byte format and a gmLibImage, and
 * prints an image as text. gmReadLibrary checks the header, then reads strings, functions and the
 * root index in that order, because functions refer to strings by index. It runs
 * gmValidateFunction over each function only once everything is loaded. gmWriteLibrary produces
 * the same layout, filling in lengths after the data they measure and adding the CRC last, so a
 * change to one side has to be matched in the other. Names, line tables and locals depend on the
 * image's m_debug flag. gmDisassembleImage reads the instruction fields through the same gmOpTable
 * as the validation.
 */
#include "gmLibImage.h"

#include "gmOpcodes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The reader trusts nothing: every count is checked against the bytes that are left
// before anything is reserved, so a hostile header cannot make it allocate more than
// a small multiple of the input size.

namespace {

const uint32_t kHeaderSize = 12;    // magic, version, flags, total length
const uint32_t kTrailerSize = 8;    // root index, CRC

// A cursor over bytes it does not own. A fixed-size read that lacks bytes returns false and leaves
// both the cursor and the target alone, so callers may ignore the result once they have checked
// Left() for a whole block.
struct Reader
{
    const unsigned char* m_pos;
    const unsigned char* m_end;

    size_t Left() const { return size_t(m_end - m_pos); }
    bool U8(uint8_t& v)
    {
        if (Left() < 1)
            return false;
        v = *m_pos++;
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (Left() < 2)
            return false;
        v = uint16_t(m_pos[0] | (m_pos[1] << 8));
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (Left() < 4)
            return false;
        // The bytes are widened before shifting; as a plain int, a top byte of 0x80 or more would
        // be shifted into the sign bit.
        v = uint32_t(m_pos[0]) | (uint32_t(m_pos[1]) << 8) | (uint32_t(m_pos[2]) << 16) | (uint32_t(m_pos[3]) << 24);
        m_pos += 4;
        return true;
    }
    // Unsigned LEB128 of at most 32 bits; an over-long or over-large varint is refused.
    bool Varint(uint32_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7)
        {
            uint8_t b;
            if (!U8(b))
                return false;
            // The fifth byte has room for only four more bits, 28 to 31, so the higher payload
            // bits must be zero. If it still has its continuation bit set, the loop runs out and
            // the read fails.
            if (shift == 28 && (b & 0x70))
                return false;
            v |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
};

// Appends to a vector owned by the caller, in the byte order Reader expects. U8 and U16 take a
// wider value and keep its low bits, so range checks are up to the caller.
struct Writer
{
    std::vector<unsigned char>& m_out;

    void U8(uint32_t v) { m_out.push_back((unsigned char)(v & 0xFF)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Varint(uint32_t v)
    {
        // Low seven bits go first, with the top bit meaning that more follow: 300 is written as AC
        // 02.
        while (v >= 0x80)
        {
            U8((v & 0x7F) | 0x80);
            v >>= 7;
        }
        U8(v);
    }
    // Overwrites four bytes that must already exist. It is meant for lengths written as zero and
    // known only later.
    void PutU32At(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = (unsigned char)((v >> (8 * i)) & 0xFF);
    }
};

// Moves the sign into bit 0 so that small negative deltas stay short as varints: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint32_t ZigZag(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
// The result is 64 bits wide so it can be added to a 64-bit line number without wrapping before
// the range check.
int64_t UnZigZag(uint32_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

bool Fail(std::string& reason, const char* text)
{
    reason = text;
    return false;
}

// Function constants fit only GM_OPND_KANY; the other constant kinds name the tags they take. A
// kind that is not a constant fits nothing.
bool ConstantFits(gmOperandKind kind, uint8_t tag)
{
    switch (kind)
    {
    case GM_OPND_KANY: return true;
    case GM_OPND_KNUM: return tag == GM_CONST_INT || tag == GM_CONST_FLOAT;
    case GM_OPND_KNUMSTR: return tag == GM_CONST_INT || tag == GM_CONST_FLOAT || tag == GM_CONST_STRING;
    case GM_OPND_KSTR: return tag == GM_CONST_STRING;
    case GM_OPND_KINT: return tag == GM_CONST_INT;
    default: return false;
    }
}

// Checks one decoded operand against its function and sets reason when it does not fit. Counts,
// hints and plain integers pass here; a call's argument window is checked separately in
// gmValidateFunction.
bool CheckField(const gmLibFunction& fn, size_t pc, gmOperandKind kind, int value, std::string& reason)
{
    switch (kind)
    {
    case GM_OPND_NONE:
        return value == 0 || Fail(reason, "unused operand not zero");
    case GM_OPND_REG:
        return value < fn.m_registers || Fail(reason, "register outside the frame");
    case GM_OPND_COUNT:
    case GM_OPND_HINT:
    case GM_OPND_INT:
        return true;
    case GM_OPND_JUMP:
    {
        // Jumps count from the following instruction, so 0 goes to the next one and -1 back to the
        // jump itself. A target equal to the code size is refused, as no instruction is there.
        int64_t target = int64_t(pc) + 1 + value;
        return (target >= 0 && target < int64_t(fn.m_code.size())) || Fail(reason, "jump outside the function");
    }
    case GM_OPND_KANY:
    case GM_OPND_KNUM:
    case GM_OPND_KNUMSTR:
    case GM_OPND_KSTR:
    case GM_OPND_KINT:
        if (value < 0 || size_t(value) >= fn.m_constants.size())
            return Fail(reason, "constant index out of range");
        return ConstantFits(kind, fn.m_constants[size_t(value)].m_tag) || Fail(reason, "constant of the wrong kind");
    }
    return Fail(reason, "bad operand kind");
}

// Reads one function at the cursor. image.m_strings and image.m_debug must be set already, and
// functionCount is passed so that a constant may refer to a function that has not been read yet.
bool ReadFunction(Reader& r, gmLibImage& image, uint32_t functionCount, gmLibFunction& fn, std::string& reason)
{
    uint32_t count;
    if (!r.U32(fn.m_name) || !r.U16(fn.m_params) || !r.U16(fn.m_registers))
        return Fail(reason, "truncated function");
    // kGmNoName is let through as the mark of a function without a name.
    if (fn.m_name != kGmNoName && fn.m_name >= image.m_strings.size())
        return Fail(reason, "bad function name index");
    // Dividing what is left, and not multiplying the count, keeps a huge count from wrapping. The
    // check also covers the reads below, which is why their results are not tested.
    if (!r.U32(count) || count > r.Left() / 4)
        return Fail(reason, "bad instruction count");
    fn.m_code.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        r.U32(fn.m_code[i]);

    // Five bytes per constant: a tag and a 32-bit value.
    if (!r.U32(count) || count > r.Left() / 5 || count > kGmLibMaxConstants)
        return Fail(reason, "bad constant count");
    fn.m_constants.resize(count);
    for (gmLibConstant& k : fn.m_constants)
    {
        r.U8(k.m_tag);
        if (!r.U32(k.m_value))
            return Fail(reason, "truncated constant");
        switch (k.m_tag)
        {
        case GM_CONST_INT:
        case GM_CONST_FLOAT:
            break;
        case GM_CONST_STRING:
            if (k.m_value >= image.m_strings.size())
                return Fail(reason, "bad string index");
            break;
        case GM_CONST_FUNCTION:
            if (k.m_value >= functionCount)
                return Fail(reason, "bad function index");
            break;
        default:
            return Fail(reason, "unknown constant tag");
        }
    }

    if (!image.m_debug)
        return true;

    uint32_t length;
    if (!r.U32(length) || length > r.Left())
        return Fail(reason, "bad line table length");
    // A second reader limited to the table keeps a bad entry from running on into the locals. The
    // outer cursor moves past the whole table at once.
    Reader lines{ r.m_pos, r.m_pos + length };
    r.m_pos += length;
    fn.m_lines.assign(fn.m_code.size(), 0);
    int64_t pc = -1;
    int64_t line = 0;
    bool first = true;
    while (lines.Left())
    {
        uint32_t pcDelta, lineDelta;
        if (!lines.Varint(pcDelta) || !lines.Varint(lineDelta))
            return Fail(reason, "bad line table");
        // The first entry must be for pc 0 and later ones must advance. Instructions therefore all
        // get a line, and none is described twice.
        if (first ? pcDelta != 0 : pcDelta == 0)
            return Fail(reason, "bad line table");
        int64_t next = first ? 0 : pc + pcDelta;
        if (next >= int64_t(fn.m_code.size()))
            return Fail(reason, "line table outside the code");
        line += UnZigZag(lineDelta);
        if (line < 0 || line > 0x7FFFFFFF)
            return Fail(reason, "bad line number");
        // Each entry holds from its pc on; the next entry overwrites the rest.
        if (!first)
            for (int64_t p = pc + 1; p < next; ++p)
                fn.m_lines[size_t(p)] = fn.m_lines[size_t(pc)];
        fn.m_lines[size_t(next)] = uint32_t(line);
        pc = next;
        first = false;
    }
    // Without this check the fill below would start with pc at -1 and index m_lines with it.
    if (first && !fn.m_code.empty())
        return Fail(reason, "line table missing");
    for (int64_t p = pc + 1; p < int64_t(fn.m_code.size()); ++p)
        fn.m_lines[size_t(p)] = fn.m_lines[size_t(pc)];

    uint16_t localCount;
    // A local takes 14 bytes: name, register, start and end. With that many known to be left, the
    // reads in the loop cannot run short.
    if (!r.U16(localCount) || localCount > r.Left() / 14)
        return Fail(reason, "bad local count");
    fn.m_locals.resize(localCount);
    for (gmLibLocal& l : fn.m_locals)
    {
        r.U32(l.m_name);
        r.U16(l.m_register);
        r.U32(l.m_startPc);
        r.U32(l.m_endPc);
        if (l.m_name >= image.m_strings.size())
            return Fail(reason, "bad local name index");
        if (l.m_register >= fn.m_registers)
            return Fail(reason, "bad local register");
        // The end may equal the code size, for a local that lasts to the end of the function. An
        // empty range is accepted too.
        if (l.m_startPc > l.m_endPc || l.m_endPc > fn.m_code.size())
            return Fail(reason, "bad local range");
    }
    return true;
}

}  // namespace

namespace {

// Each entry is the effect of eight single-bit steps on one byte value, so gmCrc32 can handle a
// byte per lookup.
struct CrcTable
{
    uint32_t m_entries[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            m_entries[i] = c;
        }
    }
};

}  // namespace

// The usual reflected CRC-32, starting from all ones and inverted at the end. Empty input gives 0.
uint32_t gmCrc32(const void* data, size_t size)
{
    static const CrcTable crcTable;   // built once, thread-safe
    const uint32_t* table = crcTable.m_entries;
    uint32_t crc = 0xFFFFFFFFu;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Checks the instructions against the frame, constants and code size of their function. index must
// be valid. String and function indices inside the constants are not looked at here; ReadFunction
// checks those while loading.
bool gmValidateFunction(const gmLibImage& image, size_t index, std::string& reason)
{
    const gmLibFunction& fn = image.m_functions[index];
    if (fn.m_registers > kGmMaxRegisters)
        return Fail(reason, "too many registers");
    if (fn.m_params > fn.m_registers)
        return Fail(reason, "more params than registers");
    if (fn.m_code.empty())
        return Fail(reason, "empty function");
    for (size_t pc = 0; pc < fn.m_code.size(); ++pc)
    {
        uint32_t ins = fn.m_code[pc];
        int op = gmInsOp(ins);
        // Has to come before the gmOpTable lookup, which is indexed by the opcode.
        if (op >= GM_OP_COUNT)
            return Fail(reason, "unknown opcode");
        const gmOpInfo& info = gmOpTable[op];
        bool ok = true;
        switch (info.m_format)
        {
        case GM_FMT_ABC:
            ok = CheckField(fn, pc, info.m_a, gmInsA(ins), reason) &&
                 CheckField(fn, pc, info.m_b, gmInsB(ins), reason) &&
                 CheckField(fn, pc, info.m_c, gmInsC(ins), reason);
            break;
        case GM_FMT_ABX:
            ok = CheckField(fn, pc, info.m_a, gmInsA(ins), reason) &&
                 CheckField(fn, pc, info.m_b, gmInsBx(ins), reason);
            break;
        case GM_FMT_ASBX:
            ok = CheckField(fn, pc, info.m_a, gmInsA(ins), reason) &&
                 CheckField(fn, pc, info.m_b, gmInsSBx(ins), reason);
            break;
        case GM_FMT_SAX:
            ok = CheckField(fn, pc, info.m_a, gmInsSAx(ins), reason);
            break;
        }
        if (!ok)
            return false;
        // Some instructions use a run of registers starting at A, while CheckField saw only the
        // first. With 5 registers, A = 3 and a span of 2 just fits.
        if (info.m_span && gmInsA(ins) + info.m_span > fn.m_registers)
            return Fail(reason, "register outside the frame");
        // The window is A, one more register and B arguments: A = 3 with B = 2 needs at least 7
        // registers.
        if (info.m_callWindow && gmInsA(ins) + 2 + gmInsB(ins) > fn.m_registers)
            return Fail(reason, "call window outside the frame");
        // These two opcodes must be directly followed by a GM_OP_JMP, so neither can be the last
        // instruction.
        if ((op == GM_OP_FORLTK || op == GM_OP_FORLTKI) && (pc + 1 >= fn.m_code.size() || gmInsOp(fn.m_code[pc + 1]) != GM_OP_JMP))
            return Fail(reason, "loop step without its jump");
    }
    // Keeps execution from running straight on past the last instruction. The empty-function check
    // above is what makes back() valid.
    int last = gmInsOp(fn.m_code.back());
    if (last != GM_OP_RET && last != GM_OP_RETNULL && last != GM_OP_JMP)
        return Fail(reason, "function does not end in a return or jump");
    if (image.m_debug && fn.m_lines.size() != fn.m_code.size())
        return Fail(reason, "line table does not fit the code");
    return true;
}

// Returns true only after all checks have passed. On failure reason says why, and out may hold a
// partly filled image that should not be used. With checkCrc false the stored CRC is not compared,
// but the structural checks still run.
bool gmReadLibrary(const void* data, size_t size, bool checkCrc, gmLibImage& out, std::string& reason)
{
    out = gmLibImage();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // At least 20 bytes are needed. This covers the fixed header reads and the CRC bytes at the
    // end, and it keeps r.m_end from falling before the cursor once the trailer is cut off.
    if (size < kHeaderSize + kTrailerSize || !data)
        return Fail(reason, "truncated");
    if (std::memcmp(bytes, "QSL1", 4) != 0)
        return Fail(reason, "bad magic");
    Reader r{ bytes + 4, bytes + size };
    uint16_t version = 0, flags = 0;
    uint32_t total = 0;
    r.U16(version);
    r.U16(flags);
    r.U32(total);
    if (version != kGmLibVersion)
        return Fail(reason, "unsupported version");
    if (flags & ~kGmLibFlagDebug)
        return Fail(reason, "unknown flags");
    if (total > kGmLibMaxSize)
        return Fail(reason, "library too large");
    // An exact match, so both cut-off data and extra bytes at the end are refused.
    if (total != size)
        return Fail(reason, "length does not match the data");
    uint32_t storedCrc = uint32_t(bytes[size - 4]) | (uint32_t(bytes[size - 3]) << 8) |
                         (uint32_t(bytes[size - 2]) << 16) | (uint32_t(bytes[size - 1]) << 24);
    // The sum covers everything before it, including the header and the root index.
    if (checkCrc && gmCrc32(bytes, size - 4) != storedCrc)
        return Fail(reason, "bad CRC");
    out.m_debug = (flags & kGmLibFlagDebug) != 0;

    // The trailer is hidden while strings and functions are read, so none of their counts can
    // reach into it.
    r.m_end = bytes + size - kTrailerSize;
    uint32_t count;
    if (!r.U32(count) || count > r.Left() / 4)
        return Fail(reason, "bad string count");
    out.m_strings.resize(count);
    for (std::string& s : out.m_strings)
    {
        uint32_t length;
        if (!r.U32(length) || length > r.Left())
            return Fail(reason, "bad string length");
        s.assign(reinterpret_cast<const char*>(r.m_pos), length);
        r.m_pos += length;
    }

    // 16 bytes is the smallest function: name 4, params 2, registers 2, and two counts of 4.
    if (!r.U32(count) || count == 0 || count > kGmLibMaxFunctions || count > r.Left() / 16)
        return Fail(reason, "bad function count");
    out.m_functions.resize(count);
    for (gmLibFunction& fn : out.m_functions)
        if (!ReadFunction(r, out, count, fn, reason))
            return false;
    if (r.Left() != 0)
        return Fail(reason, "unexpected bytes after the functions");

    // Reopens the four bytes of the root index, still leaving out the CRC. The cursor is already
    // there because Left() was 0.
    r.m_end = bytes + size - 4;
    r.U32(out.m_root);
    if (out.m_root >= count)
        return Fail(reason, "bad root function index");
    // Comes last, when strings, constants and line tables are all in place.
    for (size_t i = 0; i < out.m_functions.size(); ++i)
        if (!gmValidateFunction(out, i, reason))
            return false;
    return true;
}

// Builds the library in a local vector and appends it to out only on success, so a false return
// leaves out as it was. Existing bytes in out are kept, and offsets count from the start of the
// new library.
bool gmWriteLibrary(const gmLibImage& image, std::vector<unsigned char>& out)
{
    if (image.m_functions.empty() || image.m_functions.size() > kGmLibMaxFunctions ||
        image.m_root >= image.m_functions.size())
        return false;
    std::vector<unsigned char> bytes;
    Writer w{ bytes };
    for (char c : { 'Q', 'S', 'L', '1' })  // (a range insert here trips a false GCC 12 overflow warning)
        bytes.push_back((unsigned char)c);
    w.U16(kGmLibVersion);
    w.U16(image.m_debug ? kGmLibFlagDebug : 0);
    w.U32(0);  // total length, patched below
    w.U32(uint32_t(image.m_strings.size()));
    for (const std::string& s : image.m_strings)
    {
        w.U32(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    w.U32(uint32_t(image.m_functions.size()));
    for (const gmLibFunction& fn : image.m_functions)
    {
        if (fn.m_constants.size() > kGmLibMaxConstants)
            return false;
        // Without debug data the function name is dropped, and the line table and locals below are
        // skipped, matching the early return in ReadFunction.
        w.U32(image.m_debug ? fn.m_name : kGmNoName);
        w.U16(fn.m_params);
        w.U16(fn.m_registers);
        w.U32(uint32_t(fn.m_code.size()));
        for (uint32_t ins : fn.m_code)
            w.U32(ins);
        w.U32(uint32_t(fn.m_constants.size()));
        for (const gmLibConstant& k : fn.m_constants)
        {
            w.U8(k.m_tag);
            w.U32(k.m_value);
        }
        if (!image.m_debug)
            continue;
        // The format needs one line per instruction before compression and holds the number of
        // locals in 16 bits.
        if (fn.m_lines.size() != fn.m_code.size() || fn.m_locals.size() > 0xFFFF)
            return false;
        size_t lengthAt = bytes.size();
        w.U32(0);
        uint32_t pc = 0, line = 0;
        for (size_t p = 0; p < fn.m_lines.size(); ++p)
        {
            if (p != 0 && fn.m_lines[p] == line)
                continue;
            w.Varint(uint32_t(p) - pc);
            w.Varint(ZigZag(int32_t(fn.m_lines[p] - line)));
            pc = uint32_t(p);
            line = fn.m_lines[p];
        }
        // The extra 4 leaves the length field itself out of the length.
        w.PutU32At(lengthAt, uint32_t(bytes.size() - lengthAt - 4));
        w.U16(uint32_t(fn.m_locals.size()));
        for (const gmLibLocal& l : fn.m_locals)
        {
            w.U32(l.m_name);
            w.U16(l.m_register);
            w.U32(l.m_startPc);
            w.U32(l.m_endPc);
        }
    }
    w.U32(image.m_root);
    // The 4 added here and below stands for the CRC, which is not in bytes yet but counts towards
    // the total.
    if (bytes.size() + 4 > kGmLibMaxSize)
        return false;
    // Offset 8 lies after the magic, version and flags. The total must be patched before the CRC
    // is computed, since the CRC covers it.
    w.PutU32At(8, uint32_t(bytes.size() + 4));
    w.U32(gmCrc32(bytes.data(), bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

namespace {

void Append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Adds at most 255 characters per call. vsnprintf returns the length it would have needed, so that
// value is capped before it is used as a size; a negative result adds nothing.
void Append(std::string& out, const char* fmt, ...)
{
    char buf[256];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n > 0)
        out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

// Writes piece by piece, so the length of s is not bound by the buffer in Append. The unsigned
// loop variable makes byte 0xE9 print as \xE9 without sign extension.
void AppendQuoted(std::string& out, const std::string& s)
{
    out += '"';
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F)
            Append(out, "\\x%02X", c);
        else
            out += char(c);
    }
    out += '"';
}

// Expects a string constant to hold a valid index into m_strings, as it does in an image from
// gmReadLibrary.
void AppendConstant(std::string& out, const gmLibImage& image, const gmLibConstant& k)
{
    switch (k.m_tag)
    {
    case GM_CONST_INT: Append(out, "%d", int32_t(k.m_value)); break;
    case GM_CONST_FLOAT:
    {
        float f;
        // Copies the bits, as a cast would convert the integer: 0x3FC00000 prints as 1.5f. %g
        // keeps six significant digits, so the text may be rounded.
        std::memcpy(&f, &k.m_value, 4);
        Append(out, "%gf", double(f));
        break;
    }
    case GM_CONST_STRING: AppendQuoted(out, image.m_strings[k.m_value]); break;
    case GM_CONST_FUNCTION: Append(out, "function #%u", k.m_value); break;
    default: out += "?"; break;
    }
}

// The pointer belongs to the image and lasts only while its strings are unchanged. An index past
// the table gives "?".
const char* NameOf(const gmLibImage& image, uint32_t name)
{
    return name < image.m_strings.size() ? image.m_strings[name].c_str() : "?";
}

}  // namespace

// Appends a listing to out, one header line per function followed by its instructions and locals.
// An unknown opcode is printed as raw hex, so one bad word does not stop the listing.
void gmDisassembleImage(const gmLibImage& image, std::string& out)
{
    for (size_t f = 0; f < image.m_functions.size(); ++f)
    {
        const gmLibFunction& fn = image.m_functions[f];
        Append(out, "function #%zu %s%s params=%u registers=%u constants=%zu\n", f, NameOf(image, fn.m_name),
               f == image.m_root ? " (root)" : "", fn.m_params, fn.m_registers, fn.m_constants.size());
        for (size_t pc = 0; pc < fn.m_code.size(); ++pc)
        {
            uint32_t ins = fn.m_code[pc];
            int op = gmInsOp(ins);
            if (op >= GM_OP_COUNT)
            {
                Append(out, "  %4zu  ??? %08X\n", pc, ins);
                continue;
            }
            const gmOpInfo& info = gmOpTable[op];
            std::string line;
            // An image without line tables has no entry here and gets the shorter layout.
            if (pc < fn.m_lines.size())
                Append(line, "  %4zu  [%4u]  %-12s", pc, fn.m_lines[pc], info.m_name);
            else
                Append(line, "  %4zu  %-12s", pc, info.m_name);
            int kIndex = -1;
            int jump = 0;
            bool isJump = false;
            // Prints one operand and remembers a constant index or jump distance for the note at
            // the end of the line. If an instruction had two constant operands, the later one
            // would be explained.
            auto field = [&](gmOperandKind kind, int value) {
                if (kind == GM_OPND_NONE)
                    return;
                if (kind == GM_OPND_REG)
                    Append(line, " r%d", value);
                else if (kind == GM_OPND_JUMP)
                {
                    isJump = true;
                    jump = value;
                    Append(line, " %+d", value);
                }
                else if (kind >= GM_OPND_KANY)
                {
                    kIndex = value;
                    Append(line, " k%d", value);
                }
                else
                    Append(line, " %d", value);
            };
            switch (info.m_format)
            {
            case GM_FMT_ABC:
                field(info.m_a, gmInsA(ins));
                field(info.m_b, gmInsB(ins));
                field(info.m_c, gmInsC(ins));
                break;
            case GM_FMT_ABX:
                field(info.m_a, gmInsA(ins));
                field(info.m_b, gmInsBx(ins));
                break;
            case GM_FMT_ASBX:
                field(info.m_a, gmInsA(ins));
                field(info.m_b, gmInsSBx(ins));
                break;
            case GM_FMT_SAX:
                field(info.m_a, gmInsSAx(ins));
                break;
            }
            if (kIndex >= 0 && size_t(kIndex) < fn.m_constants.size())
            {
                line += "  ; ";
                AppendConstant(line, image, fn.m_constants[size_t(kIndex)]);
            }
            else if (isJump)
                Append(line, "  ; to %lld", (long long)pc + 1 + jump);
            out += line;
            out += '\n';
        }
        for (const gmLibLocal& l : fn.m_locals)
            Append(out, "  local %s r%u pc %u..%u\n", NameOf(image, l.m_name), l.m_register, l.m_startPc, l.m_endPc);
    }
}
