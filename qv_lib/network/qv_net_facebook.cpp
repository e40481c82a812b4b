/*
 * Stores the latest status text and a single feed entry, and raises a flag for each once it has
 * been given.
 */
#include "network/qv_net_facebook.h"

qv_net_facebook::qv_net_facebook() : m_statusChanged(false), m_status(""), m_feedPending(false) {
    for (qv_string& text : m_feed) text = "";
}

void qv_net_facebook::Status(qv_string& text) {
    m_statusChanged = true;
    m_status = text;
}

// There is no queue: a second call overwrites all eight slots. Texts from the third on are stored
// as given, so a reader must not URL-decode them.
void qv_net_facebook::PublishFeed(qv_string& text0, qv_string& text1, qv_string& text2,
                                  qv_string& text3, qv_string& text4, qv_string& text5,
                                  qv_string& text6, qv_string& text7) {
    m_feedPending = true;
    m_feed[0] = text0.UrlEncode();
    m_feed[1] = text1.UrlEncode();
    m_feed[2] = text2;
    m_feed[3] = text3;
    m_feed[4] = text4;
    m_feed[5] = text5;
    m_feed[6] = text6;
    m_feed[7] = text7;
}
