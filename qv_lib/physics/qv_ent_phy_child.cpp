/*
 * Keeps one library shape in step with its slot in the owner's compound. Create appends the shape
 * and stores the slot; the pose setters then alter a copy of the slot's transform and write it
 * back, which rebuilds the body. Create must come first, as the setters follow the owner pointer
 * untested.
 */
#include "physics/qv_ent_phy_child.h"

#include "physics/qv_ent_physics.h"

namespace {

qv_vector FromBullet(btVector3 const& v) { return qv_vector(v.x(), v.y(), v.z(), 0); }

qv_vector Normalised(qv_vector v) {
    v.Normalize();
    return v;
}

}  // namespace

qv_ent_phy_child::qv_ent_phy_child() {}

qv_ent_phy_child::~qv_ent_phy_child() {}

int qv_ent_phy_child::Create(qv_scr_object* owner) {
    m_owner = static_cast<qv_ent_physics*>(owner);
    btCompoundShape* compound = m_owner->Compound();
    // Taken before the append, so it is the new child's index: 2 when two children exist.
    m_index = compound->getNumChildShapes();
    m_shape.reset(MakeShape());
    btTransform identity;
    identity.setIdentity();
    compound->addChildShape(identity, m_shape.get());
    m_owner->Refresh();
    // Cast to the base first, because a void pointer must be read back as the type it was stored
    // from.
    m_shape->setUserPointer(static_cast<qv_scr_object*>(this));
    return 1;
}

void qv_ent_phy_child::Delete() {
    // A repeated call finds no shape and skips the removal, which could take out another child now
    // at this index.
    if (m_owner && m_shape) {
        m_owner->RemoveChild(m_index);
        m_owner->Refresh();
    }
    m_shape.reset();
    qv_scr_object::Delete();
}

btTransform const& qv_ent_phy_child::Local() const {
    return m_owner->Compound()->getChildTransform(m_index);
}

void qv_ent_phy_child::Local(btTransform const& local) {
    m_owner->Compound()->getChildTransform(m_index) = local;
    Refreshed();
}

void qv_ent_phy_child::Refreshed() {
    btCompoundShape* compound = m_owner->Compound();
    compound->recalculateLocalAabb();
    // The transform is already in place; this call refits the child's box in the compound's
    // bounding tree.
    compound->updateChildTransform(m_index, compound->getChildTransform(m_index));
    m_owner->Refresh();
}

qv_vector qv_ent_phy_child::Position() const { return FromBullet(Local().getOrigin()); }

void qv_ent_phy_child::Position(qv_vector const& position) {
    btTransform local = Local();
    local.setOrigin(btVector3(position.x(), position.y(), position.z()));
    Local(local);
}

void qv_ent_phy_child::Position(float x, float y, float z) { Position(qv_vector(x, y, z, 0)); }

qv_vector qv_ent_phy_child::Right() const { return FromBullet(Local().getBasis().getColumn(0)); }

qv_vector qv_ent_phy_child::Forward() const { return FromBullet(Local().getBasis().getColumn(1)); }

qv_vector qv_ent_phy_child::Up() const { return FromBullet(Local().getBasis().getColumn(2)); }

void qv_ent_phy_child::Axes(qv_vector const& r, qv_vector const& f, qv_vector const& u) {
    btTransform local = Local();
    // The library takes rows here, so the axes are interleaved to end up as columns.
    local.getBasis().setValue(r.x(), f.x(), u.x(), r.y(), f.y(), u.y(), r.z(), f.z(), u.z());
    Local(local);
}

void qv_ent_phy_child::Up(qv_vector const& axis) {
    qv_vector u = Normalised(axis);
    qv_vector f = u.Cross(Right());
    Axes(f.Cross(u), f, u);
}

// Forward along the current Up has no cross product to go by: the current Right stays.
void qv_ent_phy_child::Forward(qv_vector const& axis) {
    qv_vector f = Normalised(axis);
    qv_vector r = f.Cross(Up());
    if (r.x() == 0 && r.y() == 0 && r.z() == 0) r = Right();
    Axes(r, f, r.Cross(f));
}

void qv_ent_phy_child::Right(qv_vector const& axis) {
    qv_vector r = Normalised(axis);
    // On an unturned child, Right (0, 0, 1) gives Up (-1, 0, 0) and leaves Forward at (0, 1, 0).
    qv_vector u = r.Cross(Forward());
    Axes(r, u.Cross(r), u);
}
