/*
 * Setters store the new value, then trace the view's name and the change. Visibility and
 * first-responder changes are traced when the state really flips; texts, titles, progress and
 * animation are traced on every call, equal values included. Typed text runs through Append into
 * setText, but text given to Type before the field has focus waits in m_pending.
 */
#include "desktop/views.h"

#include <SDL.h>

#include <cstdio>

#include "desktop/trace.h"

namespace desktop {
namespace {

std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

std::string LocalizedString(std::string const&, std::string const& value) { return value; }

void SetStatusBarStyle(int style) { desktop::Trace("statusbar style " + std::to_string(style)); }
void SetStatusBarHidden(bool hidden) { desktop::Trace("statusbar hidden " + Flag(hidden)); }
void SetIdleTimerDisabled(bool disabled) { desktop::Trace("idletimer disabled " + Flag(disabled)); }
void SetNetworkActivityIndicatorVisible(bool visible) { desktop::Trace("netactivity " + Flag(visible)); }

void View::setHidden(bool hidden) {
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    Trace(hidden ? "hidden" : "shown");
}

void View::Trace(std::string const& what) const { desktop::Trace(m_name + " " + what); }

void Label::setText(std::string const& text) {
    m_text = text;
    Trace("text " + text);
}

void ProgressView::setProgress(float progress) {
    m_progress = progress;
    char text[32];
    std::snprintf(text, sizeof text, "progress %.3f", progress);
    Trace(text);
}

void ActivityIndicator::startAnimating() {
    m_animating = true;
    Trace("animating 1");
}

void ActivityIndicator::stopAnimating() {
    m_animating = false;
    Trace("animating 0");
}

void NavigationBar::setTitle(std::string const& title) {
    m_title = title;
    Trace("title " + title);
}

void TextField::setText(std::string const& text) {
    m_text = text;
    Trace("text " + text);
}

void TextField::setKeyboardType(int type) {
    m_keyboardType = type;
    Trace("keyboard " + std::to_string(type));
}

void TextField::becomeFirstResponder() {
    // A repeated call must not trace again or start SDL's text input a second time.
    if (m_firstResponder) return;
    m_firstResponder = true;
    Trace("responder 1");
    if (m_windowInput) SDL_StartTextInput();
    if (!m_pending.empty()) {
        std::string typed;
        // The swap empties m_pending before the text is appended, so the next focus does not add
        // it again. The trace shows "responder 1" before this text.
        typed.swap(m_pending);
        Append(typed);
    }
}

void TextField::resignFirstResponder() {
    if (!m_firstResponder) return;
    m_firstResponder = false;
    Trace("responder 0");
    if (m_windowInput) SDL_StopTextInput();
}

void TextField::Type(std::string const& text) {
    if (m_firstResponder)
        Append(text);
    else
        m_pending += text;
}

void TextField::Append(std::string const& text) { setText(m_text + text); }

bool TextField::OnEvent(SDL_Event const& event) {
    // Without focus the event is left to the window, whose own keys then work.
    if (!m_firstResponder) return false;
    if (event.type == SDL_TEXTINPUT) {
        Append(event.text.text);
        return true;
    }
    if (event.type != SDL_KEYDOWN) return false;
    SDL_Keycode const key = event.key.keysym.sym;
    if (key == SDLK_BACKSPACE) {
        // One character back: past the UTF-8 continuation bytes.
        std::string text = m_text;
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        // Drops the lead byte, or a plain ASCII character. For "é", bytes C3 A9, the loop above
        // takes A9 and this takes C3; an empty text stays empty.
        if (!text.empty()) text.pop_back();
        setText(text);
        return true;
    }
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        // With no callback set, or when it answers false, the field keeps its focus; the key
        // counts as taken either way.
        if (m_shouldReturn && m_shouldReturn()) resignFirstResponder();
        return true;
    }
    // Keys that type text arrive again as text input; the others stay the window's.
    return key >= SDLK_SPACE && key < SDLK_DELETE;
}

}  // namespace desktop
