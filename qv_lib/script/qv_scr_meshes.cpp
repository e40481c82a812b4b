// Script types of the mesh components and their joints. A mesh takes its mesh data and textures
// by name, is placed by its rows, coloured, animated and made to burst into particles; a joint
// reports its frame and girth, takes a scale, colours and pushes its vertices and carries other
// meshes. The joints of a mesh are the elements of its list "Joints".
#include "script/qv_scr_types.h"

#include "graphics/qv_ent_gra_mes_joint.h"
#include "graphics/qv_ent_gra_mesh.h"
#include "script/qv_scr_rows.h"
#include "os.h"

namespace {

// Texture names are passed with their text: the folder finds a texture it holds by the name's
// hash, and can load one it does not hold yet.
void WriteTexture(qv::member_write& write, char const* property, qv_ent_gra_mesh* mesh,
                  void (qv_ent_gra_mesh::*set)(qv_string const&)) {
    // The setter is reached only when the conversion succeeds; a refused value leaves the mesh
    // with the texture it had.
    qv_string name;
    if (write.String(property, name)) (mesh->*set)(name);
}

// Shared body of the four colour methods. They differ only in the setter they pass as a member
// pointer, so the checks and the parameter order are kept in one place.
int Colour(gmThread* thread, void (qv_ent_gra_mesh::*set)(float, float, float, float)) {
    qv_ent_gra_mesh* mesh = qv::Self<qv_ent_gra_mesh>(thread);
    float v[4];
    // The object is tested before the parameters, and the setter runs only once all four numbers
    // are in v. AmbientColor(1, 0.5, 0, 1) fills v with 1, 0.5, 0, 1 and passes them on in that
    // order; on failure the mesh is untouched.
    if (!mesh || !qv::NumberParams(thread, 4, v)) return GM_EXCEPTION;
    (mesh->*set)(v[0], v[1], v[2], v[3]);
    return GM_OK;
}

}  // namespace

// ---- qv_ent_gra_mesh ----

gmFunctionEntry const type_qv_ent_gra_mesh::_functions[8] = {
    {"SkinOn", type_qv_ent_gra_mesh::SkinOn, nullptr},
    {"AddParticleEmitter", type_qv_ent_gra_mesh::AddParticleEmitter, nullptr},
    {"ParticleEmitt", type_qv_ent_gra_mesh::ParticleEmitt, nullptr},
    {"AmbientColor", type_qv_ent_gra_mesh::AmbientColor, nullptr},
    {"DiffuseColor", type_qv_ent_gra_mesh::DiffuseColor, nullptr},
    {"SpecularColor", type_qv_ent_gra_mesh::SpecularColor, nullptr},
    {"EmissiveColor", type_qv_ent_gra_mesh::EmissiveColor, nullptr},
    {"Shininess", type_qv_ent_gra_mesh::Shininess, nullptr},
};

// The last argument is the length of _functions and must change with it, or an added method stays
// unregistered.
int type_qv_ent_gra_mesh::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_gra_mesh", typeNumber, OpGetDot, OpSetDot, _functions, 8);
}

// The answer goes back to the script through the operands that read wraps. Without an object of
// the type behind the dot nothing else is touched, which is why the test comes before As.
void type_qv_ent_gra_mesh::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_gra_mesh* mesh = read.As<qv_ent_gra_mesh>();
    // The rows come first: a name that ReadRows answers ends here, so a case for it in the switch
    // below would never run.
    if (qv::ReadRows(read, mesh)) return;
    // Properties are told apart by the hash of their name, not by its text. The labels are
    // compile-time constants, so two names of one hash in this switch would not compile. A new
    // property needs a case here and one in OpSetDot, even if only to be refused there.
    switch (read.Key()) {
    case qv::KeyHash("Mesh"): return read.String(mesh->Mesh());
    case qv::KeyHash("Texture"): return read.String(mesh->Texture());
    case qv::KeyHash("Texture2"): return read.String(mesh->Texture2());
    case qv::KeyHash("Texture3"): return read.String(mesh->Texture3());
    case qv::KeyHash("Texture4"): return read.String(mesh->Texture4());
    case qv::KeyHash("Scale"): return read.Vector(mesh->Scale());
    case qv::KeyHash("Visible"): return read.Int(mesh->Visible());
    case qv::KeyHash("OnScreen"): return read.Int(mesh->OnScreen());
    // Gives 0 whatever OpSetDot last passed to the mesh, so a script cannot read its own setting
    // back. DebugDraw below does the same.
    case qv::KeyHash("Transparency"): return read.Int(0);
    case qv::KeyHash("BackFaceCulling"): return read.Int(mesh->BackFaceCulling());
    case qv::KeyHash("SelfIllum"): return read.Int(mesh->SelfIllum());
    case qv::KeyHash("SelfIllumColor"): return read.Vector(mesh->SelfIllumColor());
    case qv::KeyHash("VerticesColor"): return read.Vector(mesh->VerticesColor());
    case qv::KeyHash("DebugDraw"): return read.Int(0);
    case qv::KeyHash("AnimationStartFrame"): return read.Float(mesh->AnimationStartFrame());
    case qv::KeyHash("AnimationEndFrame"): return read.Float(mesh->AnimationEndFrame());
    case qv::KeyHash("AnimationFrame"): return read.Float(mesh->AnimationFrame());
    case qv::KeyHash("AnimationSpeed"): return read.Float(mesh->AnimationSpeed());
    case qv::KeyHash("AnimationLoop"): return read.Int(mesh->AnimationLoop());
    // Joints() returns a reference and its address is handed on, so the script works with that
    // very list and not with a copy.
    case qv::KeyHash("Joints"): return read.Object(&mesh->Joints());
    // Reading gives text, while OpSetDot wants a joint object for the same name; what is read from
    // one mesh cannot be assigned to another.
    case qv::KeyHash("LinkToJoint"): return read.String(mesh->LinkToJoint());
    case qv::KeyHash("ParticleRate"): return read.Int(mesh->ParticleRate());
    case qv::KeyHash("ParticleSize"): return read.Float(mesh->ParticleSize());
    case qv::KeyHash("ParticleTexture"): return read.String(mesh->ParticleTexture());
    case qv::KeyHash("OriginalPosition"): return read.Vector(mesh->OriginalPosition());
    case qv::KeyHash("OriginalRight"): return read.Vector(mesh->OriginalRight());
    case qv::KeyHash("OriginalForward"): return read.Vector(mesh->OriginalForward());
    case qv::KeyHash("OriginalUp"): return read.Vector(mesh->OriginalUp());
    // Names that are neither rows nor mesh properties go on to the members shared by script
    // objects.
    default: return read.Standard();
    }
}

// Each case converts the script's value into one of the locals and calls the mesh's setter only if
// that worked. A value of the wrong type thus leaves the property as it was.
void type_qv_ent_gra_mesh::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_gra_mesh* mesh = write.As<qv_ent_gra_mesh>();
    qv_string text;
    qv_vector v;
    // These locals have no value until a conversion returns true, so they may be read only inside
    // the if that tested it.
    float number;
    int flag;
    qv_scr_object* joint;
    // The raw value, for the two cases that test its type themselves instead of using a conversion
    // of write.
    gmVariable const& value = write.Value();
    // Same order as in OpGetDot: row names are dealt with before the switch, so both directions
    // agree on which names are rows.
    if (qv::WriteRows(write, mesh)) return;
    switch (write.Key()) {
    case qv::KeyHash("Mesh"):
        // The pointer refers to the local text, which is gone when this function returns; it is
        // good for the length of the call only.
        if (write.String("Mesh", text)) mesh->Mesh(static_cast<char const*>(text));
        return;
    // The getter and the setter share one name. The parameter type of WriteTexture picks the
    // overload taking a qv_string const&, so changing that signature in the mesh breaks these
    // lines at compile time.
    case qv::KeyHash("Texture"): return WriteTexture(write, "Texture", mesh, &qv_ent_gra_mesh::Texture);
    case qv::KeyHash("Texture2"): return WriteTexture(write, "Texture2", mesh, &qv_ent_gra_mesh::Texture2);
    case qv::KeyHash("Texture3"): return WriteTexture(write, "Texture3", mesh, &qv_ent_gra_mesh::Texture3);
    case qv::KeyHash("Texture4"): return WriteTexture(write, "Texture4", mesh, &qv_ent_gra_mesh::Texture4);
    case qv::KeyHash("Scale"):
        // Vector here, VectorOnly for SelfIllumColor and Colour for VerticesColor are separate
        // conversions; exchanging them changes which values scripts may assign.
        if (write.Vector(v)) mesh->Scale(v);
        return;
    // The one int-like property that takes a float (toward zero) and refuses null.
    case qv::KeyHash("Visible"):
        // An int is passed unchanged, so 2 arrives as 2. A float loses its fraction: 1.9 arrives
        // as 1, and 0.5 as 0, the same as if the script had written 0.
        if (value.m_type == GM_INT)
            mesh->Visible(value.GetInt());
        else if (value.m_type == GM_FLOAT)
            mesh->Visible(qvirr::toS32(value.GetFloat()));
        else
            write.BadParameter("Visible");
        return;
    case qv::KeyHash("Transparency"):
        if (write.Int("Transparency", flag)) mesh->Transparency(flag);
        return;
    case qv::KeyHash("BackFaceCulling"):
        if (write.Int("BackFaceCulling", flag)) mesh->BackFaceCulling(flag);
        return;
    case qv::KeyHash("SelfIllum"):
        if (write.Int("SelfIllum", flag)) mesh->SelfIllum(flag);
        return;
    case qv::KeyHash("SelfIllumColor"):
        if (write.VectorOnly("SelfIllumColor", v)) mesh->SelfIllumColor(v);
        return;
    case qv::KeyHash("VerticesColor"):
        if (write.Colour(v)) mesh->VerticesColor(v);
        return;
    case qv::KeyHash("DebugDraw"):
        if (write.Int("DebugDraw", flag)) mesh->DebugDraw(flag);
        return;
    case qv::KeyHash("AnimationStartFrame"):
        // Start, end and current frame are set one at a time and passed as given; no order between
        // them is imposed here, so a script may assign them in any sequence.
        if (write.Float("AnimationStartFrame", number)) mesh->AnimationStartFrame(number);
        return;
    case qv::KeyHash("AnimationEndFrame"):
        if (write.Float("AnimationEndFrame", number)) mesh->AnimationEndFrame(number);
        return;
    case qv::KeyHash("AnimationFrame"):
        if (write.Float("AnimationFrame", number)) mesh->AnimationFrame(number);
        return;
    case qv::KeyHash("AnimationSpeed"):
        if (write.Float("AnimationSpeed", number)) mesh->AnimationSpeed(number);
        return;
    case qv::KeyHash("AnimationLoop"):
        if (write.Int("AnimationLoop", flag)) mesh->AnimationLoop(flag);
        return;
    case qv::KeyHash("LinkToJoint"):
        // The type number is what makes the static_cast below valid, as the cast itself checks
        // nothing. It must stay the number of the joint type.
        if (write.Object("LinkToJoint", type_qv_ent_gra_mes_joint::typeNumber, joint))
            mesh->LinkToJoint(static_cast<qv_ent_gra_mes_joint*>(joint));
        return;
    case qv::KeyHash("ParticleRate"):
        if (write.Int("ParticleRate", flag)) mesh->ParticleRate(flag);
        return;
    // The one float property that refuses an int.
    case qv::KeyHash("ParticleSize"):
        // ParticleSize = 2.0 is taken, while ParticleSize = 2 is an int and ends in BadParameter,
        // as does null.
        if (value.m_type == GM_FLOAT)
            mesh->ParticleSize(value.GetFloat());
        else
            write.BadParameter("ParticleSize");
        return;
    case qv::KeyHash("ParticleTexture"):
        if (write.String("ParticleTexture", text)) mesh->ParticleTexture(static_cast<char const*>(text));
        return;
    // Names that OpGetDot answers but scripts may not assign. They are listed so that they are
    // refused by name instead of falling through to the shared members.
    case qv::KeyHash("Joints"):
    case qv::KeyHash("OnScreen"):
    case qv::KeyHash("OriginalPosition"):
    case qv::KeyHash("OriginalRight"):
    case qv::KeyHash("OriginalForward"):
    case qv::KeyHash("OriginalUp"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// A method first finds its object, then checks the number of parameters, then reads them. The
// chain stops at the first failure, so the mesh is called only with complete input; otherwise the
// script gets an exception.
int type_qv_ent_gra_mesh::SkinOn(gmThread* thread) {
    qv_ent_gra_mesh* mesh = qv::Self<qv_ent_gra_mesh>(thread);
    qv_scr_object* other;
    // The unqualified typeNumber is this class's own, so only another mesh is accepted and the
    // cast below holds.
    if (!mesh || !qv::NeedParams(thread, 1) || !qv::UserParam(thread, 0, typeNumber, other)) return GM_EXCEPTION;
    mesh->SkinOn(static_cast<qv_ent_gra_mesh*>(other));
    return GM_OK;
}

// Takes no parameters, so there is none to count and a missing object is the only failure.
int type_qv_ent_gra_mesh::AddParticleEmitter(gmThread* thread) {
    qv_ent_gra_mesh* mesh = qv::Self<qv_ent_gra_mesh>(thread);
    if (!mesh) return GM_EXCEPTION;
    mesh->AddParticleEmitter();
    return GM_OK;
}

// The joint is given by name, unlike LinkToJoint and Attach, which take the object itself. Finding
// it is left to the mesh.
int type_qv_ent_gra_mesh::ParticleEmitt(gmThread* thread) {
    qv_ent_gra_mesh* mesh = qv::Self<qv_ent_gra_mesh>(thread);
    gmStringObject* joint;
    float strength;
    if (!mesh || !qv::NeedParams(thread, 2) || !qv::StringParam(thread, 0, joint) ||
        !qv::NumberParam(thread, 1, strength))
        return GM_EXCEPTION;
    mesh->ParticleEmitt(qv::Text(joint), strength);
    return GM_OK;
}

// Colour's parameter type selects the setter with four floats from the overloads of this name; the
// three methods below work the same way.
int type_qv_ent_gra_mesh::AmbientColor(gmThread* thread) { return Colour(thread, &qv_ent_gra_mesh::AmbientColor); }

int type_qv_ent_gra_mesh::DiffuseColor(gmThread* thread) { return Colour(thread, &qv_ent_gra_mesh::DiffuseColor); }

int type_qv_ent_gra_mesh::SpecularColor(gmThread* thread) { return Colour(thread, &qv_ent_gra_mesh::SpecularColor); }

int type_qv_ent_gra_mesh::EmissiveColor(gmThread* thread) { return Colour(thread, &qv_ent_gra_mesh::EmissiveColor); }

// Takes one number and so cannot go through Colour, which insists on four.
int type_qv_ent_gra_mesh::Shininess(gmThread* thread) {
    qv_ent_gra_mesh* mesh = qv::Self<qv_ent_gra_mesh>(thread);
    float shininess;
    if (!mesh || !qv::NeedParams(thread, 1) || !qv::NumberParam(thread, 0, shininess)) return GM_EXCEPTION;
    mesh->Shininess(shininess);
    return GM_OK;
}

// ---- qv_ent_gra_mes_joint ----

gmFunctionEntry const type_qv_ent_gra_mes_joint::_functions[2] = {
    {"PushVertices", type_qv_ent_gra_mes_joint::PushVertices, nullptr},
    {"Attach", type_qv_ent_gra_mes_joint::Attach, nullptr},
};

// The 2 is the length of the table above and has to follow it.
int type_qv_ent_gra_mes_joint::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_gra_mes_joint", typeNumber, OpGetDot, OpSetDot, _functions, 2);
}

// Works like the mesh's handler but without the rows step: a joint's Position is an ordinary case
// here.
void type_qv_ent_gra_mes_joint::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_gra_mes_joint* joint = read.As<qv_ent_gra_mes_joint>();
    switch (read.Key()) {
    // Position() returns a pointer, unlike the other getters here, hence the dereference.
    case qv::KeyHash("Position"): return read.Vector(*joint->Position());
    case qv::KeyHash("BindPosition"): return read.Vector(joint->BindPosition());
    case qv::KeyHash("Mensuration"): return read.Float(joint->Mensuration());
    case qv::KeyHash("Scale"): return read.Vector(joint->Scale());
    case qv::KeyHash("VerticesColor"): return read.Vector(joint->VerticesColor());
    // Read straight from the field, as there is no getter in between. The hash is taken from this
    // exact spelling, so correcting it would break scripts that use the name.
    case qv::KeyHash("ShowMesures"): return read.Int(joint->m_showMeasures);
    default: return read.Standard();
    }
}

// Only the scale, the colour and the measure flag can be assigned; the frame and the girth are
// results a script can only read.
void type_qv_ent_gra_mes_joint::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_gra_mes_joint* joint = write.As<qv_ent_gra_mes_joint>();
    qv_vector v;
    int flag;
    switch (write.Key()) {
    case qv::KeyHash("Scale"):
        if (write.Vector(v)) joint->Scale(v);
        return;
    case qv::KeyHash("VerticesColor"):
        if (write.Colour(v)) joint->VerticesColor(v);
        return;
    case qv::KeyHash("ShowMesures"):
        if (write.Int("ShowMesures", flag)) joint->m_showMeasures = flag;
        return;
    // Kept in step with OpGetDot: each name readable there is either assignable above or refused
    // here.
    case qv::KeyHash("Position"):
    case qv::KeyHash("BindPosition"):
    case qv::KeyHash("Mensuration"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// The distance is passed on with its sign, so a negative one reaches the joint as it is.
int type_qv_ent_gra_mes_joint::PushVertices(gmThread* thread) {
    qv_ent_gra_mes_joint* joint = qv::Self<qv_ent_gra_mes_joint>(thread);
    float distance;
    if (!joint || !qv::NeedParams(thread, 1) || !qv::NumberParam(thread, 0, distance)) return GM_EXCEPTION;
    joint->PushVertices(distance);
    return GM_OK;
}

// The reverse view of LinkToJoint: here the joint is the object and the mesh the parameter, there
// the mesh is assigned a joint.
int type_qv_ent_gra_mes_joint::Attach(gmThread* thread) {
    qv_ent_gra_mes_joint* joint = qv::Self<qv_ent_gra_mes_joint>(thread);
    qv_scr_object* mesh;
    // The number must be that of the mesh type, not this class's own typeNumber, or the cast to a
    // mesh below would be wrong.
    if (!joint || !qv::NeedParams(thread, 1) ||
        !qv::UserParam(thread, 0, type_qv_ent_gra_mesh::typeNumber, mesh))
        return GM_EXCEPTION;
    joint->Attach(static_cast<qv_ent_gra_mesh*>(mesh));
    return GM_OK;
}
