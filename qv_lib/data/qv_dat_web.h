#pragma once
// qv_dat_web: a file of the web folder ("www/" under the data path), loaded by opening it and
// served by the embedded web server, which asks it for its content type. Used on the thread
// that serves the request.

#include "data/qv_dat_file.h"

class qv_dat_web : public qv_dat_file {
public:
    static constexpr int typeID = 61;

    explicit qv_dat_web(qv_scr_object* owner) : qv_dat_file(owner) {}

    int TypeID() override { return typeID; }
    // The MIME type named by the text after the last '.' of the path (case matters).
    char const* GetContentType();
};
