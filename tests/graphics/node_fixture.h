#pragma once
// A null-driver Irrlicht device with a stock camera, for the tests of the engine's own scene
// nodes below the components: the camera looks along +Y from (0, -10, 1) at the origin, so a
// node near the origin is in view and one far behind the camera is culled. The camera is only
// a viewer here; the engine's cameras are not part of these tests.

#include <gtest/gtest.h>

#include <irrlicht.h>

#include "CAnimatedMeshSceneNode.h"
#include "CSkinnedMesh.h"
#include "skeleton_fixture.h"

namespace node_test {

class NodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    m_device = irr::createDeviceEx(parameters);
    ASSERT_NE(m_device, nullptr);
    m_manager = m_device->getSceneManager();
    m_camera = m_manager->addCameraSceneNode(nullptr, irr::core::vector3df(0, -10, 1), irr::core::vector3df(0, 0, 1));
    m_camera->setUpVector(irr::core::vector3df(0, 0, 1));
  }

  void TearDown() override { m_device->drop(); }

  // One registration and render pass of the whole scene.
  void Draw() {
    m_device->getVideoDriver()->beginScene(true, true, irr::video::SColor(0));
    m_manager->drawAll();
    m_device->getVideoDriver()->endScene();
  }

  // A node of the engine's own kind under the scene's root, showing the mesh.
  qvirr::CAnimatedMeshSceneNode* AddNode(irr::scene::IAnimatedMesh* mesh,
                                         irr::scene::ISceneNode* parent = nullptr) {
    qvirr::CAnimatedMeshSceneNode* node =
        new qvirr::CAnimatedMeshSceneNode(mesh, parent ? parent : m_manager->getRootSceneNode(), m_manager, -1);
    node->drop();
    return node;
  }

  irr::IrrlichtDevice* m_device = nullptr;
  irr::scene::ISceneManager* m_manager = nullptr;
  irr::scene::ICameraSceneNode* m_camera = nullptr;
};

// A skinned mesh of one root joint turning about Z from 0 at frame 0 to 90 degrees at frame 40,
// one buffer with the vertices (1, 0, 0) and (0, 0, 0.5) on it, on the heap as a data file holds it.
inline qvirr::CSkinnedMesh* TurningMesh() {
  using skel_test::vector3df;
  qvirr::CSkinnedMesh* mesh = new qvirr::CSkinnedMesh();
  qvirr::CSkinnedMesh::SJoint* root = skel_test::AddJoint(*mesh, nullptr, "root", vector3df(0, 0, 0));
  qvirr::CSkinnedMesh::SJoint* tip = skel_test::AddJoint(*mesh, root, "tip", vector3df(1, 0, 0));
  skel_test::AddBuffer(*mesh, {vector3df(1, 0, 0), vector3df(0, 0, 0.5f)});
  skel_test::Weigh(*mesh, tip, 0, 0, 1);
  skel_test::Weigh(*mesh, root, 0, 1, 1);
  skel_test::RotationKey(*mesh, root, 0, 0);
  skel_test::RotationKey(*mesh, root, 40, 90);
  mesh->finalize();
  return mesh;
}

}  // namespace node_test
