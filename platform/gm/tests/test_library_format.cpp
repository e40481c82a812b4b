// The library format: writer and reader agree byte for byte, and the reader refuses every
// kind of malformed library before anything could run it.
#include "gmCompiler.h"
#include "gmLibImage.h"
#include "gmOpcodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds small libraries in memory, damages them in one chosen way and checks that the reader
// turns each down for the expected reason, while sound ones come back unchanged. Sample gives the
// base image, Write turns it into bytes and Read passes those to the reader, keeping only the
// verdict and the reason. Damage goes either into the image before Write or into the bytes
// afterwards; in the second case Reseal has to be the last step. The closing tests start from
// compiled source instead, to cover more of the format.
uint32_t ABC(int op, int a = 0, int b = 0, int c = 0) { return gmEncodeABC(op, a, b, c); }

// A small valid library: strings "x" and "print", one function that reads a global and returns it.
gmLibImage Sample(bool debug = false)
{
    gmLibImage image;
    image.m_debug = debug;
    image.m_strings = { "x", "print" };
    gmLibFunction fn;
    fn.m_params = 1;
    // Registers 0 to 3 are valid, so the refusal cases use 4 as the first one outside.
    fn.m_registers = 4;
    // Jump offsets count from the following instruction. The JMPF at pc 1 with offset 1 lands on 1
    // + 1 + 1 = 3, the RETNULL, so a false value skips the RET at pc 2.
    fn.m_code = { gmEncodeABx(GM_OP_GETG, 1, 0), gmEncodeAsBx(GM_OP_JMPF, 1, 1), ABC(GM_OP_RET, 1), ABC(GM_OP_RETNULL) };
    // One constant of each kind, in an order the refusal cases rely on: index 0 is a string, 1 an
    // integer, 2 a function, and 3 is the first index out of range.
    fn.m_constants = { { GM_CONST_STRING, 0 }, { GM_CONST_INT, 7 }, { GM_CONST_FUNCTION, 0 } };
    if (debug)
    {
        fn.m_name = 1;
        // One line number per instruction. The repeated 1 and the gap to 3 give the line table
        // something to compress, and 300 does not fit in 7 bits, so it needs a longer varint.
        fn.m_lines = { 1, 1, 3, 300 };
        // The fields are name index, register, first pc and end pc. The end is exclusive: 4 equals
        // the code size and is accepted, while 5 is refused further down.
        fn.m_locals = { { 0, 0, 0, 4 } };
    }
    image.m_functions.push_back(fn);
    return image;
}

std::vector<unsigned char> Write(const gmLibImage& image)
{
    std::vector<unsigned char> bytes;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(gmWriteLibrary(image, bytes));
    return bytes;
}

// Overwrites four bytes in place, lowest byte first: 0x01000001 becomes 01 00 00 01. The vector
// must already reach at + 4.
void PutU32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (unsigned char)(v >> (8 * i));
}

// Recomputes the CRC after a deliberate change, so the reader gets past it to the fault.
void Reseal(std::vector<unsigned char>& b)
{
    // The last four bytes hold the checksum of everything before them. The position comes from the
    // current size, so bytes must be inserted before this runs, and a buffer shorter than four
    // bytes would make the subtraction wrap.
    PutU32(b, b.size() - 4, gmCrc32(b.data(), b.size() - 4));
}

// The decoded image is dropped, so tests that need its contents call gmReadLibrary themselves.
// Passing false for crc leaves only the structural checks.
bool Read(const std::vector<unsigned char>& b, std::string& reason, bool crc = true)
{
    gmLibImage image;
    return gmReadLibrary(b.data(), b.size(), crc, image, reason);
}

TEST(LibraryFormat, WriterAndReaderRoundTrip)
{
    for (bool debug : { false, true })
    {
        SCOPED_TRACE(debug);
        gmLibImage image = Sample(debug);
        std::vector<unsigned char> bytes = Write(image);
        EXPECT_EQ(0, std::string(bytes.begin(), bytes.begin() + 4).compare("QSL1"));
        // Bytes 8 to 11 hold the total size, lowest byte first, counting the header and the
        // trailing checksum.
        EXPECT_EQ(bytes.size(), size_t(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24));
        gmLibImage back;
        std::string reason;
        ASSERT_TRUE(gmReadLibrary(bytes.data(), bytes.size(), true, back, reason)) << reason;
        EXPECT_EQ(debug, back.m_debug);
        EXPECT_EQ(image.m_strings, back.m_strings);
        ASSERT_EQ(1u, back.m_functions.size());
        const gmLibFunction& f = back.m_functions[0];
        EXPECT_EQ(image.m_functions[0].m_code, f.m_code);
        EXPECT_EQ(image.m_functions[0].m_lines, f.m_lines);
        // Without debug data the function comes back with the no-name marker rather than index 0,
        // which would be a real string.
        EXPECT_EQ(debug ? 1u : kGmNoName, f.m_name);
        EXPECT_EQ(1, f.m_params);
        EXPECT_EQ(4, f.m_registers);
        ASSERT_EQ(3u, f.m_constants.size());
        EXPECT_EQ(GM_CONST_INT, f.m_constants[1].m_tag);
        EXPECT_EQ(7u, f.m_constants[1].m_value);
        EXPECT_EQ(debug ? 1u : 0u, f.m_locals.size());
        // Writing the decoded image again must give identical bytes, which also covers fields not
        // compared one by one above.
        EXPECT_EQ(bytes, Write(back));
    }
}

TEST(LibraryFormat, CrcIsTheIeeePolynomial)
{
    // The published check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(0xCBF43926u, gmCrc32("123456789", 9));
    // With no input the initial value and the final inversion cancel out, leaving 0.
    EXPECT_EQ(0u, gmCrc32("", 0));
}

// Images the writer encodes faithfully but the reader must refuse.
TEST(LibraryFormat, RefusesImagesTheVmCouldNotRunSafely)
{
    struct Case
    {
        const char* m_name;
        std::function<void(gmLibImage&)> m_change;
        // Only a fragment of the message, so the reader may add details around it.
        const char* m_reason;
    };
    // The return type is spelled out because plain deduction would return a copy, and the edits
    // below would then never reach the image.
    auto code = [](gmLibImage& i) -> std::vector<uint32_t>& { return i.m_functions[0].m_code; };
    // Each change makes one fault and keeps the rest valid. Jump limits follow from the four
    // instructions: offset 2 at pc 1 reaches 4, one past the end, and offset -2 at pc 0 reaches
    // -1.
    const Case cases[] = {
        { "register outside the frame", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_MOVE, 4, 0); }, "register outside" },
        { "source register outside", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_ADD, 0, 1, 200); }, "register outside" },
        { "jump past the end", [&](gmLibImage& i) { code(i)[1] = gmEncodeAsBx(GM_OP_JMPF, 1, 2); }, "jump outside" },
        { "jump before the start", [&](gmLibImage& i) { code(i)[0] = gmEncodeSAx(GM_OP_JMP, -2); }, "jump outside" },
        { "foreach registers outside", [&](gmLibImage& i) { code(i)[1] = gmEncodeAsBx(GM_OP_FOREACH_NEXT, 0, -2); },
          "register outside" },
        { "call window outside", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_CALL, 1, 2); }, "call window" },
        { "this-call window outside", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_THISCALL, 3, 0, 0); }, "call window" },
        { "constant index out of range", [&](gmLibImage& i) { code(i)[0] = gmEncodeABx(GM_OP_LOADK, 0, 3); },
          "constant index" },
        { "global name not a string", [&](gmLibImage& i) { code(i)[0] = gmEncodeABx(GM_OP_GETG, 0, 1); }, "wrong kind" },
        { "member key not a string", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_GETDOT, 0, 0, 2); }, "wrong kind" },
        { "arithmetic constant a function", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_SUBK, 0, 0, 2); }, "wrong kind" },
        { "unknown opcode", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_COUNT); }, "unknown opcode" },
        { "loop counter outside", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTK, 4, 1, 1);
              // The jump back from pc 1 to pc 0 is valid, which leaves the counter in register 4
              // as the only fault. The loop cases below add the same jump for the same reason.
              code(i)[1] = gmEncodeSAx(GM_OP_JMP, -2); }, "register outside" },
        { "loop step a string", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTK, 0, 0, 1);
              // The second operand is the constant index of the step and the third that of the
              // limit. Here the step is constant 0, the string.
              code(i)[1] = gmEncodeSAx(GM_OP_JMP, -2); }, "wrong kind" },
        { "loop limit a function", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTK, 0, 1, 2);
              code(i)[1] = gmEncodeSAx(GM_OP_JMP, -2); }, "wrong kind" },
        { "loop step index out of range", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTK, 0, 3, 1);
              code(i)[1] = gmEncodeSAx(GM_OP_JMP, -2); }, "constant index" },
        { "loop step not before a jump", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTK, 0, 1, 1); },
          "loop step without" },
        { "loop step last", [&](gmLibImage& i) { code(i)[3] = ABC(GM_OP_FORLTK, 0, 1, 1); }, "loop step without" },
        { "int loop step a string", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTKI, 0, 0, 1);
              code(i)[1] = gmEncodeSAx(GM_OP_JMP, -2); }, "wrong kind" },
        { "int loop limit a string", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTKI, 0, 1, 0);
              // The limit is constant 0, the string, while the step stays an integer.
              code(i)[1] = gmEncodeSAx(GM_OP_JMP, -2); }, "wrong kind" },
        { "int loop step not before a jump", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTKI, 0, 1, 1); },
          "loop step without" },
        { "loop jump outside", [&](gmLibImage& i) { code(i)[0] = ABC(GM_OP_FORLTK, 0, 1, 1);
              // From pc 1 an offset of 3 leads to 5, beyond the four instructions, while the loop
              // step itself is valid.
              code(i)[1] = gmEncodeSAx(GM_OP_JMP, 3); }, "jump outside" },
        { "unused operand set", [&](gmLibImage& i) { code(i)[3] = ABC(GM_OP_RETNULL, 1); }, "unused operand" },
        { "falls off the end", [&](gmLibImage& i) { code(i)[3] = gmEncodeAsBx(GM_OP_LOADINT, 0, 1); }, "does not end" },
        { "ends in a conditional jump", [&](gmLibImage& i) { code(i)[3] = gmEncodeAsBx(GM_OP_JMPT, 0, -1); }, "does not end" },
        { "empty function", [&](gmLibImage& i) { code(i).clear(); }, "empty" },
        { "params above registers", [](gmLibImage& i) { i.m_functions[0].m_params = 5; }, "params" },
        { "registers above 250", [](gmLibImage& i) { i.m_functions[0].m_registers = 251; }, "too many registers" },
        { "string constant index", [](gmLibImage& i) { i.m_functions[0].m_constants[0].m_value = 2; }, "string index" },
        { "function constant index", [](gmLibImage& i) { i.m_functions[0].m_constants[2].m_value = 1; }, "function index" },
        { "unknown constant tag", [](gmLibImage& i) { i.m_functions[0].m_constants[1].m_tag = 4; }, "tag" },
        { "function name index", [](gmLibImage& i) { i.m_debug = true; i.m_functions[0].m_name = 9;
              // Sample() without debug data has no line numbers, so the debug cases supply one per
              // instruction; otherwise the missing lines could be refused before the fault under
              // test.
              i.m_functions[0].m_lines = { 1, 1, 1, 1 }; }, "name index" },
        { "local register outside", [](gmLibImage& i) { i.m_debug = true; i.m_functions[0].m_lines = { 1, 1, 1, 1 };
              i.m_functions[0].m_locals = { { 0, 4, 0, 1 } }; }, "local register" },
        { "local range past the code", [](gmLibImage& i) { i.m_debug = true; i.m_functions[0].m_lines = { 1, 1, 1, 1 };
              // The range runs from 2 to 5, but the code ends at 4.
              i.m_functions[0].m_locals = { { 0, 0, 2, 5 } }; }, "local range" },
        { "local name index", [](gmLibImage& i) { i.m_debug = true; i.m_functions[0].m_lines = { 1, 1, 1, 1 };
              // Name index 7 lies beyond the two strings in the table.
              i.m_functions[0].m_locals = { { 7, 0, 0, 1 } }; }, "local name" },
    };
    {
        // Shows first that the unchanged sample and both loop forms are accepted. Without this, a
        // case below could pass because its starting image was already refused.
        std::string reason;
        ASSERT_TRUE(Read(Write(Sample()), reason)) << reason;
        gmLibImage loop = Sample(); // the counted-loop form the code generator emits
        code(loop)[0] = ABC(GM_OP_FORLTK, 0, 1, 1);
        // This jump stays in place for the second loop form, so only the instruction at pc 0 is
        // replaced there.
        code(loop)[1] = gmEncodeSAx(GM_OP_JMP, -2);
        ASSERT_TRUE(Read(Write(loop), reason)) << reason;
        code(loop)[0] = ABC(GM_OP_FORLTKI, 0, 1, 1);
        ASSERT_TRUE(Read(Write(loop), reason)) << reason;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        // A new sample for each case keeps one fault from carrying over into the next.
        gmLibImage image = Sample();
        c.m_change(image);
        std::vector<unsigned char> bytes;
        // The writer has to accept the faulty image, so that the refusal is known to come from the
        // reader.
        ASSERT_TRUE(gmWriteLibrary(image, bytes));
        std::string reason;
        EXPECT_FALSE(Read(bytes, reason));
        EXPECT_NE(std::string::npos, reason.find(c.m_reason)) << reason;
    }
}

TEST(LibraryFormat, RefusesBadHeadersCountsAndLineTables)
{
    const std::vector<unsigned char> good = Write(Sample());
    const std::vector<unsigned char> debug = Write(Sample(true));
    // Offset of the debug line table's length: header 12, strings 4 + (4+1) + (4+5),
    // function count 4, name/params/registers 8, code 4 + 16, constants 4 + 15.
    const size_t lineTable = 12 + 18 + 4 + 8 + 20 + 19;
    struct Case
    {
        const char* m_name;
        // Chooses the starting bytes: the line table cases need the library with debug data, the
        // others the plain one.
        bool m_debug;
        std::function<void(std::vector<unsigned char>&)> m_change;
        const char* m_reason;
    };
    // The fixed offsets follow the layout of the plain sample: string count at 12, first string
    // length at 16, function count at 12 + 18 = 30, instruction count at 30 + 4 + 8 = 42 and
    // constant count at 42 + 20 = 62. The root index and the checksum take the last eight bytes,
    // so the trailing byte is inserted in front of them and the stored length is raised to match.
    const Case cases[] = {
        { "magic", false, [](std::vector<unsigned char>& b) { b[3] = '2'; }, "bad magic" },
        { "version", false, [](std::vector<unsigned char>& b) { b[4] = 2; }, "version" },
        { "flags", false, [](std::vector<unsigned char>& b) { b[6] = 2; }, "flags" },
        { "length short of the data", false, [](std::vector<unsigned char>& b) { PutU32(b, 8, uint32_t(b.size() - 1)); },
          "length" },
        { "length beyond 16 MB", false, [](std::vector<unsigned char>& b) { PutU32(b, 8, 0x01000001); }, "too large" },
        { "trailing byte", false, [](std::vector<unsigned char>& b) { b.insert(b.end() - 8, 0); PutU32(b, 8, uint32_t(b.size())); },
          "unexpected bytes" },
        { "huge string count", false, [](std::vector<unsigned char>& b) { PutU32(b, 12, 0xFFFFFFFF); }, "string count" },
        { "string length past the end", false, [](std::vector<unsigned char>& b) { PutU32(b, 16, 0x7FFFFFFF); }, "string length" },
        { "no functions", false, [](std::vector<unsigned char>& b) { PutU32(b, 30, 0); }, "function count" },
        { "huge function count", false, [](std::vector<unsigned char>& b) { PutU32(b, 30, 0xFFFF); }, "function count" },
        { "huge instruction count", false, [](std::vector<unsigned char>& b) { PutU32(b, 42, 0x40000000); }, "instruction count" },
        { "huge constant count", false, [](std::vector<unsigned char>& b) { PutU32(b, 62, 0x10000); }, "constant count" },
        { "line table longer than the data", true,
          [&](std::vector<unsigned char>& b) { PutU32(b, lineTable, 0x1000); }, "line table length" },
        { "line table not starting at pc 0", true, [&](std::vector<unsigned char>& b) { b[lineTable + 4] = 1; }, "line table" },
        { "line table entry past the code", true, [&](std::vector<unsigned char>& b) { b[lineTable + 6] = 9; }, "outside the code" },
        { "line table repeating a pc", true, [&](std::vector<unsigned char>& b) { b[lineTable + 6] = 0; }, "line table" },
        { "line table varint unfinished", true,
          [&](std::vector<unsigned char>& b) {
              // In a varint a set high bit says that another byte follows. Setting it from the
              // first line number to the end of the seven-byte table leaves a number without a
              // last byte.
              for (size_t i = 5; i < 11; ++i)
                  b[lineTable + i] = 0x80;
          },
          "line table" },
        { "root out of range", false, [](std::vector<unsigned char>& b) { PutU32(b, b.size() - 8, 1); }, "root" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        std::vector<unsigned char> bytes = c.m_debug ? debug : good;
        c.m_change(bytes);
        // Has to follow the change, since a case may alter the size and with it the place of the
        // checksum.
        Reseal(bytes);
        std::string reason;
        EXPECT_FALSE(Read(bytes, reason));
        EXPECT_NE(std::string::npos, reason.find(c.m_reason)) << reason;
    }
}

TEST(LibraryFormat, RefusesEveryTruncationAndABadCrc)
{
    std::vector<unsigned char> bytes;
    std::string error;
    int line;
    const std::string source = "global f = function(a, b) { return a + b * 2; };\nt = { 1, \"two\", x = 3.5 };\n"
                               "foreach (k and v in t) { print(k, v); }\n";
    ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), true, bytes, error, line)) << error;
    std::string reason;
    ASSERT_TRUE(Read(bytes, reason)) << reason;
    // Stops one short of the full size, as the complete library was accepted just above.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_FALSE(Read(cut, reason, true)) << n;
        // With the checksum off, the length and structure checks must notice the cut by
        // themselves.
        EXPECT_FALSE(Read(cut, reason, false)) << n;
    }
    gmLibImage none;
    EXPECT_FALSE(gmReadLibrary(nullptr, 0, true, none, reason));
    std::vector<unsigned char> flipped = bytes;
    // The middle of the file lies past the header, so the magic and length still match and the
    // checksum gives the reason.
    flipped[bytes.size() / 2] ^= 0x10;
    EXPECT_FALSE(Read(flipped, reason));
    EXPECT_EQ("bad CRC", reason);
}

// With the CRC off (as fuzzing runs), any single damaged byte either is refused or yields a
// library that passes every check; under the sanitizers nothing reads outside the input.
TEST(LibraryFormat, DamagedBytesAreRefusedOrStillValid)
{
    std::vector<unsigned char> bytes;
    std::string error;
    int line;
    const std::string source = "x = 1; global g = function(t) { foreach (v in t) { if (v > 2) break; } return t[0]; };\n"
                               "g({ 1, 2, 3 }); this.m = `s` + 1.5;\n";
    ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), true, bytes, error, line)) << error;
    int accepted = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Flips the lowest bit, the highest bit or all bits: 0x02 becomes 0x03, 0x82 or 0xFD. No
        // mask is zero, so the byte is different each time.
        for (unsigned char mask : { 0x01, 0x80, 0xFF })
        {
            std::vector<unsigned char> b = bytes;
            b[i] ^= mask;
            gmLibImage image;
            std::string reason;
            // The checksum is off because it would refuse the damage before the structural checks
            // were reached.
            if (!gmReadLibrary(b.data(), b.size(), false, image, reason))
                continue;
            ++accepted;
            // Runs the validator again on each function of an accepted image, so the reader cannot
            // let through code that the validator would refuse.
            for (size_t f = 0; f < image.m_functions.size(); ++f)
                EXPECT_TRUE(gmValidateFunction(image, f, reason)) << reason;
        }
    }
    // Guards against an empty pass: if every damaged copy were refused, the check inside the loop
    // would never run.
    EXPECT_GT(accepted, 0);   // e.g. changed constant values
}

}  // namespace
