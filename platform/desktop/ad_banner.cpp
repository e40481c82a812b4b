/*
 * Acts as an ad banner without a network: setters record or trace what they are given, and a fresh
 * ad request becomes a task on the main run loop. That task picks the next size, stores it and
 * then tells the delegate. Tasks hold a weak reference to m_self instead of the banner, so
 * destroying the banner with requests pending is harmless.
 */
#include "desktop/ad_banner.h"

#include <cstdio>

#include "desktop/run_loop.h"
#include "desktop/trace.h"

namespace desktop {

// Before C++17 a static constexpr array used through a pointer, as in requestFreshAd, needs this
// definition outside the class.
constexpr int AdBanner::kAdSizes[2][2];

std::unique_ptr<AdBanner> AdBanner::requestBannerViewWithDelegate(AdBannerDelegate* delegate) {
    return std::unique_ptr<AdBanner>(new AdBanner(delegate));
}

AdBanner::AdBanner(AdBannerDelegate* delegate)
    : View("adView"), m_delegate(delegate), m_adWidth(kAdSizes[0][0]), m_adHeight(kAdSizes[0][1]),
      m_self(std::make_shared<AdBanner*>(this)) {
    Trace("created");
    // The client asks for its key and controller once it exists; the key itself stays unsaid.
    if (m_delegate) {
        // These calls run inside the constructor, before the caller of
        // requestBannerViewWithDelegate holds the banner.
        m_delegate->adApplicationKey();
        m_delegate->adViewControllerForPresentingModalView();
        Trace("key asked");
    }
    m_frame.width = float(m_adWidth);
    m_frame.height = float(m_adHeight);
}

AdBanner::~AdBanner() { *m_self = nullptr; }

void AdBanner::setAlpha(float alpha) {
    char text[32];
    std::snprintf(text, sizeof text, "alpha %.2f", alpha);
    Trace(text);
}

void AdBanner::setOpaque(bool opaque) { Trace(std::string("opaque ") + (opaque ? "1" : "0")); }

namespace {

std::string FrameText(Frame const& frame) {
    char text[96];
    std::snprintf(text, sizeof text, "frame %g %g %g %g", frame.x, frame.y, frame.width, frame.height);
    return text;
}

}  // namespace

void AdBanner::setFrame(Frame const& frame) {
    m_frame = frame;
    Trace(FrameText(frame));
}

void AdBanner::animateFrame(std::string const& animation, double seconds, Frame const& frame) {
    // The stored frame is the final one at once; frame() never reports a place in between.
    m_frame = frame;
    char text[64];
    std::snprintf(text, sizeof text, " animated %s %g", animation.c_str(), seconds);
    Trace(FrameText(frame) + text);
}

void AdBanner::ignoreNewAdRequests(bool ignore) {
    m_ignore = ignore;
    Trace(std::string("ignore ") + (ignore ? "1" : "0"));
}

void AdBanner::requestFreshAd() {
    // The flag is looked at when the request is made: one already posted is still answered if
    // ignoring starts afterwards.
    if (m_ignore) {
        Trace("request ignored");
        return;
    }
    Trace("request");
    std::weak_ptr<AdBanner*> self = m_self;
    MainLoop().Post([self] {
        auto alive = self.lock();
        if (!alive || !*alive) return;
        AdBanner* banner = *alive;
        // The count moves on at delivery, so the first ad is 320 x 50, the second 468 x 60, the
        // third 320 x 50 again.
        int const* size = kAdSizes[banner->m_ads++ % 2];
        banner->m_adWidth = size[0];
        banner->m_adHeight = size[1];
        banner->Trace("received " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
        // The delegate comes last, when the new size is readable and nothing after it touches the
        // banner.
        if (banner->m_delegate) banner->m_delegate->adViewDidReceiveAd(*banner);
    });
}

}  // namespace desktop
