/*
 * A load is a number and two chained posts to the main loop: the first reports the start, the
 * second the finish or failure. m_loading holds the current number, and a post whose number no
 * longer matches ends silently. The posts reach the view through m_self, which the destructor
 * empties, so they may outlive it.
 */
#include "desktop/web_view.h"

#include <sys/stat.h>

#include <cstdio>

#include "desktop/run_loop.h"
#include "desktop/trace.h"
#include "desktop/url.h"

namespace desktop {
namespace {

// How the fake answers a URL: 0 when the page loads, else the failure's code and description.
int Outcome(std::string const& url, std::string& description) {
    std::string const scheme = UrlScheme(url);
    if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data") return 0;
    if (scheme == "file") {
        std::string const path = UrlDecodePath(url.substr(5).compare(0, 2, "//") == 0 ? url.substr(7) : url.substr(5));
        struct stat status;
        if (stat(path.c_str(), &status) == 0) return 0;
        description = "The requested URL was not found on this server.";
        return -1100;
    }
    description = "unsupported URL: " + url;
    return -1002;
}

}  // namespace

WebView::WebView(std::string name) : View(std::move(name)), m_self(std::make_shared<WebView*>(this)) {}

WebView::~WebView() { *m_self = nullptr; }

void WebView::setOpaque(bool opaque) { Trace(std::string("opaque ") + (opaque ? "1" : "0")); }

void WebView::setBackgroundColor(float red, float green, float blue, float alpha) {
    char text[96];
    std::snprintf(text, sizeof text, "background %.2f %.2f %.2f %.2f", red, green, blue, alpha);
    Trace(text);
}

void WebView::loadRequest(std::string const& url) {
    Trace("load " + url);
    Start(url, false);
}

void WebView::loadHTMLString(std::string const& html) {
    Trace("html " + html);
    Start(std::string(), true);
}

void WebView::stopLoading() {
    if (m_loading) Trace("stop");
    m_loading = 0;
}

// Every answer comes on a later turn of the run loop, each looked up again: a view that went,
// a newer load or a stop drops it.
void WebView::Start(std::string const& url, bool page) {
    // The posts hold a weak pointer and never capture this, which could be gone by the time they
    // run.
    std::weak_ptr<WebView*> self = m_self;
    if (m_loading) {
        // This answer belongs to the replaced load, so it checks that the view is alive but not
        // the load number.
        MainLoop().Post([self] {
            auto view = self.lock();
            if (!view || !*view) return;
            (*view)->Trace("failed -999");
            if ((*view)->m_delegate) (*view)->m_delegate->webViewDidFailLoadWithError(kCancelled, "cancelled");
        });
    }
    // Counting up before use makes the first load 1, which leaves 0 to mean none.
    unsigned const load = m_loading = ++m_loads;
    std::string description;
    // The outcome is settled now, so a file created or removed before the answer arrives does not
    // change it.
    int const code = page ? 0 : Outcome(url, description);
    MainLoop().Post([self, load, code, description] {
        auto view = self.lock();
        if (!view || !*view || (*view)->m_loading != load) return;
        (*view)->Trace("started");
        if ((*view)->m_delegate) (*view)->m_delegate->webViewDidStartLoad();
        // Posted after the start callback, in which the delegate may stop or load anew; the number
        // is therefore checked again when this runs.
        MainLoop().Post([self, load, code, description] {
            auto later = self.lock();
            if (!later || !*later || (*later)->m_loading != load) return;
            WebView* web = *later;
            // Cleared before the callback, so a delegate that loads again from inside it gets no
            // cancellation for the load that just ended.
            web->m_loading = 0;
            if (code == 0) {
                web->Trace("finished");
                if (web->m_delegate) web->m_delegate->webViewDidFinishLoad();
            } else {
                web->Trace("failed " + std::to_string(code) + " " + description);
                if (web->m_delegate) web->m_delegate->webViewDidFailLoadWithError(code, description);
            }
        });
    });
}

}  // namespace desktop
