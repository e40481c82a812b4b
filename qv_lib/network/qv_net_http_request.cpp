#include "network/qv_net_http_request.h"

qv_net_http_request::qv_net_http_request(int port)
    : m_receivedTotal(0), m_buffered(0), m_buffer(), m_connection(nullptr), m_port(port) {}

// Nothing parses the bytes yet, so they are consumed as they come.
int qv_net_http_request::HandleReceived(unsigned long count) {
    m_receivedTotal += static_cast<unsigned int>(count);
    m_buffered = 0;
    return 1;
}

void qv_net_http_request::EndRequest() {
    m_receivedTotal = 0;
    m_buffered = 0;
}
