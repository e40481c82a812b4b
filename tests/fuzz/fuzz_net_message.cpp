// Fuzz target: the engine's message reader. The first byte chooses the path. Odd: the rest is a
// message stream received by a connection in pieces (the second byte sets their size), cut into
// messages and dispatched by the network service as messages from a peer at 127.0.0.1 with live
// code on. Even: the rest is one community-server answer read as the query worker reads it (the
// first 9 bytes the header, the others the payload), then its payload read as a reply table and
// as a live code update. Nothing may be read past the bytes that came, whatever the header, the
// lengths, the strings or the nesting claim.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <desktop/settings.h>

#include "core/qv_script.h"
#include "data/qv_dat_code.h"
#include "network/qv_net_message.h"
#include "network/qv_network.h"

namespace {

struct Reader {
    qv_script host;
    qv_network network;
    Reader() {
        desktop::SetSetting("cipher_key", "0102030405");
        desktop::SetSetting("live_code_peers", "127.0.0.1");
        // Live code is turned on only once the service exists, so that nothing listens.
        network.Create(nullptr);
        desktop::SetSetting("live_code", "on");
    }
};

void Stream(Reader& reader, uint8_t const* data, size_t size) {
    if (size == 0) return;
    unsigned int const piece = 1u + data[0] % 97u;
    qv_net_socket_tcp* connection = new qv_net_socket_tcp(kTransferMessages);
    connection->Remote("127.0.0.1", 4000);
    reader.network.Server().AddSocket(connection);
    for (size_t at = 1; at < size; at += piece) {
        unsigned int const count = unsigned(size - at < piece ? size - at : piece);
        if (!connection->Consume(reinterpret_cast<char const*>(data + at), count)) break;
    }
    reader.network.Update();
    connection->Close();
    reader.network.Server().DeleteClosedSocket();
}

void Answer(uint8_t const* data, size_t size) {
    if (size < qv_net_message::kHeaderSize) return;
    qv_net_message message;
    message_header header;
    std::memcpy(header.bytes, data, qv_net_message::kHeaderSize);
    if (!message.SetHeader(&header)) return;
    message.Pack(reinterpret_cast<char const*>(data + qv_net_message::kHeaderSize),
                 int(size - qv_net_message::kHeaderSize));
    if (!message.Done()) return;
    gmVariable value;
    message.Unpack(value);
    message.Seek(qv_net_message::kHeaderSize);
    unsigned char kind = 0;
    qv_string name;
    message.Unpack(kind).Unpack(name);
    qv_dat_code code(nullptr, "code");
    code.Load(&message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Reader* reader = new Reader();
    if (size == 0) return 0;
    if (data[0] & 1)
        Stream(*reader, data + 1, size - 1);
    else
        Answer(data + 1, size - 1);
    gmMachine* machine = reader->host.Machine();
    machine->Execute(0);
    if (machine->GetCurrentMemoryUsage() > (64 << 20)) machine->CollectGarbage(true);
    return 0;
}
