#pragma once
// qv_pro_object: the base of the project-level parts (script host, input, graphics, clock,
// physics, network, audio) and of scenes; it remembers the project it belongs to, which it does
// not own. Used on the thread that runs the engine frame.

#include "core/qv_scr_object.h"

class qv_pro_object : public qv_scr_object {
public:
    qv_pro_object() : m_project(nullptr) {}

    // Stores the owner as the project; returns 1.
    int Create(qv_scr_object* owner);
    qv_scr_object* Project() { return m_project; }

protected:
    qv_scr_object* m_project;
};
