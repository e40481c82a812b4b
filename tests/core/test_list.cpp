// The named list: lookups, removal by moving the last element into the hole, the cursor, and the
// order of per-frame updates and destruction, also when elements delete themselves or others, in
// short lists and in long ones (which keep indexes beside their slots).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/qv_list.h"

namespace {

std::vector<std::string> g_trace;

struct Item : qv_scr_object {
    static const int typeID = 40;
    int TypeID() override { return typeID; }
    std::string Text() {
        char const* name = Name();
        return name ? name : "";
    }

    int Create(qv_scr_object* owner) {
        ++creates;
        createdIn = owner;
        return 1;
    }
    void Update() {
        g_trace.push_back("update " + Text());
        if (onUpdate) onUpdate(this);
    }
    // Like an entity, an item may take itself out of its list when deleted.
    void Delete() {
        g_trace.push_back("delete " + Text());
        if (removeFrom) removeFrom->Rem(this);
        qv_scr_object::Delete();
    }
    ~Item() { g_trace.push_back("destroy " + Text()); }

    std::function<void(Item*)> onUpdate;
    qv_list<Item>* removeFrom = nullptr;
    int creates = 0;
    qv_scr_object* createdIn = nullptr;
};

Item* MakeItem(qv_list<Item>& list, char const* name) {
    Item* item = new Item();
    item->Name(qv_string(name));
    list.Add(item);
    return item;
}

std::vector<std::string> Names(qv_list<Item>& list) {
    std::vector<std::string> names;
    for (unsigned int i = 0; i < list.Count(); ++i) names.push_back(list.Get(i)->Text());
    return names;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace.clear();
        list.Create(nullptr);
    }
    void TearDown() override { list.DeleteAllElements(); }
    qv_list<Item> list;
};

TEST_F(ListTest, GrowsByDoublingAndFindsByIndexAndFirstName) {
    EXPECT_EQ(7, list.TypeID());
    EXPECT_EQ(40, list.ElementType());
    EXPECT_FALSE(list.Name() != qv_string("qv_list"));
    std::vector<unsigned int> capacities;
    for (char const* name : {"a", "b", "c", "b", "e"}) {
        MakeItem(list, name);
        capacities.push_back(list.Capacity());
    }
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 4, 4, 8}), capacities);
    EXPECT_EQ(list.Get(1u), list.Get(qv_string("b")));
    EXPECT_EQ(nullptr, list.Get(5u));
    EXPECT_EQ(nullptr, list.Get(qv_string("zz")));
}

TEST_F(ListTest, RemoveMovesTheLastElementIntoTheHole) {
    Item* a = MakeItem(list, "a");
    MakeItem(list, "b");
    MakeItem(list, "c");
    list.Rem(a);
    EXPECT_EQ((std::vector<std::string>{"c", "b"}), Names(list));
    EXPECT_EQ(nullptr, list.Get(2u));
    Item stranger;
    list.Rem(&stranger);
    EXPECT_EQ(2u, list.Count());
    delete a;
}

TEST_F(ListTest, CursorWalksBothWaysAndSurvivesRemovalUnderIt) {
    for (char const* name : {"a", "b", "c", "d"}) MakeItem(list, name);
    std::vector<std::string> seen;
    for (Item* item = list.End(); item; item = list.Prev()) seen.push_back(item->Text());
    EXPECT_EQ((std::vector<std::string>{"d", "c", "b", "a"}), seen);
    EXPECT_EQ(nullptr, list.Prev());
    EXPECT_EQ(0, list.Cursor());

    Item* first = list.Start();
    EXPECT_EQ("a", first->Text());
    Item* second = list.Next();
    list.Rem(second);
    EXPECT_EQ("d", list.Next()->Text());
    EXPECT_EQ("c", list.Next()->Text());
    EXPECT_EQ(nullptr, list.Next());
    delete second;
}

TEST_F(ListTest, UpdatesFromLastSlotAndDestroysRightAfterOwnUpdate) {
    Item* a = MakeItem(list, "a");
    Item* b = MakeItem(list, "b");
    Item* c = MakeItem(list, "c");
    Item* d = MakeItem(list, "d");
    // c deletes itself and takes itself out of the list in Delete(), like an entity.
    c->removeFrom = &list;
    c->onUpdate = [](Item* self) { self->m_deletePending = true; };
    // d, updated first, marks a lower slot: a goes in this pass after its own update.
    d->onUpdate = [a](Item*) { a->m_deletePending = true; };
    // b marks d, whose slot has passed: d goes in the next pass.
    b->onUpdate = [d](Item*) { d->m_deletePending = true; };
    list.Update();
    EXPECT_EQ((std::vector<std::string>{"update d", "update c", "delete c", "destroy c",
                                        "update b", "update a", "delete a", "destroy a"}),
              g_trace);
    EXPECT_EQ((std::vector<std::string>{"d", "b"}), Names(list));

    g_trace.clear();
    b->onUpdate = nullptr;
    d->onUpdate = nullptr;
    list.Update();
    EXPECT_EQ((std::vector<std::string>{"update b", "update d", "delete d", "destroy d"}),
              g_trace);
    EXPECT_EQ((std::vector<std::string>{"b"}), Names(list));
}

TEST_F(ListTest, ElementsAddedDuringAPassWaitForTheNext) {
    Item* a = MakeItem(list, "a");
    a->onUpdate = [this](Item* self) {
        self->onUpdate = nullptr;
        for (char const* name : {"n1", "n2", "n3"}) MakeItem(list, name);
    };
    list.Update();
    EXPECT_EQ((std::vector<std::string>{"update a"}), g_trace);
    EXPECT_EQ(4u, list.Count());
}

TEST_F(ListTest, DeleteMarksOnlyAndDeleteAllEmptiesFromTheLast) {
    for (char const* name : {"a", "b", "c"}) MakeItem(list, name);
    qv_string b("b");
    list.Delete(b);
    list.Delete(qv_string("nobody"));
    EXPECT_EQ(3u, list.Count());
    EXPECT_TRUE(list.Get(b)->m_deletePending);
    EXPECT_TRUE(g_trace.empty());

    list.DeleteAllElements();
    EXPECT_EQ((std::vector<std::string>{"delete c", "destroy c", "delete b", "destroy b",
                                        "delete a", "destroy a"}),
              g_trace);
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ(4u, list.Capacity());
    MakeItem(list, "again");
    EXPECT_EQ(4u, list.Capacity());
}

// Long lists find by name through an index; whatever happened to the list, a lookup gives what a
// walk from slot 0 gives: after additions, removals (the last element moving into the hole),
// renames of elements in the list and out of it, repeated names and end-of-frame deletions.
TEST_F(ListTest, LookupByNameIsTheFirstMatchFromSlotZeroThroughEveryChange) {
    char const* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    auto walk = [this](qv_string const& name) -> Item* {
        for (unsigned int i = 0; i < list.Count(); ++i)
            if (!(list.Get(i)->Name() != name)) return list.Get(i);
        return nullptr;
    };
    std::mt19937 random(7);
    auto pick = [&random](unsigned int n) { return unsigned(random() % n); };
    std::vector<Item*> outside;
    for (int step = 0; step < 4000; ++step) {
        unsigned int const count = list.Count();
        switch (pick(count < 4 ? 1 : 7)) {
        case 0: MakeItem(list, names[pick(12)]); break;
        case 1: {
            Item* gone = list.Get(pick(count));
            list.Rem(gone);
            outside.push_back(gone);
            break;
        }
        case 2: list.Get(pick(count))->Name(qv_string(names[pick(12)])); break;
        case 3:
            if (!outside.empty()) outside[pick(unsigned(outside.size()))]->Name(qv_string(names[pick(12)]));
            break;
        case 4:
            if (count > 40) {
                list.Get(pick(count))->m_deletePending = true;
                list.Get(pick(count))->m_deletePending = true;
                list.Update();
            }
            break;
        default: MakeItem(list, names[pick(12)]); break;
        }
        for (char const* name : names) {
            qv_string const key(name);
            ASSERT_EQ(walk(key), list.Get(key)) << "step " << step << ", name " << name;
        }
    }
    EXPECT_GT(list.Count(), 8u);
    for (Item* item : outside) delete item;
}

// A long list keeps its elements' slots once it loses one. A pass that destroys elements in the
// middle, one of them taking itself out first, keeps the order a walk would give: the last element
// fills each hole, later passes visit the new order, and lookups by name still find the right ones.
TEST_F(ListTest, LongListDestroysInTheMiddleAndKeepsOrderAndLookups) {
    std::vector<Item*> items;
    for (char const* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"})
        items.push_back(MakeItem(list, name));
    EXPECT_EQ(items[0], list.Get(qv_string("a")));  // the name index too
    for (int doomed : {2, 5, 10}) items[doomed]->m_deletePending = true;
    items[10]->removeFrom = &list;
    list.Update();
    EXPECT_EQ((std::vector<std::string>{"update l", "update k", "delete k", "destroy k", "update j",
                                        "update i", "update h", "update g", "update f", "delete f",
                                        "destroy f", "update e", "update d", "update c", "delete c",
                                        "destroy c", "update b", "update a"}),
              g_trace);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "j", "d", "e", "l", "g", "h", "i"}), Names(list));
    for (unsigned int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Get(i), list.Get(qv_string(list.Get(i)->Text().c_str())));
    for (char const* gone : {"c", "f", "k"}) EXPECT_EQ(nullptr, list.Get(qv_string(gone)));

    g_trace.clear();
    list.Rem(items[0]);
    MakeItem(list, "m");
    list.Update();
    EXPECT_EQ((std::vector<std::string>{"update m", "update h", "update g", "update l", "update e",
                                        "update d", "update j", "update b", "update i"}),
              g_trace);
    delete items[0];
}

// A list of users holds an object once per grab. Whatever the list went through, removing an
// object takes its first slot from slot 0, as a walk would, and moves the last element there:
// with objects that are mostly in one slot each, and with a few objects in many slots.
TEST(ListRemoval, TakesTheFirstSlotOfAnElementAsAWalkWould) {
    for (unsigned int const kinds : {160u, 6u}) {
        qv_list<qv_scr_object> users;
        users.Create(nullptr);
        std::vector<Item> objects(kinds);
        std::vector<qv_scr_object*> model;
        std::mt19937 random(kinds);
        for (int step = 0; step < 6000; ++step) {
            qv_scr_object* object = &objects[random() % kinds];
            // Phases of growth and of shrinking, down to short lists and up again.
            bool const growing = (step / 600) % 2 == 0;
            if (random() % 4 < (growing ? 3u : 1u)) {
                users.Add(object);
                model.push_back(object);
            } else {
                users.Rem(object);
                auto first = std::find(model.begin(), model.end(), object);
                if (first != model.end()) {
                    *first = model.back();
                    model.pop_back();
                }
            }
            ASSERT_EQ(model.size(), users.Count()) << kinds << " kinds, step " << step;
            for (unsigned int i = 0; i < users.Count(); ++i)
                ASSERT_EQ(model[i], users.Get(i)) << kinds << " kinds, step " << step << ", slot " << i;
        }
    }
}

TEST_F(ListTest, CreateByNameMakesOnceInTheOwner) {
    qv_list<Item> owned;
    Item owner;
    owned.Create(&owner);
    Item* made = owned.Create(qv_string("x"), nullptr);
    qv_string data("ignored");
    Item* again = owned.Create(qv_string("x"), &data);
    EXPECT_EQ(made, again);
    EXPECT_EQ(1, made->creates);
    EXPECT_EQ(&owner, made->createdIn);
    EXPECT_EQ("x", made->Text());
    EXPECT_EQ(1u, owned.Count());
    // Through the bindings' view of the list, without knowing the element class.
    qv_list_base& any = owned;
    EXPECT_EQ(made, any.Element(qv_string("x")));
    EXPECT_NE(nullptr, any.CreateElement(qv_string("y"), nullptr));
    EXPECT_EQ(2u, any.Count());
    owned.DeleteAllElements();
}

}  // namespace
