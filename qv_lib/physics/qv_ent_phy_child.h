#pragma once
// What the box, the sphere and the capsule share: one convex library shape, owned, that is the
// child at `m_index` of the owner's compound shape, and whose user pointer is this object (the
// contact hook and the ray cast find the engine object through it). The child's local transform
// is the compound's own record for that index. Every change rebuilds the owner's body. Made and
// changed on the engine update thread (start-up: main thread).

#include <memory>

#include <btBulletDynamicsCommon.h>

#include "core/qv_scr_object.h"
#include "core/qv_vector.h"

class qv_ent_physics;

class qv_ent_phy_child : public qv_scr_object {
public:
    qv_ent_phy_child();
    ~qv_ent_phy_child() override;

    // Called by the owner's list on the component that owns it.
    int Create(qv_scr_object* owner);
    void Update() {}
    // Out of the compound and the body rebuilt without it; only then the shape goes.
    void Delete();

    int Index() const { return m_index; }
    void Index(int index) { m_index = index; }
    btConvexInternalShape* Shape() const { return m_shape.get(); }

    // The origin of the child's local transform, in the body's frame.
    qv_vector Position() const;
    void Position(qv_vector const& position);
    void Position(float x, float y, float z);

protected:
    // The library shape this kind is made of (sizes 0).
    virtual btConvexInternalShape* MakeShape() = 0;
    // Columns 0 to 2 of the local rotation, and the turns that keep the given axis (the other two
    // follow from cross products with one current axis, not normalised).
    qv_vector Right() const;
    qv_vector Forward() const;
    qv_vector Up() const;
    void Right(qv_vector const& axis);
    void Forward(qv_vector const& axis);
    void Up(qv_vector const& axis);
    // After every change: the compound's bounds and its record of this child, then the body.
    void Refreshed();

    int m_index = 0;
    std::unique_ptr<btConvexInternalShape> m_shape;
    qv_ent_physics* m_owner = nullptr;

private:
    btTransform const& Local() const;
    void Local(btTransform const& local);
    void Axes(qv_vector const& right, qv_vector const& forward, qv_vector const& up);
};
