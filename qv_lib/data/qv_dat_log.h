#pragma once
// qv_dat_log: the engine log, one object of the data root. It keeps nothing itself: Write hands
// each finished message, unchanged, to the process-wide sink (the player's destination, or a
// test's capture); with no sink the message is dropped. Written from the main thread, the update
// thread and the network workers, so a sink serialises on its own.

#include "core/qv_string.h"
#include "data/qv_dat_file.h"

class gmLog;

namespace qv {
// Receives each message's UTF-8 bytes exactly as written (length without the terminator).
typedef void (*log_sink)(char const* text, unsigned int length);
// Installs the sink (null: messages are dropped, the default); returns the previous one.
log_sink SetLogSink(log_sink sink);
log_sink GetLogSink();
// One complete message to the sink, as qv_dat_log::Write does: for the sources that want the log
// and nothing else of the data root.
void LogWrite(qv_string const& text);
// A message given without its line end: text and "\n", handed over as one message.
void LogLine(qv_string const& text);
// Every entry a script machine or compiler left in its log, each one message.
void LogEntries(gmLog& log);
}  // namespace qv

class qv_dat_log : public qv_dat_file {
public:
    static constexpr int typeID = 60;

    explicit qv_dat_log(qv_scr_object* owner);
    ~qv_dat_log() override;

    int TypeID() override { return typeID; }
    // One complete message, as a rule ending in "\n".
    void Write(qv_string const& text);

private:
    // A second file slot without owner; the log opens nothing in it.
    qv_dat_file m_second;
};
