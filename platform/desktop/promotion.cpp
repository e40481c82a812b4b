/*
 * Takes one piece of promotional content through loading, shown and ended, and posts each answer
 * to the main run loop, so the delegate is never called from inside the request. loadContent, End
 * and Reset each raise m_generation, and a posted callback that finds another number than the one
 * it captured does nothing. The shown time is a run loop timer that calls Dismiss.
 */
#include "desktop/promotion.h"

#include "desktop/run_loop.h"
#include "desktop/trace.h"

namespace desktop {

void Promotion::preload(std::string const& token, bool testing) {
    Trace(std::string("promotion preload") + (token.empty() ? " without token" : "") + " testing " +
          (testing ? "1" : "0"));
}

void Promotion::loadContent(PromotionDelegate* delegate) {
    Trace("promotion load");
    m_delegate = delegate;
    m_loading = true;
    unsigned const generation = ++m_generation;
    MainLoop().Post([this, generation] {
        if (generation != m_generation || !m_loading) return;
        m_loading = false;
        m_shown = true;
        Trace("promotion loaded");
        if (m_timer) MainLoop().RemoveTimer(m_timer);
        m_timer = MainLoop().AddTimer(kShownSeconds, [this] { Dismiss(); }, RunLoop::Now());
        if (m_delegate) m_delegate->promotionDidLoad();
    });
}

void Promotion::Dismiss() {
    if (m_shown) End(false);
}

void Promotion::Fail() {
    if (m_shown || m_loading) End(true);
}

// The answer comes on a later turn, as the client's own would.
void Promotion::End(bool failed) {
    m_shown = m_loading = false;
    if (m_timer) MainLoop().RemoveTimer(m_timer);
    m_timer = 0;
    // Raising the generation also voids a load still waiting: Fail right after loadContent gives
    // didFail alone, without a didLoad before it.
    unsigned const generation = ++m_generation;
    MainLoop().Post([this, generation, failed] {
        if (generation != m_generation) return;
        Trace(failed ? "promotion failed" : "promotion dismissed");
        if (!m_delegate) return;
        if (failed)
            m_delegate->promotionDidFail();
        else
            m_delegate->promotionDidDismiss();
    });
}

void Promotion::Reset() {
    if (m_timer) MainLoop().RemoveTimer(m_timer);
    m_timer = 0;
    m_delegate = nullptr;
    m_shown = m_loading = false;
    ++m_generation;
}

Promotion& SharedPromotion() {
    static Promotion promotion;
    return promotion;
}

}  // namespace desktop
