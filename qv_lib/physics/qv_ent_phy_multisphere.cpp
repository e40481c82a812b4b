/*
 * Stores its owner, and enlarges or frees the shape it owns, accepting an empty pointer.
 */
#include "physics/qv_ent_phy_multisphere.h"

int qv_ent_phy_multisphere::Create(qv_scr_object* owner) {
    m_owner = owner;
    return 1;
}

void qv_ent_phy_multisphere::RefreshRadius() {
    if (m_shape) m_shape->setMargin(btScalar(1e30));
}

void qv_ent_phy_multisphere::Delete() {
    m_shape.reset();
    qv_scr_object::Delete();
}
