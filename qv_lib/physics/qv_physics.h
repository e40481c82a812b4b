#pragma once
// The project's physics service: the list of the scene worlds (each a member of its scene, which
// adds and removes itself; the list does not own them), advanced once per frame from the last
// registered to the first, the debug drawer they share, and the library's contact hook. The hook
// is process-wide (one project runs at a time): for each contact point the library adds or
// refreshes during a step it queues "Collision" on both entities into the script step of the
// same frame, so no script ever runs inside a step. Made with the project (start-up, main
// thread); updated and deleted on the engine update thread.

#include <gmMachine.h>

#include "core/qv_list.h"
#include "core/qv_pro_object.h"
#include "physics/qv_phy_debug_drawer.h"
#include "physics/qv_sce_physics.h"

class qv_physics : public qv_pro_object {
public:
    static const int typeID = 51;

    qv_physics();

    int Create(qv_scr_object* project);
    void Update();
    void Delete();
    int TypeID() override;

    // A new stamp for the step a world is about to take; never 0 or -1 (the library's unset user
    // index). Process-wide, as the hook is: worlds step one after the other.
    static int NewStep();

    qv_list<qv_sce_physics>& Worlds() { return m_worlds; }
    qv_phy_debug_drawer& DebugDrawer() { return m_drawer; }

private:
    qv_phy_debug_drawer m_drawer;
    qv_list<qv_sce_physics> m_worlds;
    gmGCRoot<gmStringObject> m_collisionHold;
};
