/*
 * Turns scenario text into a list of timed events, or into one message that names the first bad
 * line. ParseScenario cuts comments, reads the time and passes the remainder to ParseEvent, which
 * takes words off the front with Word and fills in the event. An empty string from ParseEvent
 * means success. ReadScenario adds the file reading and puts the path before the message.
 */
#include "desktop/scenario.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "desktop/settings.h"

namespace desktop {
namespace {

std::string Trim(std::string const& text) {
    // \r is in the set so that lines ending in CR LF parse like the others.
    size_t const first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    size_t const last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The first word of text, which loses it and the blanks after it.
std::string Word(std::string& text) {
    // text must come in trimmed, as a leading blank would give an empty word. Blanks inside the
    // remainder stay: "pick Artist - Song.flac" gives "pick" and leaves "Artist - Song.flac".
    size_t const end = text.find_first_of(" \t");
    std::string const word = text.substr(0, end);
    text = end == std::string::npos ? std::string() : Trim(text.substr(end));
    return word;
}

bool Number(std::string const& word, double& value) {
    // strtod leaves end at the terminator of an empty word, which would pass as 0, so it is
    // refused first. errno catches values out of range such as 1e999, and isfinite the words inf
    // and nan, which strtod accepts.
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(word.c_str(), &end);
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

// The numbers of the rest of the line; false when one is not a number.
bool Numbers(std::string rest, std::vector<double>& numbers) {
    while (!rest.empty()) {
        double value = 0;
        if (!Number(Word(rest), value)) return false;
        numbers.push_back(value);
    }
    return true;
}

// One event after its time; "" or what is wrong with it.
std::string ParseEvent(std::string rest, ScenarioEvent& event) {
    std::string const name = Word(rest);
    if (name == "touch") {
        std::string const phase = Word(rest);
        if (phase == "began") event.kind = ScenarioEvent::kTouchBegan;
        else if (phase == "moved") event.kind = ScenarioEvent::kTouchMoved;
        else if (phase == "ended") event.kind = ScenarioEvent::kTouchEnded;
        else return "a touch is began, moved or ended";
        // Two numbers make one finger: 240 160 300 200 is two fingers, while three numbers are
        // refused.
        if (!Numbers(rest, event.numbers) || event.numbers.empty() || event.numbers.size() % 2 != 0)
            return "a touch needs x y for each finger";
        return "";
    }
    if (name == "reading") {
        event.kind = ScenarioEvent::kReading;
        if (!Numbers(rest, event.numbers) || event.numbers.size() != 3) return "a reading needs x y z";
        return "";
    }
    if (name == "orientation") {
        event.kind = ScenarioEvent::kOrientation;
        // The size test comes first, as numbers[0] surely exists only after it; floor refuses 2.5,
        // which lies within the range.
        if (!Numbers(rest, event.numbers) || event.numbers.size() != 1 ||
            !(event.numbers[0] >= 1 && event.numbers[0] <= 4) || event.numbers[0] != std::floor(event.numbers[0]))
            return "an orientation is 1, 2, 3 or 4";
        return "";
    }
    if (name == "picker") {
        std::string const answer = Word(rest);
        // Anything after cancel makes this test fail, and the line ends at the message below.
        if (answer == "cancel" && rest.empty()) {
            event.kind = ScenarioEvent::kPickerCancel;
            return "";
        }
        if (answer != "pick" || rest.empty()) return "a picker event is pick ITEM or cancel";
        event.kind = ScenarioEvent::kPickerPick;
        event.text = rest;
        return "";
    }
    if (name == "gamecenter") {
        std::string const change = Word(rest);
        if (change == "signout" && rest.empty()) {
            event.kind = ScenarioEvent::kGameCenterSignOut;
            return "";
        }
        if (change != "signin") return "a gamecenter event is signin ID ALIAS or signout";
        event.kind = ScenarioEvent::kGameCenterSignIn;
        event.text = Word(rest);
        // The alias is the whole remainder, so it may hold blanks: "G:42 Ann Smith" gives the
        // alias "Ann Smith".
        event.alias = rest;
        if (event.text.empty() || event.alias.empty()) return "a sign-in needs an identifier and an alias";
        return "";
    }
    if (name == "text") {
        event.kind = ScenarioEvent::kText;
        event.text = rest;
        if (rest.empty()) return "text needs something to type";
        return "";
    }
    struct Plain {
        char const* name;
        ScenarioEvent::Kind kind;
    };
    static Plain const kPlain[] = {{"shake", ScenarioEvent::kShake},   {"resign", ScenarioEvent::kResign},
                                   {"become", ScenarioEvent::kBecome}, {"quit", ScenarioEvent::kQuit}};
    for (Plain const& plain : kPlain) {
        if (name != plain.name) continue;
        event.kind = plain.kind;
        return rest.empty() ? "" : name + " takes nothing more";
    }
    if (name == "promotion") {
        event.kind = ScenarioEvent::kPromotionDismiss;
        // Word shortens rest before the second operand looks at it, so the order of the two tests
        // matters.
        return Word(rest) == "dismiss" && rest.empty() ? "" : "a promotion event is dismiss";
    }
    return name.empty() ? "an event is missing after the time" : "unknown event " + name;
}

}  // namespace

bool ParseScenario(std::string const& text, std::vector<ScenarioEvent>& events, std::string& error) {
    events.clear();
    std::istringstream lines(text);
    std::string line;
    long last = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        size_t const hash = line.find('#');
        // The cut comes before any parsing, so typed text or a song's file name cannot hold a '#'.
        if (hash != std::string::npos) line.erase(hash);
        std::string rest = Trim(line);
        if (rest.empty()) continue;
        ScenarioEvent event;
        event.line = number;
        std::string const at = Word(rest);
        char* end = nullptr;
        errno = 0;
        event.at = std::strtol(at.c_str(), &end, 10);
        std::string why;
        // The whole word must be a decimal count: 10.5 stops strtol at the point, so *end is not
        // the terminator. Equal times are allowed, and such events keep their order in the file.
        if (at.empty() || *end != '\0' || errno != 0 || event.at < 0)
            why = "expected a time (a count of frames) before the event";
        else if (event.at < last)
            why = "the time goes back from " + std::to_string(last);
        else
            why = ParseEvent(rest, event);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            // Events read before the bad line are dropped too, so a caller gets the full list or
            // none.
            events.clear();
            return false;
        }
        last = event.at;
        events.push_back(event);
    }
    return true;
}

bool ReadScenario(std::string const& path, std::vector<ScenarioEvent>& events, std::string& error) {
    std::string text, reason;
    if (!ReadTextFile(path, text, reason)) {
        error = "cannot read scenario file " + path + ": " + reason;
        return false;
    }
    if (!ParseScenario(text, events, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace desktop
