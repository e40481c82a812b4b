// The binary buffer: every Pack and Unpack in both byte orders, script values and tables, and
// refusal of short or hostile input; the file buffer's magic, read mode and single write.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/qv_buffer.h"
#include "core/qv_filebuffer.h"
#include "core/qv_script.h"
#include "core/qv_vector.h"
#include "data/qv_dat_file.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace {

// Checks the buffer by its bytes: a value is packed, the content is compared with a hand-written
// list, then the value is unpacked and compared. Malformed input goes straight from such a list to
// the reader. The cursor has to go back to 0 between packing and unpacking. Script values take
// their machine from the fixture's qv_script, and the file buffer tests work on real files in a
// fresh folder.
typedef std::vector<unsigned char> Bytes;

// Copies the whole content wherever the cursor stands, so the bytes can be checked before the
// rewind. A null data pointer gives an empty list.
Bytes Content(qv_buffer& buffer) {
    unsigned char const* data = buffer.GetData();
    return data ? Bytes(data, data + buffer.GetSize()) : Bytes();
}

// The bytes go in as a raw block, which adds no length and swaps nothing, so the content equals
// the list exactly. An empty list packs zero bytes.
void Fill(qv_buffer& buffer, Bytes const& bytes, bool big) {
    if (big) buffer.SetEndianOnWrite(GM_ENDIAN_BIG);
    buffer.Pack(reinterpret_cast<char const*>(bytes.data()), int(bytes.size()));
    buffer.Seek(0);
}

// One row of the round-trip table. The two lists are the exact content expected in each byte
// order; they are equal for single bytes, texts and raw blocks, which have nothing to swap.
struct NumberCase {
    char const* what;
    std::function<void(qv_buffer&)> pack;
    Bytes little;
    Bytes big;
    // Unpacks one value and tells whether it is the packed one.
    std::function<bool(qv_buffer&)> unpacksBack;
};

// The values make a wrong byte order or a lost sign visible: 0x1234 is 34 12 or 12 34, and -2 is
// FE FF FF FF or the reverse. The float 1.0 has the bits 3F800000. The casts matter, because the
// static type of the argument selects the Pack overload.
std::vector<NumberCase> NumberCases() {
    return {
        {"unsigned char", [](qv_buffer& b) { b.Pack((unsigned char)0xAB); }, {0xAB}, {0xAB},
         [](qv_buffer& b) { unsigned char v = 0; b.Unpack(v); return v == 0xAB; }},
        {"signed char", [](qv_buffer& b) { b.Pack((signed char)-2); }, {0xFE}, {0xFE},
         [](qv_buffer& b) { signed char v = 0; b.Unpack(v); return v == -2; }},
        {"unsigned short", [](qv_buffer& b) { b.Pack((unsigned short)0x1234); }, {0x34, 0x12},
         {0x12, 0x34},
         [](qv_buffer& b) { unsigned short v = 0; b.Unpack(v); return v == 0x1234; }},
        {"int", [](qv_buffer& b) { b.Pack(int(-2)); }, {0xFE, 0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF, 0xFE}, [](qv_buffer& b) { int v = 0; b.Unpack(v); return v == -2; }},
        {"unsigned int", [](qv_buffer& b) { b.Pack(0x01020304u); }, {4, 3, 2, 1}, {1, 2, 3, 4},
         [](qv_buffer& b) { unsigned int v = 0; b.Unpack(v); return v == 0x01020304u; }},
        {"float", [](qv_buffer& b) { b.Pack(1.0f); }, {0x00, 0x00, 0x80, 0x3F},
         {0x3F, 0x80, 0x00, 0x00},
         [](qv_buffer& b) { float v = 0; b.Unpack(v); return v == 1.0f; }},
        {"vector", [](qv_buffer& b) { b.Pack(qv_vector(1.0f, 2.0f, -1.0f, 0.5f)); },
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0xBF, 0, 0, 0, 0x3F},
         {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0xBF, 0x80, 0, 0, 0x3F, 0, 0, 0},
         [](qv_buffer& b) {
             // Each of the four floats is swapped by itself; their order x, y, z, w is the same in
             // both layouts.
             qv_vector v;
             b.Unpack(v);
             return v.x() == 1.0f && v.y() == 2.0f && v.z() == -1.0f && v.w() == 0.5f;
         }},
        {"text", [](qv_buffer& b) { b.Pack("hi"); }, {'h', 'i', 0}, {'h', 'i', 0},
         [](qv_buffer& b) { char const* t = nullptr; b.Unpack(t); return std::string(t) == "hi"; }},
        {"null text", [](qv_buffer& b) { b.Pack((char const*)nullptr); }, {0}, {0},
         [](qv_buffer& b) { char const* t = nullptr; b.Unpack(t); return std::string(t).empty(); }},
        {"raw bytes", [](qv_buffer& b) { b.Pack("\x01\x02\x03", 3); }, {1, 2, 3}, {1, 2, 3},
         [](qv_buffer& b) {
             // A refused block leaves the pointer null, so it is tested before any byte is read
             // through it.
             char const* d = nullptr;
             b.Unpack(d, 3);
             return d && d[0] == 1 && d[2] == 3;
         }},
        {"engine string", [](qv_buffer& b) { qv_string s("abc"); b.Pack(s); },
         {'a', 'b', 'c', 0}, {'a', 'b', 'c', 0},
         [](qv_buffer& b) { qv_string s; b.Unpack(s); return !(s != qv_string("abc")); }},
        {"string that never held text", [](qv_buffer& b) { qv_string s; b.Pack(s); }, {0}, {0},
         [](qv_buffer& b) { qv_string s; b.Unpack(s); return s.Size() == 0; }},
    };
}

TEST(BufferTest, PacksAndUnpacksEveryKindInBothByteOrders) {
    for (NumberCase const& c : NumberCases()) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (big ? " big-endian" : " little-endian"));
            qv_buffer buffer;
            // The order must be set before the first Pack, because it shapes the bytes as they are
            // written.
            if (big) buffer.SetEndianOnWrite(GM_ENDIAN_BIG);
            c.pack(buffer);
            EXPECT_EQ(big ? c.big : c.little, Content(buffer));
            buffer.Seek(0);
            EXPECT_TRUE(c.unpacksBack(buffer));
            EXPECT_EQ(0u, buffer.Left());
            // Reading exactly up to the end is no error: the flag rises only when a read wants
            // more than is left.
            EXPECT_FALSE(buffer.IsEndOfData());
        }
    }
}

// Every target starts at 7, so a zero afterwards was written by the failed read. The leftover
// bytes are used up too, so that a later read cannot start on a fragment.
TEST(BufferTest, ShortNumericReadsGiveZeroAndStopAtTheEnd) {
    struct Case {
        char const* what;
        Bytes bytes;
        std::function<long long(qv_buffer&)> read;
    };
    std::vector<Case> cases = {
        {"int from 3 bytes", {1, 2, 3}, [](qv_buffer& b) { int v = 7; b.Unpack(v); return (long long)v; }},
        {"unsigned from 3 bytes", {1, 2, 3},
         [](qv_buffer& b) { unsigned int v = 7; b.Unpack(v); return (long long)v; }},
        {"float from 2 bytes", {1, 2}, [](qv_buffer& b) { float v = 7; b.Unpack(v); return (long long)v; }},
        {"short from 1 byte", {1},
         [](qv_buffer& b) { unsigned short v = 7; b.Unpack(v); return (long long)v; }},
        {"byte from nothing", {}, [](qv_buffer& b) { unsigned char v = 7; b.Unpack(v); return (long long)v; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        qv_buffer buffer;
        Fill(buffer, c.bytes, false);
        EXPECT_EQ(0, c.read(buffer));
        EXPECT_EQ(0u, buffer.Left());
        EXPECT_TRUE(buffer.IsEndOfData());
    }
    qv_buffer vector;
    // Six bytes hold one float and half of the next: 00 00 80 3F gives x = 1, and the remaining
    // two cannot fill y. So y and w become 0 instead of keeping their 5.
    Fill(vector, {0, 0, 0x80, 0x3F, 0, 0}, false);
    qv_vector v(5, 5, 5, 5);
    vector.Unpack(v);
    EXPECT_EQ(1.0f, v.x());
    EXPECT_EQ(0.0f, v.y());
    EXPECT_EQ(0.0f, v.w());
}

TEST(BufferTest, RawBlocksAndTextsNeverReachPastTheContent) {
    qv_buffer buffer;
    Fill(buffer, {1, 2, 3, 4}, false);
    // The odd non-null start value proves that the refusal itself writes null. Asking for 5 bytes
    // of 4 yields nothing at all, not the 4 that exist, and moves the cursor to the end.
    char const* data = reinterpret_cast<char const*>(1);
    buffer.Unpack(data, 5);
    EXPECT_EQ(nullptr, data);
    EXPECT_TRUE(buffer.IsEndOfData());
    EXPECT_EQ(0u, buffer.Left());

    buffer.Seek(0);
    // Clears what the refused read left behind, so the negative length meets a buffer with four
    // bytes still to read.
    buffer.ClearEndOfData();
    buffer.Unpack(data, -1);
    EXPECT_EQ(nullptr, data);

    // A text that runs to the end of the content without a NUL still ends there.
    qv_buffer text;
    Fill(text, {'a', 'b', 0, 'c', 'd'}, false);
    char const* first = nullptr;
    char const* second = nullptr;
    text.Unpack(first).Unpack(second);
    EXPECT_STREQ("ab", first);
    EXPECT_STREQ("cd", second);
    qv_string tail;
    // Offset 3 is just past the NUL of "ab", so the engine string overload reads the same
    // unterminated tail as the pointer overload did.
    text.Seek(3);
    text.Unpack(tail);
    EXPECT_FALSE(tail != qv_string("cd"));
    EXPECT_EQ(0u, text.Left());
}

// Script values need the host's machine, which makes the strings and tables that Unpack reads.
class BufferValueTest : public ::testing::Test {
protected:
    gmMachine* Machine() { return host.Machine(); }
    // Tables belong to the machine's garbage collector, so the tests do not free them.
    gmTableObject* Table() { return Machine()->AllocTableObject(); }
    // Declared before host, so it is built first and destroyed last, and is in place while the
    // script host starts and ends.
    qv_test::LogCapture log;
    qv_script host;
};

TEST_F(BufferValueTest, TableOfOneEntryHasTheDocumentedLayoutInBothOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        gmTableObject* table = Table();
        table->Set(Machine(), "a", gmVariable(gmint32(5)));
        qv_buffer buffer;
        if (big) buffer.SetEndianOnWrite(GM_ENDIAN_BIG);
        buffer.Pack(table);
        // A 4-byte entry count, then key and value, each a tag byte followed by its data. Tag 3 is
        // a text ended by NUL and tag 1 an int, so a = 5 takes 4 + 3 + 5 = 12 bytes. Byte order
        // changes only the count and the int.
        Bytes little = {1, 0, 0, 0, 3, 'a', 0, 1, 5, 0, 0, 0};
        Bytes bigBytes = {0, 0, 0, 1, 3, 'a', 0, 1, 0, 0, 0, 5};
        EXPECT_EQ(big ? bigBytes : little, Content(buffer));
        buffer.Seek(0);
        gmTableObject* back = Table();
        buffer.Unpack(back);
        EXPECT_EQ(1, back->Count());
        EXPECT_EQ(5, back->Get(Machine(), "a").GetIntSafe());
    }
}

TEST_F(BufferValueTest, EveryValueKindRoundTripsAndOthersArriveAsNull) {
    gmTableObject* nested = Table();
    nested->Set(Machine(), "x", gmVariable(2.5f));
    gmTableObject* table = Table();
    // An integer key beside the text keys, so both kinds of key make the trip.
    table->Set(Machine(), gmint32(0), gmVariable(gmint32(-7)));
    table->Set(Machine(), "f", gmVariable(0.25f));
    table->Set(Machine(), "s", gmVariable(Machine()->AllocStringObject("text")));
    table->Set(Machine(), "t", gmVariable(nested));
    table->Set(Machine(), "u", gmVariable(host.User()));
    gmVariable value(table);
    qv_buffer buffer;
    buffer.Pack(value);
    // A marker behind the table: if any value were read with too many or too few bytes, 0x99 would
    // not be found here afterwards.
    buffer.Pack((unsigned char)0x99);
    buffer.Seek(0);
    gmVariable back;
    buffer.Unpack(back);
    gmTableObject* result = back.GetTableObjectSafe();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(-7, result->Get(gmint32(0)).GetIntSafe());
    EXPECT_EQ(0.25f, result->Get(Machine(), "f").GetFloatSafe());
    EXPECT_STREQ("text", result->Get(Machine(), "s").GetCStringSafe(""));
    gmTableObject* nestedBack = result->Get(Machine(), "t").GetTableObjectSafe();
    ASSERT_NE(nullptr, nestedBack);
    EXPECT_EQ(2.5f, nestedBack->Get(Machine(), "x").GetFloatSafe());
    // The user object travels as its tag alone and arrives as null (an absent entry).
    EXPECT_TRUE(result->Get(Machine(), "u").IsNull());
    // Five entries were set, and the one that arrives as null is not counted.
    EXPECT_EQ(4, result->Count());
    unsigned char after = 0;
    buffer.Unpack(after);
    EXPECT_EQ(0x99, after);
}

TEST_F(BufferValueTest, StringValuesOfEveryLengthAndOneCutShortArriveWhole) {
    // Lengths around the reader's quick scan of the first bytes, each followed by a value that
    // must still be found where it is.
    for (size_t length : {0u, 1u, 3u, 15u, 16u, 17u, 40u}) {
        std::string text(length, 'q');
        Bytes bytes = {3};
        bytes.insert(bytes.end(), text.begin(), text.end());
        // The first 0 ends the text; 1, 7, 0, 0, 0 is the int 7 in little-endian order.
        bytes.insert(bytes.end(), {0, 1, 7, 0, 0, 0});
        qv_buffer buffer;
        Fill(buffer, bytes, false);
        gmVariable back, after;
        buffer.Unpack(back).Unpack(after);
        // This compares pointers. The machine keeps one object for each distinct text, so the same
        // object means the same characters and length.
        EXPECT_EQ(Machine()->AllocStringObject(text.c_str()), back.GetStringObjectSafe()) << length;
        EXPECT_EQ(7, after.GetIntSafe()) << length;
        EXPECT_FALSE(buffer.IsEndOfData());
    }
    // A text without its NUL runs to the end of the content; a tag with nothing after it reads
    // as the empty text and ends the data.
    for (size_t length : {2u, 16u, 30u}) {
        std::string text(length, 'r');
        Bytes bytes = {3};
        bytes.insert(bytes.end(), text.begin(), text.end());
        qv_buffer buffer;
        Fill(buffer, bytes, false);
        gmVariable back;
        buffer.Unpack(back);
        EXPECT_EQ(text, back.GetCStringSafe("")) << length;
        EXPECT_EQ(0u, buffer.Left());
        // At least one character followed the tag, so running into the end is not a short read,
        // unlike the bare tag below.
        EXPECT_FALSE(buffer.IsEndOfData());
    }
    qv_buffer bare;
    Fill(bare, {3}, false);
    gmVariable empty;
    bare.Unpack(empty);
    // The fallback "none" would come back if the value were not a string, which tells an empty
    // text from null.
    EXPECT_STREQ("", empty.GetCStringSafe("none"));
    EXPECT_TRUE(bare.IsEndOfData());
}

TEST_F(BufferValueTest, FunctionsTravelAsTagAndOneZeroByteAndKeepTheStreamInStep) {
    gmFunctionObject* function = Machine()->AllocNativeFunction([](gmThread*) { return 0; });
    gmVariable value(function);
    qv_buffer buffer;
    buffer.Pack(value).Pack(0x11223344u);
    // Tag 5 and one zero byte stand for the function, and the number follows directly. The reader
    // has to consume that zero, or the number would be read one byte too early.
    EXPECT_EQ((Bytes{5, 0, 0x44, 0x33, 0x22, 0x11}), Content(buffer));
    buffer.Seek(0);
    // Starts as an int, so the null found later must come from Unpack.
    gmVariable back(gmint32(1));
    unsigned int after = 0;
    buffer.Unpack(back).Unpack(after);
    EXPECT_TRUE(back.IsNull());
    EXPECT_EQ(0x11223344u, after);
}

TEST_F(BufferValueTest, RefusesHostileTables) {
    // A count far beyond the content stops at the end of the data.
    qv_buffer huge;
    // The count claims 4294967295 entries, but the bytes hold just one, k = 1. The loop has to end
    // with the data, and the entry already read is kept.
    Fill(huge, {0xFF, 0xFF, 0xFF, 0xFF, 3, 'k', 0, 1, 1, 0, 0, 0}, false);
    gmTableObject* table = Table();
    huge.Unpack(table);
    EXPECT_EQ(1, table->Count());
    EXPECT_EQ(0u, huge.Left());

    // Entries whose key arrives as null are skipped.
    qv_buffer nullKey;
    // Two entries: a key with tag 0 and the value 9, then a key with tag 7 and the value 8. The
    // values must still be read past although their keys are dropped, or the next key would start
    // in the wrong place.
    Fill(nullKey, {2, 0, 0, 0, 0, 1, 9, 0, 0, 0, 7, 1, 8, 0, 0, 0}, false);
    gmTableObject* skipped = Table();
    nullKey.Unpack(skipped);
    EXPECT_EQ(0, skipped->Count());

    // Nesting beyond 32 tables arrives as null and the rest is not read.
    Bytes deep;
    for (int i = 0; i < 40; ++i) {
        // A table of one entry: count 1, key "n", then tag 4, which announces a table whose
        // content is whatever follows. Repeating the eight bytes puts each table inside the one
        // before.
        Bytes entry = {1, 0, 0, 0, 3, 'n', 0, 4};
        deep.insert(deep.end(), entry.begin(), entry.end());
    }
    qv_buffer nested;
    Fill(nested, deep, false);
    gmTableObject* top = Table();
    nested.Unpack(top);
    int depth = 0;
    for (gmTableObject* t = top; t; t = t->Get(Machine(), "n").GetTableObjectSafe()) ++depth;
    // The walk counts top itself, so the limit allows top and 31 tables below it; the next one is
    // null and ends the loop.
    EXPECT_EQ(32, depth);
    EXPECT_TRUE(nested.IsEndOfData());
    EXPECT_TRUE(log.Contains("nested too deep"));
}

TEST_F(BufferValueTest, PackWritesTablesNestedTooDeepAsNull) {
    gmTableObject* top = Table();
    gmTableObject* inner = top;
    // Forty links below top make a chain of 41 tables, well over the limit of 32.
    for (int i = 0; i < 40; ++i) {
        gmTableObject* next = Table();
        inner->Set(Machine(), "n", gmVariable(next));
        inner = next;
    }
    qv_buffer buffer;
    buffer.Pack(top);
    buffer.Seek(0);
    gmTableObject* back = Table();
    buffer.Unpack(back);
    int depth = 0;
    for (gmTableObject* t = back; t; t = t->Get(Machine(), "n").GetTableObjectSafe()) ++depth;
    EXPECT_EQ(32, depth);
    // Here the writer cut the chain with a null, so the stream is complete and is read to its last
    // byte. In the hostile case above, the reader has to abandon the rest.
    EXPECT_EQ(0u, buffer.Left());
    EXPECT_TRUE(log.Contains("nested too deep"));
}

// A file that cannot be opened gives an empty text, which fails against all three expected
// contents, as they start with QV.
std::string FileText(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileBufferTest, WritesTheMagicAndEachByteOnce) {
    std::string folder = qv_test::FreshFolder("filebuffer");
    struct Case {
        char const* name;
        bool flushFirst;
        std::string expected;
    };
    for (Case const& c : {Case{"empty", false, "QV"}, Case{"flushed", true, "QVab"},
                          Case{"unflushed", false, "QVab"}}) {
        SCOPED_TRACE(c.name);
        std::string path = folder + c.name;
        {
            // The inner block destroys out before file, the reverse of their declaration, so the
            // buffer can still write its remaining bytes through the file. The disk content is
            // read only after both are gone.
            qv_dat_file file(nullptr);
            ASSERT_EQ(1, file.Create(qv_string(path.c_str())));
            qv_filebuffer out(&file, true);
            // An expected text longer than the two magic bytes means there is content to pack; the
            // empty case shows that the magic is written even without any.
            if (c.expected.size() > 2) out.Pack("ab", 2);
            // After an early flush the end of the block must not write the same bytes again, which
            // would leave a second "ab" in the file.
            if (c.flushFirst) out.Flush();
        }
        EXPECT_EQ(c.expected, FileText(path));
    }
}

TEST(FileBufferTest, ReadModeLoadsTheWholeFileWithATrailingNul) {
    std::string path = qv_test::FreshFolder("filebuffer-read") + "ten";
    {
        std::ofstream out(path, std::ios::binary);
        out << "QV01234567";
    }
    qv_dat_file file(nullptr);
    ASSERT_EQ(1, file.Open(qv_string(path.c_str())));
    qv_filebuffer in(&file, false);
    // Ten bytes from the file and the added NUL at index 10. The magic stays in the content, and
    // the cursor starts on its Q.
    EXPECT_EQ(11u, in.GetSize());
    EXPECT_EQ(0, in.GetData()[10]);
    EXPECT_EQ(0u, in.Tell());
    EXPECT_EQ('Q', in.GetData()[0]);
}

}  // namespace
