#include "data/qv_dat_config.h"

qv_dat_config::~qv_dat_config() { delete Files(); }

int qv_dat_config::Create(qv_scr_object* owner) {
    (void)owner;
    if (!Files()) m_owner = new qv_dat_folder<qv_dat_file>();
    return 1;
}

void qv_dat_config::Delete() {
    qv_scr_object::Delete();
    delete Files();
    m_owner = nullptr;
}

qv_dat_folder<qv_dat_file>* qv_dat_config::Files() {
    return static_cast<qv_dat_folder<qv_dat_file>*>(m_owner);
}
