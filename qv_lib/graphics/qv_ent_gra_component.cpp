/*
 * Reads and writes the rows of a node's relative matrix as vectors. A row starts at element row *
 * 4, and its fourth element is left alone. The class methods pass on to the free functions, and do
 * nothing or give zeros while m_rows is null.
 */
#include "graphics/qv_ent_gra_component.h"

namespace qv {

namespace {

void Write(irr::core::matrix4& m, int row, qv_vector const& v) {
  m[row * 4 + 0] = v.x();
  m[row * 4 + 1] = v.y();
  m[row * 4 + 2] = v.z();
}

}  // namespace

qv_vector Row(irr::core::matrix4 const& m, node_row row) {
  return qv_vector(m[row * 4 + 0], m[row * 4 + 1], m[row * 4 + 2], 0);
}

void Row(irr::core::matrix4& m, node_row row, float x, float y, float z) {
  m[row * 4 + 0] = x;
  m[row * 4 + 1] = y;
  m[row * 4 + 2] = z;
}

void Axis(irr::core::matrix4& m, node_row axis, qv_vector const& v) {
  if (axis > kUp) return;
  int const kept = (axis + 1) % 3;  // Right keeps Forward, Forward keeps Up, Up keeps Right
  int const third = (axis + 2) % 3;
  qv_vector n(v.x(), v.y(), v.z(), 0);
  n.Normalize();
  // The given axis is taken exactly, at length 1; the kept one returns as its part square to it.
  // So v must not be parallel to the kept axis, as their cross product would be zero.
  qv_vector t = n.Cross(Row(m, node_row(kept)));
  t.Normalize();
  qv_vector const rebuilt = t.Cross(n);
  Write(m, axis, n);
  Write(m, third, t);
  Write(m, kept, rebuilt);
}

void UpOnly(irr::core::matrix4& m, qv_vector const& v) {
  qv_vector n(v.x(), v.y(), v.z(), 0);
  n.Normalize();
  Write(m, kUp, n);
}

}  // namespace qv

void qv_ent_gra_component::Position(float x, float y, float z) {
  if (m_rows) qv::Row(*m_rows, qv::kPosition, x, y, z);
}

qv_vector qv_ent_gra_component::Read(qv::node_row row) const {
  return m_rows ? qv::Row(*m_rows, row) : qv_vector(0, 0, 0, 0);
}

void qv_ent_gra_component::Write(qv::node_row axis, qv_vector const& v) {
  if (m_rows) qv::Axis(*m_rows, axis, v);
}
