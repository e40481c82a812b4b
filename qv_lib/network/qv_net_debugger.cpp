/*
 * Writes one script error to the engine log in pieces, with a line break before the message and
 * none after it.
 */
#include "network/qv_net_debugger.h"

#include "data/qv_dat_log.h"

void qv_net_debugger::Break(qv_string& file, int line, qv_string& message) {
    qv::LogWrite(qv_string("file "));
    qv::LogWrite(file);
    qv::LogWrite(qv_string(" : line "));
    qv::LogWrite(qv_string(line));
    qv::LogWrite(qv_string("\n"));
    qv::LogWrite(message);
}
