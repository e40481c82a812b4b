#include "core/qv_vector.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlockAlignment = 64;

// A colour channel in 0 to 1 as a byte: truncated, negatives 0, wrapping above 255. Infinities
// and NaN, which no byte means, give 0 (their conversion would be undefined).
unsigned int ChannelByte(float value) {
    float const scaled = value * 255.0f;
    if (!(scaled > 0.0f) || !std::isfinite(scaled)) return 0;
    if (scaled >= 4294967296.0f) return 0xFF & static_cast<unsigned int>(std::fmod(scaled, 256.0f));
    return static_cast<unsigned int>(scaled) & 0xFF;
}

std::size_t Rounded(std::size_t size) {
    std::size_t const rounded = (size + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    return rounded ? rounded : kBlockAlignment;
}

}  // namespace

// ---- qv_pool ----

// A block starts on a cache line, so that a vector spans as few lines as its size allows: the
// collector frees vectors by the thousand, each from a cold line. A block made alone goes back
// through free.
void* qv_pool::AllocateBlock(std::size_t size) {
    return std::aligned_alloc(kBlockAlignment, Rounded(size));
}

// The first blocks are carved from one run, so that making the pool leaves the general heap
// unfragmented (tens of thousands of aligned allocations would) and its vectors sit together.
qv_pool::qv_pool(unsigned int count, unsigned int size)
    : m_run(static_cast<char*>(count ? std::aligned_alloc(kBlockAlignment, Rounded(size) * count)
                                     : nullptr)),
      m_runEnd(m_run ? m_run + Rounded(size) * count : nullptr),
      m_blocks(static_cast<void**>(std::malloc(sizeof(void*) * (count ? count : 1)))),
      m_count(0),
      m_capacity(count),
      m_size(size) {
    for (unsigned int i = 0; i < count; ++i)
        m_blocks[m_count++] = m_run ? m_run + Rounded(size) * i : AllocateBlock(size);
}

// The run is freed only when all of its blocks are back: a vector that outlives the pool keeps
// its memory (and gives nothing back later).
qv_pool::~qv_pool() {
    unsigned int runBlocks = 0;
    for (unsigned int i = 0; i < m_count; ++i) {
        if (InRun(m_blocks[i])) ++runBlocks;
        else std::free(m_blocks[i]);
    }
    if (m_run && runBlocks == unsigned((m_runEnd - m_run) / Rounded(m_size))) {
        std::free(m_run);
        m_run = m_runEnd = nullptr;
    }
    std::free(m_blocks);
    m_blocks = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void qv_pool::AddBlockGrowing(void* block) {
    if (!block) return;
    if (m_capacity == 0) {
        // Given back after the pool is gone (a vector that outlived it): nothing keeps it, and a
        // block of the run stays with the run.
        if (!InRun(block)) std::free(block);
        return;
    }
    if (m_count == m_capacity) {
        void** grown = static_cast<void**>(std::malloc(sizeof(void*) * m_capacity * 2u));
        std::memcpy(grown, m_blocks, sizeof(void*) * m_count);
        std::free(m_blocks);
        m_blocks = grown;
        m_capacity *= 2;
    }
    m_blocks[m_count++] = block;
}

// ---- qv_vector ----

void* qv_vector::operator new(std::size_t size) {
    void* block = size <= pool.BlockSize() ? pool.TakeBlock() : nullptr;
    if (!block) block = qv_pool::AllocateBlock(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void qv_vector::operator delete(void* block) { pool.AddBlock(block); }

qv_vector::qv_vector() : qv_scr_object(), m_v(0, 0, 0) {
    m_v.setW(0);
    m_engineOwned = false;
}

qv_vector::qv_vector(float x, float y, float z, float w) : qv_scr_object(), m_v(x, y, z) {
    m_v.setW(w);
    m_engineOwned = false;
}

qv_vector::qv_vector(qv_vector const& other) : qv_scr_object(), m_v(other.m_v) {
    m_v.setW(other.m_v.w());
    m_engineOwned = false;
}

qv_vector::qv_vector(qv_vector* other) : qv_vector(*other) {}

qv_vector::qv_vector(irr::core::vector2d<float> const& v) : qv_vector(v.X, v.Y, 0, 0) {}

qv_vector::qv_vector(irr::core::vector3d<float> const& v) : qv_vector(v.X, v.Y, v.Z, 0) {}

qv_vector::qv_vector(btVector3 const& v) : qv_vector(v.x(), v.y(), v.z(), 0) {}

qv_vector::qv_vector(btVector3& v) : qv_vector(v.x(), v.y(), v.z(), 0) {}

qv_vector::qv_vector(irr::core::quaternion const& q) : qv_vector(q.X, q.Y, q.Z, q.W) {}

qv_vector::qv_vector(irr::video::SColor const& colour)
    : qv_vector(static_cast<float>(colour.getRed() / 255.0),
                static_cast<float>(colour.getGreen() / 255.0),
                static_cast<float>(colour.getBlue() / 255.0),
                static_cast<float>(colour.getAlpha() / 255.0)) {}

qv_vector::~qv_vector() {}

void qv_vector::Set(float x, float y, float z) {
    float const w = m_v.w();
    m_v.setValue(x, y, z);
    m_v.setW(w);
}

void qv_vector::Set(float x, float y, float z, float w) {
    m_v.setValue(x, y, z);
    m_v.setW(w);
}

void qv_vector::Set(qv_vector const& other) { Set(other.x(), other.y(), other.z(), other.w()); }

void qv_vector::Set(irr::core::vector3d<float> const& v) { Set(v.X, v.Y, v.Z, 0); }

qv_vector& qv_vector::operator=(qv_vector const& other) {
    Set(other);
    return *this;
}

irr::core::vector3d<float> qv_vector::Irrlicht() const {
    return irr::core::vector3d<float>(x(), y(), z());
}

qv_vector::operator irr::core::vector2d<float> const() const {
    return irr::core::vector2d<float>(x(), y());
}

qv_vector::operator irr::core::quaternion const() const {
    return irr::core::quaternion(x(), y(), z(), w());
}

qv_vector::operator irr::video::SColorf const() const {
    return irr::video::SColorf(x(), y(), z(), w());
}

irr::video::SColor qv_vector::IrrlichtColor() const {
    return irr::video::SColor(ChannelByte(w()), ChannelByte(x()), ChannelByte(y()), ChannelByte(z()));
}

qv_vector qv_vector::operator+(qv_vector const& o) const {
    return qv_vector(x() + o.x(), y() + o.y(), z() + o.z(), 0);
}

qv_vector qv_vector::operator-(qv_vector const& o) const {
    return qv_vector(x() - o.x(), y() - o.y(), z() - o.z(), 0);
}

qv_vector qv_vector::operator*(float s) const { return qv_vector(x() * s, y() * s, z() * s, 0); }

qv_vector qv_vector::operator/(float s) const { return *this * (1.0f / s); }

qv_vector qv_vector::Cross(qv_vector const& o) const {
    return qv_vector(y() * o.z() - z() * o.y(), z() * o.x() - x() * o.z(), x() * o.y() - y() * o.x(), 0);
}

qv_vector qv_vector::Lerp(qv_vector const& o, float t) const {
    return qv_vector(x() + (o.x() - x()) * t, y() + (o.y() - y()) * t, z() + (o.z() - z()) * t, 0);
}

qv_vector& qv_vector::operator+=(qv_vector const& o) {
    Set(x() + o.x(), y() + o.y(), z() + o.z());
    return *this;
}

qv_vector& qv_vector::operator*=(float s) {
    Set(x() * s, y() * s, z() * s);
    return *this;
}

float qv_vector::Dot(qv_vector const& o) const { return x() * o.x() + y() * o.y() + z() * o.z(); }

float qv_vector::Length() const { return std::sqrt(Dot(*this)); }

void qv_vector::Normalize() {
    float const length = Length();
    if (length > 0) *this *= 1.0f / length;
}

void qv_vector::Length(float length) {
    float const current = Length();
    if (current > 0) *this *= length / current;
    else Set(0, 0, length, 0);
}
