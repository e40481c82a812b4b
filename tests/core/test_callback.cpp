// Callback slots: registration replaces, raising reaches the registered object with the data,
// an empty slot does nothing, and an object that unregisters is never reached again.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/qv_callback.h"

namespace {

// The slots only store the object pointer; these stand for engine objects.
int g_objectA;
int g_objectB;
// Two separate ints give two distinct, non-null addresses. No engine object lives there, so a
// callback may compare these pointers but must not call through them.
qv_scr_object* const kA = reinterpret_cast<qv_scr_object*>(&g_objectA);
qv_scr_object* const kB = reinterpret_cast<qv_scr_object*>(&g_objectB);

// Calls in the order they arrive, as data and object.
std::vector<std::pair<void*, qv_scr_object*>> g_calls;

void Record(void* data, qv_scr_object* object) { g_calls.emplace_back(data, object); }

class CallbackSlots : public ::testing::Test {
protected:
    // The slots are global, so a registration would otherwise leak from one test into the next.
    // Registering a null function and object empties a slot.
    void SetUp() override {
        g_calls.clear();
        for (int slot = 0; slot < qv::kCallbackCount; ++slot)
            qv::RegisterCallback(static_cast<qv::callback_type>(slot), nullptr, nullptr);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(CallbackSlots, EmptySlotDoesNothing) {
    int peer = 0;
    for (int slot = 0; slot < qv::kCallbackCount; ++slot)
        qv::ExecuteCallback(static_cast<qv::callback_type>(slot), &peer);
    qv::ExecuteCallback(static_cast<qv::callback_type>(6), &peer);
    // No slot has a negative index, so the range must be checked before the tables are read.
    qv::ExecuteCallback(static_cast<qv::callback_type>(-1), &peer);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CallbackSlots, SecondRegistrationReplacesTheFirst) {
    int userId = 1234;
    qv::RegisterCallback(qv::kCallbackOnlineCreated, &Record, kA);
    // The function is the same both times, so only the object shows which registration survived.
    qv::RegisterCallback(qv::kCallbackOnlineCreated, &Record, kB);
    qv::ExecuteCallback(qv::kCallbackOnlineCreated, &userId);
    ASSERT_EQ(1u, g_calls.size());
    // Comparing addresses shows that the data pointer itself is handed on, not a copy of the
    // number.
    EXPECT_EQ(&userId, g_calls[0].first);
    EXPECT_EQ(kB, g_calls[0].second);
    // Other slots are untouched.
    qv::ExecuteCallback(qv::kCallbackOnlineConnected, &userId);
    EXPECT_EQ(1u, g_calls.size());
}

TEST_F(CallbackSlots, UnregisterClearsEverySlotOfTheObjectOnly) {
    int data = 0;
    qv::RegisterCallback(qv::kCallbackOnlineCreated, &Record, kA);
    qv::RegisterCallback(qv::kCallbackOnlineConnected, &Record, kA);
    qv::RegisterCallback(qv::kCallbackPeerDeleted, &Record, kB);
    qv::UnregisterCallbacks(kA);
    // Null is also what empty slots hold as their object; passing it must leave the registration
    // of kB alone.
    qv::UnregisterCallbacks(nullptr);
    qv::ExecuteCallback(qv::kCallbackOnlineCreated, &data);
    qv::ExecuteCallback(qv::kCallbackOnlineConnected, &data);
    qv::ExecuteCallback(qv::kCallbackPeerDeleted, &data);
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(kB, g_calls[0].second);
    // The tables are read directly as well, because a slot that lost its function but kept its
    // object would look empty from outside.
    EXPECT_EQ(nullptr, qv::callbackFunctions[qv::kCallbackOnlineCreated]);
    EXPECT_EQ(nullptr, qv::callbackObjects[qv::kCallbackOnlineConnected]);
}

}  // namespace
