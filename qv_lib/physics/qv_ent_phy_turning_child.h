#pragma once
// What the box and the capsule share beyond every child shape (a sphere has no axes to show):
// their three axes open to scripts, read as columns of the local rotation and written as a turn
// that keeps the given axis, in a vector form and a three-number form. Engine update thread.

#include "physics/qv_ent_phy_child.h"

class qv_ent_phy_turning_child : public qv_ent_phy_child {
public:
    using qv_ent_phy_child::Right;
    using qv_ent_phy_child::Forward;
    using qv_ent_phy_child::Up;
    void Right(float x, float y, float z) { Right(qv_vector(x, y, z, 0)); }
    void Forward(float x, float y, float z) { Forward(qv_vector(x, y, z, 0)); }
    void Up(float x, float y, float z) { Up(qv_vector(x, y, z, 0)); }
};
