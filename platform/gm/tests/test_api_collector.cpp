// The collector as C++ sees it: counted holds, gmGCRoot, temp roots of what C++ allocates,
// trace and destruct hooks, destruction of the machine, and bounded memory.
#include "gmTestHost.h"

#include <algorithm>

namespace
{

std::vector<int> g_destructed; // tags of destructed objects, in order

void CountDestruct(gmMachine*, gmUserObject* object) { g_destructed.push_back(*static_cast<int*>(object->m_user)); }

struct Box
{
  gmTableObject* table = nullptr;
};

bool TraceBox(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
  if (Box* box = static_cast<Box*>(object->m_user)) gc->Mark(box->table);
  workDone += 2;
  return true;
}

struct Collector : ::testing::Test
{
  GmTestHost host;
  gmMachine* m = host.M();
  int res = 0;
  int box = 0;
  int tags[8] = {0, 1, 2, 3, 4, 5, 6, 7};

  void SetUp() override
  {
    g_destructed.clear();
    res = m->CreateUserType("Res");
    ASSERT_TRUE(m->RegisterUserCallbacks(res, nullptr, CountDestruct));
    box = m->CreateUserType("Box");
    ASSERT_TRUE(m->RegisterUserCallbacks(box, TraceBox, nullptr));
  }

  gmUserObject* Res(int tag) { return m->AllocUserObject(&tags[tag], res); }

  // Ends the C++ frame that made temp roots, then collects fully.
  void Collect()
  {
    m->Execute(1);
    m->CollectGarbage(true);
  }
};

int g_peak = 0;

int Probe(gmThread* thread)
{
  g_peak = std::max(g_peak, thread->GetMachine()->GetCurrentMemoryUsage());
  return GM_OK;
}

int AllocAndCollect(gmThread* thread)
{
  gmMachine* m = thread->GetMachine();
  gmTableObject* t = m->AllocTableObject();
  t->Set(m, "k", gmVariable(m->AllocStringObject("kept by the native's frame")));
  m->CollectGarbage(true);
  thread->PushNewString(t->Get(m, "k").GetCStringSafe("gone"));
  return GM_OK;
}

} // namespace

TEST_F(Collector, ApiHoldsAreCounted)
{
  gmUserObject* a = Res(1);
  gmUserObject* b = Res(2);
  m->RemoveCPPOwnedGMObject(b); // without holds: nothing happens
  m->AddCPPOwnedGMObject(a);
  m->AddCPPOwnedGMObject(a);
  EXPECT_EQ(2, m->GetHoldCount(a));
  Collect();
  EXPECT_EQ(std::vector<int>({2}), g_destructed);
  m->RemoveCPPOwnedGMObject(a);
  Collect();
  EXPECT_EQ(std::vector<int>({2}), g_destructed); // one holder still uses it
  EXPECT_EQ(1, m->GetHoldCount(a));
  m->RemoveCPPOwnedGMObject(a);
  Collect();
  EXPECT_EQ(std::vector<int>({2, 1}), g_destructed);
}

// Holds on many objects at once: the table of holds grows, shifts entries back on removal, and
// keeps exactly the held objects through a collection.
TEST_F(Collector, ApiManyHoldsKeepExactlyTheHeldObjects)
{
  const int n = 1000;
  std::vector<int> ids(n);
  std::vector<gmUserObject*> objects(n);
  auto holds = [](int i) { return i % 3 == 0 ? 2 : 1; };
  for (int i = 0; i < n; ++i)
  {
    ids[i] = i;
    objects[i] = m->AllocUserObject(&ids[i], res);
    for (int k = 0; k < holds(i); ++k) m->AddCPPOwnedGMObject(objects[i]);
  }
  // The odd ones are released, last first: an order unrelated to where the table put them.
  for (int i = n - 1; i > 0; i -= 2)
    for (int k = 0; k < holds(i); ++k) m->RemoveCPPOwnedGMObject(objects[i]);
  for (int i = 0; i < n; ++i) EXPECT_EQ(i % 2 ? 0 : holds(i), m->GetHoldCount(objects[i])) << i;
  Collect();
  std::vector<int> freed = g_destructed;
  std::sort(freed.begin(), freed.end());
  std::vector<int> odd;
  for (int i = 1; i < n; i += 2) odd.push_back(i);
  EXPECT_EQ(odd, freed);
  for (int i = 0; i < n; i += 2)
    for (int k = 0; k < holds(i); ++k) m->RemoveCPPOwnedGMObject(objects[i]);
  Collect();
  EXPECT_EQ((size_t)n, g_destructed.size());
}

TEST_F(Collector, ApiGCRootHoldsAndEmptiesWithItsMachine)
{
  gmUserObject* a = Res(1);
  gmGCRoot<gmUserObject> outer;
  {
    gmGCRoot<gmUserObject> root(a, m);
    gmGCRoot<gmUserObject> copy = root;
    EXPECT_EQ(2, m->GetHoldCount(a));
    root.Reset();
    EXPECT_EQ(nullptr, root.Get());
    EXPECT_EQ(1, m->GetHoldCount(a));
    outer = copy;
    EXPECT_EQ(2, m->GetHoldCount(a));
  }
  EXPECT_EQ(1, m->GetHoldCount(a));
  Collect();
  EXPECT_TRUE(g_destructed.empty());
  EXPECT_EQ(a, outer.Get());
  host.Destroy();
  EXPECT_EQ(std::vector<int>({1}), g_destructed);
  EXPECT_EQ(nullptr, outer.Get());
  outer.Reset(); // harmless once the machine is gone
}

TEST_F(Collector, ApiTempRootsLastUntilTheCppFrameEnds)
{
  Res(1);
  m->CollectGarbage(true); // outside any run: kept until the next Execute
  EXPECT_TRUE(g_destructed.empty());
  Collect();
  EXPECT_EQ(std::vector<int>({1}), g_destructed);

  host.Register("allocAndCollect", AllocAndCollect);
  host.Run("print(allocAndCollect());");
  EXPECT_EQ(std::vector<std::string>({"kept by the native's frame"}), host.prints);
}

TEST_F(Collector, ApiTraceHookKeepsWhatItMarks)
{
  Box b;
  b.table = m->AllocTableObject();
  b.table->Set(m, "r", gmVariable(Res(3)));
  gmUserObject* holder = m->AllocUserObject(&b, box);
  m->AddCPPOwnedGMObject(holder);
  Collect();
  EXPECT_TRUE(g_destructed.empty());
  EXPECT_EQ(1, b.table->Count());
  m->RemoveCPPOwnedGMObject(holder);
  Collect();
  EXPECT_EQ(std::vector<int>({3}), g_destructed);
}

TEST_F(Collector, ApiDestructionDestructsEachRemainingObjectOnceInOrder)
{
  gmUserObject* a = Res(1);
  gmUserObject* empty = m->AllocUserObject(nullptr, res);
  gmUserObject* c = Res(3);
  Res(4);
  Res(5)->m_user = nullptr; // a cleared object never reaches its hook
  m->AddCPPOwnedGMObject(a);
  m->AddCPPOwnedGMObject(empty);
  m->AddCPPOwnedGMObject(c);
  Collect();
  EXPECT_EQ(std::vector<int>({4}), g_destructed);
  host.Run("global keep = {};");
  m->GetGlobals()->Get(m, "keep").GetTableObjectSafe()->Set(m, "six", gmVariable(Res(6)));
  host.Destroy();
  EXPECT_EQ(std::vector<int>({4, 1, 3, 6}), g_destructed);
}

TEST_F(Collector, ApiScriptGarbageIsCollected)
{
  // Objects only scripts saw die once nothing refers to them.
  m->GetGlobals()->Set(m, "r", gmVariable(Res(2)));
  host.Run("t = { r }; global r = null;");
  Collect();
  EXPECT_EQ(std::vector<int>({2}), g_destructed);
}

TEST_F(Collector, ApiMemoryStaysBoundedInALongAllocationLoop)
{
  if (GmStressMode()) GTEST_SKIP() << "a long loop; the stress run covers the roots instead";
  host.Register("probe", Probe);
  g_peak = 0;
  ASSERT_EQ(gmThread::KILLED, host.Run("for (i = 0; i < 400000; i += 1) {\n"
                                       "  t = { i, \"s\" + (i % 100), { i } };\n"
                                       "  if (i % 1000 == 0) { probe(); }\n"
                                       "}\n"));
  EXPECT_GT(g_peak, 0);
  EXPECT_LT(g_peak, 16 * 1024 * 1024) << "400,000 iterations of three objects each would need far more";
}

TEST_F(Collector, ApiMemoryStaysBoundedUnderCallsQueuedFromCpp)
{
  // The way contacts reach scripts: every frame C++ makes objects and queues a short call that
  // takes them, whose body reaches no safe point of its own. The collector must still keep up.
  if (GmStressMode()) GTEST_SKIP() << "a long loop; the stress run covers the roots instead";
  m->SetUserTypeExternalSize(res, 256);
  ASSERT_EQ(gmThread::KILLED, host.Run("global calls = 0; global h = function(a, b) { global calls = calls + 1; };"));
  gmFunctionObject* h = host.Global("h");
  ASSERT_NE(nullptr, h);
  int peak = 0;
  const int frames = 2000, perFrame = 100;
  for (int f = 0; f < frames; ++f)
  {
    for (int i = 0; i < perFrame; ++i)
    {
      gmUserObject* a = Res(0);
      gmUserObject* b = Res(1);
      gmThread* t = m->CreateThread(nullptr);
      t->PushNull();
      t->PushFunction(h);
      t->PushUser(a);
      t->PushUser(b);
      ASSERT_TRUE(t->PushStackFrame(2));
      t->Sys_Queue();
    }
    m->Execute(1);
    peak = std::max(peak, m->GetCurrentMemoryUsage());
  }
  EXPECT_EQ(frames * perFrame, m->GetGlobals()->Get(m, "calls").GetIntSafe());
  EXPECT_LT(peak, 16 * 1024 * 1024) << "400,000 objects of some 300 bytes each were made";
}

TEST_F(Collector, ApiExternalSizeCountsInMemoryUse)
{
  m->SetUserTypeExternalSize(box, 4096);
  m->Execute(1);
  m->CollectGarbage(true);
  int before = m->GetCurrentMemoryUsage();
  std::vector<gmUserObject*> held;
  for (int i = 0; i < 50; ++i)
  {
    held.push_back(m->AllocUserObject(nullptr, box));
    m->AddCPPOwnedGMObject(held.back());
  }
  EXPECT_GE(m->GetCurrentMemoryUsage() - before, 50 * 4096);
  // Each object gives back what was counted when it was made, even after the type's size changed.
  m->SetUserTypeExternalSize(box, 16);
  for (gmUserObject* u : held) m->RemoveCPPOwnedGMObject(u);
  m->Execute(1); // ends the temp roots of what C++ allocated here
  m->CollectGarbage(true);
  EXPECT_EQ(before, m->GetCurrentMemoryUsage());
}

namespace
{

// A user object whose destruct gives back the hold it took on a partner object.
struct Partnered
{
  int tag;
  gmObject* partner;
};

void ReleasePartner(gmMachine* machine, gmUserObject* object)
{
  Partnered* p = static_cast<Partnered*>(object->m_user);
  g_destructed.push_back(p->tag);
  if (p->partner) machine->RemoveCPPOwnedGMObject(p->partner);
}

} // namespace

TEST_F(Collector, ApiADestructMayGiveBackHolds)
{
  int partnered = m->CreateUserType("Partnered");
  ASSERT_TRUE(m->RegisterUserCallbacks(partnered, nullptr, ReleasePartner));
  Partnered b{2, nullptr};
  Partnered a{1, nullptr};
  gmUserObject* bObject = m->AllocUserObject(&b, partnered);
  m->AddCPPOwnedGMObject(bObject);
  a.partner = bObject;
  m->AllocUserObject(&a, partnered); // nothing refers to it
  Collect();
  ASSERT_FALSE(g_destructed.empty());
  EXPECT_EQ(1, g_destructed[0]); // b may go in the same collection or a later one
  Collect();
  EXPECT_EQ(std::vector<int>({1, 2}), g_destructed);

  // At machine destruction every destruct still runs once, whatever holds they give back.
  g_destructed.clear();
  Partnered d{4, nullptr};
  Partnered c{3, nullptr};
  gmUserObject* dObject = m->AllocUserObject(&d, partnered);
  m->AddCPPOwnedGMObject(dObject);
  c.partner = dObject;
  gmUserObject* cObject = m->AllocUserObject(&c, partnered);
  m->AddCPPOwnedGMObject(cObject);
  d.partner = cObject;
  host.Destroy();
  EXPECT_EQ(std::vector<int>({4, 3}), g_destructed);
}
