#include "physics/qv_ent_phy_capsule.h"

namespace {

// The library keeps the capsule's sizes and margin to itself once it is made, and ignores
// setMargin: this one writes them in place.
class qv_phy_capsule_shape : public btCapsuleShape {
public:
    qv_phy_capsule_shape() : btCapsuleShape(0, 0) {}

    void Radius(btScalar radius) {
        int const radiusAxis = (m_upAxis + 2) % 3;
        m_implicitShapeDimensions[radiusAxis] = radius;
        m_implicitShapeDimensions[(m_upAxis + 1) % 3] = radius;
        m_collisionMargin = radius;
    }

    void HalfHeight(btScalar half) { m_implicitShapeDimensions[m_upAxis] = half; }
};

qv_phy_capsule_shape* Capsule(btConvexInternalShape* shape) {
    return static_cast<qv_phy_capsule_shape*>(shape);
}

}  // namespace

btConvexInternalShape* qv_ent_phy_capsule::MakeShape() { return new qv_phy_capsule_shape(); }

void qv_ent_phy_capsule::Radius(float radius) {
    Capsule(m_shape.get())->Radius(radius);
    Refreshed();
}

float qv_ent_phy_capsule::Radius() const { return Capsule(m_shape.get())->getRadius(); }

void qv_ent_phy_capsule::Height(float height) {
    Capsule(m_shape.get())->HalfHeight(height / 2);
    Refreshed();
}

float qv_ent_phy_capsule::Height() const { return 2 * Capsule(m_shape.get())->getHalfHeight(); }
