// The native's side of the embedding interface: typed parameter helpers with their defaults,
// the push helpers that make a native's result, gmCall's parameter helpers and function names.
#include "gmTestHost.h"

#include <cstdio>
#include <string>

namespace
{

// Natives are plain functions without data of their own, so the type id reaches them through this
// global. Type ids belong to a machine, so each test that uses it must set it again for its own
// host before running script.
int g_userType = 0;
// User objects carry the address of this variable. The checks compare that address, never the
// number.
int g_userValue = 42;

// describe(x): how each typed helper reads parameter 0.
int Describe(gmThread* t)
{
  char text[256];
  const char* s = t->ParamString(0, "def");
  // The number helpers are not symmetric: ParamFloat accepts an int, so 5 reads as float=5, but
  // ParamInt doesn't accept a float, so 2.5 gives the default -1. The last field is 1 only if the
  // type matches and the pointer is the expected one.
  std::snprintf(text, sizeof(text), "type=%d int=%d float=%g string=%s table=%d function=%d user=%d checked=%d",
                t->ParamType(0), t->ParamInt(0, -1), (double)t->ParamFloat(0, -1.0f), s,
                t->ParamTable(0) != nullptr, t->ParamFunction(0) != nullptr, t->ParamUserObject(0) != nullptr,
                t->ParamUserCheckType(0, g_userType) == &g_userValue);
  t->PushNewString(text);
  return GM_OK;
}

// make(kind): a result made by one of the push helpers.
int Make(gmThread* t)
{
  gmMachine* m = t->GetMachine();
  // Held as a std::string so that the comparisons below look at the characters and not at
  // pointers.
  std::string kind = t->ParamString(0, "");
  // Makes a new object at each call, so two results never compare equal even though they carry the
  // same pointer; "user" hands back the one object stored in the global u.
  if (kind == "newUser") t->PushNewUser(&g_userValue, g_userType);
  else if (kind == "user") t->PushUser(m->GetGlobals()->Get(m, "u").GetUserObjectSafe());
  else if (kind == "newTable") t->PushNewTable()->Set(m, "filled", gmVariable(1));
  else if (kind == "table") t->PushTable(m->GetGlobals()->Get(m, "shared").GetTableObjectSafe());
  else if (kind == "string") t->PushString(m->AllocStringObject("made"));
  else if (kind == "function") t->PushFunction(m->GetGlobals()->Get(m, "typeName").GetFunctionObjectSafe());
  else if (kind == "float") t->PushFloat(0.5f);
  else if (kind == "two")
  {
    t->PushInt(1);
    t->PushInt(2); // the last push is the result
  }
  // A kind that matches no branch, such as "nothing", pushes no value, and the script receives
  // null.
  return GM_OK;
}

} // namespace

TEST(ApiNatives, ParamHelpersReadTheirKindOrGiveTheDefault)
{
  GmTestHost host;
  gmMachine* m = host.M();
  g_userType = m->CreateUserType("Thing");
  m->GetGlobals()->Set(m, "u", gmVariable(m->AllocUserObject(&g_userValue, g_userType)));
  // Carries the same pointer as u, so only the type can tell them apart: ParamUserObject accepts
  // both, while ParamUserCheckType refuses this one. The order of creation also matters, as the
  // cases expect id 7 for Thing and 8 for Other.
  m->GetGlobals()->Set(m, "other", gmVariable(m->AllocUserObject(&g_userValue, m->CreateUserType("Other"))));
  host.Register("describe", Describe);
  struct Case
  {
    // Script text placed between the parentheses of describe(). The empty one makes a call without
    // arguments, so parameter 0 is past the end and reads as type 0 with every default.
    const char* arg;
    const char* want;
  } cases[] = {
    {"5", "type=1 int=5 float=5 string=def table=0 function=0 user=0 checked=0"},
    {"2.5", "type=2 int=-1 float=2.5 string=def table=0 function=0 user=0 checked=0"},
    {"\"s\"", "type=3 int=-1 float=-1 string=s table=0 function=0 user=0 checked=0"},
    {"{}", "type=4 int=-1 float=-1 string=def table=1 function=0 user=0 checked=0"},
    {"print", "type=5 int=-1 float=-1 string=def table=0 function=1 user=0 checked=0"},
    {"u", "type=7 int=-1 float=-1 string=def table=0 function=0 user=1 checked=1"},
    {"other", "type=8 int=-1 float=-1 string=def table=0 function=0 user=1 checked=0"}, // another type
    {"", "type=0 int=-1 float=-1 string=def table=0 function=0 user=0 checked=0"},     // past the end
  };
  for (const Case& c : cases)
  {
    // Cleared for each case because the host is shared and exactly one printed text is expected.
    host.prints.clear();
    ASSERT_EQ(gmThread::KILLED, host.Run(std::string("print(describe(") + c.arg + "));")) << c.arg;
    ASSERT_EQ(1u, host.prints.size()) << c.arg;
    EXPECT_EQ(c.want, host.prints[0]) << c.arg;
  }
}

TEST(ApiNatives, PushHelpersMakeTheResult)
{
  GmTestHost host;
  gmMachine* m = host.M();
  g_userType = m->CreateUserType("Thing");
  m->GetGlobals()->Set(m, "u", gmVariable(m->AllocUserObject(&g_userValue, g_userType)));
  gmTableObject* shared = m->AllocTableObject();
  // The native looks up "u" and "shared" by these names, so they must be set before the script
  // runs.
  m->GetGlobals()->Set(m, "shared", gmVariable(shared));
  host.Register("make", Make);
  // The new objects a and b differ (0), while "user" and "table" return the very objects in the
  // globals (1). f is the typeName function itself, so f(1) prints "int". "two" pushes 1 and then
  // 2, and the script sees 2.
  ASSERT_EQ(gmThread::KILLED,
            host.Run("a = make(\"newUser\"); b = make(\"newUser\");\n"
                     "print(typeName(a), a == b, make(\"user\") == u);\n"
                     "print(make(\"newTable\").filled, make(\"table\") == shared, make(\"string\"));\n"
                     "f = make(\"function\"); print(f(1), make(\"float\"), make(\"two\"), make(\"nothing\"));"));
  EXPECT_EQ(std::vector<std::string>({"Thing 0 1", "1 1 made", "int 0.5 2 null"}), host.prints);
  EXPECT_TRUE(host.TakeLog().empty());
}

TEST(ApiNatives, CallParamHelpersAndFunctionNames)
{
  GmTestHost host;
  gmMachine* m = host.M();
  g_userType = m->CreateUserType("Thing");
  // The function writes all five parameters into one text, so a single result shows that each
  // helper put its value in the right place. The user object appears as its type's name and the
  // table through its field k.
  ASSERT_EQ(gmThread::KILLED,
            host.Run("global show = function(a, b, c, d, e) {\n"
                     "  return format(\"%s %s %s %s %s\", a, b, typeName(c), d.k, e);\n"
                     "};"));
  gmTableObject* table = m->AllocTableObject();
  table->Set(m, "k", gmVariable(m->AllocStringObject("v")));
  gmCall call;
  // Begin finds the function and prepares the thread, the AddParam calls fill a to e in order, and
  // End runs it. The returned value is read only after End.
  ASSERT_TRUE(call.BeginGlobalFunction(m, "show"));
  call.AddParamString("text");
  call.AddParamFloat(1.5f);
  call.AddParamUser(m->AllocUserObject(&g_userValue, g_userType));
  call.AddParamTable(table);
  call.AddParamNull();
  // The thread already has its id before End runs it.
  EXPECT_GT(call.GetThreadId(), 0);
  EXPECT_EQ(gmThread::KILLED, call.End());
  EXPECT_STREQ("text 1.5 Thing v null", call.GetReturnedVariable().GetCStringSafe());
  EXPECT_FALSE(call.BeginGlobalFunction(m, "missing"));
  // After a failed Begin there is nothing to run: End reports -1 and doesn't repeat the earlier
  // call.
  EXPECT_EQ(-1, call.End());

  gmFunctionObject* show = host.Global("show");
  gmFunctionObject* print = host.Global("print");
  ASSERT_NE(nullptr, show);
  ASSERT_NE(nullptr, print);
  EXPECT_FALSE(show->IsNative());
  // The script wrote a function without a name; the name reported is that of the global it was
  // assigned to.
  EXPECT_STREQ("show", show->GetName());
  EXPECT_TRUE(print->IsNative());
  EXPECT_STREQ("print", print->GetName());
  gmDebugger debugger; // a stub the host builds and destroys with its machine
  (void)debugger;
}
