#pragma once
// qv_dat_config: the data root's configuration, an XML data file whose values are the entries of
// its script table. It is constructed without an owner; Create makes the folder of plain files
// that becomes its owner (the data root gives that folder its path), and Delete frees it. Load
// selects a file of that folder by name and merges it into the table; Save writes the table back,
// enciphered, replacing the file whole. Used on the thread that runs the scripts.

#include "core/qv_string.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_xml.h"

class qv_dat_config : public qv_dat_xml {
public:
    static constexpr int typeID = 66;

    qv_dat_config() : qv_dat_xml(nullptr) {}
    ~qv_dat_config() override;

    int TypeID() override { return typeID; }

    using qv_dat_file::Create;
    int Create(qv_scr_object* owner);
    void Delete();
    // The configuration's own folder, null before Create and after Delete.
    qv_dat_folder<qv_dat_file>* Files();

    // Names the configuration and points it at that file of its folder (nothing on disk moves),
    // then merges the file's entries into the table. 1 when the file was read and had a "config"
    // root; otherwise the table stays as it was.
    int Load(qv_string name);
    // Writes the table as the file of the configuration's name; 0 when it could not be written.
    int Save();
};
