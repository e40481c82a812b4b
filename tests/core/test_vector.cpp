// qv_vector and its pool: constructors and the collector-owned flag, Irrlicht and Bullet
// conversions, colour bytes that wrap, the arithmetic's w rule, and the pool's block cycle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "core/qv_vector.h"

namespace {

// Checks a four-component vector and the block pool behind its heap objects. Most tests run one
// operation and pass the result to ExpectVector, which compares with float tolerance and labels a
// failure with the given name; w is compared as well, because operations differ in whether they
// keep or clear it. The pool is tested first as a small local object, then through the static
// qv_vector::pool that new and delete of vectors use. That pool outlives each test, so the last
// one measures its counts first.
void ExpectVector(qv_vector const& v, float x, float y, float z, float w, char const* name) {
    EXPECT_FLOAT_EQ(x, v.x()) << name;
    EXPECT_FLOAT_EQ(y, v.y()) << name;
    EXPECT_FLOAT_EQ(z, v.z()) << name;
    EXPECT_FLOAT_EQ(w, v.w()) << name;
}

TEST(qv_vector, ConstructorsSetComponentsAndLeaveTheVectorToScripts) {
    struct Case {
        char const* name;
        // A factory per row lets each constructor run through new. Some lambdas capture the locals
        // above by reference, so those must outlive the loop.
        std::function<qv_vector*()> make;
        float x, y, z, w;
    };
    qv_vector source(1, 2, 3, 4);
    btVector3 bullet(5, 6, 7);
    bullet.setW(9);  // never copied
    btVector3 const constBullet(5, 6, 7);
    // SColor takes alpha first, so (255, 255, 128, 0) is red 1, green 128/255, blue 0, with alpha
    // landing in w.
    Case const cases[] = {
        {"default", [] { return new qv_vector(); }, 0, 0, 0, 0},
        {"floats", [] { return new qv_vector(1, 2, 3, 4); }, 1, 2, 3, 4},
        {"copy", [&] { return new qv_vector(source); }, 1, 2, 3, 4},
        {"pointer", [&] { return new qv_vector(&source); }, 1, 2, 3, 4},
        {"vector2d", [] { return new qv_vector(irr::core::vector2df(1, 2)); }, 1, 2, 0, 0},
        {"vector3d", [] { return new qv_vector(irr::core::vector3df(1, 2, 3)); }, 1, 2, 3, 0},
        {"btVector3&", [&] { return new qv_vector(bullet); }, 5, 6, 7, 0},
        {"btVector3 const&", [&] { return new qv_vector(constBullet); }, 5, 6, 7, 0},
        {"quaternion", [] { return new qv_vector(irr::core::quaternion(1, 2, 3, 4)); }, 1, 2, 3, 4},
        {"SColor", [] { return new qv_vector(irr::video::SColor(255, 255, 128, 0)); },
         1, 128.0f / 255.0f, 0, 1},
    };
    for (Case const& c : cases) {
        qv_vector* v = c.make();
        ExpectVector(*v, c.x, c.y, c.z, c.w, c.name);
        // A row may get the block the previous row deleted, so a constructor that left the flag
        // unset could show stale bytes.
        EXPECT_FALSE(v->m_engineOwned) << c.name;
        EXPECT_EQ(30, v->TypeID()) << c.name;
        delete v;
    }
}

TEST(qv_vector, SettersAndConversions) {
    qv_vector v(1, 2, 3, 4);
    v.Set(5, 6, 7);
    ExpectVector(v, 5, 6, 7, 4, "Set(x, y, z) keeps w");
    v.Set(irr::core::vector3df(1, 1, 1));
    ExpectVector(v, 1, 1, 1, 0, "Set(vector3d) clears w");
    v.Set(qv_vector(9, 8, 7, 6));
    ExpectVector(v, 9, 8, 7, 6, "Set(vector)");
    v = qv_vector(1, 2, 3, 4);
    ExpectVector(v, 1, 2, 3, 4, "operator=");

    // Equal addresses mean Bullet() refers to the vector itself, so its result is valid only while
    // the vector lives.
    EXPECT_EQ(&v.Bullet(), &static_cast<btVector3 const&>(v)) << "no copy";
    EXPECT_FLOAT_EQ(4, v.Bullet().w());
    EXPECT_EQ(irr::core::vector3df(1, 2, 3), v.Irrlicht());
    EXPECT_EQ(irr::core::vector3df(1, 2, 3), static_cast<irr::core::vector3df>(v));
    EXPECT_EQ(irr::core::vector2df(1, 2), static_cast<irr::core::vector2df>(v));
    irr::core::quaternion const q = v;
    EXPECT_EQ(irr::core::quaternion(1, 2, 3, 4), q);
    // The float colour neither clamps nor wraps; only the byte conversion tested below changes
    // out-of-range values.
    irr::video::SColorf const unscaled = qv_vector(1.5f, 0.5f, -1, 2);
    EXPECT_FLOAT_EQ(1.5f, unscaled.r);
    EXPECT_FLOAT_EQ(0.5f, unscaled.g);
    EXPECT_FLOAT_EQ(-1, unscaled.b);
    EXPECT_FLOAT_EQ(2, unscaled.a);
}

TEST(qv_vector, ColourBytesTruncateAndWrap) {
    struct Case {
        float r, g, b, a;
        unsigned int red, green, blue, alpha;
    };
    // Each component is scaled by 255 and truncated: 0.5 gives 127.5, so 127, and 2 gives 510,
    // which wraps to 254. Negative values give 0 instead of wrapping. Casting a float that doesn't
    // fit the integer type is undefined in C++, so the last row needs handling before any cast.
    Case const cases[] = {
        {1, 0.5f, 0, 1, 255, 127, 0, 255},
        {1.5f, 0, 0, 1, 126, 0, 0, 255},  // 382 modulo 256
        {-0.2f, 2, 0.999f, 0, 0, 254, 254, 0},
        {0, 0, 0, -5, 0, 0, 0, 0},
        // Components no byte can hold, as a damaged cooked file gives them.
        {INFINITY, -INFINITY, NAN, 1e30f, 0, 0, 0, 0},
    };
    for (Case const& c : cases) {
        qv_vector const v(c.r, c.g, c.b, c.a);
        irr::video::SColor const colour = v.IrrlichtColor();
        EXPECT_EQ(c.red, colour.getRed()) << c.r;
        EXPECT_EQ(c.green, colour.getGreen()) << c.g;
        EXPECT_EQ(c.blue, colour.getBlue()) << c.b;
        EXPECT_EQ(c.alpha, colour.getAlpha()) << c.a;
        EXPECT_EQ(colour, static_cast<irr::video::SColor>(v));
    }
    // Every byte survives the round trip through a vector.
    for (unsigned int b = 0; b < 256; ++b) {
        // Red runs against the other channels and blue is halved, so most swaps show up: b = 10
        // gives alpha 10, red 245, green 10, blue 5.
        irr::video::SColor const colour(b, 255 - b, b, b / 2);
        EXPECT_EQ(colour, qv_vector(colour).IrrlichtColor()) << b;
    }
}

TEST(qv_vector, ArithmeticUsesXyzAndGivesWZero) {
    // Both inputs have w = 1 so that a stray w would be visible: the sum would carry 2, and the
    // dot product would be 33 instead of 4 + 10 + 18 = 32.
    qv_vector const a(1, 2, 3, 1);
    qv_vector const b(4, 5, 6, 1);
    ExpectVector(a + b, 5, 7, 9, 0, "+");
    ExpectVector(b - a, 3, 3, 3, 0, "-");
    ExpectVector(a * 2, 2, 4, 6, 0, "*");
    ExpectVector(b / 2, 2, 2.5f, 3, 0, "/");
    ExpectVector(qv_vector(1, 0, 0, 1).Cross(qv_vector(0, 1, 0, 1)), 0, 0, 1, 0, "x cross y");
    ExpectVector(a.Cross(b), -3, 6, -3, 0, "cross");
    ExpectVector(a.Lerp(b, 0.5f), 2.5f, 3.5f, 4.5f, 0, "lerp");
    EXPECT_FLOAT_EQ(32, a.Dot(b));
    EXPECT_FLOAT_EQ(5, qv_vector(3, 0, 4, 100).Length());

    // Unlike the binary operators, the compound ones leave the left side's w alone: it stays 7,
    // not 8 after the addition.
    qv_vector c(1, 2, 3, 7);
    c += b;
    ExpectVector(c, 5, 7, 9, 7, "+= keeps w");
    c *= 2;
    ExpectVector(c, 10, 14, 18, 7, "*= keeps w");
}

TEST(qv_vector, NormalizeAndSetLength) {
    struct Case {
        char const* name;
        qv_vector start;
        float length;  // < 0: Normalize()
        float x, y, z, w;
    };
    // A zero vector has no direction. Normalize() leaves it as it is, w included, while setting a
    // length of 2 picks the z axis and clears w, giving (0, 0, 2, 0). With a direction present, w
    // is kept even for length 0.
    Case const cases[] = {
        {"normalize zero", qv_vector(0, 0, 0, 7), -1, 0, 0, 0, 7},
        {"normalize", qv_vector(3, 0, 4, 7), -1, 0.6f, 0, 0.8f, 7},
        {"length of zero", qv_vector(0, 0, 0, 5), 2, 0, 0, 2, 0},
        {"length", qv_vector(0, 3, 0, 5), 2, 0, 2, 0, 5},
        {"length 0", qv_vector(3, 0, 4, 5), 0, 0, 0, 0, 5},
    };
    for (Case const& c : cases) {
        qv_vector v(c.start);
        if (c.length < 0) v.Normalize();
        else v.Length(c.length);
        ExpectVector(v, c.x, c.y, c.z, c.w, c.name);
    }
}

TEST(qv_pool, HandsOutTheLastBlockGivenBack) {
    qv_pool pool(2, 32);
    EXPECT_EQ(2u, pool.Count());
    EXPECT_EQ(2u, pool.Capacity());
    void* a = pool.TakeBlock();
    void* b = pool.TakeBlock();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(nullptr, pool.TakeBlock());
    pool.AddBlock(a);
    pool.AddBlock(b);
    EXPECT_EQ(b, pool.TakeBlock());
    // Refills the array to 2 of 2, so that the next block added has no free slot and forces the
    // growth.
    pool.AddBlock(b);
    // A block from elsewhere joins too; the full array doubles.
    pool.AddBlock(qv_pool::AllocateBlock(32));
    EXPECT_EQ(3u, pool.Count());
    EXPECT_EQ(4u, pool.Capacity());
}

TEST(qv_vector, HeapVectorsCycleThroughThePool) {
    qv_pool& pool = qv_vector::pool;
    EXPECT_EQ(sizeof(qv_vector), pool.BlockSize());
    // Read before the first new, since both numbers may have grown beyond their starting values by
    // the time this test runs.
    unsigned int const free = pool.Count();
    unsigned int const capacity = pool.Capacity();
    ASSERT_GE(free, qv_vector::kPoolBlocks) << "the pool is made with 32,768 blocks";

    std::vector<qv_vector*> alive;
    alive.reserve(free + 1);
    // Takes every free block, so the next new finds the pool empty and must get its memory
    // elsewhere.
    for (unsigned int i = 0; i < free; ++i) alive.push_back(new qv_vector(float(i), 0, 0, 0));
    EXPECT_EQ(0u, pool.Count());
    alive.push_back(new qv_vector());  // from the general heap
    EXPECT_EQ(0u, pool.Count());
    // A set drops duplicates, so equal sizes prove that no block was handed out twice while in
    // use.
    std::set<qv_vector*> distinct(alive.begin(), alive.end());
    EXPECT_EQ(alive.size(), distinct.size());
    for (qv_vector* v : alive) EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(v) % 16) << "aligned";

    // Deleting in order puts the last element, the heap block, on top of the pool, which the reuse
    // check below relies on.
    for (qv_vector* v : alive) delete v;
    EXPECT_EQ(free + 1, pool.Count()) << "every block stays, the heap one included";
    // If the array was full at the start, the one extra block doubles it, for example 32,768 to
    // 65,536. Otherwise a spare slot may have taken it, so only a lower bound holds.
    if (capacity == free) EXPECT_EQ(2 * capacity, pool.Capacity());
    else EXPECT_GE(pool.Capacity(), free + 1);

    qv_vector* last = alive.back();
    qv_vector* again = new qv_vector(1, 2, 3, 4);
    EXPECT_EQ(last, again) << "last in, first out";
    // Returns the block, leaving the pool one larger than this test found it.
    delete again;
}

}  // namespace
