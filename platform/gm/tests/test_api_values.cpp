// Type numbering, interned strings and their hash, and the text forms of values.
#include "gmTestHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

TEST(ApiTypes, BuiltInNamesAndUserTypesNumberedInCreationOrder)
{
  // The fixture comes first because its setup binds the math library, and the counts below are
  // taken on a machine where that has already happened.
  GmTestHost host;
  gmMachine* m = host.M();
  // Position in this array is the type number, so the order is part of what is tested: "null" must
  // be 0 and "gmState" 6.
  const char* builtIn[] = {"null", "int", "float", "string", "table", "function", "gmState"};
  for (int type = 0; type < 7; ++type) EXPECT_STREQ(builtIn[type], m->GetTypeName(type)) << type;

  // The math library is bound by the host fixture and must not have taken a number.
  int before = m->GetNumTypes();
  EXPECT_EQ(7, before);
  // Binding the library a second time must leave the count at 7, or the user types created next
  // would start at a higher number.
  gmBindMathLib(m);
  EXPECT_EQ(before, m->GetNumTypes());

  const char* names[] = {"qv_list", "qv_dat_folder", "qv_data"};
  // Numbers are handed out one after another from 7, so the three names get 7, 8 and 9.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(7 + i, m->CreateUserType(names[i]));
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(names[i], m->GetTypeName(7 + i));
  // 10 is one past the last type created and -1 lies below the range. Both give the text "?"
  // instead of a null pointer, so the result can go straight into a message.
  EXPECT_STREQ("?", m->GetTypeName(10));
  EXPECT_STREQ("?", m->GetTypeName(-1));

  // Scripts see the same numbers and names.
  gmVariable u(m->AllocUserObject(nullptr, 8));
  m->GetGlobals()->Set(m, "u", u);
  host.Run("print(typeId(u), typeName(u), typeId(null), typeName(1.5));");
  ASSERT_EQ(1u, host.prints.size());
  // One print call makes one entry, with its arguments joined by single spaces. Type 8 is the
  // second name created above.
  EXPECT_EQ("8 qv_dat_folder 0 float", host.prints[0]);
}

// The hash starts at 0 and takes h * 33 + byte for each byte, wrapping at 32 bits. Bytes count as
// signed: C3 A9 is -61 and -87, so -61 * 33 - 87 = -2100, which is 0xFFFFF7CC. Unsigned bytes
// would give 0x19CC.
TEST(ApiTypes, StringHashIsTimes33OverSignedBytes)
{
  // The last text is written as two adjacent literals because "\x80" would otherwise take the
  // letters "abcde" as further hex digits.
  struct Case
  {
    const char* text;
    int len;
    gmuint32 hash;
  } cases[] = {
    {"Name", 4, 0x002C70A1u},
    {"Update", 6, 0xCE69B7C3u},
    {"\xC3\xA9", 2, 0xFFFFF7CCu},
    {"", 0, 0u},
    {"a", 1, 97u},
    {"name", 4, 0x003DFCC1u}, // keys are case-sensitive
    {"abcdefghi", 9, 0x49C10A8Du},
    {"\xFF\x80" "abcde\x7F\x81xyz", 12, 0xA3DAEA59u},
  };
  GmTestHost host;
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.hash, gmStringObject::Hash(c.text, c.len)) << c.text;
    gmStringObject* s = host.M()->AllocStringObject(c.text, c.len);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.hash, s->GetHash()) << c.text;
    EXPECT_EQ(c.len, s->GetLength());
    EXPECT_EQ(0, std::memcmp(c.text, s->GetString(), (size_t)c.len));
    // A terminator follows the counted bytes, so the text also works as a C string although its
    // length is stored separately.
    EXPECT_EQ('\0', s->GetString()[c.len]);
  }
}

TEST(ApiTypes, StringsAreInternedByContent)
{
  GmTestHost host;
  gmMachine* m = host.M();
  gmStringObject* a = m->AllocStringObject("Update");
  // Built at run time, these characters lie at another address than the literal, so a match can
  // only come from comparing content.
  std::string built = std::string("Up") + "date";
  EXPECT_EQ(a, m->AllocStringObject(built.c_str()));
  // The explicit length cuts "Updater" to its first six bytes, which are "Update".
  EXPECT_EQ(a, m->AllocStringObject("Updater", 6));
  EXPECT_NE(a, m->AllocStringObject("update"));
  // A NUL inside is part of the content.
  gmStringObject* withNul = m->AllocStringObject("a\0b", 3);
  EXPECT_EQ(3, withNul->GetLength());
  EXPECT_NE(withNul, m->AllocStringObject("a"));
}

TEST(ApiTypes, TextsOfOneHashAndLengthStayApartWhereverTheyDiffer)
{
  // "Ab" and "BA" have the same hash (65 * 33 + 98 = 66 * 33 + 65), so a text holding one of them
  // collides with the same text holding the other: only the bytes tell them apart, at every
  // length and place.
  GmTestHost host;
  gmMachine* m = host.M();
  // Lengths 2 to 20 with every position of the pair make 190 collisions, from a text that is only
  // the pair to one with the pair at its very end.
  for (int len = 2; len <= 20; ++len)
    for (int at = 0; at + 2 <= len; ++at)
    {
      std::string a(len, 'x'), b(len, 'x');
      a.replace(at, 2, "Ab");
      b.replace(at, 2, "BA");
      // The collision is the precondition of the checks below. If the hashes differed, distinct
      // objects would prove nothing about the byte comparison.
      ASSERT_EQ(gmStringObject::Hash(a.data(), len), gmStringObject::Hash(b.data(), len));
      gmStringObject* sa = m->AllocStringObject(a.data(), len);
      gmStringObject* sb = m->AllocStringObject(b.data(), len);
      EXPECT_NE(sa, sb) << a << " " << b;
      // Both texts are interned by now, so each lookup has to get past the colliding one and
      // return its own object.
      EXPECT_EQ(sa, m->AllocStringObject(a.c_str()));
      EXPECT_EQ(sb, m->AllocStringObject(b.c_str()));
      EXPECT_EQ(b, sb->GetString());
    }
}

TEST(ApiValues, SafeAccessorsAndTruth)
{
  GmTestHost host;
  gmMachine* m = host.M();
  EXPECT_EQ(16u, sizeof(gmVariable));
  gmVariable i(7), f(2.5f), n;
  gmVariable s(m->AllocStringObject("x"));
  gmVariable t(m->AllocTableObject());
  EXPECT_EQ(7, i.GetIntSafe());
  // A float is not converted by the int accessor: 2.5 reads as 0, not 2. The other direction does
  // convert, so the int 7 reads as 7.0.
  EXPECT_EQ(0, f.GetIntSafe());
  EXPECT_EQ(7.0f, i.GetFloatSafe());
  EXPECT_EQ(2.5f, f.GetFloatSafe());
  EXPECT_EQ(0.0f, s.GetFloatSafe());
  // Object accessors answer null for a value of another type, so a caller can test the result
  // instead of checking the type first.
  EXPECT_EQ(nullptr, i.GetTableObjectSafe());
  EXPECT_NE(nullptr, t.GetTableObjectSafe());
  EXPECT_EQ(nullptr, t.GetStringObjectSafe());
  EXPECT_STREQ("x", s.GetCStringSafe());
  EXPECT_STREQ("def", i.GetCStringSafe("def"));

  // Null and zero are false, and so is -0.0, whose sign bit is set, so a test of the raw bits
  // would get it wrong. An empty string is true because it is an object.
  struct Truth
  {
    gmVariable v;
    bool truth;
  } truths[] = {
    {gmVariable(), false},     {gmVariable(0), false}, {gmVariable(0.0f), false},
    {gmVariable(-0.0f), false}, {gmVariable(1), true},  {gmVariable(-1), true},
    {gmVariable(0.5f), true},  {gmVariable(m->AllocStringObject("")), true},
    {t, true},
  };
  for (const Truth& c : truths) EXPECT_EQ(c.truth, c.v.IsTrue()) << c.v.m_type;

  // A user object of type 0 reads as null.
  gmVariable plain(m->AllocUserObject(nullptr, 0));
  EXPECT_TRUE(plain.IsNull());
}

TEST(ApiValues, TextForms)
{
  GmTestHost host;
  gmMachine* m = host.M();
  int vec = m->CreateUserType("Vec");
  struct Case
  {
    gmVariable v;
    const char* text;
  } cases[] = {
    {gmVariable(), "null"},
    {gmVariable(-42), "-42"},
    {gmVariable(1.5f), "1.5"},
    {gmVariable(3.0f), "3"},
    {gmVariable(1e10f), "1e+10"},
    {gmVariable(0.1f), "0.1"},
    {gmVariable(m->AllocStringObject("text")), "text"},
    {gmVariable(m->AllocTableObject()), "table"},
    {gmVariable(m->AllocUserObject(nullptr, vec)), "Vec"},
  };
  for (const Case& c : cases)
  {
    char buf[64];
    // The returned pointer is compared, not buf. A whole float loses its point, so 3.0 and the int
    // 3 have the same text.
    EXPECT_STREQ(c.text, c.v.AsString(m, buf, sizeof(buf))) << c.text;
  }
  char small[4];
  // Four bytes hold three characters and the terminator, so a longer number is cut short and still
  // terminated.
  EXPECT_STREQ("123", gmVariable(123456).AsString(m, small, sizeof(small)));
}

namespace
{

int g_tableDestructs = 0;

void TableText(gmMachine*, gmObject* object, char* buffer, int size)
{
  std::snprintf(buffer, (size_t)size, "{%d}", static_cast<gmTableObject*>(object)->Count());
}

// The text differs from the type name "Vec", so the output shows whether the hook or the default
// name was used.
void VecText(gmMachine*, gmObject*, char* buffer, int size) { std::snprintf(buffer, (size_t)size, "<vec>"); }

void CountTableDestruct(gmMachine*, gmUserObject*) { ++g_tableDestructs; }

} // namespace

TEST(ApiValues, TextHooksOfTablesAndUserTypes)
{
  GmTestHost host;
  gmMachine* m = host.M();
  // For tables only the text hook is taken: the machine keeps its own collector hooks.
  g_tableDestructs = 0;
  ASSERT_TRUE(m->RegisterUserCallbacks(GM_TABLE, nullptr, CountTableDestruct, TableText));
  int vec = m->CreateUserType("Vec");
  ASSERT_TRUE(m->RegisterUserCallbacks(vec, nullptr, nullptr, VecText));
  m->GetGlobals()->Set(m, "v", gmVariable(m->AllocUserObject(nullptr, vec)));
  // The hook's text must appear in print, in string joining and in format, while typeName still
  // gives the registered name. Each round of the loop overwrites x, leaving 49 unreachable tables
  // for the collector.
  host.Run("t = { 1, 2, a = 3 }; print(t); print(\"t=\" + t, v, \"v=\" + typeName(v), format(\"%s\", t));"
           "for (i = 0; i < 50; i += 1) { x = {}; }");
  EXPECT_EQ(std::vector<std::string>({"{3}", "t={3} <vec> v=Vec {3}"}), host.prints);
  m->Execute(1);
  m->CollectGarbage(true);
  // Zero after a full collection shows that the destruct hook passed for GM_TABLE was not taken.
  EXPECT_EQ(0, g_tableDestructs);
}

TEST(ApiTypes, NumbersTheEngineRegistersByAreFixed)
{
  // The engine passes these as constants rather than asking the machine for them.
  struct Case
  {
    int got;
    int want;
  } cases[] = {
    {GM_NULL, 0},   {GM_INT, 1},     {GM_FLOAT, 2},  {GM_STRING, 3},  {GM_TABLE, 4},
    {GM_FUNCTION, 5}, {GM_STATE, 6}, {GM_USER, 7},   {O_GETDOT, 0},   {O_SETDOT, 1},
    {O_GETIND, 2},  {O_ADD, 4},      {O_SUB, 5},     {O_MUL, 6},      {O_DIV, 7},
    {GM_OK, 0},     {GM_EXCEPTION, -1}, {MC_THREAD_EXCEPTION, 1},
  };
  // The index in the message identifies the failing row, since many rows share the same expected
  // number.
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) EXPECT_EQ(cases[i].want, cases[i].got) << "case " << i;
}
