// Mesh data: the cooked form read back field for field from what the tool writes, every
// truncation and hostile counts and indices refused, the cook step, and the tool's output for
// the sample game regenerated and compared with the committed files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/qv_buffer.h"
#include "cooked_mesh.h"
#include "file_text.h"
#include "graphics/qv_dat_mesh.h"
#include "log_capture.h"
#include "qvmesh.h"
#include "skeleton_fixture.h"
#include "temp_folder.h"

namespace {

using mesh_test::CookedBytes;
using skel_test::ExpectNear;
using irr::core::vector3df;
typedef qvirr::CSkinnedMesh::SJoint SJoint;

// The tests find the sample description and the committed data through QV_SOURCE_DIR. Without the
// variable the path is relative, so the test must then run from the top of the source tree.
std::string SourceDir() {
    char const* dir = std::getenv("QV_SOURCE_DIR");
    return dir ? dir : ".";
}

// Runs the tool on a description into a fresh folder; returns the folder.
std::string Cook(std::string const& name, std::string const& description) {
    // Callers append "meshes/arm" directly to the returned path, so it has to end with its
    // separator.
    std::string out = qv_test::FreshFolder(name);
    std::vector<std::string> written;
    std::string error;
    // An EXPECT does not stop the test: after a failed build the folder is still returned, and the
    // caller's own assertions fail next.
    EXPECT_TRUE(qvmesh::Build(description, out, written, error)) << error;
    return out;
}

// Fixture holding one loaded mesh at a time. The file's path stays in m_path, so a test can load
// the same file again or look for its name in the log.
class MeshData : public ::testing::Test {
protected:
    // Loads the bytes as a mesh file of the temporary folder.
    qv_dat_mesh* LoadBytes(std::string const& bytes) {
        // Every call writes the same file name, so the bytes of an earlier call are replaced.
        m_path = qv_test::TempPath("bytes.mesh");
        qv_test::WriteFile(m_path, bytes);
        // The previous data object dies here, and a pointer returned by an earlier LoadBytes dies
        // with it. A test that goes on after a second call has to take the new pointer.
        m_data.reset(new qv_dat_mesh(nullptr));
        m_data->Load(qv_string(m_path.c_str()));
        return m_data.get();
    }

    std::string m_path;
    std::unique_ptr<qv_dat_mesh> m_data;
};

// A box line gives the joint, the centre, the three full sizes and the colour as red, green, blue,
// alpha. "buffer" starts a second mesh buffer. The elbow's box comes first on purpose: buffers
// follow the order of the description, while joints follow the tree, so buffer 0 belongs to joint
// 1.
char const kArm[] =
    "mesh arm\n"
    "axes 0 1 0  -1 0 0  0 0 1  0.5 0 0\n"
    "joint shoulder - 0 0 1\n"
    "joint elbow shoulder 1 0 0\n"
    "box elbow 1.5 0 1 1 0.2 0.4  1 0.5 0 1\n"
    "buffer\n"
    "box shoulder 0.5 0 1 1 0.2 0.2  0 0 1 0.5\n"
    "key elbow turn 0 0 0 1 0\n"
    "key elbow turn 10 0 0 1 90\n"
    "key shoulder pos 5 0 0 2\n"
    "key shoulder scale 0 1 1 1\n"
    "key shoulder scale 10 2 2 2\n";

// Follows one description through the tool, the file and the reader, then through Write and Read.
// The numbers expected in the first half are worked out by hand from kArm.
TEST_F(MeshData, WhatTheToolWritesReadsBackFieldForField) {
    std::string out = Cook("arm", kArm);
    qv_dat_mesh* data = LoadBytes(qv_test::ReadFile(out + "meshes/arm"));
    qvirr::CSkinnedMesh* mesh = data->Mesh();
    ASSERT_NE(mesh, nullptr);
    ExpectNear(data->RightAxis().Irrlicht(), vector3df(0, 1, 0));
    ExpectNear(data->ForwardAxis().Irrlicht(), vector3df(-1, 0, 0));
    ExpectNear(data->Origin().Irrlicht(), vector3df(0.5f, 0, 0));

    // Two buffers of one box each: 24 vertices, 12 triangles.
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    irr::scene::SSkinMeshBuffer* first = mesh->getMeshBuffers()[0];
    ASSERT_EQ(first->Vertices_Standard.size(), 24u);
    ASSERT_EQ(first->Indices.size(), 36u);
    irr::core::aabbox3df box = first->getBoundingBox();
    // Centre (1.5, 0, 1) with sizes (1, 0.2, 0.4) spans x 1 to 2, y -0.1 to 0.1 and z 0.8 to 1.2.
    // The vertices are therefore in mesh space, not relative to the elbow.
    ExpectNear(box.MinEdge, vector3df(1, -0.1f, 0.8f));
    ExpectNear(box.MaxEdge, vector3df(2, 0.1f, 1.2f));
    irr::video::S3DVertex const& v = first->Vertices_Standard[0];
    // SColor takes alpha first. The green of 0.5 becomes 127.5 and is cut to 127, not rounded to
    // 128.
    EXPECT_EQ(v.Color, irr::video::SColor(255, 255, 127, 0));
    EXPECT_FLOAT_EQ(v.Normal.getLength(), 1);
    EXPECT_EQ(mesh->getMeshBuffers()[1]->Vertices_Standard[5].Color, irr::video::SColor(127, 0, 0, 255));
    // With joints the buffers are never mapped to the hardware.
    EXPECT_EQ(first->getHardwareMappingHint_Vertex(), irr::scene::EHM_NEVER);

    // The joint tree, offsets, weights and keys (padded to frame 0 and the length 10).
    ASSERT_EQ(mesh->getJointCount(), 2u);
    SJoint* shoulder = mesh->getAllJoints()[0];
    SJoint* elbow = mesh->getAllJoints()[1];
    EXPECT_STREQ(shoulder->Name.c_str(), "shoulder");
    ASSERT_EQ(shoulder->Children.size(), 1u);
    EXPECT_EQ(shoulder->Children[0], elbow);
    ExpectNear(elbow->LocalMatrix.getTranslation(), vector3df(1, 0, 0));
    // The parent's global times the local matrix: the shoulder at (0, 0, 1) plus the offset (1, 0,
    // 0).
    ExpectNear(elbow->GlobalMatrix.getTranslation(), vector3df(1, 0, 1));
    ASSERT_EQ(elbow->Weights.size(), 24u);
    // Each vertex of a box has one weight of full strength on the box's joint, so 24 weights end
    // at vertex 23 of buffer 0.
    EXPECT_EQ(elbow->Weights[23].buffer_id, 0);
    EXPECT_EQ(elbow->Weights[23].vertex_id, 23u);
    EXPECT_FLOAT_EQ(elbow->Weights[23].strength, 1);
    ASSERT_EQ(shoulder->Weights.size(), 24u);
    EXPECT_EQ(shoulder->Weights[0].buffer_id, 1);
    ASSERT_EQ(elbow->RotationKeys.size(), 2u);
    EXPECT_FLOAT_EQ(elbow->RotationKeys[1].frame, 10);
    // The z of a quaternion for 90 degrees about Z is sin(45 degrees), the square root of 0.5. The
    // positive sign pins the direction of the turn.
    EXPECT_NEAR(elbow->RotationKeys[1].rotation.Z, std::sqrt(0.5f), 1e-6f);
    // The description has a single position key at frame 5. One is added at frame 0 and one at
    // frame 10, which leaves the given key at position 1.
    ASSERT_EQ(shoulder->PositionKeys.size(), 3u);
    EXPECT_FLOAT_EQ(shoulder->PositionKeys[1].frame, 5);
    ExpectNear(shoulder->PositionKeys[1].position, vector3df(0, 0, 2));
    ASSERT_EQ(shoulder->ScaleKeys.size(), 2u);
    ExpectNear(shoulder->ScaleKeys[1].scale, vector3df(2, 2, 2));
    EXPECT_FLOAT_EQ(mesh->getAnimationLength(), 10);

    // Written again and read back, the mesh is the same.
    qv_buffer again;
    qv_string refusal;
    ASSERT_TRUE(data->Write(again, refusal));
    // Back to the first byte, as Read starts at the buffer's current position. What Write produced
    // is accepted by Read as it is, without the two magic bytes of a file.
    again.Seek(0);
    qv_dat_mesh copy(nullptr);
    ASSERT_TRUE(copy.Read(again, again.GetSize()));
    qvirr::CSkinnedMesh* other = copy.Mesh();
    ASSERT_EQ(other->getJointCount(), 2u);
    EXPECT_STREQ(other->getAllJoints()[1]->Name.c_str(), "elbow");
    for (irr::u32 b = 0; b < 2; ++b) {
        irr::scene::SSkinMeshBuffer* x = mesh->getMeshBuffers()[b];
        irr::scene::SSkinMeshBuffer* y = other->getMeshBuffers()[b];
        ASSERT_EQ(x->Vertices_Standard.size(), y->Vertices_Standard.size());
        for (irr::u32 i = 0; i < x->Vertices_Standard.size(); ++i) EXPECT_EQ(x->Vertices_Standard[i], y->Vertices_Standard[i]);
        for (irr::u32 i = 0; i < x->Indices.size(); ++i) EXPECT_EQ(x->Indices[i], y->Indices[i]);
    }
}

// Cuts a small file that has a buffer, a joint and a key, so that the end falls inside each kind
// of field in turn.
TEST_F(MeshData, EveryTruncationIsRefusedWithOneLine) {
    std::string out = Cook("hat", "mesh hat\njoint crown - 0 0 0\nbox crown 0 0 0.5 1 1 1 1 1 1 1\nkey crown pos 4 0 0 1\n");
    std::string whole = qv_test::ReadFile(out + "meshes/hat");
    // Stops the test if the tool wrote nothing, and makes the 100-byte cut below a true prefix.
    ASSERT_GT(whole.size(), 100u);
    // In memory, every prefix of the fields.
    for (size_t length = 0; length + 2 < whole.size(); ++length) {
        qv_buffer in;
        // Skips the two magic bytes, since Read takes the fields alone and Load deals with the
        // magic.
        in.Pack(whole.data() + 2, int(length));
        in.Seek(0);
        qv_dat_mesh data(nullptr);
        EXPECT_FALSE(data.Read(in, in.GetSize())) << length;
        EXPECT_EQ(data.Mesh(), nullptr);
    }
    // As files, a few: the magic alone, inside the vertices, without the last byte.
    for (size_t length : {size_t(2), size_t(100), whole.size() - 1}) {
        // A fresh capture for each cut, so the comparison below proves one message per load and
        // not one in total.
        qv_test::LogCapture log;
        EXPECT_EQ(LoadBytes(whole.substr(0, length))->Mesh(), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"mesh: damaged cooked file " + m_path + ", no mesh built\n"});
    }
    // The uncut file loads, so the refusals above come from the cuts and not from a fault in the
    // file itself.
    EXPECT_NE(LoadBytes(whole)->Mesh(), nullptr);
}

// Each case is sound up to one bad count, index or depth. The reader must refuse it with a single
// log line and leave no mesh behind.
TEST_F(MeshData, HostileCountsAndIndicesAreRefused) {
    // Appends one complete triangle, three vertices and the indices 0, 1, 2, so that the reader
    // gets past the buffers and meets the bad joint field.
    auto buffer = [](CookedBytes& b) -> CookedBytes& {
        return b.U16(1).U32(3).Vertex(0).Vertex(1).Vertex(2).U32(3).U32(0).U32(1).U32(2);
    };
    // A file without buffers and with one root, where each joint has a single child until the
    // last. A depth of 3 writes the child counts 1, 1, 0.
    auto chain = [](int depth) {
        CookedBytes b;
        b.U16(0).U8(1);
        for (int i = 0; i < depth; ++i) b.BareJoint("j").U8(i + 1 < depth ? 1 : 0);
        return b.File();
    };
    struct Case {
        char const* what;
        std::string bytes;
    };
    // The builder calls append to their object and the lambda above takes a reference to it. Every
    // case therefore needs a named builder of its own, or the bytes of two cases would run
    // together.
    CookedBytes b[12];
    // In the low bits case 65537 keeps 1 in its low 16 bits, which is still past the only vertex,
    // 0. The counts of roots, children and scale keys are small enough to look plausible, but the
    // data behind them ends too early.
    Case const cases[] = {
        {"vertex count", b[0].U16(1).U32(0x7FFFFFFF).File()},
        {"index count", b[1].U16(1).U32(1).Vertex(0).U32(0xFFFFFFFF).File()},
        {"index past the vertices", b[2].U16(1).U32(3).Vertex(0).Vertex(1).Vertex(2).U32(3).U32(0).U32(1).U32(3).U8(0).File()},
        {"low bits past the vertices", b[3].U16(1).U32(1).Vertex(0).U32(3).U32(0).U32(0).U32(65537).U8(0).File()},
        {"buffer count", b[4].U16(65535).File()},
        {"root count", buffer(b[5]).U8(255).BareJoint("a").U8(0).File()},
        {"weight count", buffer(b[6]).U8(1).Name("a").Matrix(0, 0, 0).U32(0x40000000).File()},
        {"position keys", buffer(b[7]).U8(1).Name("a").Matrix(0, 0, 0).U32(0).U32(0x10000000).File()},
        {"rotation keys", buffer(b[8]).U8(1).Name("a").Matrix(0, 0, 0).U32(0).U32(0).U32(0xFFFFFFFF).File()},
        {"scale keys", buffer(b[9]).U8(1).Name("a").Matrix(0, 0, 0).U32(0).U32(0).U32(0).U32(7).File()},
        {"child count", buffer(b[10]).U8(1).BareJoint("a").U8(200).BareJoint("b").U8(0).File()},
        {"a chain deeper than the reader follows", chain(qv_dat_mesh::kMaxJointDepth + 1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        qv_test::LogCapture log;
        EXPECT_EQ(LoadBytes(c.bytes)->Mesh(), nullptr);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    // The deepest chain the reader follows loads.
    EXPECT_NE(LoadBytes(chain(qv_dat_mesh::kMaxJointDepth))->Mesh(), nullptr);
}

TEST_F(MeshData, EdgesOfTheCookedForm) {
    // No buffers, no joints: an empty mesh with its box at the origin.
    CookedBytes empty;
    qv_dat_mesh* data = LoadBytes(empty.U16(0).U8(0).File());
    ASSERT_NE(data->Mesh(), nullptr);
    EXPECT_FALSE(data->Mesh()->hasAnimation());
    EXPECT_EQ(data->Mesh()->getBoundingBox(), irr::core::aabbox3df(0, 0, 0, 0, 0, 0));
    // The frame vectors are reset before each load; w keeps its value.
    data->RightAxis().Set(5, 5, 5, 7);
    data->Load(qv_string(m_path.c_str()));
    EXPECT_FLOAT_EQ(data->RightAxis().x(), 0);
    EXPECT_FLOAT_EQ(data->RightAxis().w(), 0);

    // One buffer without joints keeps the static hint; an index keeps its low 16 bits; a colour
    // vector (1, 0.5, 0, 1) is red 255, green 127, blue 0, alpha 255.
    CookedBytes big;
    // 4465 vertices make 4464 the last valid index, which is what the index 70000 below becomes:
    // 70000 - 65536 = 4464.
    big.U16(1).U32(4465);
    for (int i = 0; i < 4464; ++i) big.Vertex(float(i));
    // The last vertex is spelled out as position, normal, texture coordinates and colour, so that
    // its fields can be checked after loading.
    big.Vector(9, 0, 0, 0).Vector(0, 0, 1, 0).Vector(0.25f, 0.75f, 0, 0).Vector(1, 0.5f, 0, 1);
    big.U32(3).U32(0).U32(1).U32(70000).U8(0);
    data = LoadBytes(big.File());
    ASSERT_NE(data->Mesh(), nullptr);
    irr::scene::SSkinMeshBuffer* buffer = data->Mesh()->getMeshBuffers()[0];
    EXPECT_EQ(buffer->getHardwareMappingHint_Vertex(), irr::scene::EHM_STATIC);
    EXPECT_EQ(buffer->getHardwareMappingHint_Index(), irr::scene::EHM_STATIC);
    // The full value 70000 lies past the 4465 vertices and yet the file loads, so the range check
    // applies to the 16 bits that are kept.
    EXPECT_EQ(buffer->Indices[2], 4464);
    irr::video::S3DVertex const& last = buffer->Vertices_Standard[4464];
    EXPECT_EQ(last.Color, irr::video::SColor(255, 255, 127, 0));
    EXPECT_FLOAT_EQ(last.TCoords.Y, 0.75f);

    // Loading again leaves one mesh: the earlier one is let go (the sanitizer build sees a leak
    // otherwise), and an XML form holds none.
    data->Load(qv_string(m_path.c_str()));
    // A count of 1 means that the data object is the mesh's only holder, even after a second load.
    EXPECT_EQ(data->Mesh()->getReferenceCount(), 1);
    // A file that starts as XML instead of with the magic is read as an import description: its
    // attributes are kept and no mesh is built.
    data = LoadBytes("<mesh importfile=\"hero.dae\" importmesh=\"Hero\"/>");
    EXPECT_EQ(data->Mesh(), nullptr);
    EXPECT_STREQ(static_cast<char const*>(data->ImportFile()), "hero.dae");
    EXPECT_STREQ(static_cast<char const*>(data->ImportMesh()), "Hero");
}

// Save is given a target path and works from the file loaded before. The three blocks cover a mesh
// that is cooked and then left alone, a source without a mesh, and a mesh that the format cannot
// hold.
TEST_F(MeshData, CookStepWritesNewerSourcesAndRefusesWhatTheFormCannotHold) {
    std::string out = Cook("cook", kArm);
    std::string source = out + "meshes/arm";
    std::string cooked = out + "cooked/arm";
    {
        qv_test::LogCapture log;
        qv_dat_mesh data(nullptr);
        data.Load(qv_string(source.c_str()));
        data.Save(qv_string(cooked.c_str()));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Cooking Mesh " + cooked + "\n"});
        qv_dat_mesh back(nullptr);
        back.Load(qv_string(cooked.c_str()));
        ASSERT_NE(back.Mesh(), nullptr);
        EXPECT_EQ(back.Mesh()->getJointCount(), 2u);
        EXPECT_EQ(back.Mesh()->getMeshBufferCount(), 2u);
        // The cooked file is newer now: nothing happens.
        log.Clear();
        qv_dat_mesh again(nullptr);
        again.Load(qv_string(source.c_str()));
        std::string older = cooked;
        // Overwriting the cooked file makes it newer than its source. The marker "x" would be lost
        // if Save wrote, so finding it again proves that the file was left alone.
        qv_test::WriteFile(older, "x");
        again.Save(qv_string(older.c_str()));
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(qv_test::ReadFile(older), "x");
    }
    {
        // An XML form logs the line and writes nothing.
        qv_test::LogCapture log;
        std::string xml = out + "meshes/imported";
        qv_test::WriteFile(xml, "<mesh importfile=\"a.dae\"/>");
        qv_dat_mesh data(nullptr);
        data.Load(qv_string(xml.c_str()));
        std::string target = out + "cooked/imported";
        data.Save(qv_string(target.c_str()));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Cooking Mesh " + target + "\n"});
        EXPECT_FALSE(qv_test::Exists(target));
    }
    {
        // 256 roots cannot be written: refused with the reason, nothing written.
        qv_test::LogCapture log;
        qvirr::CSkinnedMesh* mesh = new qvirr::CSkinnedMesh();
        // The number of roots is stored in one byte, so 256 is the smallest count that does not
        // fit.
        for (int i = 0; i < 256; ++i) skel_test::AddJoint(*mesh, nullptr, "r", vector3df(0, 0, 0));
        mesh->finalize();
        // Gives the data object a source file to be loaded from; the mesh itself is set by hand
        // below.
        qv_test::WriteFile(out + "meshes/wide", "<mesh/>");
        qv_dat_mesh data(nullptr);
        data.Load(qv_string((out + "meshes/wide").c_str()));
        data.Mesh(mesh);
        // Gives up the creator's reference. Save still reads the mesh afterwards, so the data
        // object has to hold a reference of its own.
        mesh->drop();
        std::string target = out + "cooked/wide";
        data.Save(qv_string(target.c_str()));
        // The cooking line is logged before the mesh is examined, so a refusal shows as two lines
        // in this order.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Cooking Mesh " + target + "\n",
                                                            "mesh: more than 255 root joints, " + target + " not written\n"}));
        EXPECT_FALSE(qv_test::Exists(target));
    }
}

// Guards the committed data: a change to the tool or to the description makes this fail until the
// files under data/ are generated again.
TEST(MeshTool, SampleGameFilesAreWhatTheDescriptionMakes) {
    std::string description = qv_test::ReadFile(SourceDir() + "/tools/qvmesh/brindle.qvm");
    ASSERT_FALSE(description.empty());
    std::string out = qv_test::FreshFolder("brindle");
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(qvmesh::Build(description, out, written, error)) << error;
    // Without a lower bound an empty list would pass, as the loop below would compare nothing.
    EXPECT_GE(written.size(), 5u);
    for (std::string const& file : written) {
        SCOPED_TRACE(file);
        // The tool lists its files relative to the output folder, so one name serves both for the
        // committed file and for the new one.
        std::string committed = qv_test::ReadFile(SourceDir() + "/data/" + file);
        EXPECT_FALSE(committed.empty()) << "regenerate with: qvmesh tools/qvmesh/brindle.qvm data/";
        // Comparing inside EXPECT_TRUE keeps the binary contents of both files out of the failure
        // message.
        EXPECT_TRUE(committed == qv_test::ReadFile(out + file));
    }
}

// A variants line holds until the next one: texture a gets .4 and .2, while b and c get .4 alone.
// Each texture also has a description file without a suffix, listed before its variants.
TEST(MeshTool, TexturesAreCookedForTheTextureLoader) {
    std::string out = qv_test::FreshFolder("textures");
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(qvmesh::Build("variants 4 2\n"
                              "texture a 2 2 32 1 checker 2 1 0 0 1 0 0 1 0.5\n"
                              "variants 4\n"
                              "texture b 3 1 16 0 solid 1 0 0 1\n"
                              "texture c 1 2 8 0 gradient 0 0 0 0 0 0 0 1\n",
                              out, written, error))
        << error;
    EXPECT_EQ(written, (std::vector<std::string>{"textures/a", "textures/a.4", "textures/a.2", "textures/b",
                                                 "textures/b.4", "textures/c", "textures/c.4"}));
    // The description: magic, depth, mip-map flag.
    EXPECT_EQ(qv_test::ReadFile(out + "textures/a"), std::string("QV\x20\x01", 4));
    // Pixels in GL order: 32 bits R G B A; 16 bits R5 G5 B5 A1 little-endian; 8 bits alpha.
    EXPECT_EQ(qv_test::ReadFile(out + "textures/a.2"),
              std::string("QV\x02\x00\x02\x00"
                          "\xFF\x00\x00\xFF\x00\x00\xFF\x7F"
                          "\x00\x00\xFF\x7F\xFF\x00\x00\xFF",
                          22));
    // Opaque red is 31 << 11 plus the alpha bit, 0xF801, stored low byte first as 01 F8. Three
    // such pixels after the 6 bytes of header make 12.
    EXPECT_EQ(qv_test::ReadFile(out + "textures/b.4"), std::string("QV\x03\x00\x01\x00\x01\xF8\x01\xF8\x01\xF8", 12));
    // The gradient runs from alpha 0 to alpha 1 over two rows, and at depth 8 the alpha is the one
    // value kept: 00, then FF.
    EXPECT_EQ(qv_test::ReadFile(out + "textures/c.4"), std::string("QV\x01\x00\x02\x00\x00\xFF", 8));
}

// Build must return false and put the line, counted from 1, in front of the reason. The last case
// also shows that a # comment ends with its line and does not upset the count.
TEST(MeshTool, FaultsNameTheirLine) {
    struct Case {
        char const* description;
        char const* error;
    } const cases[] = {
        {"joint a - 0 0 0\n", "line 1: joint outside a mesh"},
        {"mesh m\njoint a b 0 0 0\n", "line 2: no joint b"},
        {"mesh m\njoint a - 0 0\n", "line 2: missing a word"},
        {"mesh m\njoint a - 0 0 x\n", "line 2: not a number: x"},
        {"mesh m\njoint a - 0 0 0\njoint a - 0 0 0\n", "line 3: joint a twice"},
        {"mesh m\njoint a - 0 0 0\njoint b a 0 0 0\nlimb a b 1 4 8 1 1 1 1\n", "line 4: the two joints of a limb lie at one place"},
        {"mesh m\njoint a - 0 0 0\nkey a spin 0 1 1 1\n", "line 3: no key kind spin"},
        {"mesh m\njoint a - 0 0 0\nkey a turn 0 0 0 0 90\n", "line 3: a turn about no axis"},
        {"texture t 4 4 24 0 solid 1 1 1 1\n", "line 1: a depth other than 8, 16 and 32"},
        {"texture t 4 4 16 0 plaid 1 1 1 1\n", "line 1: no pattern plaid"},
        {"mesh m # a comment\nwobble\n", "line 2: no directive wobble"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.description);
        std::vector<std::string> written;
        std::string error;
        EXPECT_FALSE(qvmesh::Build(c.description, qv_test::FreshFolder("faults"), written, error));
        // The whole text is compared, so rewording a message in the tool means changing it in this
        // table too.
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
