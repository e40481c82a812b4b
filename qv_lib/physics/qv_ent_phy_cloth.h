#pragma once
// A cloth of an entity's physical component. What a cloth should simulate is not settled: it
// only remembers its owner and takes mesh names without effect. Owned by the component's cloth
// list; engine update thread.

#include "core/qv_scr_object.h"

class qv_ent_phy_cloth : public qv_scr_object {
public:
    static const int typeID = 45;

    int Create(qv_scr_object* owner);
    void AddMesh(char const* name);
    void Update() {}
    void Delete() { qv_scr_object::Delete(); }
    int TypeID() override { return typeID; }

private:
    qv_scr_object* m_owner = nullptr;
};
