#pragma once
// The engine's scene-node transform: a node's place relative to its parent is one 4 x 4 matrix
// whose rows are its right, forward and up axes and its position, not Irrlicht's separate
// translation and rotation. Mixed over any public Irrlicht node interface; the scale stays a
// vector applied along the node's own axes. Written, animated and drawn on the update thread.

#include <irrlicht.h>

namespace qvirr {

template <class TBase>
class CRowMatrixNode : public TBase {
public:
  // The base takes only the position (not every node interface takes more); it has already run
  // the base's updateAbsolutePosition, so the rows are written here and the absolute transform
  // is rebuilt from them.
  CRowMatrixNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id = -1,
                 const irr::core::vector3df& position = irr::core::vector3df(0, 0, 0),
                 const irr::core::vector3df& rotation = irr::core::vector3df(0, 0, 0),
                 const irr::core::vector3df& scale = irr::core::vector3df(1, 1, 1))
      : TBase(parent, manager, id, position) {
    RelativeTransformation.makeIdentity();
    RelativeTransformation.setTranslation(position);
    RelativeTransformation.setRotationDegrees(rotation);
    this->RelativeScale = scale;
    updateAbsolutePosition();
  }

  irr::core::matrix4 getRelativeTransformation() const override { return RelativeTransformation; }

  void updateAbsolutePosition() override {
    irr::core::matrix4 m = RelativeTransformation;
    const irr::core::vector3df& s = this->RelativeScale;
    if (!s.equals(irr::core::vector3df(1, 1, 1), 0.000001f)) {
      for (int c = 0; c < 3; ++c) {
        m[c] *= s.X;
        m[4 + c] *= s.Y;
        m[8 + c] *= s.Z;
      }
    }
    if (this->Parent)
      this->AbsoluteTransformation = this->Parent->getAbsoluteTransformation() * m;
    else
      this->AbsoluteTransformation = m;
  }

  void setPosition(const irr::core::vector3df& p) override { RelativeTransformation.setTranslation(p); }

  const irr::core::vector3df& getPosition() const override {
    m_position = RelativeTransformation.getTranslation();
    return m_position;
  }

  void setRotation(const irr::core::vector3df& r) override { RelativeTransformation.setRotationDegrees(r); }

  const irr::core::vector3df& getRotation() const override {
    m_rotation = RelativeTransformation.getRotationDegrees();
    return m_rotation;
  }

  void serializeAttributes(irr::io::IAttributes* out,
                           irr::io::SAttributeReadWriteOptions* options = 0) const override {
    TBase::serializeAttributes(out, options);
    if (!out) return;
    out->setAttribute("Position", RelativeTransformation.getTranslation());
    out->setAttribute("Rotation", RelativeTransformation.getRotationDegrees());
  }

  void deserializeAttributes(irr::io::IAttributes* in,
                             irr::io::SAttributeReadWriteOptions* options = 0) override {
    TBase::deserializeAttributes(in, options);
    if (!in) return;
    setPosition(in->getAttributeAsVector3d("Position"));
    setRotation(in->getAttributeAsVector3d("Rotation"));
    this->setScale(in->getAttributeAsVector3d("Scale"));
    updateAbsolutePosition();
  }

  // Rows 0 to 3 in Irrlicht's element order; engine code writes elements 0 to 2 of a row.
  irr::core::matrix4 RelativeTransformation;

private:
  mutable irr::core::vector3df m_position;
  mutable irr::core::vector3df m_rotation;
};

}  // namespace qvirr
