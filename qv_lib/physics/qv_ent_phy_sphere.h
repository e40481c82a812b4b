#pragma once
// A sphere child of an entity's body: placed inside the compound and sized by its radius, which
// is also its collision margin. Owned by the component's sphere list; engine update thread.

#include "physics/qv_ent_phy_child.h"

class qv_ent_phy_sphere : public qv_ent_phy_child {
public:
    static const int typeID = 35;

    int TypeID() override { return typeID; }

    void Radius(float radius);
    // The radius times the shape's scaling along X (which stays 1).
    float Radius() const;

private:
    btConvexInternalShape* MakeShape() override { return new btSphereShape(0); }
};
