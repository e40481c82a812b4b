/*
 * Links scenes and project-level parts back to their project during creation.
 */
#include "core/qv_pro_object.h"

int qv_pro_object::Create(qv_scr_object* owner) {
    qv_scr_object::Create(owner);
    m_project = owner;
    return 1;
}
