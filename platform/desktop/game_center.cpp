/*
 * Keeps one player's sign-in state and reports changes of it. SignIn and SignOut change the state
 * at once and then call Notify, which posts the observer's call; authentication likewise posts its
 * answer. Both tasks read the members when they run, not when they were posted, so they see the
 * latest state.
 */
#include "desktop/game_center.h"

#include <cstdio>

#include "desktop/device.h"
#include "desktop/run_loop.h"
#include "desktop/settings.h"
#include "desktop/trace.h"

namespace desktop {

GameCenter::GameCenter() { Reset(); }

// "signed_out" counts as existing here, while Reset signs the player in for "on" alone.
bool GameCenter::PlayerClassExists() const { return Setting("game_center") != "off"; }

// The device's own player: signed in unless the settings say nobody is.
void GameCenter::Reset() {
    m_observer = nullptr;
    m_authenticated = Setting("game_center") == "on";
    // The identifier is "G:" and at most ten characters of the device's: "0123456789abcdef" gives
    // "G:0123456789".
    m_playerID = m_authenticated ? "G:" + UniqueID().substr(0, 10) : std::string();
    m_alias = m_authenticated ? DeviceName() : std::string();
}

void GameCenter::authenticateLocalPlayer(Completion completion) {
    Trace("gamecenter authenticate");
    // The task captures this, so the object must outlive the loop's waiting tasks. A SignIn
    // between the call and the task makes the authentication succeed.
    MainLoop().Post([this, completion] {
        if (!m_authenticated) {
            Trace("gamecenter authenticate failed");
            if (completion) completion(true, std::string(), std::string());
            return;
        }
        Trace("gamecenter authenticated " + m_playerID + " " + m_alias);
        if (completion) completion(false, m_playerID, m_alias);
    });
}

void GameCenter::registerForAuthenticationNotification(std::function<void()> observer) {
    // A new observer replaces the previous one, and an empty function ends the notifications.
    m_observer = std::move(observer);
}

void GameCenter::reportScore(int64_t score, std::string const& category) {
    Trace("gamecenter score " + category + " " + std::to_string(score));
}

bool GameCenter::reportAchievement(std::string const& identifier, double percent) {
    if (identifier.empty()) {
        Trace("gamecenter achievement refused");
        return false;
    }
    char value[32];
    std::snprintf(value, sizeof value, "%g", percent);
    Trace("gamecenter achievement " + identifier + " " + value);
    return true;
}

void GameCenter::SignIn(std::string const& playerID, std::string const& alias) {
    m_authenticated = true;
    m_playerID = playerID;
    m_alias = alias;
    Trace("gamecenter signin " + playerID + " " + alias);
    Notify();
}

void GameCenter::SignOut() {
    m_authenticated = false;
    m_playerID.clear();
    m_alias.clear();
    Trace("gamecenter signout");
    Notify();
}

void GameCenter::Notify() {
    MainLoop().Post([this] {
        // Two changes before the loop's next turn give two calls, both seeing the state after the
        // second.
        if (m_observer) m_observer();
    });
}

GameCenter& SharedGameCenter() {
    static GameCenter center;
    return center;
}

}  // namespace desktop
