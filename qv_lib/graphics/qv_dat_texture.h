#pragma once
// qv_dat_texture: the data file of one texture, kept in the data root's texture folder.
// This holds what the data folders need of the kind (made by its folder, loaded as an XML data
// file, asked to cook); the kind's own loading and cooked form come with its subsystem.
// Used on the update thread.

#include <irrlicht.h>

#include "core/qv_string.h"
#include "data/qv_dat_xml.h"

class qv_dat_texture : public qv_dat_xml {
public:
    static constexpr int typeID = 58;

    explicit qv_dat_texture(qv_scr_object* owner) : qv_dat_xml(owner) {}

    int TypeID() override { return typeID; }
    // What billboards and font pages take of a texture until the kind's own loading exists.
    irr::video::ITexture* Texture() const { return nullptr; }
    void Colors(int) {}
    void CustomAlphaColor(bool) {}
    qv_dat_texture* Import(qv_string&, float) { return this; }
    // The cooked form is not written yet.
    void Save(qv_string const& path) { (void)path; }
};
