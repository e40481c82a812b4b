#pragma once
// Scenario files: the events that a headless run (or a run in the window) receives as if a
// player made them, timed on the scenario's clock, which counts the engine's frames and, while
// the engine is paused, the request timer's ticks, so a run is the same on a busy machine as
// on an idle one. One event per line, "AT EVENT ARGUMENTS", '#' starting a comment wherever it
// stands; times never go back:
//
//   10 touch began 240 160         touches in landscape view points (x 0..480, y 0..320);
//   11 touch moved 250 160           several points in one event are several fingers
//   12 touch ended 250 160
//   20 reading 0.0 -1.0 0.0        an accelerometer reading in g
//   21 shake                        the accelerometer jumps (one reading 1.5 g off its rest)
//   25 orientation 4               the platform asks about an interface orientation (1 to 4)
//   30 resign                      the application resigns active
//   40 become                      the application becomes active
//   50 picker pick 2               the shown music picker picks the library's second song
//   50 picker pick Artist - Song.flac   ... or the song of that file name
//   50 picker cancel               ... or is cancelled (picker events wait for a picker)
//   60 gamecenter signin G:42 Ann  the player signs in to Game Center (identifier, alias)
//   61 gamecenter signout
//   70 promotion dismiss           the shown promotion content is closed
//   80 text Ann Smith              typed into the text field (waits for the keyboard)
//   90 quit                        the application ends
//
// Reading and parsing are pure: no other part of the stand-in is touched. Main thread.

#include <string>
#include <vector>

namespace desktop {

struct ScenarioEvent {
    enum Kind {
        kTouchBegan, kTouchMoved, kTouchEnded, kReading, kShake, kOrientation, kResign, kBecome,
        kPickerPick, kPickerCancel, kGameCenterSignIn, kGameCenterSignOut, kPromotionDismiss, kText,
        kQuit
    };
    long at = 0;
    Kind kind = kQuit;
    std::vector<double> numbers;  // touch points (x, y pairs), a reading (x, y, z), an orientation
    std::string text;             // the picked item, the typed text, the player's identifier
    std::string alias;            // the player's alias
    int line = 0;
};

// False with "line N: why" in error when a line is malformed.
bool ParseScenario(std::string const& text, std::vector<ScenarioEvent>& events, std::string& error);
// The same for a file; false with the reason when it cannot be read.
bool ReadScenario(std::string const& path, std::vector<ScenarioEvent>& events, std::string& error);

}  // namespace desktop
