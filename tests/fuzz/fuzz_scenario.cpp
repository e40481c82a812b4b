// Fuzz target: the scenario reader. Any text either reads as events whose times never go back
// and whose numbers fit their kind, or is refused with the number of a line it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::vector<desktop::ScenarioEvent> events;
    std::string error;
    if (!desktop::ParseScenario(text, events, error)) {
        if (error.compare(0, 5, "line ") != 0 || !events.empty()) std::abort();
        return 0;
    }
    long last = 0;
    for (desktop::ScenarioEvent const& event : events) {
        if (event.at < last || event.line < 1) std::abort();
        last = event.at;
        size_t const numbers = event.numbers.size();
        switch (event.kind) {
        case desktop::ScenarioEvent::kTouchBegan:
        case desktop::ScenarioEvent::kTouchMoved:
        case desktop::ScenarioEvent::kTouchEnded:
            if (numbers == 0 || numbers % 2 != 0) std::abort();
            break;
        case desktop::ScenarioEvent::kReading:
            if (numbers != 3) std::abort();
            break;
        case desktop::ScenarioEvent::kOrientation:
            if (numbers != 1 || event.numbers[0] < 1 || event.numbers[0] > 4) std::abort();
            break;
        default:
            if (numbers != 0) std::abort();
        }
    }
    return 0;
}
