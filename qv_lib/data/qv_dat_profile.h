#pragma once
// qv_dat_profile: one player profile of the profiles folder, an XML data file named by the nick
// whose values are the entries of its script table. This holds what the data root needs of the
// kind; loading, saving and the online queries come with the profiles' own issue.
// Used on the update thread.

#include "data/qv_dat_xml.h"

class qv_dat_profile : public qv_dat_xml {
public:
    static constexpr int typeID = 67;

    explicit qv_dat_profile(qv_scr_object* owner) : qv_dat_xml(owner) {}

    int TypeID() override { return typeID; }
};
