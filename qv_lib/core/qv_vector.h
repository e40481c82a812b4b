#pragma once
// qv_vector: four floats x, y, z, w (a Bullet vector) for positions, directions, scales, angles,
// quaternions and colours (red, green, blue, alpha in 0 to 1); a script object that belongs to
// the script collector (every constructor clears the engine-owned flag).
// qv_pool: the free blocks that heap vectors come from, last given back first handed out. Its
// first blocks are one run of memory, the rest come one by one; it grows to the most vectors ever
// free at once and frees its blocks only when destroyed. Both are used on the thread that runs
// the engine frame.

#include <cstddef>
#include <new>

#include <LinearMath/btVector3.h>
#include <irrlicht.h>

#include "core/qv_scr_object.h"

class qv_pool {
public:
    qv_pool(unsigned int count, unsigned int size);
    ~qv_pool();
    qv_pool(qv_pool const&) = delete;
    qv_pool& operator=(qv_pool const&) = delete;

    // The last free block, or null when none is left.
    void* TakeBlock() { return m_count ? m_blocks[--m_count] : nullptr; }
    // Keeps the block as the last free one (the array doubles when full); a destroyed pool frees it.
    void AddBlock(void* block) {
        if (block && m_count < m_capacity)
            m_blocks[m_count++] = block;
        else
            AddBlockGrowing(block);
    }
    unsigned int Count() const { return m_count; }
    unsigned int Capacity() const { return m_capacity; }
    unsigned int BlockSize() const { return m_size; }

    // Every block starts on a cache line (so it is also aligned for a Bullet vector).
    static void* AllocateBlock(std::size_t size);

private:
    void AddBlockGrowing(void* block);
    bool InRun(void* block) const {
        return static_cast<char*>(block) >= m_run && static_cast<char*>(block) < m_runEnd;
    }

    char* m_run;     // the first blocks, side by side
    char* m_runEnd;
    void** m_blocks;
    unsigned int m_count;
    unsigned int m_capacity;
    unsigned int m_size;
};

class qv_vector : public qv_scr_object {
public:
    static constexpr int typeID = 30;
    static constexpr unsigned int kPoolBlocks = 32768;
    static qv_pool pool;

    qv_vector();
    qv_vector(float x, float y, float z, float w);
    qv_vector(qv_vector const& other);
    explicit qv_vector(qv_vector* other);
    qv_vector(irr::core::vector2d<float> const& v);
    qv_vector(irr::core::vector3d<float> const& v);
    qv_vector(btVector3 const& v);
    qv_vector(btVector3& v);
    qv_vector(irr::core::quaternion const& q);
    qv_vector(irr::video::SColor const& colour);
    ~qv_vector() override;

    int TypeID() override { return typeID; }

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block);
    static void operator delete(void*, void*) noexcept {}

    float x() const { return m_v.x(); }
    float y() const { return m_v.y(); }
    float z() const { return m_v.z(); }
    float w() const { return m_v.w(); }

    void Set(float x, float y, float z);
    void Set(float x, float y, float z, float w);
    void Set(qv_vector const& other);
    void Set(irr::core::vector3d<float> const& v);
    qv_vector& operator=(qv_vector const& other);

    btVector3 const& Bullet() const { return m_v; }
    operator btVector3 const&() const { return m_v; }
    irr::core::vector3d<float> Irrlicht() const;
    operator irr::core::vector3d<float> const() const { return Irrlicht(); }
    operator irr::core::vector2d<float> const() const;
    operator irr::core::quaternion const() const;
    operator irr::video::SColorf const() const;
    irr::video::SColor IrrlichtColor() const;
    operator irr::video::SColor const() const { return IrrlichtColor(); }

    // On x, y and z; results have w = 0, the in-place forms keep w.
    qv_vector operator+(qv_vector const& other) const;
    qv_vector operator-(qv_vector const& other) const;
    qv_vector operator*(float s) const;
    qv_vector operator/(float s) const;
    qv_vector Cross(qv_vector const& other) const;
    qv_vector Lerp(qv_vector const& other, float t) const;
    qv_vector& operator+=(qv_vector const& other);
    qv_vector& operator*=(float s);
    float Dot(qv_vector const& other) const;
    float Length() const;
    void Normalize();
    void Length(float length);

private:
    btVector3 m_v;
};
