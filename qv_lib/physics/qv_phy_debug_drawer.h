#pragma once
// The debug drawer that every scene world of a project shares: it keeps the debug mode that the
// worlds' "DebugDraw" switch sets, draws the library's segments at once through the project's
// render window, and prints the library's warnings as they come. No step of the frame asks a
// world to draw, so it draws only when something calls the library's drawing itself. Owned by
// the project's physics service; engine update thread.

#include <LinearMath/btIDebugDraw.h>

class qv_physics;

class qv_phy_debug_drawer : public btIDebugDraw {
public:
    void Owner(qv_physics* owner) { m_owner = owner; }

    using btIDebugDraw::drawLine;
    void drawLine(btVector3 const& from, btVector3 const& to, btVector3 const& colour) override;
    void drawContactPoint(btVector3 const&, btVector3 const&, btScalar, int,
                          btVector3 const&) override {}
    void reportErrorWarning(char const* warning) override;
    void draw3dText(btVector3 const&, char const*) override {}
    void setDebugMode(int mode) override { m_mode = mode; }
    int getDebugMode() const override { return m_mode; }

private:
    int m_mode = 0;
    qv_physics* m_owner = nullptr;
};
