#pragma once
// A capsule child of an entity's body, lying along its local Y (Forward) axis: placed and turned
// inside the compound, sized by its radius and the length of the cylinder between the centres
// of its caps. The library collides a capsule as a segment grown by its margin, so the margin
// is kept equal to the radius. Owned by the component's capsule list; engine update thread.

#include "physics/qv_ent_phy_turning_child.h"

class qv_ent_phy_capsule : public qv_ent_phy_turning_child {
public:
    static const int typeID = 36;

    int TypeID() override { return typeID; }

    void Radius(float radius);
    float Radius() const;
    // The cylinder's length in; stored as the half height along Y.
    void Height(float height);
    float Height() const;

private:
    btConvexInternalShape* MakeShape() override;
};
