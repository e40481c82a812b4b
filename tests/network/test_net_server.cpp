// The socket server on 127.0.0.1: accepting (one per pass), a message stream cut into messages
// however the bytes arrive, refused headers closing their connection, closed and reset peers,
// raw file connections, HTTP connections handing their bytes to a request, the connection cap,
// a failed accept renewing its listener, and the datagram form on a socket of its own.
#include "net_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/qv_dat_file.h"
#include "file_text.h"
#include "network/qv_net_http_request.h"
#include "network/qv_net_peer.h"
#include "temp_folder.h"

namespace {

using net_test::Bytes;
using net_test::SendAll;

class ServerTest : public net_test::NetTest {};

TEST_F(ServerTest, APassWithoutSocketsDoesNothing) {
    EXPECT_EQ(0, Server().Update());
    unsigned short port = Listen();
    ASSERT_NE(0, port);
    EXPECT_EQ(0, Server().Update());  // a listener with no caller: nothing ready
    EXPECT_EQ("", log.Text());
}

TEST_F(ServerTest, MessagesAreQueuedWholeHoweverTheStreamIsCut) {
    unsigned short port = Listen();
    ASSERT_NE(0, port);
    int client = Client(port);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(log.Contains("network: new tcp connection from 127.0.0.1:")) << log.Text();

    std::string const first = Bytes(0x1012, std::string("first\0", 6) + std::string(100000, 'a'));
    std::string const empty = Bytes(0x1014, "");
    std::string const third = Bytes(0x1016, "third");
    // The header split in the middle, then the rest of the first message (larger than one
    // receive) together with a whole empty message and the start of the third.
    ASSERT_TRUE(SendAll(client, first.substr(0, 4)));
    Pass();
    EXPECT_TRUE(Taken().empty());
    ASSERT_TRUE(SendAll(client, first.substr(4) + empty + third.substr(0, 11)));
    std::vector<qv_net_message*> got;
    ASSERT_TRUE(net_test::Until([&] { return got.size() == 2; }, [&] {
        Pass();
        for (qv_net_message* message : Taken()) got.push_back(message);
    }));
    ASSERT_TRUE(SendAll(client, third.substr(11)));
    ASSERT_TRUE(net_test::Until([&] { return got.size() == 3; }, [&] {
        Pass();
        for (qv_net_message* message : Taken()) got.push_back(message);
    }));
    EXPECT_EQ(0x1012, got[0]->Id());
    EXPECT_EQ(first.size(), got[0]->GetSize());
    EXPECT_EQ(std::string(first), std::string(reinterpret_cast<char const*>(got[0]->GetData()),
                                              got[0]->GetSize()));
    EXPECT_EQ(9u, got[0]->Tell());
    EXPECT_EQ(0x1014, got[1]->Id());
    EXPECT_EQ(0u, got[1]->PayloadSize());
    EXPECT_EQ(0x1016, got[2]->Id());
    for (qv_net_message* message : got) {
        ASSERT_NE(nullptr, message->From());
        EXPECT_STREQ("127.0.0.1", message->From()->RemoteAddress());
        EXPECT_EQ(port, message->From()->LocalPort());
        delete message;
    }
}

TEST_F(ServerTest, AnEmptyMessageIsQueuedWithItsHeader) {
    int client = Client(Listen());
    ASSERT_TRUE(SendAll(client, Bytes(0x1014, "")));
    Pass();
    std::vector<qv_net_message*> got = Taken();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0u, got[0]->PayloadSize());
    delete got[0];
}

TEST_F(ServerTest, ARefusedHeaderClosesItsConnectionWhichIsReapedNextPass) {
    int client = Client(Listen());
    ASSERT_EQ(1u, Connections().size());
    std::string const name =
        qv_net_peer::MakeName(Connections()[0]->RemoteAddress(), Connections()[0]->RemotePort());
    log.Clear();
    ASSERT_TRUE(SendAll(client, std::string("XX\0\5\x10\x16\0\0\0", 9)));
    Pass();
    EXPECT_EQ((std::vector<std::string>{"network: wrong magic header bytes\n",
                                        "network: connection closed from " + name + "\n"}),
              log.Messages());
    EXPECT_EQ(2u, Server().Sockets().size());  // closed, waiting in the open list
    EXPECT_EQ(0, Server().Update());
    EXPECT_EQ(1u, Server().Sockets().size());
    char byte;
    EXPECT_EQ(0, recv(client, &byte, 1, 0));  // the server hung up
}

TEST_F(ServerTest, APeerThatClosesOrResetsIsNotAFailure) {
    unsigned short port = Listen();
    int closing = Client(port);
    int resetting = Client(port);
    ASSERT_EQ(2u, Connections().size());
    log.Clear();
    shutdown(closing, SHUT_RDWR);
    linger hard = {1, 0};
    setsockopt(resetting, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(resetting);
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), resetting), m_clients.end());
    ASSERT_TRUE(net_test::Until([&] { return Connections().empty(); }, [&] { Pass(); }));
    EXPECT_FALSE(log.Contains("failed")) << log.Text();
    EXPECT_EQ(2u, log.Messages().size()) << log.Text();
    for (std::string const& line : log.Messages())
        EXPECT_EQ(0u, line.find("network: connection closed from 127.0.0.1:")) << line;
}

TEST_F(ServerTest, OneAcceptEndsThePassAndTheOthersWaitForTheNext) {
    unsigned short port = Listen();
    int first = Client(port);
    ASSERT_TRUE(SendAll(first, Bytes(0x1016, "a")));
    int second = net_test::Connect(port);
    m_clients.push_back(second);
    // Both the new caller and the first connection's message are ready; the accept comes first
    // in the list and ends the pass.
    std::vector<pollfd> polled{{Server().Sockets()[0]->Descriptor(), POLLIN, 0},
                               {Server().Sockets()[1]->Descriptor(), POLLIN, 0}};
    while (poll(polled.data(), 2, 5000) > 0 && !(polled[0].revents && polled[1].revents)) {
    }
    EXPECT_EQ(1, Server().Update());
    EXPECT_EQ(2u, Connections().size());
    EXPECT_TRUE(Taken().empty());
    EXPECT_EQ(1, Server().Update());
    std::vector<qv_net_message*> got = Taken();
    ASSERT_EQ(1u, got.size());
    delete got[0];
}

TEST_F(ServerTest, ARawFileConnectionTakesExactlyTheAnnouncedBytes) {
    int client = Client(Listen());
    qv_net_socket* connection = Connections()[0];
    std::string const path = qv_test::TempPath("received.bin");
    qv_net_filetransfer transfer;
    transfer.m_size = 5000;
    transfer.m_file = new qv_dat_file(nullptr);
    ASSERT_TRUE(transfer.m_file->Create(qv_string(path.c_str())));
    transfer.m_connection = static_cast<qv_net_socket_tcp*>(connection);
    connection->TransferType(kTransferFile);
    connection->FileTransfer(&transfer);
    std::string const content(6000, 'f');
    ASSERT_TRUE(SendAll(client, content.substr(0, 3000)));
    Pass();
    EXPECT_EQ(3000u, transfer.m_count);
    ASSERT_TRUE(SendAll(client, content.substr(3000)));
    ASSERT_TRUE(net_test::Until([&] { return connection->State() == 0; }, [&] { Pass(); }));
    EXPECT_EQ(5000u, transfer.m_count);
    Server().Update();  // reaped: the record forgets its connection and closes its file
    EXPECT_EQ(nullptr, transfer.m_connection);
    EXPECT_EQ(std::string(5000, 'f'), qv_test::ReadFile(path));
}

TEST_F(ServerTest, AnHttpConnectionHandsItsBytesToItsRequest) {
    unsigned short port = Listen(kTransferHttp);
    int client = Client(port);
    ASSERT_EQ(kTransferHttp, Connections()[0]->TransferType());
    ASSERT_TRUE(SendAll(client, "GET /www/ HTTP/1.1\r\nHost: x\r\n\r\n"));
    Pass();
    // No web server answers for this port: its request says so and the connection goes.
    EXPECT_TRUE(log.Contains("http server error: no server found\n"));
    EXPECT_TRUE(Connections().empty());
    EXPECT_TRUE(Taken().empty());
}

TEST_F(ServerTest, ConnectionsBeyondTheCapAreClosedAtAccept) {
    desktop::SetSetting("web_max_connections", "2");
    unsigned short port = Listen(kTransferHttp);
    Client(port);
    Client(port);
    int third = Client(port);
    EXPECT_EQ(2u, Connections().size());
    EXPECT_TRUE(log.Contains("network: too many connections on port " + std::to_string(port)))
        << log.Text();
    char byte;
    EXPECT_EQ(0, recv(third, &byte, 1, 0));
}

TEST_F(ServerTest, AFailedAcceptRenewsTheListenerAndItsHolder) {
    unsigned short port = Listen();
    qv_net_socket* listener = Server().Sockets()[0];
    listener->Holder(&listener);
    // A listener whose descriptor is no longer a socket is always readable and fails its accept;
    // its port is free again for the renewed one.
    int const file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(file, listener->Descriptor());
    close(file);
    log.Clear();
    EXPECT_EQ(0, Server().Update());
    EXPECT_TRUE(log.Contains("network: accept failed (error ")) << log.Text();
    ASSERT_NE(nullptr, listener);
    EXPECT_NE(Server().Sockets()[0], listener);
    Server().Update();  // the old listener is reaped; the holder names the new one
    ASSERT_EQ(1u, Server().Sockets().size());
    EXPECT_EQ(Server().Sockets()[0], listener);
    EXPECT_EQ(2, listener->State());
    EXPECT_EQ(port, listener->LocalPort());
    EXPECT_GE(Client(port), 0);
    EXPECT_EQ(1u, Connections().size());
}

TEST_F(ServerTest, DatagramsBecomeMessagesOfTheirSender) {
    unsigned short port = qv_test::FreePort();
    qv_net_socket_udp* socket = new qv_net_socket_udp();
    ASSERT_TRUE(socket->Open());
    ASSERT_TRUE(socket->Bind(port));
    Server().AddSocket(socket);
    int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_clients.push_back(sender);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(port);
    auto send = [&](std::string const& bytes) {
        sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&target),
               sizeof target);
    };
    send("QV\0\5\x10\x16\0\0");  // 8 bytes: ignored
    Pass();
    EXPECT_EQ("", log.Text());
    send(std::string("QW\0\5\x10\x16\0\0\0", 9));
    Pass();
    EXPECT_TRUE(Taken().empty());
    log.Clear();
    send(Bytes(0x1016, std::string("\x02runner\0", 8), true));
    Pass();
    std::vector<qv_net_message*> got = Taken();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1016, got[0]->Id());
    unsigned char kind = 0;
    qv_string name;
    got[0]->Unpack(kind).Unpack(name);
    EXPECT_EQ(2, kind);
    EXPECT_FALSE(name != qv_string("runner"));
    EXPECT_EQ(static_cast<qv_net_socket*>(socket), got[0]->From());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0u, log.Messages()[0].find("network: new udp message from 127.0.0.1:"));
    // One line of its own: the log adds no line end, so the next message would run on.
    EXPECT_EQ(log.Messages()[0].size() - 1, log.Messages()[0].find('\n'));
    delete got[0];
}

}  // namespace
