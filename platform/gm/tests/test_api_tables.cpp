// Tables through the C++ interface: keys, removal by null, counts, order and iterators.
#include "gmTestHost.h"

#include <cmath>
#include <limits>

namespace
{

// "key=value" pieces in iteration order.
std::string Walk(gmMachine* m, gmTableObject* t)
{
  std::string out;
  gmTableIterator it;
  for (gmTableNode* n = t->GetFirst(it); n; n = t->GetNext(it))
  {
    char k[64], v[64];
    out += std::string(n->m_key.AsString(m, k, sizeof(k))) + "=" + n->m_value.AsString(m, v, sizeof(v)) + " ";
  }
  return out;
}

} // namespace

TEST(ApiTables, KeysAndRemoval)
{
  GmTestHost host;
  gmMachine* m = host.M();
  gmTableObject* t = m->AllocTableObject();
  gmTableObject* other = m->AllocTableObject();
  float nan = std::numeric_limits<float>::quiet_NaN();

  t->Set(m, gmVariable(1), gmVariable(10));
  t->Set(m, gmVariable(1.0f), gmVariable(11));
  t->Set(m, gmVariable(-0.0f), gmVariable(12));
  t->Set(m, "Name", gmVariable(13));
  t->Set(m, gmVariable(other), gmVariable(14));
  t->Set(m, gmVariable(), gmVariable(15));   // a null key is ignored
  t->Set(m, gmVariable(nan), gmVariable(16)); // so is NaN
  EXPECT_EQ(5, t->Count());

  struct Case
  {
    gmVariable key;
    int want; // -1: null
  } cases[] = {
    {gmVariable(1), 10},
    {gmVariable(1.0f), 11},
    {gmVariable(0.0f), 12},
    {gmVariable(-0.0f), 12},
    {gmVariable(0), -1},
    {gmVariable(m->AllocStringObject("Name")), 13},
    {gmVariable(m->AllocStringObject("name")), -1},
    {gmVariable(other), 14},
    {gmVariable(m->AllocTableObject()), -1},
    {gmVariable(), -1},
    {gmVariable(nan), -1},
  };
  for (const Case& c : cases)
  {
    gmVariable v = t->Get(c.key);
    if (c.want < 0)
      EXPECT_TRUE(v.IsNull()) << c.key.m_type;
    else
      EXPECT_EQ(c.want, v.GetIntSafe()) << c.key.m_type;
  }
  EXPECT_EQ(13, t->Get(m, "Name").GetIntSafe());
  EXPECT_TRUE(t->Get(m, "Missing").IsNull());

  t->Set(m, "Name", gmVariable());
  t->Set(m, gmVariable(1), gmVariable());
  t->Set(m, "Missing", gmVariable()); // removing what is not there changes nothing
  EXPECT_EQ(3, t->Count());
  EXPECT_TRUE(t->Get(m, "Name").IsNull());
}

TEST(ApiTables, OrderIsArrayPartThenInsertion)
{
  GmTestHost host;
  gmMachine* m = host.M();
  gmTableObject* t = m->AllocTableObject();
  t->Set(m, "b", gmVariable(1));
  t->Set(m, 1, gmVariable(2)); // not an append: hash part
  t->Set(m, 0, gmVariable(3)); // append
  t->Set(m, 1, gmVariable(4)); // stays in the hash part
  t->Set(m, 2, gmVariable(5)); // len is 1: hash part
  t->Set(m, "a", gmVariable(6));
  EXPECT_EQ("0=3 b=1 1=4 2=5 a=6 ", Walk(m, t));
  t->Set(m, "b", gmVariable());
  t->Set(m, "b", gmVariable(7));
  EXPECT_EQ("0=3 1=4 2=5 a=6 b=7 ", Walk(m, t));

  gmTableObject* d = t->Duplicate(m);
  EXPECT_EQ(Walk(m, t), Walk(m, d));
  EXPECT_EQ(t->Count(), d->Count());
  d->Set(m, "a", gmVariable(60));
  EXPECT_EQ(6, t->Get(m, "a").GetIntSafe());
}

TEST(ApiTables, IteratorUnderChange)
{
  GmTestHost host;
  gmMachine* m = host.M();
  gmTableObject* t = m->AllocTableObject();
  for (int i = 0; i < 3; ++i) t->Set(m, i, gmVariable(i));
  const int kKeys = 40; // enough to leave the small-table form and rehash while iterating
  for (int i = 0; i < kKeys; ++i)
  {
    std::string key = "k" + std::to_string(i);
    t->Set(m, key.c_str(), gmVariable(i));
  }
  std::vector<std::string> seen;
  gmTableIterator it;
  int added = 0;
  for (gmTableNode* n = t->GetFirst(it); n; n = t->GetNext(it))
  {
    char k[32];
    seen.push_back(n->m_key.AsString(m, k, sizeof(k)));
    if (seen.size() == 1)
    {
      t->Set(m, "k1", gmVariable()); // removed before reached: not visited
      t->Set(m, "k2", gmVariable());
      t->Set(m, "k2", gmVariable(2)); // set again: counts as new, not visited
      t->Set(m, 3, gmVariable(3));    // appended during the loop: not visited
    }
    // Many insertions force the hash part to grow and compact under the iterator.
    std::string key = "new" + std::to_string(added++);
    t->Set(m, key.c_str(), gmVariable(0));
    t->Set(m, ("k" + std::to_string(kKeys - 1)).c_str(), gmVariable(99)); // rewrite in place
  }
  std::vector<std::string> want = {"0", "1", "2"};
  for (int i = 0; i < kKeys; ++i)
    if (i != 1 && i != 2) want.push_back("k" + std::to_string(i));
  EXPECT_EQ(want, seen);
  EXPECT_EQ(3 + kKeys + 1 + added - 1, t->Count());
}

TEST(ApiTables, ScriptAndCppSeeTheSameTable)
{
  GmTestHost host;
  gmMachine* m = host.M();
  gmTableObject* t = m->AllocTableObject();
  t->Set(m, "x", gmVariable(5));
  m->GetGlobals()->Set(m, "shared", gmVariable(t));
  ASSERT_EQ(gmThread::KILLED, host.Run("shared.y = shared.x * 2; shared.x = null; shared[0] = \"zero\";"));
  EXPECT_TRUE(t->Get(m, "x").IsNull());
  EXPECT_EQ(10, t->Get(m, "y").GetIntSafe());
  EXPECT_STREQ("zero", t->Get(0).GetCStringSafe());
  EXPECT_EQ(2, t->Count());
}
