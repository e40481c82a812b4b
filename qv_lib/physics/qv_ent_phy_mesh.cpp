/*
 * Create only records the owner, null included, and returns 1.
 */
#include "physics/qv_ent_phy_mesh.h"

int qv_ent_phy_mesh::Create(qv_scr_object* owner) {
    m_owner = owner;
    return 1;
}
