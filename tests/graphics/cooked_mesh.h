#pragma once
// A writer of cooked mesh bytes field by field, for the reader's tests and the fuzz corpus:
// hostile counts and indices are written exactly as given, which the engine's own writer never
// does.

#include <string>

#include "core/qv_buffer.h"

namespace mesh_test {

class CookedBytes {
public:
    // The four frame vectors, all zero.
    CookedBytes() {
        for (int i = 0; i < 16; ++i) m_body.Pack(0.0f);
    }
    CookedBytes& U8(unsigned char v) { m_body.Pack(v); return *this; }
    CookedBytes& U16(unsigned short v) { m_body.Pack(v); return *this; }
    CookedBytes& U32(unsigned int v) { m_body.Pack(v); return *this; }
    CookedBytes& F32(float v) { m_body.Pack(v); return *this; }
    CookedBytes& Name(char const* text) { m_body.Pack(text); return *this; }
    CookedBytes& Vector(float x, float y, float z, float w) { return F32(x).F32(y).F32(z).F32(w); }
    // A vertex at (x, 0, 0) with a normal along Z, no texture coordinates, opaque white.
    CookedBytes& Vertex(float x) { return Vector(x, 0, 0, 0).Vector(0, 0, 1, 0).Vector(0, 0, 0, 0).Vector(1, 1, 1, 1); }
    // The identity matrix with a translation.
    CookedBytes& Matrix(float x, float y, float z) {
        float const m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        for (float f : m) F32(f);
        return *this;
    }
    // A joint with no weights, keys or children, up to its child count (not written).
    CookedBytes& BareJoint(char const* name) { return Name(name).Matrix(0, 0, 0).U32(0).U32(0).U32(0).U32(0); }

    // The whole file: the magic and the fields.
    std::string File() const {
        return std::string("QV") + std::string(reinterpret_cast<char const*>(m_body.GetData()), m_body.GetSize());
    }

private:
    qv_buffer m_body;
};

}  // namespace mesh_test
