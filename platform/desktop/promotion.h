#pragma once
// The cross-promotion content client as a fake. Preloading takes the publisher token, which is
// never traced or logged. Loading content answers later on the main run loop with didLoad; the
// content then stays until it is dismissed (Dismiss: a scenario or the window's Escape key) or,
// at the latest, after kShownSeconds by itself, and Fail ends it with didFail instead. Main
// thread.

#include <string>

namespace desktop {

class PromotionDelegate {
public:
    virtual ~PromotionDelegate() {}
    virtual void promotionDidLoad() = 0;
    virtual void promotionDidDismiss() = 0;
    virtual void promotionDidFail() = 0;
};

class Promotion {
public:
    static constexpr double kShownSeconds = 10;

    void preload(std::string const& token, bool testing);
    void loadContent(PromotionDelegate* delegate);
    bool Shown() const { return m_shown; }
    // The player closes the content; nothing happens while none is shown.
    void Dismiss();
    // The content fails (loading or shown); nothing happens while none is loading or shown.
    void Fail();
    // Forgets the delegate and any content (the controller is going).
    void Reset();

private:
    void End(bool failed);

    PromotionDelegate* m_delegate = nullptr;
    bool m_loading = false;
    bool m_shown = false;
    int m_timer = 0;
    unsigned m_generation = 0;
};

Promotion& SharedPromotion();

}  // namespace desktop
