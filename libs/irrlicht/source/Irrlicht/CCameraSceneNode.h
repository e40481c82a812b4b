#pragma once
// The engine's camera node: a camera under an entity's root whose view comes from its own rows,
// not from a stored target. It looks from its absolute position along its absolute forward axis
// (row 1); its up is the absolute up axis (row 2), or in landscape the right axis (row 0) times
// the landscape sign, which turns the picture a quarter on the portrait layer. Whatever
// setTarget or setUpVector stored is replaced each time the view is built. Made with new and
// used on the update thread.

#include "CRowMatrixNode.h"

namespace qvirr {

class CCameraSceneNode : public CRowMatrixNode<irr::scene::ICameraSceneNode> {
public:
  CCameraSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id = -1,
                   const irr::core::vector3df& position = irr::core::vector3df(0, 0, 0),
                   const irr::core::vector3df& lookat = irr::core::vector3df(0, 0, 100));

  // -1 or +1 for the two landscape orientations, 0 for portrait; the camera component copies the
  // data root's sign here every frame.
  int LandscapeSign = 0;

  void setOrthogonal(bool orthogonal) { IsOrthogonal = orthogonal; }

  void setProjectionMatrix(const irr::core::matrix4& projection, bool isOrthogonal = false) override;
  const irr::core::matrix4& getProjectionMatrix() const override;
  const irr::core::matrix4& getViewMatrix() const override;
  void setViewMatrixAffector(const irr::core::matrix4& affector) override;
  const irr::core::matrix4& getViewMatrixAffector() const override;
  bool OnEvent(const irr::SEvent& event) override;
  void setTarget(const irr::core::vector3df& pos) override;
  const irr::core::vector3df& getTarget() const override;
  void setUpVector(const irr::core::vector3df& up) override;
  const irr::core::vector3df& getUpVector() const override;
  irr::f32 getNearValue() const override { return m_near; }
  irr::f32 getFarValue() const override { return m_far; }
  irr::f32 getAspectRatio() const override { return m_aspect; }
  irr::f32 getFOV() const override { return m_fovy; }
  void setNearValue(irr::f32 zn) override;
  void setFarValue(irr::f32 zf) override;
  void setAspectRatio(irr::f32 aspect) override;
  void setFOV(irr::f32 fovy) override;
  const irr::scene::SViewFrustum* getViewFrustum() const override { return &m_viewArea; }
  void setInputReceiverEnabled(bool enabled) override { m_inputReceiver = enabled; }
  bool isInputReceiverEnabled() const override { return m_inputReceiver; }
  void bindTargetAndRotation(bool bound) override { m_targetAndRotationBound = bound; }
  bool getTargetAndRotationBinding() const override { return m_targetAndRotationBound; }

  void OnRegisterSceneNode() override;
  // The scene manager renders its active camera before registration, for culling, so the view
  // is built from the rows here too; then the projection and view go to the driver.
  void render() override;
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override;
  irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_CAMERA; }

private:
  // Target, up vector, view transform and frustum from the absolute rows. No correction for an
  // up vector parallel to the view.
  void buildView();
  void recalculateProjectionMatrix();

  irr::core::vector3df m_target;
  irr::core::vector3df m_up;
  irr::core::matrix4 m_affector;
  irr::scene::SViewFrustum m_viewArea;
  irr::f32 m_fovy;
  irr::f32 m_aspect;
  irr::f32 m_near;
  irr::f32 m_far;
  bool m_inputReceiver = true;
  bool m_targetAndRotationBound = false;
};

}  // namespace qvirr
