#pragma once
// The views of the phone's controller as the desktop models them: labels, the progress bar, the
// activity indicator, the navigation bar and the text field that the shell shows and hides, and
// the shared application's status bar, idle timer and network indicator. They draw nothing: each
// change goes to the trace, so a test sees what the phone would show. Main thread only.

#include <functional>
#include <string>

union SDL_Event;

namespace desktop {

// The localisation table: it holds no entries, so every key reads its default value.
std::string LocalizedString(std::string const& key, std::string const& value);

// Status bar, idle timer and the status bar's network activity indicator: traced no-ops.
void SetStatusBarStyle(int style);
void SetStatusBarHidden(bool hidden);
void SetIdleTimerDisabled(bool disabled);
void SetNetworkActivityIndicatorVisible(bool visible);

class View {
public:
    explicit View(std::string name) : m_name(std::move(name)) {}
    virtual ~View() {}
    View(View const&) = delete;
    View& operator=(View const&) = delete;

    std::string const& name() const { return m_name; }
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);

protected:
    void Trace(std::string const& what) const;

private:
    std::string m_name;
    bool m_hidden = false;
};

class Label : public View {
public:
    using View::View;
    std::string const& text() const { return m_text; }
    void setText(std::string const& text);

private:
    std::string m_text;
};

class ProgressView : public View {
public:
    using View::View;
    float progress() const { return m_progress; }
    void setProgress(float progress);

private:
    float m_progress = 0;
};

class ActivityIndicator : public View {
public:
    using View::View;
    bool isAnimating() const { return m_animating; }
    void startAnimating();
    void stopAnimating();

private:
    bool m_animating = false;
};

class NavigationBar : public View {
public:
    using View::View;
    std::string const& title() const { return m_title; }
    // The title of the bar's top item.
    void setTitle(std::string const& title);

private:
    std::string m_title;
};

// The hidden text field that takes the keyboard's text. While it is the first responder, typed
// text goes into it: SDL's text input in the window, or text typed by a scenario (which waits
// for the keyboard to show). Return asks the delegate, which may keep the entry going.
class TextField : public View {
public:
    using View::View;
    std::string const& text() const { return m_text; }
    void setText(std::string const& text);
    int keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int type);
    bool isFirstResponder() const { return m_firstResponder; }
    void becomeFirstResponder();
    void resignFirstResponder();
    // With window input the keyboard is SDL's text input.
    void setWindowInput(bool on) { m_windowInput = on; }
    bool windowInput() const { return m_windowInput; }
    // Answers whether the return key ends the entry.
    void setShouldReturn(std::function<bool()> shouldReturn) { m_shouldReturn = std::move(shouldReturn); }

    // Text typed by the player: appended now when the keyboard shows, else once it does.
    void Type(std::string const& text);
    // An SDL event of the window; true when the field took it.
    bool OnEvent(SDL_Event const& event);

private:
    void Append(std::string const& text);

    std::string m_text;
    std::string m_pending;
    int m_keyboardType = 0;
    bool m_firstResponder = false;
    bool m_windowInput = false;
    std::function<bool()> m_shouldReturn;
};

}  // namespace desktop
