#pragma once
// The rows of an entity's graphic component as scripts see them: its node's relative transform,
// row 0 the right axis, 1 forward, 2 up and 3 the position, all relative to the entity's root.
// Writing an axis comes in two forms: the full one keeps the node orthonormal, rebuilding the
// other two axes around the axis that goes with it (Up keeps Right, Forward keeps Up, Right
// keeps Forward); the up-only one writes row 2 alone. Writes touch elements 0 to 2 of a row.
// qv_ent_gra_component is the base of the components with the full form (cameras, lights,
// meshes); without a node its reads give zero vectors and its writes do nothing. Update thread.

#include <irrlicht.h>

#include "core/qv_scr_object.h"
#include "core/qv_vector.h"

namespace qv {

enum node_row { kRight = 0, kForward = 1, kUp = 2, kPosition = 3 };

// A row as a vector with w = 0.
qv_vector Row(irr::core::matrix4 const& m, node_row row);
void Row(irr::core::matrix4& m, node_row row, float x, float y, float z);
// The full form: the axis normalised (a zero vector stays zero), the third axis the normalised
// cross product of it and the axis it keeps, which is then rebuilt as third x axis.
void Axis(irr::core::matrix4& m, node_row axis, qv_vector const& v);
// The up-only form: row 2 = v normalised.
void UpOnly(irr::core::matrix4& m, qv_vector const& v);

}  // namespace qv

class qv_ent_gra_component : public qv_scr_object {
public:
  qv_vector Position() const { return Read(qv::kPosition); }
  void Position(float x, float y, float z);
  void Position(qv_vector& position) { Position(position.x(), position.y(), position.z()); }
  qv_vector Right() const { return Read(qv::kRight); }
  qv_vector Forward() const { return Read(qv::kForward); }
  qv_vector Up() const { return Read(qv::kUp); }
  void Right(qv_vector& axis) { Write(qv::kRight, axis); }
  void Forward(qv_vector& axis) { Write(qv::kForward, axis); }
  void Up(qv_vector& axis) { Write(qv::kUp, axis); }
  void Right(float x, float y, float z) { Write(qv::kRight, qv_vector(x, y, z, 0)); }
  void Forward(float x, float y, float z) { Write(qv::kForward, qv_vector(x, y, z, 0)); }
  void Up(float x, float y, float z) { Write(qv::kUp, qv_vector(x, y, z, 0)); }

protected:
  // The node's relative transform; null while the component has no node.
  irr::core::matrix4* m_rows = nullptr;

private:
  qv_vector Read(qv::node_row row) const;
  void Write(qv::node_row axis, qv_vector const& v);
};
