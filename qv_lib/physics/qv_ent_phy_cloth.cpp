/*
 * Create stores the owner and returns 1; AddMesh ignores its argument.
 */
#include "physics/qv_ent_phy_cloth.h"

int qv_ent_phy_cloth::Create(qv_scr_object* owner) {
    m_owner = owner;
    return 1;
}

void qv_ent_phy_cloth::AddMesh(char const*) {}
