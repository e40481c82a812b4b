// The engine's row-matrix scene node (the entity root): rows as the relative transform, the
// scale along the node's own axes, and the accessors that read and write the rows.

#include <gtest/gtest.h>

#include <irrlicht.h>

#include "CEmptySceneNode.h"
#include "node_fixture.h"

namespace {

using irr::core::matrix4;
using irr::core::vector3df;

class RowMatrixNode : public node_test::NodeTest {
protected:
  qvirr::CEmptySceneNode* Make(irr::scene::ISceneNode* parent) {
    qvirr::CEmptySceneNode* node = new qvirr::CEmptySceneNode(parent, m_manager, -1);
    node->drop();
    return node;
  }

  static void ExpectMatrix(matrix4 const& a, matrix4 const& b) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << "element " << i;
  }
};

TEST_F(RowMatrixNode, AbsoluteTransformAppliesTheScaleAlongOwnAxesOnly) {
  struct Case {
    vector3df scale;
    float row0, row1, row2;  // the factor each axis row gets
  } const cases[] = {
      {vector3df(1, 1, 1), 1, 1, 1},
      {vector3df(2, 1, 1), 2, 1, 1},
      {vector3df(1.0000005f, 1, 1), 1, 1, 1},  // within the tolerance: no scale
      {vector3df(1, 3, 0.5f), 1, 3, 0.5f},
  };
  qvirr::CEmptySceneNode* parent = Make(m_manager->getRootSceneNode());
  parent->setRotation(vector3df(0, 0, 90));
  parent->setPosition(vector3df(10, 0, 0));
  parent->updateAbsolutePosition();
  for (Case const& c : cases) {
    qvirr::CEmptySceneNode* node = Make(parent);
    node->setRotation(vector3df(30, 0, 0));
    node->setPosition(vector3df(1, 2, 3));
    node->setScale(c.scale);
    node->updateAbsolutePosition();
    matrix4 scaled = node->RelativeTransformation;
    for (int col = 0; col < 3; ++col) {
      scaled[col] *= c.row0;
      scaled[4 + col] *= c.row1;
      scaled[8 + col] *= c.row2;
    }
    ExpectMatrix(node->getAbsoluteTransformation(), parent->getAbsoluteTransformation() * scaled);
    // The relative transform is handed out without the scale.
    ExpectMatrix(node->getRelativeTransformation(), node->RelativeTransformation);
    node->remove();
  }
}

TEST_F(RowMatrixNode, PositionAndRotationShareTheOneMatrix) {
  qvirr::CEmptySceneNode* node = Make(m_manager->getRootSceneNode());
  node->setRotation(vector3df(0, 0, 45));
  vector3df rotation = node->getRotation();
  node->setPosition(vector3df(7, 8, 9));
  EXPECT_TRUE(node->getRotation().equals(rotation));  // a position leaves the axes alone
  node->setRotation(vector3df(0, 0, 0));
  EXPECT_EQ(node->getPosition(), vector3df(7, 8, 9));  // a rotation leaves row 3 alone
  ExpectMatrix(node->RelativeTransformation, [] {
    matrix4 m;
    m.setTranslation(vector3df(7, 8, 9));
    return m;
  }());

  // getPosition reads row 3 each time into one cache.
  vector3df const& cached = node->getPosition();
  node->RelativeTransformation[12] = -1;
  node->getPosition();
  EXPECT_FLOAT_EQ(cached.X, -1);
}

TEST_F(RowMatrixNode, RowsAreTheAxesAndThePosition) {
  qvirr::CEmptySceneNode* node = Make(m_manager->getRootSceneNode());
  node->setRotation(vector3df(0, 0, 90));  // right turns to +Y, forward to -X
  node->setPosition(vector3df(1, 2, 3));
  node->updateAbsolutePosition();
  vector3df p(0, 1, 0);  // one unit forward in the node's frame
  node->getAbsoluteTransformation().transformVect(p);
  EXPECT_NEAR(p.X, 0, 1e-6);
  EXPECT_NEAR(p.Y, 2, 1e-6);
  EXPECT_NEAR(p.Z, 3, 1e-6);
  // ... is the position plus row 1.
  matrix4 const& m = node->RelativeTransformation;
  EXPECT_NEAR(m[4], -1, 1e-6);
  EXPECT_NEAR(m[5], 0, 1e-6);
  EXPECT_EQ(node->getAbsolutePosition(), vector3df(1, 2, 3));
}

}  // namespace
