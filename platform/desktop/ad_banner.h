#pragma once
// The ad-mediation banner as a fake: a view that asks its delegate for the application key and
// the presenting controller, and answers each fresh ad request that it does not ignore, later on
// the main run loop, with an ad whose size alternates between 320 x 50 and 468 x 60. The key is
// asked for but never traced or logged. Frames and their animations are traced. Main thread.

#include <memory>
#include <string>

#include "desktop/views.h"

namespace desktop {

class AdBanner;

class AdBannerDelegate {
public:
    virtual ~AdBannerDelegate() {}
    virtual std::string adApplicationKey() = 0;
    // The controller that would present the banner's full-screen views.
    virtual void* adViewControllerForPresentingModalView() = 0;
    virtual void adViewDidReceiveAd(AdBanner& banner) = 0;
};

struct Frame {
    float x = 0, y = 0, width = 0, height = 0;
};

class AdBanner : public View {
public:
    static constexpr int kAdSizes[2][2] = {{320, 50}, {468, 60}};

    // The banner view that the mediation client makes; its own size is the first ad size.
    static std::unique_ptr<AdBanner> requestBannerViewWithDelegate(AdBannerDelegate* delegate);
    ~AdBanner() override;

    void setAlpha(float alpha);
    void setOpaque(bool opaque);
    Frame const& frame() const { return m_frame; }
    void setFrame(Frame const& frame);
    // The frame moves to its new value over the seconds, an animation of that name.
    void animateFrame(std::string const& animation, double seconds, Frame const& frame);
    void ignoreNewAdRequests(bool ignore);
    bool ignoresNewAdRequests() const { return m_ignore; }
    void requestFreshAd();
    // The size of the ad received last (the banner's own before any).
    int adWidth() const { return m_adWidth; }
    int adHeight() const { return m_adHeight; }

private:
    explicit AdBanner(AdBannerDelegate* delegate);

    AdBannerDelegate* m_delegate;
    Frame m_frame;
    bool m_ignore = false;
    int m_adWidth;
    int m_adHeight;
    int m_ads = 0;
    std::shared_ptr<AdBanner*> m_self;
};

}  // namespace desktop
