#pragma once
// Shared set-up of the tests on real OpenGL: a GL layer on the fixture's display made before the
// project (so its render window opens OpenGL), the phone's landscape sign and layer size, and
// helpers that make scenes, an entity with a camera, stock quads to look at and cooked textures.
//
// Where things land on the layer: a camera at the entity's origin looks along +Y; in landscape
// its picture's up is the entity's -X, so world -X shows at the top of the portrait layer and
// world +Z at its left.

#include <irrlicht.h>

#include <string>

#include "../core/project_fixture.h"
#include "file_text.h"
#include "gl_layer.h"

namespace gl_test {

class GLRenderTest : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_TRUE(m_gl.Ready()) << "no display: the xvfb fixture did not run";
    std::filesystem::create_directories(m_root + "data/textures");
    qv::data.GLLayer(&m_gl.Layer());
    qv::data.LandscapeSign(-1);
    ASSERT_NE(MakeProject(), nullptr);
    ASSERT_NE(m_project->Graphics().Driver(), nullptr);
    ASSERT_EQ(m_project->Graphics().Driver()->getDriverType(), irr::video::EDT_OPENGL);
  }

  void TearDown() override {
    ProjectTest::TearDown();
    qv::data.Textures().Purge();
  }

  qv_scene* Scene(char const* name) { return m_project->Scenes().Create(qv_string(name), nullptr); }

  // An entity at that position whose camera looks along +Y.
  qv_ent_gra_camera* Eye(qv_scene* scene, char const* name, float x, float y, float z) {
    qv_entity* entity = scene->Entities().Create(qv_string(name), nullptr);
    entity->Graphics().Root()->setPosition(irr::core::vector3df(x, y, z));
    return entity->Graphics().Cameras().Create(qv_string("camera"), nullptr);
  }

  // A stock square of that size in the XZ plane (its normal +Y) centred at the position, in the
  // vertex colour, unlit unless asked.
  irr::scene::IMeshSceneNode* Quad(qv_scene* scene, irr::core::vector3df position, irr::video::SColor colour,
                                   float size = 40, bool lit = false) {
    irr::scene::ISceneManager* manager = scene->Graphics().SceneManager();
    irr::scene::IMesh* mesh = manager->getGeometryCreator()->createPlaneMesh(
        irr::core::dimension2d<irr::f32>(size, size), irr::core::dimension2d<irr::u32>(1, 1));
    manager->getMeshManipulator()->setVertexColors(mesh, colour);
    irr::scene::IMeshSceneNode* node = manager->addMeshSceneNode(mesh, nullptr, -1, position);
    mesh->drop();
    node->setMaterialFlag(irr::video::EMF_LIGHTING, lit);
    node->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
    return node;
  }

  // The cooked description and the pixel file of the current variant (1) of a texture.
  void CookedTexture(std::string const& name, int depth, int mipmap, int width, int height,
                     std::string const& pixels) {
    std::string const path = m_root + "data/textures/" + name;
    qv_test::WriteFile(path, std::string("QV") + char(depth) + char(mipmap));
    std::string header("QV");
    header += char(width & 0xFF);
    header += char(width >> 8);
    header += char(height & 0xFF);
    header += char(height >> 8);
    qv_test::WriteFile(path + ".1", header + pixels);
  }

  qv_test::GLLayer m_gl;
};

}  // namespace gl_test
