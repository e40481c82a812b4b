// Physics driven from scripts only, through the real player on a small bundle of its own: a
// scene sets its gravity and makes a floor, a ball that falls onto it and reports the contact,
// a box steered to a target across the floor, and casts a ray at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_text.h"
#include "player_run.h"
#include "temp_folder.h"

namespace {

// The project only creates the scene; everything else in the run starts from the yard's own
// Create.
char const* const kProject = R"(<?xml version="1.0"?>
<project><code><![CDATA[
this.Scenes.Create("yard", "yard");
]]></code></project>
)";

// The report runs once, at update 240, when the ball has had time to settle and the seeker to
// arrive. The first ray runs down x = y = 0 and meets the resting ball before the slab under it;
// the second, at x = 50, passes well outside the slab, which ends at x = 10.
char const* const kYard = R"(<?xml version="1.0"?>
<scene><code><![CDATA[
this.frames = 0;
this.Create = function()
{
    this.Physics.Gravity = {0, 0, -10};
    this.Entities.Create("floor", "floor");
    this.Entities.Create("ball", "ball");
    this.Entities.Create("seeker", "seeker");
};
this.Update = function()
{
    this.frames = this.frames + 1;
    if (this.frames == 240)
    {
        ball = this.Entities.ball.Physics;
        print(format("yard: ball rests at %.2f", ball.Position.Z));
        seeker = this.Entities.seeker.Physics;
        print("yard: seeker near its target " + ((seeker.Position - seeker.TargetPosition).Length < 0.2));
        hit = this.Physics.RayCast(Vector(0, 0, 10), Vector(0, 0, -10));
        print("yard: ray hits " + hit.shape.Name + " of " + hit.entity.Name);
        miss = this.Physics.RayCast(Vector(50, 0, 10), Vector(50, 0, -10));
        print("yard: ray past the floor finds " + tableCount(miss));
        print("yard: floor counted contacts " + (this.Entities.floor.touches > 100));
    }
};
]]></code></scene>
)";

// Centred at z = -1 and 2 high, the slab has its top face at 0, and the collision margin lifts the
// contact surface to 0.04. No mass is set, so the floor stays put.
char const* const kFloor = R"(<?xml version="1.0"?>
<entity><code><![CDATA[
this.touches = 0;
this.Create = function()
{
    slab = this.Physics.Boxes.Create("slab");
    slab.Dimensions = {20, 20, 2};
    this.Physics.Group = 7;
    this.Physics.Position = {0, 0, -1};
    this.Collision = function(own, other, otherShape, normal, point) { this.touches = this.touches + 1; };
};
]]></code></entity>
)";

// Contacts repeat in later frames, so the unset landed field, null until the first one, keeps the
// message to a single line. The ball rests at 0.5 + 0.04 = 0.54.
char const* const kBall = R"(<?xml version="1.0"?>
<entity><code><![CDATA[
this.Create = function()
{
    this.Physics.Spheres.Create("core").Radius = 0.5;
    this.Physics.Mass = 1;
    this.Physics.Group = 1;
    this.Physics.Position = {0, 0, 3};
    this.Collision = function(own, other, otherShape, normal, point)
    {
        if (this.landed == null)
        {
            this.landed = 1;
            print(format("yard: %s hit %s of %s, normal %.1f", own.Name, otherShape.Name,
                         other.Name, normal.Z));
        }
    };
};
]]></code></entity>
)";

// The height 0.58 is half the hull, 0.5, plus the margins of hull and slab, 0.04 each, so the box
// starts just at rest height. Its path along y = 4 stays clear of the ball at y = 0. Ten units at
// a speed of at most 4 take at least 2.5 seconds.
char const* const kSeeker = R"(<?xml version="1.0"?>
<entity><code><![CDATA[
this.Create = function()
{
    p = this.Physics;
    p.Boxes.Create("hull").Dimensions = {1, 1, 1};
    p.Mass = 2;
    p.Group = 1;
    p.Position = {5, 4, 0.58};
    p.TargetPosition = {-5, 4, 0.58};
    p.MaxVelocity = 4;
    p.MaxAcceleration = 200;
    p.Target = 1;
};
]]></code></entity>
)";

TEST(PlayerPhysics, ScriptsSetUpAndDriveBodies) {
    std::string const bundle = qv_test::FreshFolder("physics_bundle");
    struct File {
        char const* path;
        char const* text;
    } const files[] = {{"data/projects/brindle", kProject}, {"data/scenes/yard", kYard},
                       {"data/entities/floor", kFloor},    {"data/entities/ball", kBall},
                       {"data/entities/seeker", kSeeker}};
    for (File const& f : files) {
        // The three entity files share a folder; creating one that already exists is no error.
        std::filesystem::create_directories(
            std::filesystem::path(bundle + f.path).parent_path());
        qv_test::WriteFile(bundle + f.path, f.text);
    }
    std::string const documents = qv_test::FreshFolder("physics_documents");
    // One frame more than the 240 updates the yard counts before reporting. The bundle path ends
    // in a separator, needed for the joins above and dropped here.
    qv_test::PlayerRun const run = qv_test::RunPlayer(
        {"--headless", "--frames", "241", "--documents", documents, bundle.substr(0, bundle.size() - 1)});
    ASSERT_EQ(0, run.status) << run.output;
    // Exactly one match also catches a repeated message, and the newline stops a longer value from
    // matching.
    for (char const* line : {"yard: core hit slab of floor, normal -1.0\n",
                             "yard: ball rests at 0.54\n", "yard: seeker near its target 1\n",
                             "yard: ray hits core of ball\n", "yard: ray past the floor finds 0\n",
                             "yard: floor counted contacts 1\n"})
        EXPECT_EQ(1u, qv_test::Count(run.output, line)) << line << run.output;
    EXPECT_EQ(0u, qv_test::Count(run.output, "exception")) << run.output;
}

}  // namespace
