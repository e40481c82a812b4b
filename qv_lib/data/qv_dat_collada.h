#pragma once
// qv_dat_collada: a data kind that exists by name only. The data root makes its folder without a
// path; nothing is loaded, saved or kept, and the kind has no type operation of its own (it
// answers as a plain data file). Used on the update thread.

#include "data/qv_dat_file.h"

class qv_dat_collada : public qv_dat_file {
public:
    static constexpr int typeID = 65;

    explicit qv_dat_collada(qv_scr_object* owner) : qv_dat_file(owner) {}

    // There is no script side to release.
    void Delete() {}
};
