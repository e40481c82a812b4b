#pragma once
// A physics mesh of an entity's physical component: a kind with a list but no physical effect,
// which nothing creates yet. Owned by the component's mesh list; engine update thread.

#include "core/qv_scr_object.h"

class qv_ent_phy_mesh : public qv_scr_object {
public:
    static const int typeID = 52;

    int Create(qv_scr_object* owner);
    void Update() {}
    void Delete() { qv_scr_object::Delete(); }
    int TypeID() override { return typeID; }

private:
    qv_scr_object* m_owner = nullptr;
};
