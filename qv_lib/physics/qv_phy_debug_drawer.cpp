/*
 * Draws each line segment the physics library emits on the project's render window, and copies the
 * library's warnings to standard output.
 */
#include "physics/qv_phy_debug_drawer.h"

#include <cstdio>

#include "core/qv_project.h"
#include "physics/qv_physics.h"

void qv_phy_debug_drawer::drawLine(btVector3 const& from, btVector3 const& to,
                                   btVector3 const& colour) {
    // The owner is set by the service's Create; until then, or without a project, lines are
    // dropped.
    qv_project* project = m_owner ? static_cast<qv_project*>(m_owner->Project()) : nullptr;
    if (!project) return;
    project->Graphics().Window().Draw3DLine(qv_vector(from.x(), from.y(), from.z(), 0),
                                            qv_vector(to.x(), to.y(), to.z(), 0),
                                            qv_vector(colour.x(), colour.y(), colour.z(), 1));
}

// The library's text, never a format.
void qv_phy_debug_drawer::reportErrorWarning(char const* warning) {
    if (warning) std::fputs(warning, stdout);
}
