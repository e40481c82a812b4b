// The protocol message: its 9-byte header for each length range, plain and enciphered, the
// refusals of a sender (oversized payload, no key) and of a reader (magic, version), payloads
// read back as they were packed, and hostile payloads read without leaving the message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <desktop/settings.h>

#include "core/qv_script.h"
#include "data/qv_dat_code.h"
#include "log_capture.h"
#include "net_fixture.h"
#include "network/qv_net_message.h"

namespace {

// The header is two magic bytes, a two-byte version, a two-byte id, the flags and a two-byte
// length, high bytes first. The message must already hold these 9 bytes.
std::vector<unsigned char> Header(qv_net_message& message) {
    return std::vector<unsigned char>(message.GetData(), message.GetData() + 9);
}

// The message as a receiver rebuilds it from the bytes: header, payload, Done.
bool Receive(std::string const& bytes, qv_net_message& into) {
    // The order matters: the header is checked first and a refused one stops before any payload is
    // packed, then Done completes the message and makes it ready to read from its start. `bytes`
    // must hold at least 9 bytes.
    message_header header;
    std::copy(bytes.begin(), bytes.begin() + 9, header.bytes);
    if (!into.SetHeader(&header)) return false;
    into.Pack(bytes.data() + 9, int(bytes.size() - 9));
    return into.Done() == 1;
}

// Sets a key for every test, so those that need a missing key clear it themselves. `log` collects
// what the code under test reports, and `host` supplies the script machine that tables and strings
// are allocated from.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::ResetSettings();
        desktop::SetSetting("cipher_key", "0102030405");
    }
    void TearDown() override { desktop::ResetSettings(); }

    qv_test::LogCapture log;
    qv_script host;
};

TEST_F(MessageTest, HeaderCarriesEachPayloadLengthAndAReaderRestoresIt) {
    // The length has 17 bits: 16 in the last two bytes and the top one in flag 0x80. So 65536
    // (0x10000) gives flag 0x80 with length bytes 0 and 0, and 131071 (0x1FFFF) gives 0x80 with FF
    // FF.
    struct Case {
        unsigned int payload;
        unsigned char flags;
        unsigned char lengthHigh, lengthLow;
    } const cases[] = {
        {0, 0x00, 0x00, 0x00},          {1, 0x00, 0x00, 0x01},
        {65535, 0x00, 0xFF, 0xFF},      {65536, 0x80, 0x00, 0x00},
        {131071, 0x80, 0xFF, 0xFF},
    };
    for (Case const& c : cases) {
        for (bool encipher : {false, true}) {
            SCOPED_TRACE(std::to_string(c.payload) + (encipher ? " enciphered" : " plain"));
            qv_net_message message;
            message.Id(0x1016);
            std::string const payload(c.payload, 'x');
            message.Pack(payload.data(), int(payload.size()));
            ASSERT_EQ(1, message.BuildHeader(5, encipher));
            // Bit 0 marks an enciphered payload and combines with the large flag: 65536 bytes
            // enciphered give 0x81.
            unsigned char const flags = c.flags | (encipher ? 1 : 0);
            EXPECT_EQ((std::vector<unsigned char>{'Q', 'V', 0, 5, 0x10, 0x16, flags, c.lengthHigh,
                                                  c.lengthLow}),
                      Header(message));
            // The size is the same in both modes, so enciphering must not pad or lengthen the
            // payload.
            EXPECT_EQ(c.payload + 9, message.GetSize());
            EXPECT_EQ(message.GetSize(), message.Tell());

            std::string const bytes(reinterpret_cast<char const*>(message.GetData()),
                                    message.GetSize());
            qv_net_message back;
            ASSERT_TRUE(Receive(bytes, back));
            EXPECT_EQ(c.payload, back.Length());
            EXPECT_EQ(0x1016, back.Id());
            EXPECT_EQ(encipher, back.Enciphered());
            EXPECT_EQ(c.payload >= 65536, back.Large());
            // After Done the read position stands just past the header, so the first Unpack gets
            // the first payload byte.
            EXPECT_EQ(9u, back.Tell());
            if (c.payload > 0) {
                EXPECT_EQ(payload, std::string(reinterpret_cast<char const*>(back.GetData()) + 9,
                                               back.PayloadSize()));
            }
        }
    }
    EXPECT_EQ("", log.Text());
}

TEST_F(MessageTest, EncipheredPayloadReadsBackAsPackedAndOnlyFlagBitZeroDiffers) {
    gmMachine* machine = host.Machine();
    // Packs the same values into each message, so any difference between the two comes from the
    // enciphering alone.
    auto pack = [&](qv_net_message& message) {
        gmTableObject* table = machine->AllocTableObject();
        table->Set(machine, "score", gmVariable(42));
        table->Set(machine, "nick", gmVariable(machine->AllocStringObject("fox")));
        gmVariable value(table);
        message.Id(0x2006);
        message.Pack((unsigned char)7).Pack(0xDEADBEEFu).Pack(2.5f).Pack("hare").Pack(value);
        // Raw bytes with a NUL among them. The count is given by hand here and again when
        // unpacking, as the reader asks for 4 bytes.
        message.Pack("\x01\x02\x00\x03", 4);
    };
    qv_net_message plain, enciphered;
    pack(plain);
    pack(enciphered);
    ASSERT_EQ(1, plain.BuildHeader(5, false));
    ASSERT_EQ(1, enciphered.BuildHeader(5, true));
    std::vector<unsigned char> plainHeader = Header(plain);
    // Setting bit 0 in the plain header must give the enciphered one exactly, so id, version and
    // length stay readable without the key.
    plainHeader[6] |= 1;
    EXPECT_EQ(plainHeader, Header(enciphered));
    // Guards against a flag that is set while the payload still travels in plain form.
    EXPECT_NE(std::string(reinterpret_cast<char const*>(plain.GetData()) + 9, plain.PayloadSize()),
              std::string(reinterpret_cast<char const*>(enciphered.GetData()) + 9,
                          enciphered.PayloadSize()));

    qv_net_message back;
    ASSERT_TRUE(Receive(std::string(reinterpret_cast<char const*>(enciphered.GetData()),
                                    enciphered.GetSize()),
                        back));
    unsigned char kind = 0;
    unsigned int number = 0;
    float real = 0;
    qv_string name;
    gmVariable value;
    // Values must be unpacked in the order and with the types they were packed, ending with the
    // raw bytes. Left() being 0 at the end shows that the reader used up exactly what the sender
    // wrote.
    back.Unpack(kind).Unpack(number).Unpack(real).Unpack(name).Unpack(value);
    char const* rest = nullptr;
    back.Unpack(rest, 4);
    EXPECT_EQ(7, kind);
    EXPECT_EQ(0xDEADBEEFu, number);
    EXPECT_EQ(2.5f, real);
    EXPECT_FALSE(name != qv_string("hare"));
    ASSERT_TRUE(value.IsTable());
    EXPECT_EQ(42, value.GetTableObjectSafe()->Get(machine, "score").GetIntSafe());
    EXPECT_STREQ("fox", value.GetTableObjectSafe()->Get(machine, "nick").GetCStringSafe(""));
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(std::string("\x01\x02\x00\x03", 4), std::string(rest, 4));
    EXPECT_EQ(0u, back.Left());
}

TEST_F(MessageTest, SendersRefuseWhatCannotTravel) {
    qv_net_message large;
    // One byte more than the 17-bit length can express (131071).
    std::string const payload(131072, 'x');
    large.Pack(payload.data(), int(payload.size()));
    EXPECT_EQ(0, large.BuildHeader(5, false));
    EXPECT_EQ((std::vector<std::string>{"network: message too large\n"}), log.Messages());
    // The first byte is still 0 and not 'Q', so a refused message has no header that could be sent
    // by mistake.
    EXPECT_EQ(0, large.GetData()[0]);

    log.Clear();
    desktop::SetSetting("cipher_key", "");
    qv_net_message secret;
    secret.Pack("password");
    // Without a key the build fails rather than falling back to plain text. The same message can
    // still be built plain afterwards, so the refusal does not spoil it.
    EXPECT_EQ(0, secret.BuildHeader(5, true));
    EXPECT_TRUE(log.Contains("no cipher_key setting")) << log.Text();
    EXPECT_TRUE(secret.BuildHeader(5, false));

    // Nor can a reader decipher without the key.
    desktop::SetSetting("cipher_key", "0102030405");
    // Built while the key is set, since enciphering needs it. The key is removed only for the
    // reader.
    std::string const bytes = net_test::Bytes(0x1016, "payload", true);
    desktop::SetSetting("cipher_key", "");
    qv_net_message back;
    EXPECT_FALSE(Receive(bytes, back));
}

TEST_F(MessageTest, ReadersRefuseAWrongMagicOrVersion) {
    // The magic is case-sensitive, and the version is read from both bytes, high first: 1 * 256 +
    // 5 = 261. The explicit count of 9 keeps the NUL bytes in each string.
    struct Case {
        std::string header;
        char const* logged;
    } const cases[] = {
        {std::string("QW\0\5\x10\x16\0\0\0", 9), "network: wrong magic header bytes\n"},
        {std::string("qv\0\5\x10\x16\0\0\0", 9), "network: wrong magic header bytes\n"},
        {std::string("QV\0\4\x10\x16\0\0\0", 9), "network: wrong protocol version: 4\n"},
        {std::string("QV\1\5\x10\x16\0\0\0", 9), "network: wrong protocol version: 261\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.logged);
        log.Clear();
        qv_net_message message;
        EXPECT_FALSE(Receive(c.header, message));
        // Comparing the whole list also proves that a refusal logs one line and no more.
        EXPECT_EQ((std::vector<std::string>{c.logged}), log.Messages());
    }
}

// Whatever a header or payload claims, a reader gets zeros or empty texts past the end and
// never reads beyond the bytes that came (the sanitizer build checks the "never").
TEST_F(MessageTest, HostilePayloadsAreReadWithinTheMessage) {
    // Each level takes 10 bytes: the table tag 4, an entry count of 1, then an int key of 1 whose
    // value is the next level. A single zero byte ends the innermost one, so 40 levels make 401
    // bytes.
    auto deep = [](int depth) {
        std::string bytes;
        for (int i = 0; i < depth; ++i) bytes += std::string("\x04\0\0\0\x01\x01\0\0\0\x01", 10);
        return bytes + std::string(1, '\0');
    };
    // A null `logged` means the log is not checked for that row.
    struct Case {
        char const* what;
        std::string payload;
        char const* logged;
    } const cases[] = {
        {"string without its NUL", std::string("\x03noend", 6), nullptr},
        {"table claiming 4 billion entries", std::string("\x04\xFF\xFF\xFF\xFF\x01\0\0\0\x01", 10),
         nullptr},
        {"int cut short", std::string("\x01\0\0", 3), nullptr},
        {"tables nested 40 deep", deep(40), "tables nested too deep"},
        {"unknown tag", std::string("\x09\x01\x02", 3), nullptr},
        {"function tag at the end", std::string("\x05", 1), nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        // The length field may also claim more than came: a datagram or an HTTP reply is read
        // as what arrived.
        std::string bytes = net_test::Bytes(0x2011, c.payload);
        // Byte 7 is the high half of the length, so the 6-byte string case now claims 0xFF06 =
        // 65286 bytes. Receive must still accept it, and the reads below must stop at the real
        // end.
        bytes[7] = char(0xFF);
        qv_net_message message;
        ASSERT_TRUE(Receive(bytes, message));
        gmVariable value;
        message.Unpack(value);
        gmVariable after;
        // A second read after the bad value must give null or 0, and the two reads together must
        // leave nothing over, whatever the first one made of its bytes.
        message.Unpack(after);
        EXPECT_TRUE(after.IsNull() || (after.IsInt() && after.GetInt() == 0));
        EXPECT_EQ(0u, message.Left());
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
    }

    // A live code block claiming more bytes than the message holds loads nothing.
    qv_net_message code;
    // The block's size field says 16 but only 3 bytes follow. The literal is split because "abc"
    // would otherwise be taken as more hex digits of \x10.
    ASSERT_TRUE(Receive(net_test::Bytes(0x1016, std::string("\0\0\0\x10" "abc", 7)), code));
    qv_dat_code block(nullptr, "code");
    block.Load(&code);
    // The block must stay empty rather than keep the 3 bytes that did come.
    EXPECT_FALSE(block.HasCode());
    EXPECT_TRUE(log.Contains("larger than its data")) << log.Text();
}

}  // namespace
