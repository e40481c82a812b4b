/*
 * Resizes the sphere in place, then has the body rebuilt around the new size.
 */
#include "physics/qv_ent_phy_sphere.h"

void qv_ent_phy_sphere::Radius(float radius) {
    static_cast<btSphereShape*>(m_shape.get())->setUnscaledRadius(radius);
    Refreshed();
}

float qv_ent_phy_sphere::Radius() const {
    return static_cast<btSphereShape*>(m_shape.get())->getRadius();
}
