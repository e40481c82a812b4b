// Incremental collector: references moved while a cycle is marking survive (table barrier,
// objects made during marking, C++ write barrier), and a dead string asked for again during
// the sweep is the same live string. Run under AddressSanitizer to see misses as faults.
#include "gmMachineImpl.h"
#include "gmTestHost.h"

namespace
{

// A few units of collector work per call, so a cycle spans many script operations.
int Step(gmThread* thread)
{
  gmMachineImpl* impl = thread->GetMachine()->GetImpl();
  impl->BeginCycle(); // keep cycles running
  impl->Step(thread->ParamInt(0, 8));
  return GM_OK;
}

struct Holder
{
  gmTableObject* table = nullptr;
};

bool TraceHolder(gmMachine*, gmUserObject* u, gmGarbageCollector* gc, int, int& workDone)
{
  gc->Mark(static_cast<Holder*>(u->m_user)->table);
  workDone += 2;
  return true;
}

void RunCycle(gmMachineImpl* impl)
{
  impl->BeginCycle();
  for (int i = 0; i < 100000 && !impl->Step(4); ++i)
  {
  }
}

} // namespace

TEST(RtCollector, ScriptMutationDuringIncrementalCyclesKeepsWhatIsReachable)
{
  GmTestHost host;
  host.M()->SetCollectorStress(false);
  host.Register("step", Step);
  int n = GmStressMode() ? 300 : 3000;
  std::string source = "global keep = {};\n"
                       "for (i = 0; i < 40; i = i + 1) { keep[i] = { v = i, s = \"s\" + i }; }\n"
                       "for (i = 0; i < " + std::to_string(n) + "; i = i + 1) {\n"
                       "  a = { v = i, s = \"s\" + i };\n"
                       "  moved = keep[(i * 7) % 40];\n"
                       "  keep[(i * 7) % 40] = null;\n"
                       "  keep[(i * 3) % 40] = { x = moved, y = a };\n"
                       "  keep[(i * 7) % 40] = a;\n"
                       "  step(3);\n"
                       "}\n"
                       "bad = 0;\n"
                       "foreach (k and e in keep) {\n"
                       "  if (e.x) { if (typeName(e.x) != \"table\") { bad = bad + 1; } }\n"
                       "  if (e.s) { if (e.s != \"s\" + e.v) { bad = bad + 1; } }\n"
                       "}\n"
                       "print(\"bad\", bad, tableCount(keep));\n";
  ASSERT_EQ(gmThread::KILLED, host.Run(source));
  EXPECT_EQ(std::vector<std::string>({"bad 0 40"}), host.prints);
  host.M()->CollectGarbage(true);
}

TEST(RtCollector, CppLinksMadeWhileMarkingSurvive)
{
  gmMachine m;
  gmMachineImpl* impl = m.GetImpl();
  int type = m.CreateUserType("holder");
  m.RegisterUserCallbacks(type, TraceHolder, nullptr);

  gmTableObject* root = m.AllocTableObject();
  m.AddCPPOwnedGMObject(root);
  gmTableObject* victim = m.AllocTableObject();
  victim->Set(&m, "name", gmVariable(m.AllocStringObject("victim")));
  gmTableObject* side = m.AllocTableObject();
  side->Set(&m, 0, gmVariable(victim));
  root->Set(&m, "side", gmVariable(side));
  Holder holder;
  gmUserObject* early = m.AllocUserObject(&holder, type);
  root->Set(&m, "early", gmVariable(early));
  m.Execute(0); // temp roots end: only root's hold keeps anything

  // Start a cycle and trace root, side and early before the links change.
  impl->BeginCycle();
  ASSERT_TRUE(impl->m_heap.IsMarking());
  while (impl->m_heap.IsMarking() && root->m_colour == impl->m_heap.m_white) impl->Step(1);
  impl->Propagate(1 << 20); // everything reachable now is black
  ASSERT_TRUE(impl->m_heap.IsMarking());

  // Move victim from side into black root, then cut it from side.
  root->Set(&m, "moved", gmVariable(victim));
  side->Set(&m, 0, gmVariable());
  // A C++ link from an already traced user object to a fresh white table.
  gmTableObject* linked = impl->NewTable(); // made while marking: starts grey
  holder.table = linked;
  gmTableObject* later = m.AllocTableObject();
  m.Execute(0);
  gmTableObject* stash = impl->NewTable();
  stash->Set(&m, 0, gmVariable(later));
  holder.table = later;
  m.GetGC()->WriteBarrier(early, later);

  RunCycle(impl);
  RunCycle(impl);
  EXPECT_EQ(std::string("victim"), root->Get(&m, "moved").GetTableObjectSafe()->Get(&m, "name").GetCStringSafe(""));
  EXPECT_EQ(0, later->Count()); // alive and readable (ASan reports a freed one)
  later->Set(&m, 1, gmVariable((gmint32)5));
  EXPECT_EQ(5, later->Get(1).GetIntSafe());
}

TEST(RtCollector, DeadStringAskedForDuringSweepLivesAgain)
{
  gmMachine m;
  gmMachineImpl* impl = m.GetImpl();
  gmStringObject* s = m.AllocStringObject("ephemeral-text");
  // Many younger objects, so the sweep can stop before reaching them.
  for (int i = 0; i < 100; ++i) m.AllocTableObject();
  m.Execute(0);
  gmTableObject* keep = m.AllocTableObject();
  m.AddCPPOwnedGMObject(keep);
  impl->BeginCycle();
  for (int i = 0; i < 100000 && impl->m_heap.m_phase != 2; ++i) impl->Step(1);
  ASSERT_EQ(2, impl->m_heap.m_phase);
  // s is dead but unswept: interning the same text must give the same object, alive.
  ASSERT_NE(s->m_colour, impl->m_heap.m_white);
  gmStringObject* again = m.AllocStringObject("ephemeral-text");
  EXPECT_EQ(s, again);
  keep->Set(&m, 0, gmVariable(again));
  RunCycle(impl);
  RunCycle(impl);
  EXPECT_STREQ("ephemeral-text", keep->Get(0).GetCStringSafe(""));
}

TEST(RtCollector, StringSetShrinksAfterABurstOfDeadStrings)
{
  gmMachine m;
  gmMachineImpl* impl = m.GetImpl();
  gmTableObject* keep = m.AllocTableObject();
  m.AddCPPOwnedGMObject(keep);
  for (int i = 0; i < 50; ++i)
    keep->Set(&m, i, gmVariable(m.AllocStringObject(("kept" + std::to_string(i)).c_str())));
  for (int i = 0; i < 20000; ++i) m.AllocStringObject(("burst" + std::to_string(i)).c_str());
  size_t const grown = impl->m_heap.m_strings.size();
  ASSERT_GE(grown, size_t(32768));
  m.Execute(0);
  m.CollectGarbage(true);

  // Only the live strings are left, in a set sized for them and without removed slots.
  EXPECT_LT(impl->m_heap.m_strings.size(), size_t(1024));
  EXPECT_EQ(impl->m_heap.m_stringCount, impl->m_heap.m_stringUsed);
  for (int i = 0; i < 50; ++i)
  {
    std::string const text = "kept" + std::to_string(i);
    EXPECT_EQ(keep->Get(i).GetStringObjectSafe(), m.AllocStringObject(text.c_str())) << text;
  }
  // A dead text interns as a new string of the same text.
  EXPECT_STREQ("burst7", m.AllocStringObject("burst7")->GetString());
}
