/*
 * Gives the engine log a static sink that appends to the capture g_active points to. Each capture
 * remembers the capture and the sink it replaced, so nested ones must be destroyed in reverse
 * order of construction.
 */
#include "log_capture.h"

#include <atomic>

#include "data/qv_dat_log.h"

namespace qv_test {

namespace {

std::atomic<LogCapture*> g_active{nullptr};

}  // namespace

LogCapture::LogCapture() : m_previousCapture(g_active.exchange(this)), m_previousSink(nullptr) {
    m_previousSink = qv::SetLogSink(&LogCapture::Sink);
}

LogCapture::~LogCapture() {
    qv::SetLogSink(m_previousSink);
    g_active.store(m_previousCapture);
}

void LogCapture::Sink(char const* text, unsigned int length) {
    LogCapture* capture = g_active.load();
    if (!capture) return;
    std::lock_guard<std::mutex> lock(capture->m_mutex);
    capture->m_messages.emplace_back(text, length);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<std::string> LogCapture::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::string LogCapture::Text() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    for (std::string const& message : m_messages) text += message;
    return text;
}

bool LogCapture::Contains(std::string const& part) const { return Text().find(part) != std::string::npos; }

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

}  // namespace qv_test
