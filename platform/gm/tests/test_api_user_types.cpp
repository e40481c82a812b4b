// User types: member access through get-dot, set-dot and the method library, operator
// dispatch on the larger type number, index operators on the container, method calls.
#include "gmTestHost.h"

#include <cstring>

namespace
{

struct Vec
{
  float x = 0;
  int getind = 0; // calls of its index handlers
  int setind = 0;
};

int g_vecType = 0;
int g_otherType = 0;

Vec* VecOf(const gmVariable& v) { return static_cast<Vec*>(v.GetUserSafe(g_vecType)); }

void VecGetDot(gmThread*, gmVariable* operands)
{
  Vec* vec = VecOf(operands[0]);
  const char* key = operands[1].GetCStringSafe("");
  if (vec && !std::strcmp(key, "x"))
    operands[0].SetFloat(vec->x);
  else
    operands[0].Nullify(); // unknown: the method library is looked at next
}

void VecSetDot(gmThread*, gmVariable* operands)
{
  Vec* vec = VecOf(operands[0]);
  if (vec && !std::strcmp(operands[2].GetCStringSafe(""), "x")) vec->x = operands[1].GetFloatSafe();
}

// Vec + number and number + Vec: x plus the number; the operand order is kept.
void VecAdd(gmThread*, gmVariable* operands)
{
  Vec* left = VecOf(operands[0]);
  Vec* right = VecOf(operands[1]);
  if (left && operands[1].IsNumber())
    operands[0].SetFloat(left->x + operands[1].GetFloatSafe());
  else if (right && operands[0].IsNumber())
    operands[0].SetFloat(1000 + operands[0].GetFloatSafe() + right->x);
  // Anything else: writes nothing, so the left operand is the result.
}

void VecGetInd(gmThread*, gmVariable* operands)
{
  Vec* vec = VecOf(operands[0]);
  if (vec) ++vec->getind;
  operands[0].SetInt(operands[1].GetIntSafe() * 10);
}

void VecSetInd(gmThread*, gmVariable* operands)
{
  Vec* vec = VecOf(operands[0]);
  if (vec) ++vec->setind;
}

int VecScale(gmThread* thread)
{
  Vec* vec = static_cast<Vec*>(thread->GetThis()->GetUserSafe(g_vecType));
  if (!vec)
  {
    thread->GetMachine()->GetLog().LogEntry("Scale: not a Vec");
    return GM_EXCEPTION;
  }
  vec->x *= thread->ParamFloat(0, 1.0f);
  thread->PushFloat(vec->x);
  return GM_OK;
}

int VecNothing(gmThread*) { return GM_OK; }

int VecCount(gmThread* thread)
{
  thread->PushInt(thread->GetNumParams());
  return GM_OK;
}

struct UserTypes : ::testing::Test
{
  GmTestHost host;
  Vec a, b;

  void SetUp() override
  {
    gmMachine* m = host.M();
    g_vecType = m->CreateUserType("Vec");
    g_otherType = m->CreateUserType("Other");
    ASSERT_TRUE(m->RegisterTypeOperator(g_vecType, O_GETDOT, nullptr, VecGetDot));
    ASSERT_TRUE(m->RegisterTypeOperator(g_vecType, O_SETDOT, nullptr, VecSetDot));
    ASSERT_TRUE(m->RegisterTypeOperator(g_vecType, O_ADD, nullptr, VecAdd));
    ASSERT_TRUE(m->RegisterTypeOperator(g_vecType, O_GETIND, nullptr, VecGetInd));
    ASSERT_TRUE(m->RegisterTypeOperator(g_vecType, O_SETIND, nullptr, VecSetInd));
    gmFunctionEntry methods[] = {{"Scale", VecScale, nullptr}, {"Nothing", VecNothing, nullptr}, {"Count", VecCount, nullptr}};
    ASSERT_TRUE(m->RegisterTypeLibrary(g_vecType, methods, 3));
    a.x = 1.5f;
    b.x = 2;
    m->GetGlobals()->Set(m, "a", gmVariable(m->AllocUserObject(&a, g_vecType)));
    m->GetGlobals()->Set(m, "b", gmVariable(m->AllocUserObject(&b, g_vecType)));
    m->GetGlobals()->Set(m, "o", gmVariable(m->AllocUserObject(nullptr, g_otherType)));
  }

  // Runs each line on its own thread; returns what it printed, or the first log entry
  // when it raised.
  std::string Line(const std::string& source)
  {
    host.prints.clear();
    host.TakeLog();
    int state = host.Run(source);
    std::vector<std::string> log = host.TakeLog();
    if (state == gmThread::EXCEPTION) return "raised: " + (log.empty() ? std::string("?") : log[0]);
    std::string out;
    for (const std::string& p : host.prints) out += p;
    return out;
  }
};

} // namespace

TEST_F(UserTypes, ApiMemberAccess)
{
  struct Case
  {
    const char* source;
    const char* want;
  } cases[] = {
    {"print(a.x);", "1.5"},
    {"a.x = 4; print(a.x, b.x);", "4 2"},
    {"print(a.missing);", "null"},
    {"print(typeName(a.Scale));", "function"}, // get-dot yields null: the method library
    {"o.y = 1;", "raised: setdot failed."},    // no set-dot operator
    {"n = null; n.y = 1;", "raised: setdot failed."},
    {"n = null; print(n.y);", "raised: getdot failed."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Line(c.source)) << c.source;
}

TEST_F(UserTypes, ApiMethodCalls)
{
  struct Case
  {
    const char* source;
    const char* want;
  } cases[] = {
    {"print(b.Scale(3), b.x);", "6 6"},        // this is the object
    {"print(b.Scale(0.5, \"extra\"));", "3"}, // more parameters than needed are ignored
    {"print(a.Nothing());", "null"},          // no push: null
    {"print(a.Count(1, 2, 3));", "3"},        // natives still see every argument
    {"f = a.Scale; f(2);", "raised: Scale: not a Vec"}, // a plain call keeps the caller's this
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Line(c.source)) << c.source;
}

TEST_F(UserTypes, ApiOperatorsDispatchOnTheLargerType)
{
  struct Case
  {
    const char* source;
    const char* want;
  } cases[] = {
    {"print(a + 1);", "2.5"},
    {"print(1 + a);", "1002.5"},             // the int operand is below the Vec's number
    {"print(\"pos \" + a);", "pos "},           // a user operand: the Vec's add, not concatenation
    {"print(typeName(a + a));", "Vec"},      // nothing written: the left operand
    {"x = a - 1;", "raised: operator sub undefined for type Vec and int"},
    {"x = a + o;", "raised: operator add undefined for type Vec and Other"}, // Other is larger
    {"x = a < 1;", "raised: operator lt undefined for type Vec and int"},
    {"x = -a;", "raised: operator neg undefined for type Vec"},
    {"print(a == a, a == b, a != 1, a == null);", "1 0 1 0"}, // equality never raises
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Line(c.source)) << c.source;
}

TEST_F(UserTypes, ApiIndexOperatorsDispatchOnTheContainer)
{
  EXPECT_EQ("70", Line("print(a[7]);"));
  EXPECT_EQ(1, a.getind);
  EXPECT_EQ("", Line("a[1] = 2;"));
  EXPECT_EQ(1, a.setind);
  // A table indexed by a user object is the table's own index, by identity.
  EXPECT_EQ("5 null", Line("t = {}; t[a] = 5; print(t[a], t[b]);"));
  EXPECT_EQ(1, a.getind);
  EXPECT_EQ(1, a.setind);
  EXPECT_EQ(0, b.getind);
  EXPECT_NE(std::string::npos, Line("x = 5[a];").find("raised: "));
  EXPECT_EQ(1, a.getind);
}

TEST_F(UserTypes, ApiRegistrationRefusals)
{
  gmMachine* m = host.M();
  for (int type = 0; type < 7; ++type) EXPECT_FALSE(m->RegisterTypeOperator(type, O_ADD, nullptr, VecAdd)) << type;
  gmFunctionObject* fn = m->AllocNativeFunction(VecNothing, "fn");
  EXPECT_FALSE(m->RegisterTypeOperator(g_vecType, O_SUB, fn, VecAdd));
  EXPECT_FALSE(m->RegisterTypeOperator(99, O_ADD, nullptr, VecAdd));
  // The refused registration left no sub operator behind.
  EXPECT_EQ("raised: operator sub undefined for type Vec and int", Line("x = a - 1;"));
}
