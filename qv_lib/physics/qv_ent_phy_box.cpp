#include "physics/qv_ent_phy_box.h"

// The library's box constructor lowers the margin to a tenth of the smallest half extent, which
// is 0 for a new box: the margin is set again, and then the sizes without it.
btConvexInternalShape* qv_ent_phy_box::MakeShape() {
    btBoxShape* box = new btBoxShape(btVector3(0, 0, 0));
    box->setMargin(kMargin);
    box->setImplicitShapeDimensions(btVector3(0, 0, 0));
    return box;
}

void qv_ent_phy_box::Dimensions(float x, float y, float z) {
    m_shape->setImplicitShapeDimensions(btVector3(x / 2, y / 2, z / 2));
    Refreshed();
}

qv_vector qv_ent_phy_box::Dimensions() const {
    btVector3 const& half = m_shape->getImplicitShapeDimensions();
    return qv_vector(half.x(), half.y(), half.z(), 0);
}
