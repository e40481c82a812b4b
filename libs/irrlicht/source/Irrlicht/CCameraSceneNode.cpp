/*
 * Turns a node's absolute rows into a view matrix, a frustum and driver transforms. The projection
 * is rebuilt as soon as one of its four parameters changes, while view and frustum are rebuilt at
 * registration and again at render. Both matrices live in the frustum object, so the getters and
 * the driver read the same pair. A changed projection reaches the frustum planes at the next view
 * build.
 */
#include "CCameraSceneNode.h"

namespace qvirr {

CCameraSceneNode::CCameraSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                                   irr::s32 id, const irr::core::vector3df& position,
                                   const irr::core::vector3df& lookat)
    : CRowMatrixNode<irr::scene::ICameraSceneNode>(parent, manager, id, position),
      m_target(lookat), m_up(0, 0, 1), m_fovy(irr::core::PI / 2.5f), m_aspect(4.0f / 3.0f),
      m_near(1.0f), m_far(3000.0f) {
  if (irr::video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr) {
    irr::core::dimension2d<irr::u32> const& size = driver->getCurrentRenderTargetSize();
    // A target of zero height keeps the 4:3 default instead of dividing by zero; 320 x 480 gives
    // about 0.667.
    if (size.Height > 0) m_aspect = irr::f32(size.Width) / irr::f32(size.Height);
  }
  recalculateProjectionMatrix();
  m_viewArea.cameraPosition = getAbsolutePosition();
}

// Holds only until a near, far, aspect or field-of-view setter runs, since each of them writes a
// perspective matrix over this one; the orthogonal flag stays as set here.
void CCameraSceneNode::setProjectionMatrix(const irr::core::matrix4& projection, bool isOrthogonal) {
  IsOrthogonal = isOrthogonal;
  m_viewArea.getTransform(irr::video::ETS_PROJECTION) = projection;
}

const irr::core::matrix4& CCameraSceneNode::getProjectionMatrix() const {
  return m_viewArea.getTransform(irr::video::ETS_PROJECTION);
}

const irr::core::matrix4& CCameraSceneNode::getViewMatrix() const {
  return m_viewArea.getTransform(irr::video::ETS_VIEW);
}

void CCameraSceneNode::setViewMatrixAffector(const irr::core::matrix4& affector) { m_affector = affector; }

const irr::core::matrix4& CCameraSceneNode::getViewMatrixAffector() const { return m_affector; }

// The engine's cameras take no input of their own.
bool CCameraSceneNode::OnEvent(const irr::SEvent&) { return false; }

void CCameraSceneNode::setTarget(const irr::core::vector3df& pos) { m_target = pos; }

const irr::core::vector3df& CCameraSceneNode::getTarget() const { return m_target; }

void CCameraSceneNode::setUpVector(const irr::core::vector3df& up) { m_up = up; }

const irr::core::vector3df& CCameraSceneNode::getUpVector() const { return m_up; }

void CCameraSceneNode::setNearValue(irr::f32 zn) {
  m_near = zn;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarValue(irr::f32 zf) {
  m_far = zf;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::setAspectRatio(irr::f32 aspect) {
  m_aspect = aspect;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::setFOV(irr::f32 fovy) {
  m_fovy = fovy;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::recalculateProjectionMatrix() {
  m_viewArea.getTransform(irr::video::ETS_PROJECTION)
      .buildProjectionMatrixPerspectiveFovLH(m_fovy, m_aspect, m_near, m_far);
}

void CCameraSceneNode::buildView() {
  const irr::core::matrix4& m = AbsoluteTransformation;
  irr::core::vector3df pos = getAbsolutePosition();
  irr::core::vector3df right(m[0], m[1], m[2]);
  irr::core::vector3df forward(m[4], m[5], m[6]);
  irr::core::vector3df up(m[8], m[9], m[10]);
  // One forward row ahead of the camera; getTarget returns this point after the build.
  m_target = pos + forward;
  // With unrotated rows, sign 0 gives up (0, 0, 1), +1 gives (1, 0, 0) and -1 gives (-1, 0, 0).
  m_up = LandscapeSign != 0 ? right * irr::f32(LandscapeSign) : up;
  irr::core::matrix4& view = m_viewArea.getTransform(irr::video::ETS_VIEW);
  view.buildCameraLookAtMatrixLH(pos, m_target, m_up);
  // Multiplied on the right, so the affector acts on world coordinates before the view transform
  // does.
  view *= m_affector;
  m_viewArea.cameraPosition = pos;
  // Starts uninitialised because the product fills it. The frustum planes are taken from
  // projection times view, so the view must be final, affector included, by now.
  irr::core::matrix4 m2(irr::core::matrix4::EM4CONST_NOTHING);
  m2.setbyproduct_nocheck(m_viewArea.getTransform(irr::video::ETS_PROJECTION), view);
  m_viewArea.setFrom(m2);
}

void CCameraSceneNode::OnRegisterSceneNode() {
  // An inactive camera builds its view too, so its matrices and frustum are current for whoever
  // asks; only the active one is registered to render.
  buildView();
  if (SceneManager->getActiveCamera() == this)
    SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_CAMERA);
  ISceneNode::OnRegisterSceneNode();
}

void CCameraSceneNode::render() {
  // Comes before the driver check, so the frustum is refreshed even without a driver.
  buildView();
  irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
  if (!driver) return;
  driver->setTransform(irr::video::ETS_PROJECTION, m_viewArea.getTransform(irr::video::ETS_PROJECTION));
  driver->setTransform(irr::video::ETS_VIEW, m_viewArea.getTransform(irr::video::ETS_VIEW));
}

const irr::core::aabbox3d<irr::f32>& CCameraSceneNode::getBoundingBox() const {
  return m_viewArea.getBoundingBox();
}

}  // namespace qvirr
