// Script types of the physics: the scene world (gravity, the debug-draw switch, ray casts), the
// entity's physical component (mass, material, group, pose, velocities, forces, steering goals
// and its child-shape lists), the child shapes (box, sphere, capsule placed, turned and sized in
// the body's frame; the cloth's mesh names) and the project's service, which has only the
// members every object has. Vector writes take a qv_vector or a table of three numbers; where
// the two forms differ in effect (velocities: only a table wakes the body) the kind decides.
#include "script/qv_scr_types.h"

#include "core/qv_scene.h"
#include "physics/qv_ent_physics.h"
#include "physics/qv_sce_physics.h"

namespace {

// The three powers take a float and nothing else, not even an int.
bool FloatOnly(qv::member_write& write, char const* property, float& out) {
    // A script's 2.0 passes and sets out, while 2, a string or a table goes to BadParameter. On
    // refusal out is left untouched, so a caller may read it only after a true result.
    if (write.Value().IsFloat()) {
        out = write.Value().GetFloatSafe();
        return true;
    }
    write.BadParameter(property);
    return false;
}

// Asks the raw operand, because once write.Vector has filled a qv_vector the result no longer
// shows whether the script gave a vector or a table.
bool TableWritten(qv::member_write const& write) { return write.Value().IsTable(); }

// Position and, for the shapes that turn, the three axes: reads and writes shared by box and
// capsule (and Position by the sphere). False when the key is none of them.
template <class Shape> bool ReadPosition(qv::member_read& read, Shape* shape) {
    // A false result means that nothing has been answered yet, so the caller must go on to its own
    // keys and finally to Standard.
    if (read.Key() != qv::KeyHash("Position")) return false;
    read.Vector(shape->Position());
    return true;
}

// Tries the three axes, then leaves the rest to ReadPosition, so false comes back only after four
// names have failed. As a template it needs no common base class, only a Shape with these four
// getters; the sphere's handlers call ReadPosition directly instead.
template <class Shape> bool ReadPlacement(qv::member_read& read, Shape* shape) {
    switch (read.Key()) {
    case qv::KeyHash("Right"): read.Vector(shape->Right()); return true;
    case qv::KeyHash("Forward"): read.Vector(shape->Forward()); return true;
    case qv::KeyHash("Up"): read.Vector(shape->Up()); return true;
    default: return ReadPosition(read, shape);
    }
}

// True means that the key was Position, not that the value was accepted. A refused value leaves
// the shape as it was and still returns true, which keeps the caller from handing the same key to
// Standard as well.
template <class Shape> bool WritePosition(qv::member_write& write, Shape* shape) {
    if (write.Key() != qv::KeyHash("Position")) return false;
    qv_vector v;
    if (write.Vector(v)) shape->Position(v);
    return true;
}

// The switch only picks a setter, so the conversion and the check of the value stand once for the
// three axes. As in WritePosition, a refused value still counts as handled.
template <class Shape> bool WritePlacement(qv::member_write& write, Shape* shape) {
    // The spelled-out type selects the setter: Right, Forward and Up are also the names of the
    // getters, and &Shape::Right alone would not say which overload is meant. The null never
    // reaches the call below, since the default case returns.
    void (Shape::*axis)(qv_vector const&) = nullptr;
    switch (write.Key()) {
    case qv::KeyHash("Right"): axis = &Shape::Right; break;
    case qv::KeyHash("Forward"): axis = &Shape::Forward; break;
    case qv::KeyHash("Up"): axis = &Shape::Up; break;
    default: return WritePosition(write, shape);
    }
    qv_vector v;
    if (write.Vector(v)) (shape->*axis)(v);
    return true;
}

}  // namespace

// ---- qv_sce_physics ----

gmFunctionEntry const type_qv_sce_physics::_functions[1] = {
    {"RayCast", type_qv_sce_physics::RayCast, nullptr},
};

// The last argument repeats the length of _functions and has to change together with the table.
int type_qv_sce_physics::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_sce_physics", typeNumber, OpGetDot, OpSetDot,
                            _functions, 1);
}

// The object check must come before the switch, because the cases use world without testing it
// again. Each case returns the helper's void result, which also keeps one case from falling into
// the next.
void type_qv_sce_physics::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_sce_physics* world = read.As<qv_sce_physics>();
    switch (read.Key()) {
    // Gravity() yields a pointer, so it is dereferenced here, unlike the vectors of the body and
    // the shapes, which go to read.Vector as they come.
    case qv::KeyHash("Gravity"): return read.Vector(*world->Gravity());
    case qv::KeyHash("DebugDraw"): return read.Int(world->DebugDraw());
    default: return read.Standard();
    }
}

// Neither v nor on holds a usable value until the check in its own case has succeeded. A new case
// must keep its setter behind such a check, or it would store a leftover.
void type_qv_sce_physics::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_sce_physics* world = write.As<qv_sce_physics>();
    qv_vector v;
    int on;
    switch (write.Key()) {
    case qv::KeyHash("Gravity"):
        if (write.Vector(v)) world->Gravity(v);
        return;
    case qv::KeyHash("DebugDraw"):
        if (write.Int("DebugDraw", on)) world->DebugDraw(on);
        return;
    default: return write.Standard();
    }
}

// Both ends of the ray must be qv_vector objects; the table of three numbers that property writes
// accept does not pass the type id asked for here.
int type_qv_sce_physics::RayCast(gmThread* thread) {
    qv_sce_physics* world = qv::Self<qv_sce_physics>(thread);
    qv_scr_object* from;
    qv_scr_object* to;
    // The chain stops at the first failure, so the argument count is checked before an argument is
    // fetched, and both pointers are set once the chain has been passed.
    if (!world || !qv::NeedParams(thread, 2) || !qv::UserParam(thread, 0, qv_vector::typeID, from) ||
        !qv::UserParam(thread, 1, qv_vector::typeID, to))
        return GM_EXCEPTION;
    // The downcasts rest on the type id checks above. The table pushed here is the value the
    // script's call returns.
    thread->PushTable(world->RayCast(static_cast<qv_vector*>(from), static_cast<qv_vector*>(to)));
    return GM_OK;
}

// ---- qv_ent_physics ----

gmFunctionEntry const type_qv_ent_physics::_functions[4] = {
    {"AddForce", type_qv_ent_physics::AddForce, nullptr},
    {"AddTorque", type_qv_ent_physics::AddTorque, nullptr},
    {"Damping", type_qv_ent_physics::Damping, nullptr},
    {"Interpole", type_qv_ent_physics::Interpole, nullptr},
};

// The count of 4 goes with the four entries of _functions; a new hook needs its entry, the array
// size and this count.
int type_qv_ent_physics::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_physics", typeNumber, OpGetDot, OpSetDot,
                            _functions, 4);
}

// Answers from three sources: getters of the body, its public fields for the steering numbers, and
// the addresses of its four shape lists. A key that is none of these goes to Standard.
void type_qv_ent_physics::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_physics* body = read.As<qv_ent_physics>();
    switch (read.Key()) {
    case qv::KeyHash("Mass"): return read.Float(body->Mass());
    case qv::KeyHash("Friction"): return read.Float(body->Friction());
    case qv::KeyHash("Restitution"): return read.Float(body->Restitution());
    case qv::KeyHash("Group"): return read.Int(body->Group());
    case qv::KeyHash("Phantom"): return read.Int(body->Phantom());
    case qv::KeyHash("Position"): return read.Vector(body->Position());
    case qv::KeyHash("Right"): return read.Vector(body->Right());
    case qv::KeyHash("Forward"): return read.Vector(body->Forward());
    case qv::KeyHash("Up"): return read.Vector(body->Up());
    case qv::KeyHash("CenterOfMass"): return read.Vector(body->CenterOfMass());
    case qv::KeyHash("LinearVelocity"): return read.Vector(body->LinearVelocity());
    case qv::KeyHash("AngularVelocity"): return read.Vector(body->AngularVelocity());
    // Target, the two maxima and the three powers have no getter in between: they are read from
    // the same fields that OpSetDot assigns.
    case qv::KeyHash("Target"): return read.Int(body->m_target);
    case qv::KeyHash("TargetPosition"): return read.Vector(body->TargetPosition());
    case qv::KeyHash("MaxVelocity"): return read.Float(body->m_maxVelocity);
    case qv::KeyHash("MaxAcceleration"): return read.Float(body->m_maxAcceleration);
    case qv::KeyHash("RightTarget"): return read.Vector(body->RightTarget());
    case qv::KeyHash("UpTarget"): return read.Vector(body->UpTarget());
    case qv::KeyHash("ForwardTarget"): return read.Vector(body->ForwardTarget());
    case qv::KeyHash("RightPower"): return read.Float(body->m_rightPower);
    case qv::KeyHash("UpPower"): return read.Float(body->m_upPower);
    case qv::KeyHash("ForwardPower"): return read.Float(body->m_forwardPower);
    // The list is passed by address, so the script gets the body's own list and not a copy. The
    // same holds for the next three cases.
    case qv::KeyHash("Boxes"): return read.Object(&body->Boxes());
    case qv::KeyHash("Spheres"): return read.Object(&body->Spheres());
    case qv::KeyHash("Capsules"): return read.Object(&body->Capsules());
    case qv::KeyHash("Clothes"): return read.Object(&body->Clothes());
    default: return read.Standard();
    }
}

// The locals v, f and i are shared by the cases and hold nothing usable until a check has returned
// true. A refused value therefore has to skip the setter, which leaves the body's property as it
// was.
void type_qv_ent_physics::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_physics* body = write.As<qv_ent_physics>();
    qv_vector v;
    float f;
    int i;
    switch (write.Key()) {
    case qv::KeyHash("Mass"):
        if (write.Float("Mass", f)) body->Mass(f);
        return;
    case qv::KeyHash("Friction"):
        if (write.Float("Friction", f)) body->Friction(f);
        return;
    case qv::KeyHash("Restitution"):
        if (write.Float("Restitution", f)) body->Restitution(f);
        return;
    case qv::KeyHash("Group"):
        if (write.Int("Group", i)) body->Group(i);
        return;
    case qv::KeyHash("Phantom"):
        if (write.Int("Phantom", i)) body->Phantom(i);
        return;
    case qv::KeyHash("Position"):
        if (write.Vector(v)) body->Position(v);
        return;
    case qv::KeyHash("Right"):
        if (write.Vector(v)) body->Right(v);
        return;
    case qv::KeyHash("Forward"):
        if (write.Vector(v)) body->Forward(v);
        return;
    case qv::KeyHash("Up"):
        if (write.Vector(v)) body->Up(v);
        return;
    case qv::KeyHash("CenterOfMass"):
        if (write.Vector(v)) body->CenterOfMass(v);
        return;
    // Both forms arrive as the same v, so the kind has to be asked separately to choose the
    // overload. Folding the two calls into one would look equal, since {0, 5, 0} and a vector of
    // 0, 5, 0 carry the same numbers, but it would change whether the body wakes.
    case qv::KeyHash("LinearVelocity"):
        if (!write.Vector(v)) return;
        if (TableWritten(write))
            body->LinearVelocity(v.x(), v.y(), v.z());
        else
            body->LinearVelocity(v);
        return;
    // The same choice as for LinearVelocity: three floats for a table, the vector overload for a
    // qv_vector.
    case qv::KeyHash("AngularVelocity"):
        if (!write.Vector(v)) return;
        if (TableWritten(write))
            body->AngularVelocity(v.x(), v.y(), v.z());
        else
            body->AngularVelocity(v);
        return;
    // Stored straight in the field: an accepted int is kept with its value, not reduced to 0 or 1.
    case qv::KeyHash("Target"):
        if (write.Int("Target", i)) body->m_target = i;
        return;
    // A table and a vector both end in the call with three numbers, so here the form makes no
    // difference, unlike with the velocities.
    case qv::KeyHash("TargetPosition"):
        if (write.Vector(v)) body->TargetPosition(v.x(), v.y(), v.z());
        return;
    // The two maxima are assigned as given; no range is applied at this point.
    case qv::KeyHash("MaxVelocity"):
        if (write.Float("MaxVelocity", f)) body->m_maxVelocity = f;
        return;
    case qv::KeyHash("MaxAcceleration"):
        if (write.Float("MaxAcceleration", f)) body->m_maxAcceleration = f;
        return;
    case qv::KeyHash("RightTarget"):
        if (write.Vector(v)) body->RightTarget(v);
        return;
    case qv::KeyHash("UpTarget"):
        if (write.Vector(v)) body->UpTarget(v);
        return;
    case qv::KeyHash("ForwardTarget"):
        if (write.Vector(v)) body->ForwardTarget(v);
        return;
    // FloatOnly instead of write.Float makes the kind matter: RightPower = 1.0 is stored, while
    // RightPower = 1 is refused and m_rightPower keeps its old value. UpPower and ForwardPower
    // follow the same rule.
    case qv::KeyHash("RightPower"):
        if (FloatOnly(write, "RightPower", f)) body->m_rightPower = f;
        return;
    case qv::KeyHash("UpPower"):
        if (FloatOnly(write, "UpPower", f)) body->m_upPower = f;
        return;
    case qv::KeyHash("ForwardPower"):
        if (FloatOnly(write, "ForwardPower", f)) body->m_forwardPower = f;
        return;
    // The lists are named here so that a write to them is answered as not settable; without these
    // cases the keys would reach Standard like unknown names. Replacing a list is refused, but the
    // list object itself can still be fetched by a read.
    case qv::KeyHash("Boxes"):
    case qv::KeyHash("Spheres"):
    case qv::KeyHash("Capsules"):
    case qv::KeyHash("Clothes"):
        return write.NotSettable();
    default: return write.Standard();
    }
}

namespace {

// AddForce and AddTorque share their checks: the component, three numbers.
int Push(gmThread* thread, void (qv_ent_physics::*push)(float, float, float)) {
    // The method to call comes in as a member pointer, so the checks stand once. The body is
    // touched only after all three numbers have been read; a bad third argument does not leave a
    // force half applied.
    qv_ent_physics* body = qv::Self<qv_ent_physics>(thread);
    float x, y, z;
    if (!body || !qv::NeedParams(thread, 3) || !qv::NumberParam(thread, 0, x) ||
        !qv::NumberParam(thread, 1, y) || !qv::NumberParam(thread, 2, z))
        return GM_EXCEPTION;
    (body->*push)(x, y, z);
    return GM_OK;
}

}  // namespace

// The function table stores plain function addresses and cannot carry the member pointer, so each
// method needs a small hook of its own. The parameter type of Push selects the overload with three
// floats.
int type_qv_ent_physics::AddForce(gmThread* thread) {
    return Push(thread, &qv_ent_physics::AddForce);
}

int type_qv_ent_physics::AddTorque(gmThread* thread) {
    return Push(thread, &qv_ent_physics::AddTorque);
}

// The order of the arguments is linear, then angular: Damping(0.1, 0.5) passes 0.1 for the linear
// part and 0.5 for the angular one. One cannot be given without the other.
int type_qv_ent_physics::Damping(gmThread* thread) {
    qv_ent_physics* body = qv::Self<qv_ent_physics>(thread);
    float linear, angular;
    if (!body || !qv::NeedParams(thread, 2) || !qv::NumberParam(thread, 0, linear) ||
        !qv::NumberParam(thread, 1, angular))
        return GM_EXCEPTION;
    body->Damping(linear, angular);
    return GM_OK;
}

// Takes the start, the end, the duration and a script function, in this order. The ends must be
// qv_vector objects, as for RayCast, and the function is checked like the rest, so null is no way
// to leave it out.
int type_qv_ent_physics::Interpole(gmThread* thread) {
    qv_ent_physics* body = qv::Self<qv_ent_physics>(thread);
    qv_scr_object* from;
    qv_scr_object* to;
    float duration;
    gmFunctionObject* function;
    if (!body || !qv::NeedParams(thread, 4) || !qv::UserParam(thread, 0, qv_vector::typeID, from) ||
        !qv::UserParam(thread, 1, qv_vector::typeID, to) ||
        !qv::NumberParam(thread, 2, duration) || !qv::FunctionParam(thread, 3, function))
        return GM_EXCEPTION;
    // Safe to downcast at this point only because both objects passed the check against
    // qv_vector::typeID.
    body->Interpole(static_cast<qv_vector*>(from), static_cast<qv_vector*>(to), duration,
                    function);
    return GM_OK;
}

// ---- qv_ent_phy_box ----

int type_qv_ent_phy_box::Init(gmMachine* machine) {
    // A box has no methods of its own, hence the null table with a count of 0.
    return qv::RegisterType(machine, "qv_ent_phy_box", typeNumber, OpGetDot, OpSetDot, nullptr,
                            0);
}

// The shared placement keys are tried first, then the box's single own key, then Standard, so that
// one read gets one answer.
void type_qv_ent_phy_box::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_phy_box* box = read.As<qv_ent_phy_box>();
    // Without this return a Position already answered would run on into read.Standard below.
    if (ReadPlacement(read, box)) return;
    if (read.Key() == qv::KeyHash("Dimensions"))
        read.Vector(box->Dimensions());
    else
        read.Standard();
}

// Dimensions take the full sizes as a table only; a vector is passed over without a word.
void type_qv_ent_phy_box::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_phy_box* box = write.As<qv_ent_phy_box>();
    // Also leaves when a placement value was refused, since the key has been dealt with either
    // way.
    if (WritePlacement(write, box)) return;
    float sizes[3];
    // Only the table {2, 1, 4} reaches the setter, as Dimensions(2, 1, 4). When Numbers returns
    // false the chain simply ends; sizes is then not to be read and the box keeps its dimensions.
    if (write.Key() != qv::KeyHash("Dimensions"))
        write.Standard();
    else if (write.Numbers(3, sizes))
        box->Dimensions(sizes[0], sizes[1], sizes[2]);
}

// ---- qv_ent_phy_sphere ----

int type_qv_ent_phy_sphere::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_phy_sphere", typeNumber, OpGetDot, OpSetDot,
                            nullptr, 0);
}

// Only Position is shared with the other shapes: Right, Forward and Up are not handled for a
// sphere and go on to Standard.
void type_qv_ent_phy_sphere::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_phy_sphere* sphere = read.As<qv_ent_phy_sphere>();
    if (ReadPosition(read, sphere)) return;
    if (read.Key() == qv::KeyHash("Radius"))
        read.Float(sphere->Radius());
    else
        read.Standard();
}

// Mirrors the read: Position through the shared helper, Radius here, the rest to Standard. The
// local radius is set only when write.Float succeeds.
void type_qv_ent_phy_sphere::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_phy_sphere* sphere = write.As<qv_ent_phy_sphere>();
    if (WritePosition(write, sphere)) return;
    float radius;
    if (write.Key() != qv::KeyHash("Radius"))
        write.Standard();
    else if (write.Float("Radius", radius))
        sphere->Radius(radius);
}

// ---- qv_ent_phy_capsule ----

int type_qv_ent_phy_capsule::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_phy_capsule", typeNumber, OpGetDot, OpSetDot,
                            nullptr, 0);
}

// Six keys in all are answered before Standard: four by ReadPlacement and the two lengths here.
void type_qv_ent_phy_capsule::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_phy_capsule* capsule = read.As<qv_ent_phy_capsule>();
    if (ReadPlacement(read, capsule)) return;
    switch (read.Key()) {
    case qv::KeyHash("Height"): return read.Float(capsule->Height());
    case qv::KeyHash("Radius"): return read.Float(capsule->Radius());
    default: return read.Standard();
    }
}

// Height and Radius share one local, which is read only behind the check of its own case. Each has
// its own setter, so a script changes them in two separate writes.
void type_qv_ent_phy_capsule::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_phy_capsule* capsule = write.As<qv_ent_phy_capsule>();
    if (WritePlacement(write, capsule)) return;
    float value;
    switch (write.Key()) {
    case qv::KeyHash("Height"):
        if (write.Float("Height", value)) capsule->Height(value);
        return;
    case qv::KeyHash("Radius"):
        if (write.Float("Radius", value)) capsule->Radius(value);
        return;
    default: return write.Standard();
    }
}

// ---- qv_ent_phy_cloth ----

gmFunctionEntry const type_qv_ent_phy_cloth::_functions[1] = {
    {"AddMesh", type_qv_ent_phy_cloth::AddMesh, nullptr},
};

// The general member handlers stand in for a pair of its own, so AddMesh is the only thing
// registered here that is particular to the cloth.
int type_qv_ent_phy_cloth::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_phy_cloth", typeNumber, qv::GetMember,
                            qv::SetMember, _functions, 1);
}

// Takes one string and passes its characters on. The pointer belongs to the script's string
// object, not to this hook, so nothing is released here.
int type_qv_ent_phy_cloth::AddMesh(gmThread* thread) {
    qv_ent_phy_cloth* cloth = qv::Self<qv_ent_phy_cloth>(thread);
    gmStringObject* name;
    if (!cloth || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, name))
        return GM_EXCEPTION;
    cloth->AddMesh(name->GetString());
    return GM_OK;
}

// ---- standard members only ----

int type_qv_physics::Init(gmMachine* machine) {
    // No handlers and no function table are passed, unlike with RegisterType. A type that gains a
    // property or method of its own has to move to that call.
    return qv::CreateEngineType(machine, "qv_physics", typeNumber);
}

int type_qv_ent_phy_mesh::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_mesh", typeNumber);
}

int type_qv_ent_phy_multisphere::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_multisphere", typeNumber);
}
