// Peers against listeners of the test on 127.0.0.1 (the peer's port is the `live_code_port`
// setting): names, small files in one enciphered message, large files announced and then streamed
// one piece per pass, the failures and their lines, and the bounds on a peer that never answers
// or stops reading.
#include "net_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include "file_text.h"
#include "network/qv_net_peer.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test cannot move the time
// limits that are checked with it.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A listening socket of the test itself; the kernel queues at most backlog + 1 callers.
int TestListener(unsigned short port, int backlog, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without address reuse, bind can fail while an earlier connection on the same port is still
    // in TIME_WAIT.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Has to come before listen(): accepted sockets take their receive buffer from the listener. A
    // small one fills after a few kilobytes, which lets a test hold up the sender simply by not
    // reading.
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads from fd until `count` bytes came or the deadline passed.
std::string ReadBytes(int fd, size_t count, double seconds = 10) {
    std::string bytes;
    auto const deadline = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (bytes.size() < count && Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop check its deadline again even if nothing ever
        // arrives.
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[65536];
        // Never asks for more than is still missing. Bytes behind `count` stay in the socket for
        // the next call, as when an announce is read first and the streamed file after it.
        ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

// The message a receiver makes of the bytes (header, payload, Done with the test key).
bool Decode(std::string const& bytes, qv_net_message& into) {
    // Nine bytes are the header alone, which is a valid message with an empty payload; anything
    // shorter cannot be decoded.
    if (bytes.size() < 9) return false;
    message_header header;
    std::copy(bytes.begin(), bytes.begin() + 9, header.bytes);
    if (!into.SetHeader(&header)) return false;
    into.Pack(bytes.data() + 9, int(bytes.size() - 9));
    return into.Done() == 1;
}

class PeerTest : public net_test::NetTest {
protected:
    // The port setting is written before the peer is created, and both timeouts are cut to 200 ms
    // so that the tests of silent peers finish quickly. No listener is opened here: a test that
    // needs one calls Listener(), and until then a connect to the port is refused.
    void SetUp() override {
        NetTest::SetUp();
        port = qv_test::FreePort();
        desktop::SetSetting("live_code_port", std::to_string(port));
        desktop::SetSetting("connect_timeout_ms", "200");
        desktop::SetSetting("send_timeout_ms", "200");
        peer.Name(qv_string("fox"));
        peer.Create(nullptr);
        peer.Address("127.0.0.1");
    }
    void TearDown() override {
        peer.Delete();
        for (int fd : m_test) close(fd);
        NetTest::TearDown();
    }

    // The descriptor goes into m_test, so TearDown closes it and the tests do not.
    int Listener(int backlog = 8, int receiveBuffer = 0) {
        int fd = TestListener(port, backlog, receiveBuffer);
        m_test.push_back(fd);
        return fd;
    }
    // Waits up to 5 s for a caller. The accepted descriptor is also closed by TearDown, so a test
    // may ignore the result and leave the connection open and unread.
    int AcceptOne(int listener) {
        pollfd ready{listener, POLLIN, 0};
        poll(&ready, 1, 5000);
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        m_test.push_back(fd);
        return fd;
    }
    std::string FileOf(size_t size, char const* name) {
        std::string content(size, '\0');
        // The pattern repeats only after 256 bytes (5, 18, 31, ...) because 13 is odd. Content
        // shifted by any other distance therefore compares unequal, which a file of one repeated
        // byte would not show.
        for (size_t i = 0; i < size; ++i) content[i] = char((i * 13 + 5) & 0xff);
        qv_test::WriteFile(qv_test::TempPath(name), content);
        return content;
    }

    unsigned short port = 0;
    qv_net_peer peer;
    std::vector<int> m_test;
};

TEST_F(PeerTest, NamesAreTheAddressAColonAndThePort) {
    EXPECT_STREQ("192.168.1.17:8123", qv_net_peer::MakeName("192.168.1.17", 8123));
    // The longest IPv4 name: 15 characters of address, the colon and 5 digits make 21, or 22 with
    // the terminator.
    EXPECT_STREQ("255.255.255.255:65535", qv_net_peer::MakeName("255.255.255.255", 65535));
    EXPECT_EQ(int(port), peer.Port());
}

TEST_F(PeerTest, ASmallFileTravelsInOneEncipheredMessage) {
    int listener = Listener();
    std::string const content = FileOf(65000, "small.bin");
    // The kernel completes the connection from the listener's queue, so sending works before the
    // test accepts. No server pass runs in this test, so the whole message has to leave without
    // one.
    EXPECT_EQ(1, peer.SendFile(qv_string(qv_test::TempPath("small.bin").c_str()), qv_string("song.wav")));
    EXPECT_TRUE(log.Contains("network: new tcp connection to 127.0.0.1:" + std::to_string(port) + "\n"))
        << log.Text();
    int from = AcceptOne(listener);
    // Header (9), "song.wav" with its terminator (9) and the content (65000): 65018 bytes in all.
    std::string const bytes = ReadBytes(from, 9 + 9 + 65000);
    ASSERT_EQ(size_t(9 + 9 + 65000), bytes.size());
    EXPECT_EQ(1, bytes[6] & 1);  // enciphered
    qv_net_message message;
    ASSERT_TRUE(Decode(bytes, message));
    EXPECT_EQ(0x1012, message.Id());
    qv_string name;
    message.Unpack(name);
    EXPECT_FALSE(name != qv_string("song.wav"));
    // The file's bytes have no length of their own: whatever is left behind the name is the
    // content.
    EXPECT_EQ(content, std::string(reinterpret_cast<char const*>(message.GetData()) + message.Tell(),
                                   message.Left()));
    EXPECT_TRUE(peer.Connected());
    EXPECT_TRUE(network.PollSockets());
}

TEST_F(PeerTest, ALargeFileIsAnnouncedOnItsOwnConnectionThenStreamedPieceByPiece) {
    int listener = Listener();
    // Above the limit for a single message. The tests here place that limit between 65000 bytes,
    // sent whole, and 70000, which needs a connection of its own.
    size_t const size = 100000;
    std::string const content = FileOf(size, "large.bin");
    std::string const name(600, 'n');
    // Reading the next id does not use it up: the announce below must carry this same value.
    unsigned int const first = qv_net_peer::NextTransferId();
    std::string const path = qv_test::TempPath("large.bin");
    ASSERT_EQ(1, peer.SendFile(qv_string(path.c_str()), qv_string(name.c_str())));
    int from = AcceptOne(listener);
    // Header (9), transfer id (4), 600 characters and a terminator (601), file size (4): 618
    // bytes. Reading exactly that many keeps the announce apart from the raw bytes that follow on
    // the same connection.
    std::string const announce = ReadBytes(from, 9 + 4 + 601 + 4);
    qv_net_message message;
    ASSERT_TRUE(Decode(announce, message));
    EXPECT_EQ(0x1014, message.Id());
    unsigned int id = 0, announced = 0;
    qv_string sentName;
    message.Unpack(id).Unpack(sentName).Unpack(announced);
    EXPECT_EQ(first, id);
    EXPECT_EQ(size, announced);
    EXPECT_EQ(600u, sentName.Size());
    ASSERT_EQ(1u, peer.Transfers().size());
    qv_net_filetransfer* transfer = peer.Transfers()[0];
    EXPECT_EQ(kTransferFile, peer.Connections()[0]->TransferType());
    // The file's bytes follow, one piece per pass, and the connection closes after the last.
    for (unsigned int pass = 1; pass <= 4; ++pass) {
        Server().Update();
        // m_count counts file bytes only, not the announce. The last piece is cut to what remains,
        // and four passes must cover all 100000 bytes, so a piece has to be at least 25000 bytes
        // or the loop needs more passes.
        EXPECT_EQ(std::min<size_t>(pass * qv_net_server::kFilePiece, size), transfer->m_count);
    }
    EXPECT_EQ(content, ReadBytes(from, size));
    Server().Update();
    char byte;
    // Zero means an orderly end of the stream: no stray byte follows the file.
    EXPECT_EQ(0, recv(from, &byte, 1, 0));
    EXPECT_TRUE(peer.Connections().empty());

    // Transfer ids count up by one per announce, whichever peer sends.
    qv_net_peer hare;
    hare.Create(nullptr);
    hare.Address("127.0.0.1");
    ASSERT_EQ(1, hare.SendFile(qv_string(path.c_str()), qv_string(name.c_str())));
    ASSERT_EQ(1, peer.SendFile(qv_string(path.c_str()), qv_string(name.c_str())));
    EXPECT_EQ(first + 1, hare.Transfers()[0]->m_id);
    // Index 1, because the record of the finished transfer stays in the peer's list after its
    // connection is gone.
    EXPECT_EQ(first + 2, peer.Transfers()[1]->m_id);
    // TearDown only knows the fixture's own peer, so this one is deleted here.
    hare.Delete();
}

TEST_F(PeerTest, FailuresSayWhatWentWrong) {
    // Nothing listens yet.
    qv_net_message message;
    message.Id(0x1016);
    EXPECT_EQ(0, peer.SendMessage(&message, nullptr));
    EXPECT_TRUE(log.Contains("network: connect failed (error ")) << log.Text();
    EXPECT_TRUE(log.Contains("network: could not connect to peer")) << log.Text();
    log.Clear();
    EXPECT_EQ(0, peer.SendFile(qv_string(qv_test::TempPath("missing.bin").c_str()), qv_string("x")));
    // The log is compared as a whole: with nothing listening, a connect would have added its own
    // line, so the file must be opened before any connection is tried.
    EXPECT_EQ((std::vector<std::string>{"network: can't open file " + qv_test::TempPath("missing.bin") + "\n"}),
              log.Messages());
    log.Clear();
    FileOf(70000, "big.bin");
    EXPECT_EQ(0, peer.SendFile(qv_string(qv_test::TempPath("big.bin").c_str()), qv_string("big")));
    EXPECT_TRUE(log.Contains("network: could not open a new connection to peer")) << log.Text();

    // Once the only connection carries a file, no message can go.
    Listener();
    ASSERT_EQ(1, peer.SendFile(qv_string(qv_test::TempPath("big.bin").c_str()), qv_string("big")));
    log.Clear();
    qv_net_message after;
    after.Id(0x1016);
    // The listener would accept another caller, yet the log holds only this refusal: while a
    // connection exists, SendMessage does not open a second one.
    EXPECT_EQ(0, peer.SendMessage(&after, nullptr));
    EXPECT_EQ((std::vector<std::string>{"network: not connected\n"}), log.Messages());
}

TEST_F(PeerTest, APeerThatNeverAnswersCostsAtMostTheConnectTimeout) {
    int listener = Listener(0);
    // Fill the listener's queue: later callers get no answer at all.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because the callers that find the queue full get no answer and would
        // otherwise hold up the test.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        m_test.push_back(fd);
    }
    (void)listener;
    qv_net_message message;
    message.Id(0x1016);
    auto const start = Clock::now();
    EXPECT_EQ(0, peer.SendMessage(&message, nullptr));
    double const took = SecondsSince(start);
    // The lower bound shows that the call really waited out its 200 ms and was not refused at
    // once; the upper one shows that it did not sit through the kernel's own, much longer
    // connection retries.
    EXPECT_GE(took, 0.15);
    EXPECT_LT(took, 1.0);
    // On Linux, 110 is ETIMEDOUT.
    EXPECT_TRUE(log.Contains("network: connect failed (error 110)")) << log.Text();
}

TEST_F(PeerTest, APeerThatStopsReadingDoesNotStallFrames) {
    int listener = Listener(8, 4096);
    // 8388608 bytes, far more than the sockets can buffer with a 4096-byte receive buffer, so the
    // stream must get stuck before its end.
    FileOf(8 << 20, "stream.bin");
    ASSERT_EQ(1, peer.SendFile(qv_string(qv_test::TempPath("stream.bin").c_str()), qv_string("s")));
    AcceptOne(listener);  // and never read
    qv_net_filetransfer* transfer = peer.Transfers()[0];
    double longest = 0;
    int passes = 0;
    // The pass limit ends the loop if the stuck connection is never given up; the check after it
    // then fails instead of the test hanging.
    while (!peer.Connections().empty() && passes < 1000) {
        auto const start = Clock::now();
        Server().Update();
        longest = std::max(longest, SecondsSince(start));
        ++passes;
    }
    EXPECT_TRUE(peer.Connections().empty());
    EXPECT_LT(transfer->m_count, 8u << 20);
    // A pass may wait for the 200 ms send timeout; the rest is room for a loaded machine.
    EXPECT_LT(longest, 0.5);
    // On Linux, 11 is EAGAIN: the socket took no more bytes.
    EXPECT_TRUE(log.Contains("network: send failed (error 11)")) << log.Text();
    EXPECT_TRUE(log.Contains("network: send error")) << log.Text();
}

}  // namespace
