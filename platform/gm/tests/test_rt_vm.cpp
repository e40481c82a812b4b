// VM internals: the per-site hints of global and member access stay right when keys move
// (removal, re-insertion, compaction) and when one site sees several tables.
#include "gmMachineImpl.h"
#include "gmTestHost.h"

TEST(RtVm, SiteHintsFollowKeysThatMove)
{
  GmTestHost host;
  gmMachine* m = host.M();
  ASSERT_EQ(gmThread::KILLED, host.Run("global b = 2;\n"
                                       "global getB = function() { return b; };\n"
                                       "global setB = function(v) { global b = v; };\n"
                                       "global getX = function(t) { return t.x; };\n"
                                       "global setX = function(t, v) { t.x = v; };\n"));
  auto call = [&](const char* name, std::vector<gmVariable> args) {
    gmCall c;
    EXPECT_TRUE(c.BeginGlobalFunction(m, name));
    for (const gmVariable& a : args) c.AddParam(a);
    c.End();
    return c.GetReturnedVariable();
  };
  EXPECT_EQ(2, call("getB", {}).GetIntSafe());
  call("setB", {gmVariable((gmint32)3)});
  EXPECT_EQ(3, call("getB", {}).GetIntSafe());

  // Remove b, churn the globals until their hash part is compacted, then bring b back.
  gmTableObject* g = m->GetGlobals();
  gmuint32 version = g->m_version;
  g->Set(m, "b", gmVariable());
  EXPECT_TRUE(call("getB", {}).IsNull());
  for (int i = 0; i < 200; ++i)
  {
    std::string key = "churn" + std::to_string(i);
    g->Set(m, key.c_str(), gmVariable((gmint32)i));
    g->Set(m, key.c_str(), gmVariable());
  }
  EXPECT_NE(version, g->m_version);
  call("setB", {gmVariable((gmint32)4)});
  EXPECT_EQ(4, call("getB", {}).GetIntSafe());
  EXPECT_EQ(4, g->Get(m, "b").GetIntSafe());

  // One member site, two tables with x at different positions, and x moved within one.
  gmTableObject* t1 = m->AllocTableObject();
  gmTableObject* t2 = m->AllocTableObject();
  t1->Set(m, "x", gmVariable((gmint32)10));
  t2->Set(m, "a", gmVariable((gmint32)1));
  t2->Set(m, "x", gmVariable((gmint32)20));
  EXPECT_EQ(10, call("getX", {gmVariable(t1)}).GetIntSafe());
  EXPECT_EQ(20, call("getX", {gmVariable(t2)}).GetIntSafe());
  EXPECT_EQ(10, call("getX", {gmVariable(t1)}).GetIntSafe());
  t1->Set(m, "x", gmVariable());
  t1->Set(m, "y", gmVariable((gmint32)5));
  EXPECT_TRUE(call("getX", {gmVariable(t1)}).IsNull());
  call("setX", {gmVariable(t1), gmVariable((gmint32)11)});
  call("setX", {gmVariable(t2), gmVariable((gmint32)21)});
  call("setX", {gmVariable(t1), gmVariable((gmint32)12)});
  EXPECT_EQ(12, t1->Get(m, "x").GetIntSafe());
  EXPECT_EQ(21, t2->Get(m, "x").GetIntSafe());
  EXPECT_EQ(5, t1->Get(m, "y").GetIntSafe());
  EXPECT_EQ(2, t1->Count()); // y, x
  EXPECT_EQ(2, t2->Count()); // a, x
  EXPECT_TRUE(host.TakeLog().empty());
}
