#pragma once
// qv_dat_entity: an entity description of the entities folder: parent entity descriptions, a
// script table, the "attributes" and "code" blocks and a manifest whose files are grabbed with
// this description as their user. Applied to every entity created with its name; used on the
// data thread.

#include "core/qv_string.h"
#include "data/qv_dat_description.h"

class qv_entity;

class qv_dat_entity : public qv_dat_description {
public:
    static const int typeID = 57;

    explicit qv_dat_entity(qv_scr_object* owner);
    ~qv_dat_entity() override;

    int TypeID() override;
    void Setup(qv_entity* entity);
    qv_dat_entity* Parent(int i) const;

protected:
    char const* KindName() const override { return "Entity"; }
    char const* ParentTag() const override { return "entities"; }
    qv_dat_description* GrabParent(qv_string const& name) override;
    void DropParent(qv_string const& name) override;
    void CookReferences() override;
};
