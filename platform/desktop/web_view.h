#pragma once
// The in-app browser's web view as a fake: it fetches nothing, but loads as the phone's does,
// later on the main run loop: each load is traced and answered with a start, then a finish or a
// failure with a code and a description. http, https, about and data pages finish; a file URL
// finishes when the file exists; any other scheme fails as unsupported. A load still under way
// when a newer one starts fails with -999, the platform's code for a cancelled load. Main thread.

#include <memory>
#include <string>

#include "desktop/views.h"

namespace desktop {

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() {}
    virtual void webViewDidStartLoad() = 0;
    virtual void webViewDidFinishLoad() = 0;
    virtual void webViewDidFailLoadWithError(int code, std::string const& description) = 0;
};

class WebView : public View {
public:
    static constexpr int kCancelled = -999;

    explicit WebView(std::string name);
    ~WebView() override;

    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }
    WebViewDelegate* delegate() const { return m_delegate; }
    void setOpaque(bool opaque);
    void setBackgroundColor(float red, float green, float blue, float alpha);

    void loadRequest(std::string const& url);
    void loadHTMLString(std::string const& html);
    // The load under way ends without an answer.
    void stopLoading();
    bool isLoading() const { return m_loading != 0; }

private:
    struct Answer;
    void Start(std::string const& url, bool page);

    WebViewDelegate* m_delegate = nullptr;
    unsigned m_loading = 0;  // the number of the load under way, 0 when none
    unsigned m_loads = 0;
    std::shared_ptr<WebView*> m_self;  // emptied when the view goes, so late answers drop
};

}  // namespace desktop
