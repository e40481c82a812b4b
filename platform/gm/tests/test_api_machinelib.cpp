// The machine and math libraries as hosts and scripts see them: one print call per print,
// format's edges, argument errors, doString, and the generator each machine owns.
#include "gmTestHost.h"

namespace
{

// Runs source and returns what it printed, one text per line, or "raised: <first log entry>".
std::string Output(GmTestHost& host, const std::string& source) { return host.Outcome(source, "\n"); }

} // namespace

TEST(ApiMachineLib, PrintIsOneCallPerPrint)
{
  GmTestHost host;
  // The arguments are joined with single spaces and null is written out. A print without arguments
  // still makes one call with an empty text, and a newline inside a text doesn't split it.
  host.Run("print(\"a\", 1, null, 2.5); print(); print(\"multi\\nline\");");
  EXPECT_EQ(std::vector<std::string>({"a 1 null 2.5", "", "multi\nline"}), host.prints);
}

TEST(ApiMachineLib, FormatEdges)
{
  GmTestHost host;
  // For the "%255d" case: substr(1) leaves 254 spaces, and the digit 7 fills the field to 255
  // characters.
  std::string wide(255, ' ');
  // Floats given to integer conversions lose their fraction: 2.9 becomes 2 and -1.5 becomes -1,
  // which is ffffffff in hex. 1e20 doesn't fit and stops at the largest int, 2147483647.
  struct Case
  {
    std::string source;
    std::string want;
  } cases[] = {
    {"print(format(\"%5.2f|%-6d|%+.1e\", 3.14159, -12, 12345.0));", " 3.14|-12   |+1.2e+04"},
    {"print(format(\"%300d\", 1) == format(\"%255d\", 1));", "1"},   // widths stop at 255
    {"print(format(\"%.300f\", 1) == format(\"%.255f\", 1));", "1"}, // so do precisions
    {"print(format(\"%255d\", 7));", wide.substr(1) + "7"},
    {"print(format(\"%x|%X|%c\", -2147483648, 2147483647, 'z'));", "80000000|7FFFFFFF|z"},
    {"print(format(\"%d %x\", 2.9, -1.5));", "2 ffffffff"},
    {"print(format(\"%d\", 1e20));", "2147483647"},
    {"print(format(\"%q|%5\"));", "%q|%5"}, // not a conversion: kept as written
    {"print(format(\"%s %s\", 1));", "raised: format: not enough arguments"},
    {"print(format(\"%d\", \"x\"));", "raised: format: expecting a number"},
    {"print(format(5));", "raised: format: expecting a format string"},
  };
  // One host serves all the cases, so each also shows that an error raised by an earlier one left
  // the machine usable.
  for (const Case& c : cases) EXPECT_EQ(c.want, Output(host, c.source)) << c.source;
}

TEST(ApiMachineLib, ArgumentErrorsRaise)
{
  GmTestHost host;
  // The last case raises nothing: a range that is empty or reversed gives its first bound, so
  // randInt(5, 2) is 5, and randSelect without arguments gives null.
  struct Case
  {
    const char* source;
    const char* want;
  } cases[] = {
    {"x = tableCount(5);", "raised: tableCount: expecting a table"},
    {"x = tableDuplicate(null);", "raised: tableDuplicate: expecting a table"},
    {"x = sqrt(\"4\");", "raised: sqrt: expecting a number"},
    {"x = atan2(1);", "raised: atan2: expecting 2 numbers"},
    {"x = clamp(1, 2);", "raised: clamp: expecting 3 numbers"},
    {"x = randInt(1.5, 3);", "raised: randInt: expecting 2 ints"},
    {"x = doString(5);", "raised: doString: expecting a string"},
    {"x = thread(5);", "raised: thread: expecting param 0 as function"},
    {"x = block();", "raised: block: expecting at least one value"},
    {"x = threadKill(\"id\");", "raised: threadKill: expecting param 0 as int"},
    {"print(randInt(5, 5), randInt(5, 2), randFloat(2, 2), randSelect());", "5 5 2 null"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Output(host, c.source)) << c.source;
}

TEST(ApiMachineLib, DoString)
{
  GmTestHost host;
  // The inner script runs at once, so "inner" is printed before the outer script goes on. The
  // second doString doesn't compile and gives null, yet raises nothing, so "outer" still follows.
  EXPECT_EQ("inner\nnull\nouter", Output(host, "id = doString(\"print(\\\"inner\\\");\"); print(typeName(doString(\"x = ;\"))); print(\"outer\");"));
  host.prints.clear();
  std::vector<std::string> log;
  // Run directly because the log matters here: the failed compile leaves its message there,
  // starting with the line.
  host.Run("doString(\"x = ;\");");
  log = host.TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(0u, log[0].find("line 1: "));
}

TEST(ApiMachineLib, EachMachineOwnsItsGenerator)
{
  const char* draw = "s = \"\"; for (i = 0; i < 8; i += 1) { s = s + randInt(0, 1000) + \" \"; } print(s);";
  // The draws of the two machines are interleaved on purpose. With one shared generator, b would
  // continue where a stopped and its first eight numbers would differ from a's.
  GmTestHost a, b;
  std::string first = Output(a, draw);
  EXPECT_EQ(first, Output(b, draw)); // both start from seed 0
  std::string second = Output(a, draw);
  EXPECT_NE(first, second);
  EXPECT_EQ(second, Output(b, draw));
  // Seeding with 0 brings back the starting state, so the very first sequence returns.
  Output(a, "randSeed(0);");
  EXPECT_EQ(first, Output(a, draw));
  Output(a, "randSeed(12345);");
  EXPECT_NE(first, Output(a, draw));
}

TEST(ApiMachineLib, UserTypeNamesAndClock)
{
  GmTestHost host;
  int type = host.M()->CreateUserType("qv_entity");
  host.M()->GetGlobals()->Set(host.M(), "e", gmVariable(host.M()->AllocUserObject(nullptr, type)));
  // The first user type a host creates gets id 7, and a user object prints as the name of its
  // type.
  EXPECT_EQ("qv_entity 7 qv_entity", Output(host, "print(typeName(e), typeId(e), e);"));
  // Each step moves the clock by 1 ms and the run above didn't move it, so 250 steps read as
  // exactly 0.25 seconds.
  for (int i = 0; i < 250; ++i) host.M()->Execute(1);
  EXPECT_EQ("0.25", Output(host, "print(sysTime());"));
}
