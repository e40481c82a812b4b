#pragma once
// qv_dat_font: the data file of one bitmap font, kept in the data root's font folder.
// This holds what the data folders need of the kind (made by its folder, loaded as an XML data
// file, asked to cook); the kind's own loading and cooked form come with its subsystem.
// Used on the update thread.

#include "core/qv_string.h"
#include "data/qv_dat_xml.h"

class qv_dat_font : public qv_dat_xml {
public:
    static constexpr int typeID = 59;

    explicit qv_dat_font(qv_scr_object* owner) : qv_dat_xml(owner) {}

    int TypeID() override { return typeID; }
    // The cooked form is not written yet.
    void Save(qv_string const& path) { (void)path; }
};
