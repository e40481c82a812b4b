#include "network/qv_net_debugger.h"

#include "data/qv_dat_log.h"
#include "data/qv_data.h"

void qv_net_debugger::Break(qv_string& file, int line, qv_string& message) {
    qv_dat_log& log = qv::data.Log();
    log.Write(qv_string("file "));
    log.Write(file);
    log.Write(qv_string(" : line "));
    log.Write(qv_string(line));
    log.Write(qv_string("\n"));
    log.Write(message);
}
