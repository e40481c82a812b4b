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
  std::string Line(const std::string& source) { return host.Outcome(source, ""); }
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
    {"v = a; v = v.Scale; print(typeName(v));", "function"}, // the result goes to the object's register
    {"v = b; v = v.x; print(v);", "2"},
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

namespace
{

// Num: a user type holding an int, with comparison, equality, "not" and "neg" registered, a
// "mul" that does not apply to strings (it logs and writes nothing), and a method library but
// no get-dot. Big: a later (larger) type with only "add", a get-dot for "Name" and a method of
// the same name.
int g_numType = 0;
int g_bigType = 0;
int g_numNotCalls = 0;

bool NumValue(const gmVariable& v, int& out)
{
  if (v.IsInt())
  {
    out = v.GetInt();
    return true;
  }
  if (int* p = static_cast<int*>(v.GetUserSafe(g_numType)))
  {
    out = *p;
    return true;
  }
  return false;
}

void NumLt(gmThread*, gmVariable* operands)
{
  int x, y;
  if (NumValue(operands[0], x) && NumValue(operands[1], y)) operands[0].SetInt(x < y);
}

void NumEq(gmThread*, gmVariable* operands)
{
  int x, y;
  operands[0].SetInt(NumValue(operands[0], x) && NumValue(operands[1], y) && x == y);
}

void NumNeq(gmThread*, gmVariable* operands)
{
  int x, y;
  operands[0].SetInt(!(NumValue(operands[0], x) && NumValue(operands[1], y) && x == y));
}

void NumNot(gmThread*, gmVariable* operands)
{
  ++g_numNotCalls;
  int x = 0;
  operands[0].SetInt(NumValue(operands[0], x) && x == 0);
}

void NumNeg(gmThread*, gmVariable* operands)
{
  int x = 0;
  NumValue(operands[0], x);
  operands[0].SetInt(-x);
}

void NumMul(gmThread* thread, gmVariable* operands)
{
  int x, y;
  if (NumValue(operands[0], x) && NumValue(operands[1], y))
    operands[0].SetInt(x * y);
  else
    thread->GetMachine()->GetLog().LogEntry("mul: not for type %s", thread->GetMachine()->GetTypeName(operands[1].m_type));
}

void NumAdd(gmThread*, gmVariable* operands)
{
  int x, y;
  if (NumValue(operands[0], x) && NumValue(operands[1], y)) operands[0].SetInt(x + y);
}

int NumGet(gmThread* thread)
{
  int* p = static_cast<int*>(thread->GetThis()->GetUserSafe(g_numType));
  if (p) thread->PushInt(*p);
  return GM_OK;
}

void BigAdd(gmThread*, gmVariable* operands) { operands[0].SetInt(1000); }

void BigGetDot(gmThread* thread, gmVariable* operands)
{
  if (!std::strcmp(operands[1].GetCStringSafe(""), "Name"))
    operands[0].SetString(thread->GetMachine()->AllocStringObject("from get-dot"));
  else
    operands[0].Nullify();
}

int BigMethod(gmThread* thread)
{
  thread->PushNewString("method");
  return GM_OK;
}

int Twice(gmThread* thread)
{
  thread->PushInt(thread->ParamInt(0) * 2);
  return GM_OK;
}

struct RegisteredOperators : ::testing::Test
{
  GmTestHost host;
  int zero = 0, five = 5, otherFive = 5, seven = 7;

  void SetUp() override
  {
    gmMachine* m = host.M();
    g_numType = m->CreateUserType("Num");
    g_bigType = m->CreateUserType("Big");
    g_numNotCalls = 0;
    const struct
    {
      gmOperator op;
      gmOperatorFunction fn;
    } numOps[] = {{O_LT, NumLt}, {O_EQ, NumEq}, {O_NEQ, NumNeq}, {O_NOT, NumNot},
                  {O_NEG, NumNeg}, {O_MUL, NumMul}, {O_ADD, NumAdd}};
    for (const auto& o : numOps) ASSERT_TRUE(m->RegisterTypeOperator(g_numType, o.op, nullptr, o.fn));
    gmFunctionEntry numMethods[] = {{"Get", NumGet, nullptr}};
    ASSERT_TRUE(m->RegisterTypeLibrary(g_numType, numMethods, 1));
    ASSERT_TRUE(m->RegisterTypeOperator(g_bigType, O_ADD, nullptr, BigAdd));
    ASSERT_TRUE(m->RegisterTypeOperator(g_bigType, O_GETDOT, nullptr, BigGetDot));
    gmFunctionEntry bigMethods[] = {{"Name", BigMethod, nullptr}, {"Other", BigMethod, nullptr}};
    ASSERT_TRUE(m->RegisterTypeLibrary(g_bigType, bigMethods, 2));
    gmTableObject* g = m->GetGlobals();
    g->Set(m, "zero", gmVariable(m->AllocUserObject(&zero, g_numType)));
    g->Set(m, "five", gmVariable(m->AllocUserObject(&five, g_numType)));
    g->Set(m, "otherFive", gmVariable(m->AllocUserObject(&otherFive, g_numType)));
    g->Set(m, "seven", gmVariable(m->AllocUserObject(&seven, g_numType)));
    g->Set(m, "big", gmVariable(m->AllocUserObject(nullptr, g_bigType)));
    g->Set(m, "big2", gmVariable(m->AllocUserObject(nullptr, g_bigType)));
  }

  std::string Line(const std::string& source) { return host.Outcome(source, ""); }
};

} // namespace

TEST_F(RegisteredOperators, ApiComparisonEqualityNotAndNegCallTheHandlers)
{
  struct Case
  {
    const char* source;
    const char* want;
  } cases[] = {
    // The operand order reaches the handler unchanged, whichever side the user value is on.
    {"print(five < seven, seven < five, 1 < five, five < 1);", "1 0 1 0"},
    // As a condition, where the code generator may fuse the test and the jump.
    {"if (five < seven) { print(\"taken\"); } else { print(\"wrong\"); }", "taken"},
    {"n = 0; i = zero; while (i < 3) { n += 1; i = i + 1; } print(n);", "3"},
    {"print(five == otherFive, five != otherFive, five == 5, 5 == five, five == seven);", "1 0 1 1 0"},
    {"if (five == otherFive) { print(\"equal\"); } if (five != seven) { print(\"differ\"); }", "equaldiffer"},
    {"print(!zero, !five, not five);", "1 0 0"},
    {"if (!zero) { print(\"not zero\"); }", "not zero"},
    {"print(-five, -zero);", "-5 0"},
    // Unregistered on Num: the machine's messages.
    {"x = five > 1;", "raised: operator gt undefined for type Num and int"},
    {"x = ~five;", "raised: operator bitinv undefined for type Num"},
    // Big has none of these: equality is identity, "not" is truth, ordering raises.
    {"print(big == big, big == big2, big != big2, !big);", "1 0 1 0"},
    {"x = five < big;", "raised: operator lt undefined for type Num and Big"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Line(c.source)) << c.source;
  EXPECT_GT(g_numNotCalls, 0);
}

TEST_F(RegisteredOperators, ApiTheLargerTypeNumberDecides)
{
  struct Case
  {
    const char* source;
    const char* want;
  } cases[] = {
    {"print(five + 1, 1 + five, five + seven);", "6 6 12"},
    {"print(five + big, big + five, big + 1, \"s\" + big);", "1000 1000 1000 1000"},
    {"x = five - big;", "raised: operator sub undefined for type Num and Big"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Line(c.source)) << c.source;
}

TEST_F(RegisteredOperators, ApiAHandlerThatDoesNotApplyLogsAndLeavesTheLeftOperand)
{
  host.prints.clear();
  host.TakeLog();
  EXPECT_EQ(gmThread::KILLED, host.Run("x = five * \"s\"; print(typeName(x), x == five); print(five * 2);"));
  EXPECT_EQ(std::vector<std::string>({"Num 1", "10"}), host.prints);
  EXPECT_EQ(std::vector<std::string>({"mul: not for type string"}), host.TakeLog());
  EXPECT_TRUE(host.exceptions.empty());
}

TEST_F(RegisteredOperators, ApiMembersWithoutAndAgainstAGetDot)
{
  struct Case
  {
    const char* source;
    const char* want;
  } cases[] = {
    {"print(five.Get(), seven.Get(), typeName(five.Missing));", "5 7 null"}, // no get-dot: the library
    {"print(big.Name, big.Other(), big.Missing);", "from get-dot method null"}, // get-dot first
    {"five.x = 1;", "raised: setdot failed."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Line(c.source)) << c.source;
}

TEST(ApiLibraries, RegisterLibraryIntoANamedGlobalTable)
{
  GmTestHost host;
  gmMachine* m = host.M();
  gmFunctionEntry first[] = {{"twice", Twice, nullptr}};
  gmFunctionEntry second[] = {{"again", Twice, nullptr}};
  ASSERT_TRUE(m->RegisterLibrary(first, 1, "host"));
  ASSERT_TRUE(m->RegisterLibrary(second, 1, "host")); // the table exists now: it is added to
  host.Run("print(typeName(host), tableCount(host), host.twice(4), host.again(5), typeName(twice));");
  EXPECT_EQ(std::vector<std::string>({"table 2 8 10 null"}), host.prints);
}

namespace
{

int TableSize(gmThread* thread)
{
  gmTableObject* table = thread->GetThis()->GetTableObjectSafe();
  thread->PushInt(table ? table->Count() : -1);
  return GM_OK;
}

int IntTwice(gmThread* thread)
{
  thread->PushInt(thread->GetThis()->GetIntSafe() * 2);
  return GM_OK;
}

} // namespace

TEST(ApiTypeLibraries, BuiltInTypesFindTheirMethodsAfterTheirOwnMembers)
{
  GmTestHost host;
  gmFunctionEntry tableMethods[] = {{"Size", TableSize, nullptr}};
  gmFunctionEntry intMethods[] = {{"Twice", IntTwice, nullptr}};
  ASSERT_TRUE(host.M()->RegisterTypeLibrary(GM_TABLE, tableMethods, 1));
  ASSERT_TRUE(host.M()->RegisterTypeLibrary(GM_INT, intMethods, 1));
  ASSERT_EQ(gmThread::KILLED,
            host.Run("t = { 1, 2, a = 3 }; print(t.Size(), typeName(t.Size));\n"
                     "t.Size = 5; print(t.Size); t.Size = null; print(t.Size());\n" // a key of its own comes first
                     "i = 21; print(i.Twice());\n"
                     // One member site seeing tables with and without the key.
                     "f = function(x) { return x.Size(); };\n"
                     "print(f({}), f({ 1 }), f({ Size = function() { return \"own\"; } }), f({}));"));
  EXPECT_EQ(std::vector<std::string>({"3 function", "5", "3", "42", "0 1 own 0"}), host.prints);
}
