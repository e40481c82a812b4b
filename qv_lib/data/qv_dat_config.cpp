/*
 * Keeps a script table in an enciphered XML file inside a folder that the configuration itself
 * owns. Create must come first, since Load and Save return 0 without the folder. Load deciphers,
 * parses and checks the root before it touches the table; Save rebuilds the document from the
 * table.
 */
#include "data/qv_dat_config.h"

#include <ctime>

#include "data/qv_dat_crypto.h"

namespace {

char const* const kDateFormat = "%Y-%m-%d %H:%M:%S";

}  // namespace

qv_dat_config::~qv_dat_config() { delete Files(); }

int qv_dat_config::Create(qv_scr_object* owner) {
    (void)owner;
    if (!Files()) m_owner = new qv_dat_folder<qv_dat_file>();
    return 1;
}

void qv_dat_config::Delete() {
    qv_scr_object::Delete();
    delete Files();
    // Cleared so that the destructor does not free the folder again and a later Create makes a new
    // one.
    m_owner = nullptr;
}

// The cast relies on m_owner being null or the folder made by Create.
qv_dat_folder<qv_dat_file>* qv_dat_config::Files() {
    return static_cast<qv_dat_folder<qv_dat_file>*>(m_owner);
}

// Selecting another file only repoints the configuration: renaming the data file would move the
// file loaded before onto the new name.
int qv_dat_config::Load(qv_string name) {
    // The name stays set even if loading fails, so a later Save writes to it.
    qv_scr_object::Name(name);
    qv_dat_folder<qv_dat_file>* folder = Files();
    if (!folder) return 0;
    Path(folder->Path() + name);
    qv_string text;
    if (!qv::ReadEnciphered(*this, qv_string(m_path), text, qv_string("configuration ") + name))
        return 0;
    if (!Parse(text, TIXML_ENCODING_LEGACY)) return 0;
    TiXmlElement* root = Root();
    if (!root || root->ValueStr() != "config") return 0;
    qv_xml_node node(root);
    LoadTable(node);
    return 1;
}

int qv_dat_config::Save() {
    qv_string label = qv_string("configuration ") + m_name;
    qv_dat_folder<qv_dat_file>* folder = Files();
    if (!folder) return 0;
    qv_string path = folder->Path() + m_name;

    Clear();
    qv_xml_node root = AddRoot("config");
    qv_string now("");
    now.AppendTime(long(std::time(nullptr)), kDateFormat);
    root.AddPropChar("modification_date", now);
    SaveTable(root);
    qv_string text;
    ToString(text);
    if (!qv::SaveEnciphered(path, text, label)) return 0;
    Path(path);
    return 1;
}
