#pragma once
// An entity's physical component: one rigid body over a compound shape whose children are the
// entity's boxes, spheres and capsules, in its scene's world. It owns the body, its motion state,
// the compound and the child lists. Scripts give it mass, material, group and pose, push it, and
// set goals it pursues in its per-frame update (a target position, axis targets, a timed move).
// Its pose setters, and its update of a body with mass, mark the entity as moved by physics so
// that the graphics copy the pose. Every mass or shape change rebuilds the body by taking it out
// of the world and adding it again. Engine update thread (start-up: main thread).

#include <memory>

#include <btBulletDynamicsCommon.h>
#include <gmMachine.h>

#include "core/qv_list.h"
#include "core/qv_scr_object.h"
#include "core/qv_vector.h"
#include "physics/qv_ent_phy_box.h"
#include "physics/qv_ent_phy_capsule.h"
#include "physics/qv_ent_phy_cloth.h"
#include "physics/qv_ent_phy_mesh.h"
#include "physics/qv_ent_phy_multisphere.h"
#include "physics/qv_ent_phy_sphere.h"

class qv_entity;
class qv_sce_physics;

// A rigid body that can be set up anew in place (the library keeps that step protected).
class qv_phy_body : public btRigidBody {
public:
    explicit qv_phy_body(btRigidBodyConstructionInfo const& info) : btRigidBody(info) {}
    void Setup(btRigidBodyConstructionInfo const& info) { setupRigidBody(info); }
};

class qv_ent_physics : public qv_scr_object {
public:
    static const int typeID = 25;

    // The filter group and mask of each collision group 0 to 7.
    static int const kGroupFilters[8][2];

    qv_ent_physics();
    ~qv_ent_physics();

    int Create(qv_scr_object* entity);
    void Update();
    void Delete();
    int TypeID() override;

    // The rebuild with the current mass, after every change of the compound.
    void Refresh();
    // The compound's last child takes the freed index; its engine object is renumbered.
    void RemoveChild(int index);

    // Mass 0 is static; any other value makes the body dynamic.
    void Mass(float mass);
    float Mass() const;
    void Friction(float friction);
    float Friction() const;
    void Restitution(float restitution);
    float Restitution() const;
    void Damping(float linear, float angular);
    void Group(int group);
    int Group() const { return m_group; }
    void Phantom(int on);
    int Phantom() const;

    // Columns 0, 1 and 2 of the body's world rotation, and its world origin.
    qv_vector Right() const;
    qv_vector Forward() const;
    qv_vector Up() const;
    qv_vector Position() const;
    void Position(qv_vector const& position);
    void Position(float x, float y, float z);
    void Right(qv_vector const& axis);
    void Right(float x, float y, float z) { Right(qv_vector(x, y, z, 0)); }
    void Forward(qv_vector const& axis);
    void Forward(float x, float y, float z) { Forward(qv_vector(x, y, z, 0)); }
    void Up(qv_vector const& axis);
    void Up(float x, float y, float z) { Up(qv_vector(x, y, z, 0)); }
    qv_vector CenterOfMass() const { return Position(); }
    void CenterOfMass(qv_vector const& position);
    void CenterOfMass(float x, float y, float z) { CenterOfMass(qv_vector(x, y, z, 0)); }

    // The vector forms leave a sleeping body asleep; the three-number forms wake it.
    qv_vector LinearVelocity() const;
    void LinearVelocity(qv_vector const& velocity);
    void LinearVelocity(float x, float y, float z);
    qv_vector AngularVelocity() const;
    void AngularVelocity(qv_vector const& velocity);
    void AngularVelocity(float x, float y, float z);
    void AddForce(qv_vector const& force);
    void AddForce(float x, float y, float z) { AddForce(qv_vector(x, y, z, 0)); }
    void AddTorque(float x, float y, float z);

    // Goals; the directions are stored normalised (zero stays zero).
    void RightTarget(qv_vector const& direction);
    void RightTarget(float x, float y, float z) { RightTarget(qv_vector(x, y, z, 0)); }
    qv_vector const& RightTarget() const { return m_rightTarget; }
    void UpTarget(qv_vector const& direction);
    void UpTarget(float x, float y, float z) { UpTarget(qv_vector(x, y, z, 0)); }
    qv_vector const& UpTarget() const { return m_upTarget; }
    void ForwardTarget(qv_vector const& direction);
    void ForwardTarget(float x, float y, float z) { ForwardTarget(qv_vector(x, y, z, 0)); }
    qv_vector const& ForwardTarget() const { return m_forwardTarget; }
    void TargetPosition(float x, float y, float z) { m_targetPosition.Set(x, y, z, 0); }
    qv_vector& TargetPosition() { return m_targetPosition; }
    // A straight move from `from` to `to` over the duration; the function is kept with it.
    void Interpole(qv_vector* from, qv_vector* to, float duration, gmFunctionObject* function);
    gmFunctionObject* MoveFunction() const { return m_moveFunction; }

    // Plain fields the script type reads and writes.
    int m_target = 0;
    float m_maxAcceleration = 0;
    float m_maxVelocity = 0;
    float m_rightPower = 0;
    float m_upPower = 0;
    float m_forwardPower = 0;

    qv_list<qv_ent_phy_box>& Boxes() { return m_boxes; }
    qv_list<qv_ent_phy_capsule>& Capsules() { return m_capsules; }
    qv_list<qv_ent_phy_sphere>& Spheres() { return m_spheres; }
    qv_list<qv_ent_phy_cloth>& Clothes() { return m_cloths; }
    qv_list<qv_ent_phy_multisphere>& Multispheres() { return m_multispheres; }
    qv_list<qv_ent_phy_mesh>& Meshes() { return m_meshes; }

    // The entity's function of that name as its script table holds it during the world's current
    // step (null when it holds none): no script runs between the components' updates and the end
    // of the step, so the look-up made at the first contact of a step is the one every later
    // contact of that step would make.
    gmFunctionObject* StepFunction(gmStringObject* name);

    btRigidBody* Body() { return m_body.get(); }
    btCompoundShape* Compound() { return m_shape.get(); }
    qv_entity* Entity() const { return m_entity; }
    // False for a body that its world had no room for: it stays out of every step and ray.
    bool InWorld() const { return m_inWorld; }

private:
    void Moved();
    void Wake();
    void Axes(qv_vector const& right, qv_vector const& forward, qv_vector const& up);
    void Steer(float delta);
    void TurnToTargets(double delta);
    void Move(double delta);
    void Free();

    // What the contact hook reads for every contact point, kept on one cache line.
    qv_entity* m_entity = nullptr;
    qv_sce_physics* m_world = nullptr;
    int m_functionStep = 0;
    gmFunctionObject* m_stepFunction = nullptr;
    std::unique_ptr<btDefaultMotionState> m_motion;
    std::unique_ptr<btCompoundShape> m_shape;
    std::unique_ptr<qv_phy_body> m_body;
    qv_vector m_rightTarget;
    qv_vector m_upTarget;
    qv_vector m_forwardTarget;
    qv_list<qv_ent_phy_box> m_boxes;
    qv_list<qv_ent_phy_capsule> m_capsules;
    qv_list<qv_ent_phy_sphere> m_spheres;
    qv_list<qv_ent_phy_cloth> m_cloths;
    qv_list<qv_ent_phy_multisphere> m_multispheres;
    qv_list<qv_ent_phy_mesh> m_meshes;
    qv_vector m_targetPosition;
    qv_vector m_moveStart;
    qv_vector m_moveEnd;
    float m_moveDuration = 0;
    float m_moveLeft = 0;
    gmFunctionObject* m_moveFunction = nullptr;
    gmGCRoot<gmFunctionObject> m_moveHold;
    int m_group = 0;
    bool m_inWorld = false;
};
