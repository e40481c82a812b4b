#pragma once
// qv_net_message: one message of the engine's protocol, a big-endian qv_buffer whose first 9
// bytes are the header ("QV", version 5, id, flags, length) and the rest the payload, enciphered
// in place with a fresh RC4 stream over the `cipher_key` setting when flag bit 0 says so. A
// message is built or received on one thread and reaches another only through the network
// service's locked queue. Reads of the payload never leave it (qv_buffer's rule).

#include <gmMachine.h>

#include "core/qv_buffer.h"
#include "core/qv_string.h"

class qv_net_socket;

// The 9 header bytes as they travel.
struct message_header {
    unsigned char bytes[9];
};

class qv_net_message : public qv_buffer {
public:
    static constexpr unsigned short kVersion = 5;
    static constexpr unsigned int kHeaderSize = 9;
    // The largest payload the header can describe: 65,535 plain, 131,071 with flag bit 7.
    static constexpr unsigned int kMaxPayload = 131071;

    // Message ids.
    enum {
        kQueryFailed = 0x1000,
        kFile = 0x1012,
        kFileAnnounce = 0x1014,
        kLiveCode = 0x1016,
        kCreateAccount = 0x2002,
        kConnectAccount = 0x2004,
        kSubmitScore = 0x2006,
        kGetScores = 0x2008,
        kGetNews = 0x2010,
        kSubmitInfo = 0x2012,
        kDownloadResult = 0x3000
    };

    // 9 reserved zero bytes, the cursor behind them, big-endian writes, every field 0 or null.
    qv_net_message();

    // Completes a message whose id is set and whose payload is packed: writes the header over the
    // reserved bytes and, when asked, enciphers the payload. Returns 0 with a log line, leaving
    // the message unsendable, when the payload is larger than the header can say or when it is
    // to be enciphered and no key is set.
    int BuildHeader(unsigned short version, bool encipher);
    // Reads a received header into the fields; 1 when accepted (the bytes are then also the
    // message's first 9), 0 with a log line for a wrong magic or version.
    int SetHeader(message_header const* header);
    // Readies a received message: the cursor on the first payload byte, the payload deciphered
    // when the header says it is enciphered. 0 with a log line when no key is set to decipher.
    int Done();
    qv_net_message* SetFrom(qv_net_socket* socket) {
        m_from = socket;
        return this;
    }

    unsigned int PayloadSize() const { return GetSize() - kHeaderSize; }
    unsigned short Id() const { return m_id; }
    void Id(unsigned short id) { m_id = id; }
    unsigned int Length() const { return m_length; }
    unsigned short Version() const { return m_version; }
    bool Enciphered() const { return m_enciphered != 0; }
    bool Large() const { return m_large != 0; }
    qv_net_socket* From() const { return m_from; }

    // The community-server query this message answers: the reply function's name and the request
    // table, both held by the network service until the reply is dispatched; null otherwise.
    qv_string* Reply() const { return m_reply; }
    gmTableObject* Request() const { return m_request; }
    void Query(qv_string* reply, gmTableObject* request) {
        m_reply = reply;
        m_request = request;
        m_answersQuery = true;
    }
    bool AnswersQuery() const { return m_answersQuery; }

private:
    // Enciphers or deciphers the payload in place; false when no key is set.
    bool Cipher();

    unsigned char m_enciphered;
    unsigned char m_large;
    unsigned int m_length;
    unsigned short m_version;
    unsigned short m_id;
    qv_net_socket* m_from;
    qv_string* m_reply;
    gmTableObject* m_request;
    bool m_answersQuery;
};
