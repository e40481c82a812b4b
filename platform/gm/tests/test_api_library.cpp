// Compiled libraries: machine-independent, validated before anything runs, read whole.
#include "gmTestHost.h"

#include <cstring>
#include <string>

namespace
{

// Copies the bytes, so they outlive the stream. An empty stream gives an empty string without its
// data pointer being used.
std::string Bytes(const gmStreamBufferDynamic& s)
{
  return s.GetSize() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()) : std::string();
}

// The loop adds 1 and 2 and skips the string "lib", so count is 3. Arguments are evaluated left to
// right: count is read as 3 before Add(10) makes it 13, which prints "lib 3 13".
const char* kSample = "global count = 0;\n"
                      "global Add = function(n) { global count = count + n; return count; };\n"
                      "t = { 1, 2, name = \"lib\" };\n"
                      "foreach (v in t) { if (typeName(v) == \"int\") { Add(v); } }\n"
                      "print(t.name, count, Add(10));\n";

} // namespace

TEST(ApiLibrary, RunsInASecondMachineAfterTheFirstIsGone)
{
  // Declared outside the block because the stream and the machine that made the library are both
  // gone when the second machine reads it.
  std::string bytes;
  {
    GmTestHost first;
    gmStreamBufferDynamic lib;
    ASSERT_TRUE(first.Compile(kSample, lib));
    bytes = Bytes(lib);
    first.Destroy();
  }
  GmTestHost second;
  gmStreamBufferStatic view(bytes.data(), (gmuint32)bytes.size());
  int id = 0;
  EXPECT_EQ(gmThread::KILLED, second.M()->ExecuteLib(view, &id, true, "lib.gm"));
  EXPECT_EQ(std::vector<std::string>({"lib 3 13"}), second.prints);
  EXPECT_TRUE(second.TakeLog().empty());
  // The shared function it made is a global of the second machine.
  gmCall call;
  ASSERT_TRUE(call.BeginGlobalFunction(second.M(), "Add"));
  call.AddParamInt(1);
  EXPECT_EQ(gmThread::KILLED, call.End());
  // The run left count at 13, so adding 1 gives 14: the function still works on the second
  // machine's globals after the library has ended.
  EXPECT_EQ(14, call.GetReturnedVariable().GetIntSafe());
}

TEST(ApiLibrary, OutputIsDeterministicAndReadWhateverTheCursor)
{
  GmTestHost host;
  gmStreamBufferDynamic a, b;
  ASSERT_TRUE(host.Compile(kSample, a));
  ASSERT_TRUE(host.Compile(kSample, b));
  EXPECT_EQ(Bytes(a), Bytes(b));
  EXPECT_EQ(a.GetSize(), a.Tell()); // the cursor is at the end after writing
  int id = 0;
  // The cursor still stands at the end of a, so this succeeds only because the library is read
  // from its start.
  EXPECT_EQ(gmThread::KILLED, host.M()->ExecuteLib(a, &id, true));
  EXPECT_EQ(1u, host.prints.size());
  gmFunctionObject* root = host.M()->BindLib(b, "bound.gm");
  ASSERT_NE(nullptr, root);
  EXPECT_FALSE(root->IsNative());
}

TEST(ApiLibrary, DamagedLibrariesAreRefused)
{
  GmTestHost host;
  gmStreamBufferDynamic lib;
  ASSERT_TRUE(host.Compile("print(\"must not run\");", lib));
  std::string good = Bytes(lib);
  // Keeps the edits below inside the string, index 4 among them, and makes sure the cut and
  // changed copies still hold something.
  ASSERT_GT(good.size(), 16u);

  std::string flipped = good;
  // XOR with a nonzero value changes the byte whatever it was, so this copy can't equal the good
  // one.
  flipped[flipped.size() / 2] ^= 0x5A;
  std::string version = good;
  version[4] = 9;
  struct Case
  {
    const char* name;
    // A std::string carries its length, so zero bytes inside a library don't cut it short; the
    // "zeros" case really has 64 bytes.
    std::string bytes;
  } cases[] = {
    {"empty", ""},
    {"magic only", "QSL1"},
    {"text", "print(\"must not run\");"},
    {"truncated", good.substr(0, good.size() - 1)},
    {"half", good.substr(0, good.size() / 2)},
    {"byte changed", flipped},
    {"version", version},
    {"zeros", std::string(64, '\0')},
  };
  for (const Case& c : cases)
  {
    gmStreamBufferStatic view(c.bytes.data(), (gmuint32)c.bytes.size());
    int id = 0;
    EXPECT_EQ(-1, host.M()->ExecuteLib(view, &id, true, "bad.gm")) << c.name;
    std::vector<std::string> log = host.TakeLog();
    ASSERT_EQ(1u, log.size()) << c.name;
    EXPECT_EQ(0u, log[0].find("invalid script library: ")) << c.name << ": " << log[0];
    // BindLib has to refuse the same bytes by itself. TakeLog emptied the log above, so the single
    // entry counted next is the one from this call.
    EXPECT_EQ(nullptr, host.M()->BindLib(view)) << c.name;
    EXPECT_EQ(1u, host.TakeLog().size()) << c.name;
  }
  EXPECT_TRUE(host.prints.empty());
  EXPECT_EQ(0, host.M()->GetThreadCount());
}

TEST(ApiLibrary, ThisOfTheRootIsTheHostsChoice)
{
  GmTestHost host;
  gmMachine* m = host.M();
  gmTableObject* owner = m->AllocTableObject();
  owner->Set(m, "Name", gmVariable(m->AllocStringObject("entity")));
  gmVariable self(owner);
  gmVariable result;
  // The root runs with owner as its "this", so this.Name is "entity" and the result "entity!". The
  // assignment to this.Create lands in the same table, where C++ finds the function afterwards.
  EXPECT_EQ(gmThread::KILLED, host.Run("this.Create = function() { return this.Name; }; return this.Name + \"!\";",
                                       "code.gm", &result, &self));
  EXPECT_STREQ("entity!", result.GetCStringSafe());
  EXPECT_TRUE(owner->Get(m, "Create").IsFunction());
}
