/*
 * Turns a skinned mesh into a binary stream and back. Load sends a cooked file through Read, which
 * builds the buffers first and then the joint tree with _LoadJoint; an XML file gives just the
 * import names. Save goes the other way, through Write and _SaveJoint. Both directions share one
 * field order and the record sizes below, so changing a field on one side needs the same change on
 * the other and in those constants. Read sets m_mesh only after the whole content has passed its
 * checks.
 */
#include "graphics/qv_dat_mesh.h"

#include "core/qv_buffer.h"
#include "core/qv_filebuffer.h"
#include "data/qv_dat_log.h"

namespace {

typedef qvirr::CSkinnedMesh::SJoint SJoint;

// Smallest records of the cooked form, by which counts are checked before anything is made.
unsigned int const kVertexBytes = 64;
unsigned int const kIndexBytes = 4;
// Buffer id (2), vertex id (4) and strength (4).
unsigned int const kWeightBytes = 10;
// Frame (4) and one four-float vector (16). A vertex is four such vectors, hence 64.
unsigned int const kKeyBytes = 20;
// An empty name, the matrix, four counts and the child count.
unsigned int const kJointBytes = 1 + 64 + 16 + 1;

// Whether the reading is still inside the content and count records of that size can follow.
bool Fits(qv_buffer& in, unsigned int end, unsigned int count, unsigned int size) {
    // The position is tested first because end - Tell() is unsigned and would wrap to a huge
    // number once reading has passed the end. The product is taken in 64 bits: 0x04000000 vertices
    // of 64 bytes make 2^32, which 32 bits would turn into 0 and let through. A size of 0 tests
    // the position alone.
    return !in.IsEndOfData() && in.Tell() <= end && (unsigned long long)count * size <= end - in.Tell();
}

// Unused components are written too, so that every vector takes the same 16 bytes.
void PackVector(qv_buffer& out, qv_vector& scratch, float x, float y, float z, float w) {
    scratch.Set(x, y, z, w);
    out.Pack(scratch);
}

// The first limit of the cooked form that the joint tree goes beyond, or null.
char const* TreeBeyondLimits(SJoint* joint) {
    // The child count is stored in one byte: 256 children would be written as 0.
    if (joint->Children.size() > 255) return "a joint with more than 255 children";
    for (irr::u32 i = 0; i < joint->Children.size(); ++i)
        if (char const* reason = TreeBeyondLimits(joint->Children[i])) return reason;
    return nullptr;
}

}  // namespace

qv_dat_mesh::qv_dat_mesh(qv_scr_object* owner)
    : qv_dat_xml(owner), m_importFile(""), m_importMesh(""), m_mesh(nullptr) {}

qv_dat_mesh::~qv_dat_mesh() { ReleaseMesh(); }

void qv_dat_mesh::ReleaseMesh() {
    if (m_mesh) m_mesh->drop();
    m_mesh = nullptr;
}

void qv_dat_mesh::Mesh(qvirr::CSkinnedMesh* mesh) {
    // Grabbed before the release, since the mesh given may be the one already held and dropping it
    // first could destroy it.
    if (mesh) mesh->grab();
    ReleaseMesh();
    m_mesh = mesh;
}

void qv_dat_mesh::Load(qv_string const& path) {
    if (!qv_dat_xml::Load(path)) return;
    ReleaseMesh();
    // The default frame, which stays after an XML load; Read overwrites it from cooked content.
    m_right.Set(1, 0, 0);
    m_forward.Set(0, 1, 0);
    m_up.Set(0, 0, 1);
    m_origin.Set(0, 0, 0);
    if (qv_filebuffer* in = CookedBuffer()) {
        // The file buffer keeps one NUL after the file's bytes; it is not part of the content.
        if (!Read(*in, in->GetSize() - 1)) qv::LogWrite(qv_string("mesh: damaged cooked file ") + path + ", no mesh built\n");
        DeleteCookedBuffer();
        return;
    }
    if (TiXmlElement* root = Root()) {
        qv_xml_node node(root);
        if (char const* file = node.GetPropChar("importfile")) m_importFile = qv_string(file);
        if (char const* mesh = node.GetPropChar("importmesh")) m_importMesh = qv_string(mesh);
    }
}

// Builds into a local mesh, so that a failure can drop the half-built one and leave none held. On
// success the reference from new passes to m_mesh without a further grab.
int qv_dat_mesh::Read(qv_buffer& in, unsigned int end) {
    ReleaseMesh();
    in.Unpack(m_right).Unpack(m_forward).Unpack(m_up).Unpack(m_origin);
    qvirr::CSkinnedMesh* mesh = new qvirr::CSkinnedMesh();
    unsigned short bufferCount = 0;
    in.Unpack(bufferCount);
    bool ok = Fits(in, end, 0, 0);
    qv_vector v;
    for (unsigned int b = 0; ok && b < bufferCount; ++b) {
        irr::scene::SSkinMeshBuffer* buffer = mesh->createBuffer();
        buffer->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
        unsigned int vertexCount = 0;
        in.Unpack(vertexCount);
        // Checked before reallocate, so a damaged count cannot ask for memory the file could never
        // fill: 1,000 vertices need 64,000 bytes still to come.
        if (!(ok = Fits(in, end, vertexCount, kVertexBytes))) break;
        buffer->Vertices_Standard.reallocate(vertexCount);
        for (unsigned int i = 0; i < vertexCount; ++i) {
            irr::video::S3DVertex vertex;
            in.Unpack(v);
            vertex.Pos.set(v.x(), v.y(), v.z());
            in.Unpack(v);
            vertex.Normal.set(v.x(), v.y(), v.z());
            in.Unpack(v);
            vertex.TCoords.set(v.x(), v.y());
            in.Unpack(v);
            vertex.Color = v.IrrlichtColor();
            buffer->Vertices_Standard.push_back(vertex);
        }
        unsigned int indexCount = 0;
        in.Unpack(indexCount);
        if (!(ok = Fits(in, end, indexCount, kIndexBytes))) break;
        buffer->Indices.reallocate(indexCount);
        for (unsigned int i = 0; ok && i < indexCount; ++i) {
            unsigned int index = 0;
            in.Unpack(index);
            // An index is stored in 32 bits but kept in 16, and the kept half is the one tested.
            // With 4 vertices, 3 passes and 4 ends the load.
            irr::u16 low = irr::u16(index & 0xFFFF);
            ok = low < vertexCount;
            buffer->Indices.push_back(low);
        }
    }
    unsigned char rootCount = 0;
    if (ok) {
        in.Unpack(rootCount);
        ok = Fits(in, end, rootCount, kJointBytes);
    }
    for (unsigned int r = 0; ok && r < rootCount; ++r) ok = _LoadJoint(mesh, nullptr, in, end, 1);
    ok = ok && Fits(in, end, 0, 0);
    if (!ok) {
        mesh->drop();
        return 0;
    }
    // With joints, the static hint given to each buffer above is replaced; a mesh without joints
    // keeps it.
    if (rootCount > 0) mesh->setHardwareMappingHint(irr::scene::EHM_NEVER, irr::scene::EBT_VERTEX_AND_INDEX);
    // Must follow the last buffer, joint, weight and key, because it prepares the mesh from them.
    mesh->finalize();
    m_mesh = mesh;
    return 1;
}

int qv_dat_mesh::_LoadJoint(qvirr::CSkinnedMesh* mesh, SJoint* parent, qv_buffer& in, unsigned int end, int depth) {
    // Roots come in at depth 1, so 256 levels load and the 257th fails. This bounds the recursion,
    // which the file's content drives.
    if (depth > kMaxJointDepth) return 0;
    SJoint* joint = mesh->createJoint(parent);
    qv_string name;
    in.Unpack(name);
    joint->Name = (char const*)name ? (char const*)name : "";
    joint->Animatedscale.set(1, 1, 1);
    for (int i = 0; i < 16; ++i) in.Unpack(joint->LocalMatrix[i]);
    joint->LocalAnimatedMatrix = joint->LocalMatrix;
    // The parent's global matrix is already complete here, because a joint is filled in before its
    // children are read.
    if (parent)
        joint->GlobalMatrix.setbyproduct_nocheck(parent->GlobalMatrix, joint->LocalMatrix);
    else
        joint->GlobalMatrix = joint->LocalMatrix;
    joint->GlobalAnimatedMatrix = joint->GlobalMatrix;
    joint->GlobalInversedMatrix = joint->GlobalMatrix;
    joint->GlobalInversedMatrix.makeInverse();

    unsigned int count = 0;
    in.Unpack(count);
    // A return of 0 leaves the joint half filled inside the mesh; Read then drops the mesh as a
    // whole.
    if (!Fits(in, end, count, kWeightBytes)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        qvirr::CSkinnedMesh::SWeight* weight = mesh->createWeight(joint);
        in.Unpack(weight->buffer_id).Unpack(weight->vertex_id).Unpack(weight->strength);
    }
    qv_vector v;
    in.Unpack(count);
    if (!Fits(in, end, count, kKeyBytes)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        qvirr::CSkinnedMesh::SPositionKey* key = mesh->createPositionKey(joint);
        in.Unpack(key->frame).Unpack(v);
        key->position.set(v.x(), v.y(), v.z());
    }
    in.Unpack(count);
    if (!Fits(in, end, count, kKeyBytes)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        qvirr::CSkinnedMesh::SRotationKey* key = mesh->createRotationKey(joint);
        in.Unpack(key->frame).Unpack(v);
        // Rotation uses all four components; position and scale keys ignore w.
        key->rotation.set(v.x(), v.y(), v.z(), v.w());
    }
    in.Unpack(count);
    if (!Fits(in, end, count, kKeyBytes)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        qvirr::CSkinnedMesh::SScaleKey* key = mesh->createScaleKey(joint);
        in.Unpack(key->frame).Unpack(v);
        key->scale.set(v.x(), v.y(), v.z());
    }
    unsigned char children = 0;
    in.Unpack(children);
    // Three children need at least 3 * 82 = 246 more bytes, 82 being a joint with an empty name
    // and no weights, keys or children.
    if (!Fits(in, end, children, kJointBytes)) return 0;
    for (unsigned int i = 0; i < children; ++i)
        if (!_LoadJoint(mesh, joint, in, end, depth + 1)) return 0;
    return 1;
}

void qv_dat_mesh::Save(qv_string const& path) {
    if (!IsPosterior(path)) return;
    // When the two times differ, the file is loaded again before cooking, which also replaces the
    // mesh held.
    if ((unsigned int)m_loadTime != ModificationTime()) {
        m_modificationTime = 0;
        qv_string current = Path();
        Load(current);
    }
    qv::LogWrite(qv_string("Cooking Mesh ") + path + "\n");
    if (!m_mesh) return;
    // The content is built in memory first, so a refusal by Write returns before the output file
    // is opened.
    qv_buffer body;
    qv_string refusal;
    if (!Write(body, refusal)) {
        qv::LogWrite(qv_string("mesh: ") + refusal + ", " + path + " not written\n");
        return;
    }
    // From here on this object carries the cooked path, set before the file buffer is made from
    // it.
    Path(path);
    DeleteCookedBuffer();
    qv_filebuffer out(this, true);
    out.Write(body.GetData(), body.GetSize());
}

int qv_dat_mesh::Write(qv_buffer& out, qv_string& refusal) {
    if (!m_mesh) {
        refusal = qv_string("no mesh");
        return 0;
    }
    irr::core::array<irr::scene::SSkinMeshBuffer*>& buffers = m_mesh->getMeshBuffers();
    irr::core::array<SJoint*>& roots = m_mesh->getRootJoints();
    char const* reason = nullptr;
    // Limits follow the width of the stored counts, 16 bits for buffers and 8 for roots. They are
    // checked before the first Pack, so a refusal leaves out untouched.
    if (buffers.size() > 65535) reason = "more than 65535 buffers";
    if (!reason && roots.size() > 255) reason = "more than 255 root joints";
    for (irr::u32 i = 0; !reason && i < roots.size(); ++i) reason = TreeBeyondLimits(roots[i]);
    if (reason) {
        refusal = qv_string(reason);
        return 0;
    }

    out.Pack(m_right).Pack(m_forward).Pack(m_up).Pack(m_origin);
    out.Pack((unsigned short)buffers.size());
    qv_vector v;
    for (irr::u32 b = 0; b < buffers.size(); ++b) {
        irr::core::array<irr::video::S3DVertex>& vertices = buffers[b]->Vertices_Standard;
        out.Pack((unsigned int)vertices.size());
        for (irr::u32 i = 0; i < vertices.size(); ++i) {
            irr::video::S3DVertex const& vertex = vertices[i];
            PackVector(out, v, vertex.Pos.X, vertex.Pos.Y, vertex.Pos.Z, 0);
            PackVector(out, v, vertex.Normal.X, vertex.Normal.Y, vertex.Normal.Z, 0);
            PackVector(out, v, vertex.TCoords.X, vertex.TCoords.Y, 0, 0);
            // The colour travels as a vector too, and Read turns it back with IrrlichtColor.
            v.Set(qv_vector(vertex.Color));
            out.Pack(v);
        }
        irr::core::array<irr::u16>& indices = buffers[b]->Indices;
        out.Pack((unsigned int)indices.size());
        // Widened to the 4 bytes per index that Read expects.
        for (irr::u32 i = 0; i < indices.size(); ++i) out.Pack((unsigned int)indices[i]);
    }
    out.Pack((unsigned char)roots.size());
    for (irr::u32 i = 0; i < roots.size(); ++i) _SaveJoint(roots[i], out);
    return 1;
}

// Writes a joint before its children, the order _LoadJoint needs. Only the local matrix is stored,
// as the loader works out the global and inverse ones from it.
void qv_dat_mesh::_SaveJoint(SJoint* joint, qv_buffer& out) {
    out.Pack(joint->Name.c_str());
    for (int i = 0; i < 16; ++i) out.Pack(joint->LocalMatrix[i]);
    out.Pack((unsigned int)joint->Weights.size());
    for (irr::u32 i = 0; i < joint->Weights.size(); ++i) {
        qvirr::CSkinnedMesh::SWeight const& weight = joint->Weights[i];
        // The casts fix the stored widths, which must add up to kWeightBytes.
        out.Pack((unsigned short)weight.buffer_id).Pack((unsigned int)weight.vertex_id).Pack(weight.strength);
    }
    qv_vector v;
    out.Pack((unsigned int)joint->PositionKeys.size());
    for (irr::u32 i = 0; i < joint->PositionKeys.size(); ++i) {
        qvirr::CSkinnedMesh::SPositionKey const& key = joint->PositionKeys[i];
        out.Pack(key.frame);
        PackVector(out, v, key.position.X, key.position.Y, key.position.Z, 0);
    }
    out.Pack((unsigned int)joint->RotationKeys.size());
    for (irr::u32 i = 0; i < joint->RotationKeys.size(); ++i) {
        qvirr::CSkinnedMesh::SRotationKey const& key = joint->RotationKeys[i];
        out.Pack(key.frame);
        PackVector(out, v, key.rotation.X, key.rotation.Y, key.rotation.Z, key.rotation.W);
    }
    out.Pack((unsigned int)joint->ScaleKeys.size());
    for (irr::u32 i = 0; i < joint->ScaleKeys.size(); ++i) {
        qvirr::CSkinnedMesh::SScaleKey const& key = joint->ScaleKeys[i];
        out.Pack(key.frame);
        PackVector(out, v, key.scale.X, key.scale.Y, key.scale.Z, 0);
    }
    // This narrowing loses nothing, since Write has already refused trees with more than 255
    // children on a joint.
    out.Pack((unsigned char)joint->Children.size());
    for (irr::u32 i = 0; i < joint->Children.size(); ++i) _SaveJoint(joint->Children[i], out);
}
