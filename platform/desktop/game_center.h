#pragma once
// Game Center as a fake. The `game_center` setting says whether its player class exists ("on",
// the default, or "off"); "signed_out" has the class but nobody signed in, so authentication
// fails. The player at the device signs in and out through SignIn and SignOut (scenarios, the
// window's keys), and each change reaches the observer of authentication changes. Answers and
// notifications come later on the main run loop, never inside the call that caused them.
// Score and achievement reports are traced; their outcome is ignored, as the shell does.

#include <cstdint>
#include <functional>
#include <string>

namespace desktop {

class GameCenter {
public:
    using Completion = std::function<void(bool failed, std::string const& playerID, std::string const& alias)>;

    GameCenter();

    // True when the player class exists on this device (looked up by name on the phone).
    bool PlayerClassExists() const;

    // Authenticates the local player; the completion gets the player or a failure.
    void authenticateLocalPlayer(Completion completion);
    // The notification of a changed authentication (sign-in, sign-out).
    void registerForAuthenticationNotification(std::function<void()> observer);

    bool isAuthenticated() const { return m_authenticated; }
    std::string const& playerID() const { return m_playerID; }
    std::string const& alias() const { return m_alias; }

    void reportScore(int64_t score, std::string const& category);
    // False when no achievement can be made for that identifier (an empty one).
    bool reportAchievement(std::string const& identifier, double percent);

    // The player at the device.
    void SignIn(std::string const& playerID, std::string const& alias);
    void SignOut();
    // Forgets the player and the observer: the state of a fresh device, from the settings.
    void Reset();

private:
    void Notify();

    bool m_authenticated = false;
    std::string m_playerID;
    std::string m_alias;
    std::function<void()> m_observer;
};

GameCenter& SharedGameCenter();

}  // namespace desktop
