// Script types of the graphics above the single components (the render window, the project,
// scene and entity graphics) and of the cameras and lights. Parts and lists read as the one user
// object of their engine object and cannot be written; colours and axes take vectors or tables
// of numbers, and the camera's and light's methods check every parameter before they act.
#include "script/qv_scr_types.h"

#include "script/qv_scr_rows.h"

#include "core/qv_project.h"
#include "graphics/qv_dat_video.h"
#include "graphics/qv_ent_graphics.h"

namespace qv {

// Answers the four placement names that cameras and lights share. True means the value has already
// been handed to the script, so the caller must return at once; false means nothing was answered
// and the caller goes on to its own switch. Both OpGetDot handlers call it first, so a name listed
// here wins over the same name in their own switch. The compiler rejects two equal hashes within
// one switch, but cannot see a clash between this switch and a caller's.
bool ReadRows(member_read& read, qv_ent_gra_component* component) {
    switch (read.Key()) {
    case KeyHash("Position"): read.Vector(component->Position()); return true;
    case KeyHash("Right"): read.Vector(component->Right()); return true;
    case KeyHash("Forward"): read.Vector(component->Forward()); return true;
    case KeyHash("Up"): read.Vector(component->Up()); return true;
    default: return false;
    }
}

// The writing half of ReadRows, with the same four names; a row added to one normally needs its
// partner in the other. The result says whether the name was recognised, not whether the value was
// stored. If a script assigns a string to Position and the conversion fails, the setter is skipped
// but true still comes back; with false the caller would go on and treat Position as a name it
// does not know.
bool WriteRows(member_write& write, qv_ent_gra_component* component) {
    // One buffer serves the four cases. It goes to a setter only after write.Vector has reported
    // success, so a refused value leaves the component as it was.
    qv_vector value;
    switch (write.Key()) {
    case KeyHash("Position"):
        if (write.Vector(value)) component->Position(value);
        return true;
    case KeyHash("Right"):
        if (write.Vector(value)) component->Right(value);
        return true;
    case KeyHash("Forward"):
        if (write.Vector(value)) component->Forward(value);
        return true;
    case KeyHash("Up"):
        if (write.Vector(value)) component->Up(value);
        return true;
    default:
        return false;
    }
}

}  // namespace qv

// ---- qv_gra_window ----

int type_qv_gra_window::Init(gmMachine* machine) {
    // The null table and the count 0 go together: the window offers scripts properties but no
    // methods of its own.
    return qv::RegisterType(machine, "qv_gra_window", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

// Follows the pattern of the property readers here: wrap the operands, stop if there is no object,
// cast, then choose by the hash of the member name. A name without a case goes to Standard(). The
// read calls yield no value, so each "return read..." just ends the handler after its one answer.
void type_qv_gra_window::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    // The cast has to come after the Object() check, which ends the handler when there is no
    // engine object to work on.
    qv_gra_window* window = read.As<qv_gra_window>();
    switch (read.Key()) {
    case qv::KeyHash("Caption"): return read.String(window->Caption());
    case qv::KeyHash("Width"): return read.Int(window->Width());
    case qv::KeyHash("Height"): return read.Int(window->Height());
    case qv::KeyHash("BackgroundColor"): return read.Vector(window->BackgroundColor());
    default: return read.Standard();
    }
}

// Each case converts the value first and calls the setter only if that worked. A failed conversion
// therefore changes nothing in the window, and the handler still returns without trying
// Standard().
void type_qv_gra_window::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_gra_window* window = write.As<qv_gra_window>();
    qv_string caption;
    // Left unset on purpose of speed or need alike: it is read only once Numbers(4, ...) has
    // filled it, and the four values then go on in the order in which they were given.
    float colour[4];
    switch (write.Key()) {
    case qv::KeyHash("Caption"):
        if (write.String("Caption", caption)) window->Caption(caption);
        return;
    case qv::KeyHash("BackgroundColor"):
        if (write.Numbers(4, colour)) window->BackgroundColor(colour[0], colour[1], colour[2], colour[3]);
        return;
    // The size can be read but not set. The two names are listed here so that they end in
    // NotSettable() and do not fall through to Standard() like a name the type does not have.
    case qv::KeyHash("Width"):
    case qv::KeyHash("Height"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// ---- qv_pro_graphics ----

int type_qv_pro_graphics::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_pro_graphics", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

// Window() yields the object itself, so its address is passed on, while Video() already yields a
// pointer. Keep that difference when adding parts, because read.Object expects a pointer.
void type_qv_pro_graphics::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_pro_graphics* graphics = read.As<qv_pro_graphics>();
    switch (read.Key()) {
    case qv::KeyHash("Window"): return read.Object(&graphics->Window());
    case qv::KeyHash("Video"): return read.Object(graphics->Video());
    case qv::KeyHash("HardwareVideo"): return read.String(graphics->HardwareVideo());
    default: return read.Standard();
    }
}

// HardwareVideo is the one name with a setter. The cast to the engine type is made inside that
// case, after the string has been accepted; the two parts are refused by name.
void type_qv_pro_graphics::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_string name;
    switch (write.Key()) {
    case qv::KeyHash("HardwareVideo"):
        if (write.String("HardwareVideo", name)) write.As<qv_pro_graphics>()->HardwareVideo(name);
        return;
    case qv::KeyHash("Window"):
    case qv::KeyHash("Video"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// ---- qv_sce_graphics ----

gmFunctionEntry const type_qv_sce_graphics::_functions[1] = {
    {"SkyDome", type_qv_sce_graphics::SkyDome, nullptr},
};

// The count must agree with the size of _functions. A method added to the table also needs the
// bound in its definition and the number here raised, or it will not be registered.
int type_qv_sce_graphics::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_sce_graphics", typeNumber, OpGetDot, OpSetDot, _functions, 1);
}

void type_qv_sce_graphics::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    // AmbientLight is the only property the type answers itself, so one comparison takes the place
    // of a switch.
    if (read.Key() == qv::KeyHash("AmbientLight"))
        return read.Vector(read.As<qv_sce_graphics>()->AmbientLight());
    read.Standard();
}

// A vector is taken whole, alpha included; a table of three numbers gets alpha 0.
void type_qv_sce_graphics::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    // Other names leave here, before the cast and before the value is looked at. What follows can
    // take it that AmbientLight is being written.
    if (write.Key() != qv::KeyHash("AmbientLight")) return write.Standard();
    qv_sce_graphics* graphics = write.As<qv_sce_graphics>();
    float colour[3];
    // ObjectOf yields null when the value is not a vector, which sends the chain on to the table
    // form. The vector has to be tried first to keep its fourth component, since Numbers is asked
    // for three values. A value that fits neither form reaches no setter, and the light stays as
    // it was.
    if (qv_vector* vector = static_cast<qv_vector*>(qv::ObjectOf(write.Value(), qv_vector::typeID)))
        graphics->AmbientLight(*vector);
    else if (write.Numbers(3, colour))
        graphics->AmbientLight(colour[0], colour[1], colour[2]);
}

// The checks run from left to right and stop at the first failure: the object, then the number of
// parameters, then the type of parameter 0. StringParam may therefore count on the parameter being
// there, and name is used only when all three have passed. On GM_EXCEPTION the sky dome has not
// been touched.
int type_qv_sce_graphics::SkyDome(gmThread* thread) {
    qv_sce_graphics* graphics = qv::Self<qv_sce_graphics>(thread);
    gmStringObject* name;
    if (!graphics || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, name)) return GM_EXCEPTION;
    graphics->SkyDome(name->GetString());
    return GM_OK;
}

// ---- qv_ent_graphics ----

int type_qv_ent_graphics::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_graphics", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

// The five component lists are handed out by address, so a script works on the entity's own lists
// and not on a copy made for the read.
void type_qv_ent_graphics::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_graphics* graphics = read.As<qv_ent_graphics>();
    switch (read.Key()) {
    case qv::KeyHash("Cameras"): return read.Object(&graphics->Cameras());
    case qv::KeyHash("Meshes"): return read.Object(&graphics->Meshes());
    case qv::KeyHash("Billboards"): return read.Object(&graphics->Billboards());
    case qv::KeyHash("Texts"): return read.Object(&graphics->Texts());
    case qv::KeyHash("Lights"): return read.Object(&graphics->Lights());
    case qv::KeyHash("Visible"): return read.Int(graphics->Visible());
    // The scale is kept by the root node; scripts read a zero vector.
    case qv::KeyHash("Scale"): return read.Vector(qv_vector(0, 0, 0, 0));
    default: return read.Standard();
    }
}

// Visible goes on as the integer the script gave, and Scale as three numbers. A scale written here
// does not come back through OpGetDot: after Scale = {2, 2, 2} a read still gives (0, 0, 0, 0), so
// a script that needs the value later must keep it itself.
void type_qv_ent_graphics::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_graphics* graphics = write.As<qv_ent_graphics>();
    int visible;
    float scale[3];
    switch (write.Key()) {
    case qv::KeyHash("Visible"):
        if (write.Int("Visible", visible)) graphics->Visible(visible);
        return;
    case qv::KeyHash("Scale"):
        if (write.Numbers(3, scale)) graphics->Scale(scale[0], scale[1], scale[2]);
        return;
    // The lists can be read and worked on, but not replaced by another object; each name is
    // refused explicitly.
    case qv::KeyHash("Cameras"):
    case qv::KeyHash("Meshes"):
    case qv::KeyHash("Billboards"):
    case qv::KeyHash("Texts"):
    case qv::KeyHash("Lights"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// ---- qv_ent_gra_camera ----

gmFunctionEntry const type_qv_ent_gra_camera::_functions[9] = {
    {"SetShadowColor", type_qv_ent_gra_camera::SetShadowColor, nullptr},
    {"SetShadowPosition", type_qv_ent_gra_camera::SetShadowPosition, nullptr},
    {"SetShadowFOV", type_qv_ent_gra_camera::SetShadowFOV, nullptr},
    {"SetShadowNearClip", type_qv_ent_gra_camera::SetShadowNearClip, nullptr},
    {"SetShadowFarClip", type_qv_ent_gra_camera::SetShadowFarClip, nullptr},
    {"SetShadowTarget", type_qv_ent_gra_camera::SetShadowTarget, nullptr},
    {"AddShadowsToEntity", type_qv_ent_gra_camera::AddShadowsToEntity, nullptr},
    {"AddShadowsToEntityMesh", type_qv_ent_gra_camera::AddShadowsToEntityMesh, nullptr},
    {"Get3DPoint", type_qv_ent_gra_camera::Get3DPoint, nullptr},
};

// The 9 is the number of rows in _functions and has to change along with the table.
int type_qv_ent_gra_camera::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_gra_camera", typeNumber, OpGetDot, OpSetDot, _functions, 9);
}

void type_qv_ent_gra_camera::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_gra_camera* camera = read.As<qv_ent_gra_camera>();
    // The shared placement names are tried first. If one matched, the answer has already been
    // given, and going on would answer the same read a second time through Standard().
    if (qv::ReadRows(read, camera)) return;
    switch (read.Key()) {
    case qv::KeyHash("Fov"): return read.Float(camera->Fov());
    case qv::KeyHash("NearClip"): return read.Float(camera->NearClip());
    case qv::KeyHash("FarClip"): return read.Float(camera->FarClip());
    case qv::KeyHash("Orthogonal"): return read.Int(camera->Orthogonal());
    case qv::KeyHash("PostFX"): return read.Int(camera->PostFX());
    case qv::KeyHash("Bloom"): return read.Int(camera->Bloom());
    case qv::KeyHash("Shadows"): return read.Int(camera->Shadows());
    case qv::KeyHash("Viewport"): return read.Vector(camera->Viewport());
    default: return read.Standard();
    }
}

// Works in two stages: WriteRows takes the placement names, and the switch takes the camera's own.
// The locals are shared by the cases and left unset, so each may be read only behind a successful
// conversion.
void type_qv_ent_gra_camera::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_gra_camera* camera = write.As<qv_ent_gra_camera>();
    // True also covers a placement value that was refused, so the write ends here in either case.
    if (qv::WriteRows(write, camera)) return;
    float number;
    int flag;
    float viewport[4];
    switch (write.Key()) {
    case qv::KeyHash("Fov"):
        if (write.Float("Fov", number)) camera->Fov(number);
        return;
    case qv::KeyHash("NearClip"):
        if (write.Float("NearClip", number)) camera->NearClip(number);
        return;
    case qv::KeyHash("FarClip"):
        if (write.Float("FarClip", number)) camera->FarClip(number);
        return;
    // This and the next three switches pass the integer on unchanged; it is not reduced to 0 or 1
    // here. Writing 5 hands 5 to the camera.
    case qv::KeyHash("Orthogonal"):
        if (write.Int("Orthogonal", flag)) camera->Orthogonal(flag);
        return;
    case qv::KeyHash("PostFX"):
        if (write.Int("PostFX", flag)) camera->PostFX(flag);
        return;
    case qv::KeyHash("Bloom"):
        if (write.Int("Bloom", flag)) camera->Bloom(flag);
        return;
    case qv::KeyHash("Shadows"):
        if (write.Int("Shadows", flag)) camera->Shadows(flag);
        return;
    case qv::KeyHash("Viewport"):
        // The four numbers keep their order: {0, 0, 0.5, 0.5} arrives as Viewport(0, 0, 0.5, 0.5).
        // If they cannot be read, the old viewport stays.
        if (write.Numbers(4, viewport)) camera->Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        return;
    default:
        return write.Standard();
    }
}

// The shadow setters share one shape: find the camera, read all numbers into a local array, and
// only then call the engine. A bad third parameter therefore cannot leave a colour half set.
// SetShadowColor(0, 0, 0, 0.5) fills v with those four values in that order.
int type_qv_ent_gra_camera::SetShadowColor(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    float v[4];
    if (!camera || !qv::NumberParams(thread, 4, v)) return GM_EXCEPTION;
    camera->SetShadowColor(v[0], v[1], v[2], v[3]);
    return GM_OK;
}

// Takes three separate numbers, unlike the Position property, which takes one value for the whole
// vector. OpGetDot has no case for the shadow position.
int type_qv_ent_gra_camera::SetShadowPosition(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    float v[3];
    if (!camera || !qv::NumberParams(thread, 3, v)) return GM_EXCEPTION;
    camera->SetShadowPosition(v[0], v[1], v[2]);
    return GM_OK;
}

// NumberParams fills an array, so a single float is passed by address as an array of one. This
// value is separate from the Fov property, which goes to the camera's Fov().
int type_qv_ent_gra_camera::SetShadowFOV(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    float v;
    if (!camera || !qv::NumberParams(thread, 1, &v)) return GM_EXCEPTION;
    camera->SetShadowFOV(v);
    return GM_OK;
}

// Sets the near clip of the shadow through its own engine call; the NearClip property is a
// different value and is not changed here.
int type_qv_ent_gra_camera::SetShadowNearClip(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    float v;
    if (!camera || !qv::NumberParams(thread, 1, &v)) return GM_EXCEPTION;
    camera->SetShadowNearClip(v);
    return GM_OK;
}

// The counterpart of SetShadowNearClip. Near and far are set by separate calls, so a script that
// changes both makes two calls.
int type_qv_ent_gra_camera::SetShadowFarClip(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    float v;
    if (!camera || !qv::NumberParams(thread, 1, &v)) return GM_EXCEPTION;
    camera->SetShadowFarClip(v);
    return GM_OK;
}

// Expects the target as three numbers in order, as SetShadowPosition does, and not as an entity or
// its name.
int type_qv_ent_gra_camera::SetShadowTarget(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    float v[3];
    if (!camera || !qv::NumberParams(thread, 3, v)) return GM_EXCEPTION;
    camera->SetShadowTarget(v[0], v[1], v[2]);
    return GM_OK;
}

// The entity is given by its name, not as a script object. The text passed on belongs to the
// script's string object; nothing is allocated or freed here.
int type_qv_ent_gra_camera::AddShadowsToEntity(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    gmStringObject* entity;
    if (!camera || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, entity)) return GM_EXCEPTION;
    camera->AddShadowsToEntity(entity->GetString());
    return GM_OK;
}

// All three parameters are required: the entity's name, the mesh's name and an integer. NeedParams
// comes before the reads of indices 0 to 2, and one wrong type fails the whole call before the
// camera is reached. The integer is passed on as given.
int type_qv_ent_gra_camera::AddShadowsToEntityMesh(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    gmStringObject* entity;
    gmStringObject* mesh;
    int flag;
    if (!camera || !qv::NeedParams(thread, 3) || !qv::StringParam(thread, 0, entity) ||
        !qv::StringParam(thread, 1, mesh) || !qv::IntParam(thread, 2, flag))
        return GM_EXCEPTION;
    camera->AddShadowsToEntityMesh(entity->GetString(), mesh->GetString(), flag);
    return GM_OK;
}

// The one camera method here that returns a value. The engine's result is turned into a script
// object by NewVector and pushed before GM_OK, which is how the machine gets it. When a check
// fails, nothing is pushed.
int type_qv_ent_gra_camera::Get3DPoint(gmThread* thread) {
    qv_ent_gra_camera* camera = qv::Self<qv_ent_gra_camera>(thread);
    float v[2];
    if (!camera || !qv::NumberParams(thread, 2, v)) return GM_EXCEPTION;
    thread->PushUser(qv::NewVector(camera->Get3DPoint(v[0], v[1])));
    return GM_OK;
}

// ---- qv_ent_gra_light ----

gmFunctionEntry const type_qv_ent_gra_light::_functions[3] = {
    {"AmbientColor", type_qv_ent_gra_light::AmbientColor, nullptr},
    {"SpecularColor", type_qv_ent_gra_light::SpecularColor, nullptr},
    {"Attenuation", type_qv_ent_gra_light::Attenuation, nullptr},
};

// The 3 matches the rows of _functions. These three are methods, while the diffuse colour is a
// property.
int type_qv_ent_gra_light::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_ent_gra_light", typeNumber, OpGetDot, OpSetDot, _functions, 3);
}

// Has the same two stages as the camera's reader: shared placement names first, then the light's
// own. The ambient and specular colours and the attenuation have no case here; scripts set them
// through the methods below.
void type_qv_ent_gra_light::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_ent_gra_light* light = read.As<qv_ent_gra_light>();
    if (qv::ReadRows(read, light)) return;
    switch (read.Key()) {
    case qv::KeyHash("Type"): return read.Int(light->Type());
    case qv::KeyHash("Radius"): return read.Float(light->Radius());
    case qv::KeyHash("OuterCone"): return read.Float(light->OuterCone());
    case qv::KeyHash("InnerCone"): return read.Float(light->InnerCone());
    case qv::KeyHash("FallOff"): return read.Float(light->FallOff());
    case qv::KeyHash("DiffuseColor"): return read.Vector(light->DiffuseColor());
    default: return read.Standard();
    }
}

// Placement names are settled by WriteRows, refused values included. Most of the remaining cases
// convert one number or integer and then call the setter; DiffuseColor sorts out several forms of
// value itself.
void type_qv_ent_gra_light::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_ent_gra_light* light = write.As<qv_ent_gra_light>();
    if (qv::WriteRows(write, light)) return;
    float number;
    int type;
    switch (write.Key()) {
    case qv::KeyHash("Type"):
        if (write.Int("Type", type)) light->Type(type);
        return;
    case qv::KeyHash("Radius"):
        if (write.Float("Radius", number)) light->Radius(number);
        return;
    case qv::KeyHash("OuterCone"):
        if (write.Float("OuterCone", number)) light->OuterCone(number);
        return;
    case qv::KeyHash("InnerCone"):
        if (write.Float("InnerCone", number)) light->InnerCone(number);
        return;
    case qv::KeyHash("FallOff"):
        if (write.Float("FallOff", number)) light->FallOff(number);
        return;
    // The braces are needed: value is an initialised reference, and C++ does not allow the jump to
    // default to pass over it within the same scope.
    case qv::KeyHash("DiffuseColor"): {
        // A number is a grey in all four channels, a vector is taken whole, a table of three
        // numbers gets alpha 1; any other value is ignored.
        gmVariable const& value = write.Value();
        // The forms are tried from the simplest up, and the first match wins. An integer 1 counts
        // as a number and becomes 1.0f for the one-value setter; {0.2, 0.4, 0.6} fails the first
        // two tests and becomes (0.2, 0.4, 0.6, 1). The scene's AmbientLight differs here, as its
        // table form gets alpha 0.
        float colour[3];
        if (value.IsNumber())
            light->DiffuseColor(value.GetFloatSafe());
        else if (qv_vector* vector = static_cast<qv_vector*>(qv::ObjectOf(value, qv_vector::typeID)))
            light->DiffuseColor(*vector);
        else if (write.Numbers(3, colour))
            light->DiffuseColor(colour[0], colour[1], colour[2], 1.0f);
        return;
    }
    default:
        return write.Standard();
    }
}

// Needs all four numbers. The short forms of DiffuseColor, a single grey or a vector, do not
// apply, so the alpha has to be given too.
int type_qv_ent_gra_light::AmbientColor(gmThread* thread) {
    qv_ent_gra_light* light = qv::Self<qv_ent_gra_light>(thread);
    float v[4];
    if (!light || !qv::NumberParams(thread, 4, v)) return GM_EXCEPTION;
    light->AmbientColor(v[0], v[1], v[2], v[3]);
    return GM_OK;
}

// Same contract as AmbientColor, but it reaches the specular setter; a failed check leaves the
// light unchanged.
int type_qv_ent_gra_light::SpecularColor(gmThread* thread) {
    qv_ent_gra_light* light = qv::Self<qv_ent_gra_light>(thread);
    float v[4];
    if (!light || !qv::NumberParams(thread, 4, v)) return GM_EXCEPTION;
    light->SpecularColor(v[0], v[1], v[2], v[3]);
    return GM_OK;
}

// The three factors go on in parameter order and are set together, so a script that wants to
// change one must pass the other two again.
int type_qv_ent_gra_light::Attenuation(gmThread* thread) {
    qv_ent_gra_light* light = qv::Self<qv_ent_gra_light>(thread);
    float v[3];
    if (!light || !qv::NumberParams(thread, 3, v)) return GM_EXCEPTION;
    light->Attenuation(v[0], v[1], v[2]);
    return GM_OK;
}
