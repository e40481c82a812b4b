// Scenes and entities: nested creation with their "Create" calls, the order of their updates,
// deletion right after an object's own update, the pose copy from physics and the listener.

#include "project_fixture.h"

#include "physics/qv_ent_physics.h"

using proj_test::Calls;
using proj_test::CallsStarting;
using Strings = std::vector<std::string>;

namespace {

// Every test starts with a created project without a description and adds the scenes and entities
// it needs.
class SceneEntity : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    MakeProject();
    ASSERT_NE(m_project, nullptr);
  }

  // Makes the script function of this name the object's per-frame update. The object gets only the
  // name, so the function itself comes from the description's code.
  void UpdateBy(qv_scr_object* object, char const* name) {
    object->UpdateFunc(m_project->Script().Machine()->AllocStringObject(name));
  }
};

TEST_F(SceneEntity, CreationNestsAndRunsEachCreateAtOnce) {
  // Descriptions are stored before MakeScene(), because creating the scene runs its Create at
  // once, and that in turn creates both entities by name.
  DescribeCode("scenes", "level",
               "this.Create = function() { Note(\"level begins\"); MakeEntity(\"hero\"); "
               "MakeEntity(\"crate\"); Note(\"level ends\"); };");
  DescribeCode("entities", "hero", "this.Create = function() { Note(\"hero\"); };");
  DescribeCode("entities", "crate", "this.Create = function() { Note(\"crate\"); };");
  Calls().clear();
  qv_scene* level = MakeScene("level");
  ASSERT_NE(level, nullptr);
  // The entities' notes lie between the two of the level: each MakeEntity() runs the new entity's
  // Create to its end before the scene's own function goes on.
  EXPECT_EQ(CallsStarting("note"),
            (Strings{"note level begins", "note hero", "note crate", "note level ends"}));
  ASSERT_EQ(level->Entities().Count(), 2u);
  EXPECT_EQ(level->Entities().Get(0u)->Scene(), level);
  EXPECT_EQ(m_project->Scenes().Get(0u), level);
  // Each entity's root node hangs under its scene's own manager.
  EXPECT_EQ(level->Entities().Get(0u)->Graphics().Root()->getParent(),
            level->Graphics().SceneManager()->getRootSceneNode());
}

TEST_F(SceneEntity, MissingDescriptionOrCreateRunsNothing) {
  // The two ways of creating differ: MakeScene() hands over a description even when no file
  // exists, while Create() with a null one leaves the scene without. Neither may call a function
  // or log a missing one.
  qv_scene* bare = MakeScene("nowhere");  // no file: an empty description
  ASSERT_NE(bare, nullptr);
  qv_scene* plain = m_project->Scenes().Create(qv_string("plain"), nullptr);  // no description
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Description(), nullptr);
  EXPECT_NE(bare->Description(), nullptr);
  EXPECT_TRUE(CallsStarting("note").empty());
  EXPECT_FALSE(m_log.Contains("couldn't call function"));
}

TEST_F(SceneEntity, UpdatesRunFromTheLastSceneAndEntityToTheFirst) {
  for (char const* scene : {"a", "b"})
    DescribeCode("scenes", scene,
                 std::string("this.Tick = function() { Note(\"") + scene + "\"); };"
                 "this.Create = function() { MakeEntity(\"" + scene + "1\"); MakeEntity(\"" + scene + "2\"); };");
  for (char const* entity : {"a1", "a2", "b1", "b2"})
    DescribeCode("entities", entity, std::string("this.Tick = function() { Note(\"") + entity + "\"); };");
  // The update functions are set from here and not by the scripts, once each scene has created its
  // two entities.
  for (char const* name : {"a", "b"}) {
    qv_scene* scene = MakeScene(name);
    UpdateBy(scene, "Tick");
    for (unsigned int i = 0; i < scene->Entities().Count(); ++i) UpdateBy(scene->Entities().Get(i), "Tick");
  }
  Frame();
  Calls().clear();
  Frame();
  // Both lists are walked from the last slot to the first, and a scene runs its own function
  // before its entities. So scene b comes first with b2 and b1, then a with a2 and a1.
  EXPECT_EQ(CallsStarting("note"), (Strings{"note b", "note b2", "note b1", "note a", "note a2", "note a1"}));
}

TEST_F(SceneEntity, MarkedObjectsGoRightAfterTheirOwnUpdate) {
  DescribeCode("scenes", "s", "this.Tick = function() { Note(\"s\"); };"
                              "this.Create = function() { MakeEntity(\"keep\"); MakeEntity(\"gone\"); };");
  DescribeCode("entities", "keep", "this.Tick = function() { Note(\"keep\"); };");
  // DeleteMe() only marks the entity. It goes after its update has returned, so the function can
  // finish while its object still exists.
  DescribeCode("entities", "gone", "this.Tick = function() { Note(\"gone\"); DeleteMe(); };");
  qv_scene* scene = MakeScene("s");
  UpdateBy(scene, "Tick");
  for (unsigned int i = 0; i < scene->Entities().Count(); ++i) UpdateBy(scene->Entities().Get(i), "Tick");
  irr::scene::ISceneNode* sceneRoot = scene->Graphics().SceneManager()->getRootSceneNode();
  // One root node for each entity, counted now so that the drop to one below shows the node went
  // with its entity.
  ASSERT_EQ(sceneRoot->getChildren().size(), 2u);

  Calls().clear();
  Frame();
  // "gone" ran its update once and is gone in the same frame, root node included.
  EXPECT_EQ(CallsStarting("note"), (Strings{"note s", "note gone", "note keep"}));
  ASSERT_EQ(scene->Entities().Count(), 1u);
  EXPECT_STREQ(static_cast<char const*>(scene->Entities().Get(0u)->Name()), "keep");
  EXPECT_EQ(sceneRoot->getChildren().size(), 1u);

  Calls().clear();
  Frame();
  EXPECT_EQ(CallsStarting("note"), (Strings{"note s", "note keep"}));
}

TEST_F(SceneEntity, SceneCreatedDuringTheSceneStepWaitsForTheNextFrame) {
  DescribeCode("scenes", "first", "this.Tick = function() { Note(\"first\"); MakeScene(\"late\"); };");
  DescribeCode("scenes", "late", "this.Create = function() { Note(\"late created\"); SetUpdate(\"Tick\"); };"
                                 "this.Tick = function() { Note(\"late\"); };");
  UpdateBy(MakeScene("first"), "Tick");
  Frame();
  // The new scene runs its Create at once but lands in a slot above the one being updated. The
  // walk goes downwards, so it does not reach that slot in this frame.
  EXPECT_EQ(CallsStarting("note"), (Strings{"note first", "note late created"}));
  Calls().clear();
  Frame();
  // Now "late" holds the last slot and is updated first. "first" asks for the scene again, but a
  // scene of that name exists, so there is no second "late created".
  EXPECT_EQ(CallsStarting("note"), (Strings{"note late", "note first"}));
}

TEST_F(SceneEntity, PoseCopyWritesTheBodyRowsOnlyWhenMoved) {
  qv_scene* scene = MakeScene("s");
  qv_entity* entity = scene->Entities().Create(qv_string("e"), nullptr);
  qvirr::CEmptySceneNode* root = entity->Graphics().Root();
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(entity->MovedByPhysics());

  // Not moved: whatever the root node holds stays.
  root->setPosition(irr::core::vector3df(9, 8, 7));
  Frame();
  EXPECT_EQ(root->getPosition(), irr::core::vector3df(9, 8, 7));

  // A pose set on the body: a quarter turn about Z, at (1, 2, 3).
  btTransform pose(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(1, 2, 3));
  // Bullet's own setter changes the body alone, and the entity learns nothing of it. The position
  // given next repeats the origin of this pose, so the body stays at (1, 2, 3) with its turn.
  entity->Physics().Body()->setWorldTransform(pose);
  entity->Physics().Position(1, 2, 3);  // a pose setter marks the entity as moved
  EXPECT_TRUE(entity->MovedByPhysics());
  root->RelativeTransformation[3] = 0.25f;  // the fourth element of each row is left alone
  Frame();
  // The frame's copy takes the mark away, so a body that rests is not copied again in later
  // frames.
  EXPECT_FALSE(entity->MovedByPhysics());
  irr::core::matrix4 const& m = root->RelativeTransformation;
  btMatrix3x3 const& basis = pose.getBasis();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      EXPECT_NEAR(m[row * 4 + col], basis.getColumn(row)[col], 1e-6) << row << "," << col;
  // The position goes into elements 12 to 14, the fourth row of Irrlicht's matrix.
  EXPECT_FLOAT_EQ(m[12], 1);
  EXPECT_FLOAT_EQ(m[13], 2);
  EXPECT_FLOAT_EQ(m[14], 3);
  EXPECT_FLOAT_EQ(m[3], 0.25f);
  EXPECT_FLOAT_EQ(m[15], 1);
  // The row convention: the node's own Y axis (forward) lies along the body's column 1.
  irr::core::vector3df forward(0, 1, 0);
  root->getRelativeTransformation().rotateVect(forward);
  // The turn carries (0, 1, 0) to (-1, 0, 0). With rows and columns exchanged the result would be
  // +1, so the sign proves the convention.
  EXPECT_NEAR(forward.X, -1, 1e-6);
  EXPECT_NEAR(forward.Y, 0, 1e-6);
}

// Places the first entity of the first scene, as a script writing its Physics.Position does.
int PlaceNative(gmThread* thread) {
  // Looks everything up by index at each call, so the test must have made a scene and an entity
  // before a script calls Place.
  qv_project* project = qv::projects->Get(0u);
  qv_entity* entity = project->Scenes().Get(0u)->Entities().Get(0u);
  entity->Physics().Position(thread->ParamFloat(0), thread->ParamFloat(1), thread->ParamFloat(2));
  return GM_OK;
}

TEST_F(SceneEntity, PositionSetInTheInputStepIsDrawnInTheSameFrame) {
  static gmFunctionEntry const natives[] = {{"Place", PlaceNative, nullptr}};
  m_project->Script().Machine()->RegisterLibrary(natives, 1);
  ASSERT_TRUE(Run(m_project, "this.Touch = function() { Place(4, 5, 6); };"));
  qv_entity* entity = MakeScene("s")->Entities().Create(qv_string("e"), nullptr);
  qv_inp_button& left = *m_project->Input().Mouse().Button(0);
  left.DownScript(qv_string("Touch"));
  // Runs a frame before the press, so the entity has been through one without being moved and the
  // next frame alone accounts for the new position.
  Frame();
  left.On();
  Frame();
  // The input step comes early in the frame. The touch moves the body and marks the entity, and
  // the pose copy later in the same frame brings (4, 5, 6) to the root node.
  EXPECT_EQ(entity->Graphics().Root()->getPosition(), irr::core::vector3df(4, 5, 6));
}

TEST_F(SceneEntity, DeletedListenerLeavesTheAudioWithoutOne) {
  qv_scene* scene = MakeScene("s");
  qv_entity* entity = scene->Entities().Create(qv_string("ear"), nullptr);
  m_project->Audio().Listener(*entity);
  // Sets the mark directly, as a deletion from a script would, and the next frame's walk deletes
  // the entity.
  entity->m_deletePending = true;
  Frame();
  EXPECT_EQ(scene->Entities().Count(), 0u);
  // The audio part refers to an entity it does not own, so deleting that entity must clear the
  // reference or it would point at a destroyed object.
  EXPECT_EQ(m_project->Audio().Listener(), nullptr);
}

TEST_F(SceneEntity, SceneDeletionTakesItsEntitiesFirst) {
  DescribeCode("scenes", "s", "this.Create = function() { MakeEntity(\"e1\"); MakeEntity(\"e2\"); };");
  qv_scene* scene = MakeScene("s");
  ASSERT_EQ(scene->Entities().Count(), 2u);
  // Besides its place in the scene list, a scene has an entry in three lists of the project: the
  // physics worlds, the scene graphics and the scene clocks. Each is checked again after the
  // deletion.
  EXPECT_EQ(m_project->Physics().Worlds().Count(), 1u);
  EXPECT_EQ(m_project->Graphics().SceneGraphics().Count(), 1u);
  EXPECT_EQ(m_project->Clock().SceneClocks().Count(), 1u);
  Calls().clear();
  scene->m_deletePending = true;
  Frame();
  // Both entities go completely, graphics before physics, while the scene's own parts still exist.
  // Only then do the scene's graphics, clock and physics follow, so no body or node outlives the
  // world or scene manager it belongs to.
  Strings expected = {"scene.Delete entities", "entity.Delete graphics", "entity.Delete physics",
                      "entity.Delete graphics", "entity.Delete physics", "scene.Delete graphics",
                      "scene.Delete clock",     "scene.Delete physics"};
  Strings deletion;
  // Keeps the deletion notes of scenes and entities and passes over the project's own notes, which
  // have another prefix.
  for (std::string const& c : Calls())
    if (c.find(".Delete") != std::string::npos && c.compare(0, 8, "project.") != 0) deletion.push_back(c);
  EXPECT_EQ(deletion, expected);
  EXPECT_EQ(m_project->Scenes().Count(), 0u);
  // The scene's parts have left the project's lists too, so later frames do not step or draw
  // anything of a deleted scene.
  EXPECT_EQ(m_project->Physics().Worlds().Count(), 0u);
  EXPECT_EQ(m_project->Graphics().SceneGraphics().Count(), 0u);
  EXPECT_EQ(m_project->Clock().SceneClocks().Count(), 0u);
  EXPECT_EQ(m_project->Audio().Components().Count(), 0u);
}

}  // namespace
