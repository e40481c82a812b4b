/*
 * Ties the shared description logic to the entities folder, through which parents are grabbed,
 * dropped and cooked by name with this description as their user.
 */
#include "data/qv_dat_entity.h"

#include "core/qv_entity.h"
#include "data/qv_data.h"

qv_dat_entity::qv_dat_entity(qv_scr_object* owner) : qv_dat_description(owner, this) {}

qv_dat_entity::~qv_dat_entity() { Release(); }

int qv_dat_entity::TypeID() { return typeID; }

void qv_dat_entity::Setup(qv_entity* entity) { qv_dat_description::Setup(entity); }

qv_dat_entity* qv_dat_entity::Parent(int i) const
{
    // Parents come only from GrabParent below, which takes them from the entities folder, so the
    // cast holds.
    return static_cast<qv_dat_entity*>(qv_dat_description::Parent(i));
}

qv_dat_description* qv_dat_entity::GrabParent(qv_string const& name)
{
    return qv::data.Entities().Grab(name, this);
}

void qv_dat_entity::DropParent(qv_string const& name) { qv::data.Entities().Drop(name, this); }

void qv_dat_entity::CookReferences()
{
    for (unsigned short i = 0; i < ParentCount(); ++i) {
        qv_string name = Parent(i)->Name();
        qv::data.Entities().Cook(name);
    }
}
