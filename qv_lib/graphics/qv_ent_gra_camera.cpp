/*
 * Sets up and draws one camera's view of its scene. Create makes the node, enters the camera in
 * the window's list and sets the defaults; Delete takes both back. Update does the frame's work:
 * it derives the projection from the viewport fractions, the layer size, the project's ratio and
 * the landscape sign, makes the node the active camera and then draws. Window and project are
 * looked up through the owner at each use and may be null.
 */
#include "graphics/qv_ent_gra_camera.h"

#include <cmath>

#include "CSceneCollisionManager.h"
#include "core/qv_entity.h"
#include "core/qv_project.h"
#include "core/qv_scene.h"
#include "data/qv_dat_project.h"
#include "data/qv_data.h"
#include "graphics/qv_ent_graphics.h"

namespace {

qv_project* ProjectOf(qv_ent_graphics* owner) {
  qv_entity* entity = owner ? owner->Entity() : nullptr;
  qv_scene* scene = entity ? entity->Scene() : nullptr;
  return scene ? static_cast<qv_project*>(scene->Project()) : nullptr;
}

// A missing, zero or broken ratio is the one a description without it gives.
float AspectRatio(qv_project* project) {
  qv_dat_project* description = project ? project->Description() : nullptr;
  float const ratio = description ? description->AspectRatio() : 0.0f;
  // NaN already fails the first comparison; isfinite is there for infinity.
  return ratio > 0 && std::isfinite(ratio) ? ratio : qv_ent_gra_camera::kDefaultAspectRatio;
}

}  // namespace

qv_ent_gra_camera::qv_ent_gra_camera() {}

int qv_ent_gra_camera::Create(qv_scr_object* owner) {
  m_owner = static_cast<qv_ent_graphics*>(owner);
  qv_sce_graphics* scene = m_owner ? m_owner->SceneGraphics() : nullptr;
  irr::scene::ISceneManager* manager = scene ? scene->SceneManager() : nullptr;
  if (manager && m_owner->Root()) {
    m_node = new qvirr::CCameraSceneNode(m_owner->Root(), manager, -1, irr::core::vector3df(0, 0, 0),
                                         irr::core::vector3df(0, 0, 100));
    m_node->drop();
    // Lets the base class's row methods work on this node's matrix. Delete clears it with the
    // node, or they would write into freed memory.
    m_rows = &m_node->RelativeTransformation;
    // As a camera Irrlicht adds: the scene's active camera from the start.
    manager->setActiveCamera(m_node);
  }
  // The camera is listed even when it has no node; Update then returns at once.
  if (qv_gra_window* window = Window()) window->Cameras().Add(this);
  // The clip distances are stored in the node, so these calls have to follow its creation.
  FarClip(4000);
  NearClip(1);
  Viewport(0, 1, 0, 1);
  PostFX(0);
  Bloom(0);
  Shadows(0);
  Fov(60);
  return 1;
}

qv_gra_window* qv_ent_gra_camera::Window() const {
  qv_project* project = ProjectOf(m_owner);
  return project ? &project->Graphics().Window() : nullptr;
}

void qv_ent_gra_camera::Update() {
  qv_gra_window* window = Window();
  if (!m_node || !window || !window->Device()) return;
  irr::core::dimension2d<irr::u32> const layer = window->LayerSize();
  float const w = float(layer.Width), h = float(layer.Height);
  float const x1 = m_viewport[0], x2 = m_viewport[1], y1 = m_viewport[2], y2 = m_viewport[3];
  float const p = AspectRatio(ProjectOf(m_owner));
  int const s = qv::data.LandscapeSign();

  float const a0 = ((x2 - x1) * w) / ((y2 - y1) * h);
  m_node->LandscapeSign = s;
  float const k = s != 0 ? 1 / p : p;
  float const f = s != 0 ? k * m_fov : m_fov;
  // h * a0 / w cancels the layer's size and leaves (x2 - x1) / (y2 - y1). The picture's shape thus
  // follows the project's ratio, not the screen's pixels; a viewport of half the height doubles a.
  float const a = k != 0 ? (h * a0 / w) * k : a0;
  // With a full viewport, m_fov 60 and p 0.695652, landscape gives k = 1.4375, f = 86.25 and fv =
  // 60; portrait gives f = 60 and fv = 86.25.
  float const fv = f / a;
  m_node->setFOV(fv * 0.0174532924f);
  if (m_node->isOrthogonal()) {
    irr::core::matrix4 projection;
    // Here the two angles serve as plain width and height of the view volume, 86.25 by 60 units in
    // that landscape case.
    projection.buildProjectionMatrixOrthoLH(f, fv, NearClip(), FarClip());
    // Passing true keeps the node orthogonal, which the test above reads again next frame.
    m_node->setProjectionMatrix(projection, true);
  } else {
    m_node->setAspectRatio(a);
  }
  irr::scene::ISceneManager* manager = m_node->getSceneManager();
  manager->setActiveCamera(m_node);
  // With the flag set, the camera is active and its projection ready, but nothing is drawn here.
  if (m_postFX) return;

  irr::core::rect<irr::s32> const viewport(irr::s32(x1 * w), irr::s32(y1 * h), irr::s32(x2 * w), irr::s32(y2 * h));
  // A viewport without area draws nothing: the driver would keep the previous one.
  if (viewport.getWidth() <= 0 || viewport.getHeight() <= 0) return;
  irr::video::IVideoDriver* driver = manager->getVideoDriver();
  driver->setViewPort(viewport);
  // Depth left by a camera drawn earlier would otherwise hide parts of this picture.
  driver->clearZBuffer();
  m_owner->SceneGraphics()->Draw();
}

void qv_ent_gra_camera::Delete() {
  if (qv_gra_window* window = Window()) window->Cameras().Rem(this);
  if (m_node) {
    irr::scene::ISceneManager* manager = m_node->getSceneManager();
    // The manager would otherwise go on pointing at a node that is about to be removed.
    if (manager && manager->getActiveCamera() == m_node) manager->setActiveCamera(nullptr);
    m_node->remove();
    m_node = nullptr;
    m_rows = nullptr;
  }
  qv_scr_object::Delete();
}

int qv_ent_gra_camera::TypeID() { return typeID; }

void qv_ent_gra_camera::NearClip(float distance) {
  if (m_node) m_node->setNearValue(distance);
}

float qv_ent_gra_camera::NearClip() const { return m_node ? m_node->getNearValue() : 0; }

void qv_ent_gra_camera::FarClip(float distance) {
  if (m_node) m_node->setFarValue(distance);
}

float qv_ent_gra_camera::FarClip() const { return m_node ? m_node->getFarValue() : 0; }

void qv_ent_gra_camera::Orthogonal(int on) {
  if (m_node) m_node->setOrthogonal(on != 0);
}

int qv_ent_gra_camera::Orthogonal() const { return m_node && m_node->isOrthogonal() ? 1 : 0; }

void qv_ent_gra_camera::Viewport(float x1, float x2, float y1, float y2) {
  m_viewport[0] = x1;
  m_viewport[1] = x2;
  m_viewport[2] = y1;
  m_viewport[3] = y2;
}

// Scripts call it between frames, when the viewport is the whole layer.
qv_vector qv_ent_gra_camera::Get3DPoint(float x, float y) {
  qv_gra_window* window = Window();
  if (!m_node || !window) return qv_vector(0, 0, 0, 0);
  irr::core::position2d<irr::s32> const point{irr::s32(x), irr::s32(y)};
  irr::core::line3d<irr::f32> const ray =
      qvirr::CSceneCollisionManager::getRayFromScreenCoordinates(point, m_node, window->LayerSize());
  return qv_vector(ray.end.X, ray.end.Y, ray.end.Z, 0);
}
