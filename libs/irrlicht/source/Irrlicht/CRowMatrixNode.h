#pragma once
// The engine's scene-node transform: a node's place relative to its parent is one 4 x 4 matrix
// whose rows are its right, forward and up axes and its position, not Irrlicht's separate
// translation and rotation. Mixed over any public Irrlicht node interface; the scale stays a
// vector applied along the node's own axes. Written, animated and drawn on the update thread.

#include <irrlicht.h>

namespace qvirr {

// Every element exactly that of the identity (Irrlicht's isIdentity allows a rounding error).
// The first element that differs ends the test, so any other matrix costs a compare or two.
inline bool IsExactlyIdentity(const irr::core::matrix4& m) {
  const irr::f32* e = m.pointer();
  return e[0] == 1 && e[5] == 1 && e[10] == 1 && e[15] == 1 && e[12] == 0 && e[13] == 0 && e[14] == 0 &&
         e[1] == 0 && e[2] == 0 && e[3] == 0 && e[4] == 0 && e[6] == 0 && e[7] == 0 && e[8] == 0 && e[9] == 0 &&
         e[11] == 0;
}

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

  // Every frame for every node: the product is made in place, and skipped when either side is
  // the identity (the scene's root above every entity, a component at its entity's origin).
  void updateAbsolutePosition() override {
    const irr::core::matrix4* m = &RelativeTransformation;
    irr::core::matrix4 scaled;
    const irr::core::vector3df& s = this->RelativeScale;
    if (!s.equals(irr::core::vector3df(1, 1, 1), 0.000001f)) {
      scaled = RelativeTransformation;
      for (int c = 0; c < 3; ++c) {
        scaled[c] *= s.X;
        scaled[4 + c] *= s.Y;
        scaled[8 + c] *= s.Z;
      }
      m = &scaled;
    }
    const irr::core::matrix4* parent = this->Parent ? &this->Parent->getAbsoluteTransformation() : 0;
    if (!parent || IsExactlyIdentity(*parent))
      this->AbsoluteTransformation = *m;
    else if (IsExactlyIdentity(*m))
      this->AbsoluteTransformation = *parent;
    else
      this->AbsoluteTransformation.setbyproduct_nocheck(*parent, *m);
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
