#pragma once
// qv_dat_mesh: the data file of one skinned mesh, kept in the data root's mesh folder and shared
// by the mesh components that show it. Its XML form only names an import source (nothing is
// imported, so it holds no mesh); its cooked form holds the model's frame vectors, the buffers
// and the joint tree with weights and keys. The file holds one reference on the mesh it built;
// node copies hold their own, so a mesh outlives a reload while something still shows it.
// Loaded and cooked on the thread that loads data.

#include "core/qv_string.h"
#include "core/qv_vector.h"
#include "data/qv_dat_xml.h"
#include "CSkinnedMesh.h"

class qv_buffer;

class qv_dat_mesh : public qv_dat_xml {
public:
    static constexpr int typeID = 62;
    // Deepest joint tree the reader follows; deeper files are taken as damaged.
    static constexpr int kMaxJointDepth = 256;

    explicit qv_dat_mesh(qv_scr_object* owner);
    ~qv_dat_mesh() override;

    int TypeID() override { return typeID; }

    // Either form; whether a mesh was built shows in Mesh(). A damaged cooked file builds none
    // and logs one line.
    void Load(qv_string const& path);
    // The cook step: writes the cooked form at path when the source is newer.
    void Save(qv_string const& path);

    // The cooked fields after the magic. Read takes the content up to the position end, checks
    // every count against the bytes left and every index against its buffer, and builds the mesh
    // only when all of it holds (1); Write refuses (0, with the reason) what the format cannot
    // hold.
    int Read(qv_buffer& in, unsigned int end);
    int Write(qv_buffer& out, qv_string& refusal);

    qvirr::CSkinnedMesh* Mesh() const { return m_mesh; }
    // Holds the mesh given (one reference of its own) in place of the one held.
    void Mesh(qvirr::CSkinnedMesh* mesh);
    qv_vector& RightAxis() { return m_right; }
    qv_vector& ForwardAxis() { return m_forward; }
    qv_vector& UpAxis() { return m_up; }
    qv_vector& Origin() { return m_origin; }
    qv_string& ImportFile() { return m_importFile; }
    qv_string& ImportMesh() { return m_importMesh; }

private:
    int _LoadJoint(qvirr::CSkinnedMesh* mesh, qvirr::CSkinnedMesh::SJoint* parent, qv_buffer& in,
                   unsigned int end, int depth);
    void _SaveJoint(qvirr::CSkinnedMesh::SJoint* joint, qv_buffer& out);
    void ReleaseMesh();

    qv_string m_importFile;
    qv_string m_importMesh;
    qvirr::CSkinnedMesh* m_mesh;
    qv_vector m_right;
    qv_vector m_forward;
    qv_vector m_up;
    qv_vector m_origin;
};
