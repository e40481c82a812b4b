#pragma once
// A multisphere of an entity's physical component: a kind that nothing creates yet, so the
// component's list of them stays empty and a mesh joint that looks for one of its own name finds
// none. It would hold a collision shape (owned). Owned by the component's multisphere list;
// engine update thread.

#include <memory>

#include <btBulletDynamicsCommon.h>

#include "core/qv_scr_object.h"

class qv_ent_phy_multisphere : public qv_scr_object {
public:
    static const int typeID = 53;

    int Create(qv_scr_object* owner);
    void Update() {}
    // After a joint pushed its vertices: the shape's margin grows out of reach.
    void RefreshRadius();
    void Delete();
    int TypeID() override { return typeID; }

private:
    qv_scr_object* m_owner = nullptr;
    std::unique_ptr<btCollisionShape> m_shape;
};
