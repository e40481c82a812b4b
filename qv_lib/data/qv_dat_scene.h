#pragma once
// qv_dat_scene: a scene description of the scenes folder: parent scene descriptions, a script
// table, the "attributes" and "code" blocks and a manifest with no user. Applied to every scene
// created with its name; used on the data thread.

#include "core/qv_string.h"
#include "data/qv_dat_description.h"

class qv_scene;

class qv_dat_scene : public qv_dat_description {
public:
    static const int typeID = 56;

    explicit qv_dat_scene(qv_scr_object* owner);
    ~qv_dat_scene() override;

    int TypeID() override;
    void Setup(qv_scene* scene);
    qv_dat_scene* Parent(int i) const;

protected:
    char const* KindName() const override { return "Scene"; }
    char const* ParentTag() const override { return "scenes"; }
    qv_dat_description* GrabParent(qv_string const& name) override;
    void DropParent(qv_string const& name) override;
    void CookReferences() override;
};
