#pragma once
// A box child of an entity's body: placed and turned inside the compound, sized by its full
// lengths and stored as half extents without the collision margin of 0.04, which the library
// adds on every side. Owned by the component's box list; engine update thread.

#include "physics/qv_ent_phy_turning_child.h"

class qv_ent_phy_box : public qv_ent_phy_turning_child {
public:
    static const int typeID = 34;

    static constexpr float kMargin = 0.04f;

    int TypeID() override { return typeID; }

    // Full sizes along the child's X, Y and Z in; half sizes out.
    void Dimensions(float x, float y, float z);
    qv_vector Dimensions() const;

private:
    btConvexInternalShape* MakeShape() override;
};
