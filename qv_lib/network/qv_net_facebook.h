#pragma once
// qv_net_facebook: what the game wants to post to a social network, held by the network service
// and reached by scripts as its `Facebook` object: the latest status text and one feed entry of
// eight texts, each with a flag that stays set once given. Nothing in the engine reads them yet.
// Used on the thread that runs the scripts.

#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_net_facebook : public qv_scr_object {
public:
    static const int typeID = 48;
    static constexpr int kFeedTexts = 8;

    qv_net_facebook();

    int TypeID() override { return typeID; }

    void Status(qv_string& text);
    qv_string& Status() { return m_status; }
    // Replaces the pending feed entry; the first two texts (links) are kept URL-encoded.
    void PublishFeed(qv_string& text0, qv_string& text1, qv_string& text2, qv_string& text3,
                     qv_string& text4, qv_string& text5, qv_string& text6, qv_string& text7);

    bool StatusChanged() const { return m_statusChanged; }
    bool FeedPending() const { return m_feedPending; }
    qv_string const& FeedText(int index) const { return m_feed[index]; }

private:
    bool m_statusChanged;
    qv_string m_status;
    bool m_feedPending;
    qv_string m_feed[kFeedTexts];
};
