#pragma once
// LogCapture: while it exists, every message written to the engine log is kept here, one entry
// per Write call, byte for byte. Construction installs its sink and destruction puts the
// previous sink back, so captures nest; messages may come from any thread.

#include <mutex>
#include <string>
#include <vector>

namespace qv_test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    // Each message as it came, in order.
    std::vector<std::string> Messages() const;
    // All messages joined.
    std::string Text() const;
    bool Contains(std::string const& part) const;
    void Clear();

private:
    static void Sink(char const* text, unsigned int length);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    LogCapture* m_previousCapture;
    void (*m_previousSink)(char const*, unsigned int);
};

}  // namespace qv_test
