#pragma once
// Shared set-up of the binding tests: a project on the null render driver with the virtual
// clock (the project tests' fixture), a scene "level" with an entity "hero", and helpers that run
// a small script on an engine object and read back what it left in globals and in the log.

#include <string>

#include "../core/project_fixture.h"
#include "core/qv_vector.h"

namespace bind_test {

class BindTest : public proj_test::ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        ASSERT_NE(MakeProject(), nullptr);
        m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
        ASSERT_NE(m_scene, nullptr);
        m_entity = m_scene->Entities().Create(qv_string("hero"), nullptr);
        ASSERT_NE(m_entity, nullptr);
    }

    gmMachine* Machine() { return m_project->Script().Machine(); }

    // Runs the source with `this` bound to the object (the scene when none is given); true when
    // the script reached its end, false when it stopped on a script exception. The log is
    // cleared first, so it holds what this script wrote.
    bool Script(std::string const& source, qv_scr_object* self = nullptr) {
        m_log.Clear();
        Machine()->GetGlobals()->Set(Machine(), "reachedEnd", gmVariable());
        Run(self ? self : m_scene, (source + "\nglobal reachedEnd = 1;").c_str());
        return Global("reachedEnd").GetIntSafe() == 1;
    }

    gmVariable Global(char const* name) { return Machine()->GetGlobals()->Get(Machine(), name); }

    // The vector in a global, or null when the global is not one.
    qv_vector* Vector(char const* name) {
        return static_cast<qv_vector*>(Global(name).GetUserSafe(qv_vector::typeID));
    }

    // The log as one text; each machine message is one line of it.
    std::string Log() { return m_log.Text(); }
    bool Logged(std::string const& text) { return m_log.Contains(text); }

    qv_scene* m_scene = nullptr;
    qv_entity* m_entity = nullptr;
};

}  // namespace bind_test
