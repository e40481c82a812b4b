// Table internals against a model of the ordering rules: the array part holds int keys
// 0..len-1 built up from 0, every other key lives in insertion order, removal then re-set
// counts as new; iteration under change visits each starting entry once and no new one.
#include "gmMachine.h"
#include "gmMachineImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

// Reference model of the order rules, over int keys and named string keys.
struct Model
{
  struct Entry
  {
    gmVariable key;
    int value;
  };
  std::vector<int> array; // 0: hole
  std::vector<Entry> hash;

  int FindHash(const gmVariable& k) const
  {
    for (size_t i = 0; i < hash.size(); ++i)
      if (gmTableKeyEqual(hash[i].key, k)) return (int)i;
    return -1;
  }
  void Set(const gmVariable& k, int v)
  {
    if (k.IsInt() && k.GetInt() >= 0 && k.GetInt() < (int)array.size())
    {
      array[(size_t)k.GetInt()] = v;
      return;
    }
    int pos = FindHash(k);
    if (v == 0)
    {
      if (pos >= 0) hash.erase(hash.begin() + pos);
      return;
    }
    if (pos >= 0)
    {
      hash[(size_t)pos].value = v;
      return;
    }
    if (k.IsInt() && k.GetInt() == (int)array.size())
    {
      array.push_back(v);
      return;
    }
    hash.push_back({k, v});
  }
  std::vector<std::pair<std::string, int>> Order(gmMachine* m) const
  {
    std::vector<std::pair<std::string, int>> out;
    char buf[64];
    for (size_t i = 0; i < array.size(); ++i)
      if (array[i]) out.push_back({gmVariable((gmint32)i).AsString(m, buf, sizeof(buf)), array[i]});
    for (const Entry& e : hash) out.push_back({e.key.AsString(m, buf, sizeof(buf)), e.value});
    return out;
  }
  int Count() const
  {
    int n = (int)hash.size();
    for (int v : array) n += v != 0;
    return n;
  }
};

std::vector<std::pair<std::string, int>> Order(gmMachine* m, gmTableObject* t)
{
  std::vector<std::pair<std::string, int>> out;
  gmTableIterator it;
  char buf[64];
  for (gmTableNode* n = t->GetFirst(it); n; n = t->GetNext(it))
    out.push_back({n->m_key.AsString(m, buf, sizeof(buf)), n->m_value.GetIntSafe()});
  return out;
}

} // namespace

// Random sets and removals over keys that cross both parts and the scan/index boundary;
// after every operation the table and the model agree on every read, the count and the order.
TEST(RtTables, RandomOperationsFollowTheOrderRules)
{
  gmMachine m;
  gmTableObject* t = m.AllocTableObject();
  m.AddCPPOwnedGMObject(t);
  std::vector<gmVariable> keys;
  for (int i = -2; i < 24; ++i) keys.push_back(gmVariable((gmint32)i));
  for (int i = 0; i < 20; ++i) keys.push_back(gmVariable(m.AllocStringObject(("k" + std::to_string(i)).c_str())));
  keys.push_back(gmVariable(1.0f));
  keys.push_back(gmVariable(2.5f));
  for (gmVariable& k : keys)
    if (k.IsString()) m.AddCPPOwnedGMObject(k.m_value.m_ref);

  Model model;
  std::mt19937 rng(12345);
  for (int step = 0; step < 4000; ++step)
  {
    const gmVariable& k = keys[rng() % keys.size()];
    int v = (rng() % 3 == 0) ? 0 : (int)(rng() % 1000) + 1;
    t->Set(&m, k, v ? gmVariable((gmint32)v) : gmVariable());
    model.Set(k, v);
    ASSERT_EQ(model.Count(), t->Count()) << "step " << step;
    if (step % 50 == 0 || step > 3950)
    {
      ASSERT_EQ(model.Order(&m), Order(&m, t)) << "step " << step;
      for (const gmVariable& key : keys)
      {
        int expect = 0;
        if (key.IsInt() && key.GetInt() >= 0 && key.GetInt() < (int)model.array.size())
          expect = model.array[(size_t)key.GetInt()];
        else if (model.FindHash(key) >= 0)
          expect = model.hash[(size_t)model.FindHash(key)].value;
        ASSERT_EQ(expect, t->Get(key).GetIntSafe()) << "step " << step;
      }
    }
  }
  gmTableObject* d = t->Duplicate(&m);
  EXPECT_EQ(Order(&m, t), Order(&m, d));
  EXPECT_EQ(t->Count(), d->Count());
}

// Iteration while the table is rewritten so heavily that its hash part is compacted (and
// re-indexed) several times: entries present at the start are each seen once unless removed
// first, and nothing added meanwhile is seen.
TEST(RtTables, IteratorSurvivesCompaction)
{
  gmMachine m;
  gmTableObject* t = m.AllocTableObject();
  m.AddCPPOwnedGMObject(t);
  const int n = 64;
  for (int i = 0; i < n; ++i) t->Set(&m, gmVariable((gmint32)(1000 + i)), gmVariable((gmint32)i));
  gmuint32 version = t->m_version;

  std::vector<int> seen;
  gmTableIterator it;
  int added = 0;
  for (gmTableNode* node = t->GetFirst(it); node; node = t->GetNext(it))
  {
    int v = node->m_value.GetIntSafe();
    seen.push_back(v);
    // Remove the next odd entry ahead of the cursor, and churn new keys to force compaction.
    if (v % 2 == 0 && v + 1 < n) t->Set(&m, gmVariable((gmint32)(1000 + v + 1)), gmVariable());
    for (int j = 0; j < 8; ++j)
    {
      gmint32 key = 5000 + added++;
      t->Set(&m, gmVariable(key), gmVariable((gmint32)-1));
      t->Set(&m, gmVariable(key), gmVariable());
    }
  }
  EXPECT_NE(version, t->m_version) << "the test must compact the hash part";
  std::vector<int> expect;
  for (int i = 0; i < n; i += 2) expect.push_back(i);
  EXPECT_EQ(expect, seen);
}

// Keys: 1 and 1.0 differ, 0.0 and -0.0 are one key, null and NaN keys are ignored, a key equal
// to the array length that already sits in the hash part stays there.
TEST(RtTables, KeyIdentityAndPartChoice)
{
  gmMachine m;
  gmTableObject* t = m.AllocTableObject();
  t->Set(&m, gmVariable((gmint32)1), gmVariable((gmint32)10));   // hash part (len 0)
  t->Set(&m, gmVariable((gmint32)0), gmVariable((gmint32)20));   // appended: len 1
  t->Set(&m, gmVariable((gmint32)1), gmVariable((gmint32)11));   // stays in the hash part
  t->Set(&m, gmVariable(1.0f), gmVariable((gmint32)30));
  t->Set(&m, gmVariable(-0.0f), gmVariable((gmint32)40));
  t->Set(&m, gmVariable(0.0f), gmVariable((gmint32)41));
  t->Set(&m, gmVariable(), gmVariable((gmint32)50));
  t->Set(&m, gmVariable(std::nanf("")), gmVariable((gmint32)60));
  EXPECT_EQ(1, t->m_arrayLen);
  EXPECT_EQ(4, t->Count());
  EXPECT_EQ(11, t->Get(gmVariable((gmint32)1)).GetIntSafe());
  EXPECT_EQ(30, t->Get(gmVariable(1.0f)).GetIntSafe());
  EXPECT_EQ(41, t->Get(gmVariable(-0.0f)).GetIntSafe());
  EXPECT_TRUE(t->Get(gmVariable()).IsNull());
  EXPECT_TRUE(t->Get(gmVariable(std::nanf(""))).IsNull());
  std::vector<std::pair<std::string, int>> order = Order(&m, t);
  std::vector<std::pair<std::string, int>> expect = {{"0", 20}, {"1", 11}, {"1", 30}, {"0", 41}};
  EXPECT_EQ(expect, order);
}
