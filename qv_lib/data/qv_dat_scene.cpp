/*
 * Binds the shared description code to scenes: parents are grabbed from and dropped to the scenes
 * folder, and cooking a scene cooks its parents too.
 */
#include "data/qv_dat_scene.h"

#include "core/qv_scene.h"
#include "data/qv_data.h"

qv_dat_scene::qv_dat_scene(qv_scr_object* owner) : qv_dat_description(owner, nullptr) {}

qv_dat_scene::~qv_dat_scene() { Release(); }

int qv_dat_scene::TypeID() { return typeID; }

void qv_dat_scene::Setup(qv_scene* scene) { qv_dat_description::Setup(scene); }

qv_dat_scene* qv_dat_scene::Parent(int i) const
{
    return static_cast<qv_dat_scene*>(qv_dat_description::Parent(i));
}

qv_dat_description* qv_dat_scene::GrabParent(qv_string const& name)
{
    return qv::data.Scenes().Grab(name, this);
}

void qv_dat_scene::DropParent(qv_string const& name) { qv::data.Scenes().Drop(name, this); }

void qv_dat_scene::CookReferences()
{
    for (unsigned short i = 0; i < ParentCount(); ++i) {
        // Copied first, because cooking may reload the parent and replace the string its Name
        // gives.
        qv_string name = Parent(i)->Name();
        qv::data.Scenes().Cook(name);
    }
}
