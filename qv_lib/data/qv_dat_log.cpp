/*
 * Holds one process-wide sink pointer and feeds it the engine's messages. LogLine, LogEntries and
 * qv_dat_log::Write all end in LogWrite, which settles the byte count and calls the sink.
 */
#include "data/qv_dat_log.h"

#include <atomic>
#include <cstring>

#include <gmLog.h>

namespace {

std::atomic<qv::log_sink> g_sink{nullptr};

}  // namespace

namespace qv {

log_sink SetLogSink(log_sink sink) { return g_sink.exchange(sink); }

log_sink GetLogSink() { return g_sink.load(); }

void LogWrite(qv_string const& text) {
    // Loaded once, so a SetLogSink(nullptr) from another thread between the test and the call
    // cannot make this call go through null.
    log_sink const sink = g_sink.load();
    if (!sink) return;
    char const* bytes = text;
    if (!bytes) return;
    // A wide message reaches the sink as its UTF-8 form, whose length is its own.
    unsigned int const length = text.Type() == qv_str_utf8
                                    ? text.Size()
                                    : static_cast<unsigned int>(std::strlen(bytes));
    sink(bytes, length);
}

// Joined first, so another thread's message cannot land before the line end.
void LogLine(qv_string const& text) { LogWrite(text + "\n"); }

void LogEntries(gmLog& log) {
    bool first = true;
    for (char const* entry = log.GetEntry(first); entry; entry = log.GetEntry(first))
        LogWrite(qv_string(entry));
}

}  // namespace qv

qv_dat_log::qv_dat_log(qv_scr_object* owner) : qv_dat_file(owner), m_second(nullptr) {}

qv_dat_log::~qv_dat_log() {}

void qv_dat_log::Write(qv_string const& text) { qv::LogWrite(text); }
