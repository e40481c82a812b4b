// Project, scene and entity descriptions: both file forms, the three passes of Setup, the cook
// step and its cooked layout, damaged cooked files, and parent cycles.

#include "desc_fixture.h"
#include "../core/project_fixture.h"

#include <algorithm>
#include <cstring>

#include <gmMachine.h>
#include <gmStringObject.h>
#include <gmTableObject.h>

#include "data/qv_dat_entity.h"
#include "data/qv_dat_project.h"
#include "data/qv_dat_scene.h"

using desc_test::DescriptionTest;
using desc_test::ReadFile;
using desc_test::SetTime;
using desc_test::Str;
using desc_test::WriteFile;

namespace {

// An object to apply descriptions to; the tests read its script table and the globals.
class Probe : public qv_scr_object {
public:
    int TypeID() override { return 0; }
};

// Declared early because ValueText and TableText call each other. The default depth belongs here
// and cannot be repeated at the definition.
std::string ValueText(gmMachine* m, gmVariable const& v, int depth = 0);

// Entries sorted by key text, so two tables with the same content print the same.
std::string TableText(gmMachine* m, gmTableObject* t, int depth = 0)
{
    // A null table prints "none" and an empty one "{}", so a comparison tells them apart.
    if (!t)
        return "none";
    // Keys carry their type as values do: a table whose key a holds 1 prints "{string:a=int:1;}".
    // Sorting is needed because the iteration order of a table is not part of its content.
    std::vector<std::string> entries;
    gmTableIterator it;
    for (gmTableNode* n = t->GetFirst(it); n; n = t->GetNext(it))
        entries.push_back(ValueText(m, n->m_key, depth) + "=" + ValueText(m, n->m_value, depth));
    std::sort(entries.begin(), entries.end());
    std::string out = "{";
    for (std::string const& e : entries)
        out += e + ";";
    return out + "}";
}

std::string ValueText(gmMachine* m, gmVariable const& v, int depth)
{
    // The depth limit ends the recursion for a table that contains itself. Tables that differ only
    // below that depth print the same.
    if (v.IsTable())
        return depth > 8 ? "{...}" : TableText(m, v.GetTableObjectSafe(), depth + 1);
    char buffer[256];
    std::string text = v.AsString(m, buffer, sizeof buffer);
    // The type prefix keeps the number 1, "int:1", apart from the text 1, "string:1". It is also
    // why the expected values in the tests begin with a type name.
    return std::string(m->GetTypeName(v.m_type)) + ":" + text;
}

std::string Bytes(qv_dat_code& code)
{
    // A missing stream and an empty one both give "". The copy is made by length, because compiled
    // code may contain zero bytes that would end a C string.
    gmStream* s = code.Stream();
    if (!s || s->GetSize() == 0)
        return "";
    return std::string(reinterpret_cast<char const*>(s->GetData()), s->GetSize());
}

// Everything a description holds, as one text.
std::string Snapshot(gmMachine* m, qv_dat_description* d)
{
    // Parents are recorded by name, not by content, and a project's screen settings are left out,
    // so a test that cares about either has to check it separately.
    std::string out;
    for (int i = 0; i < d->ParentCount(); ++i)
        out += "parent " + Str(d->Parent(i)->Name()) + "\n";
    out += "table " + TableText(m, d->Table()) + "\n";
    // For the two script blocks only the size goes into the text. Equal snapshots therefore do not
    // prove equal code; that takes a comparison of Bytes.
    out += "attributes " + std::to_string(Bytes(d->Attributes()).size()) + "\n";
    out += "code " + std::to_string(Bytes(d->Code()).size()) + "\n";
    qv_dat_ressources& r = d->Ressources();
    for (int i = 0; i < r.SceneCount(); ++i)
        out += "scene " + Str(r.SceneName(i)) + "\n";
    for (int i = 0; i < r.EntityCount(); ++i)
        out += "entity " + Str(r.Entity(i)->Name()) + "\n";
    return out;
}

std::string Global(gmMachine* m, char const* name)
{
    return ValueText(m, m->GetGlobals()->Get(m, name));
}

}  // namespace

class DescriptionsTest : public DescriptionTest {
protected:
    // Puts an empty string in the global "order" before a Setup, so that what is read afterwards
    // comes from that run alone. Without it a second Setup in the same test would add to the first
    // one's letters.
    void StartOrder()
    {
        Machine()->GetGlobals()->Set(Machine(), "order", gmVariable(Machine()->AllocStringObject("")));
    }
};

TEST_F(DescriptionsTest, ProjectScreenSettings)
{
    {
        // This project is built directly and never loaded, so it shows the constructor's values.
        // The inner block ends its life before the loads below.
        qv_dat_project fresh(&qv::data.Projects());
        EXPECT_EQ(fresh.Width(), 320);
        EXPECT_EQ(fresh.Height(), 460);
        EXPECT_FLOAT_EQ(fresh.AspectRatio(), 320.0f / 460.0f);
        EXPECT_EQ(fresh.Orientation(), 0);
        EXPECT_EQ(Str(fresh.Languages()), "");
    }
    // A file without a root element still changes the size: the loaded project has 640 by 480,
    // while the aspect ratio and orientation keep the constructor's 320/460 and 0.
    WriteFile(Data("projects/rootless"), "<!-- nothing here -->");
    // This one has a root element but no aspectratio attribute, and the ratio becomes 0 instead of
    // keeping the constructor's 320/460.
    WriteFile(Data("projects/named"), "<p width=\"800\" height=\"600\" languages=\"words\"/>");
    struct Case {
        char const* name;
        int width, height;
        float aspect;
        int orientation;
        char const* languages;
    };
    Case const cases[] = {
        {"game", 1024, 0, 1.5f, 3, ""},
        {"rootless", 640, 480, 320.0f / 460.0f, 0, ""},
        {"named", 800, 600, 0.0f, 0, "words"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        qv_dat_project* p = qv::data.Projects().Load(qv_string(c.name));
        EXPECT_EQ(p->Width(), c.width);
        EXPECT_EQ(p->Height(), c.height);
        EXPECT_FLOAT_EQ(p->AspectRatio(), c.aspect);
        EXPECT_EQ(p->Orientation(), c.orientation);
        EXPECT_EQ(Str(p->Languages()), c.languages);
    }
}

TEST_F(DescriptionsTest, SetupAppliesParentsFirstInThreePasses)
{
    // The shape under test is level with the parents a and b, where a has the parent c. A parent's
    // own parents come before it, which gives the order c, a, b, level.
    qv_dat_scene* level = qv::data.Scenes().Load(qv_string("level"));
    ASSERT_EQ(level->ParentCount(), 2);
    EXPECT_EQ(Str(level->Parent(0)->Name()), "a");
    EXPECT_EQ(Str(level->Parent(0)->Parent(0)->Name()), "c");

    Probe probe;
    StartOrder();
    static_cast<qv_dat_description*>(level)->Setup(&probe);
    gmMachine* m = Machine();
    // Tables in the order c, a, b, level: the last one written wins.
    EXPECT_EQ(ValueText(m, probe.Table()->Get(m, "last")), "string:level");
    // Keys that only an ancestor sets must survive, so applying a table merges it into the
    // object's table and does not replace it.
    for (char const* key : {"from_c", "from_a", "from_b"})
        EXPECT_EQ(ValueText(m, probe.Table()->Get(m, key)), "int:1") << key;
    // Every attributes block before any code block, parents first each time.
    EXPECT_EQ(Global(m, "order"), "string:CABLcabl");

    // A project description and its sub-project the same way.
    qv_dat_project* game = qv::data.Projects().Load(qv_string("game"));
    Probe project;
    // The global still holds the letters of the scene's run, so it is emptied before the
    // project's.
    StartOrder();
    static_cast<qv_dat_description*>(game)->Setup(&project);
    EXPECT_EQ(ValueText(m, project.Table()->Get(m, "lives")), "int:3");
    EXPECT_EQ(ValueText(m, project.Table()->Get(m, "shared")), "string:common");
    EXPECT_EQ(ValueText(m, project.Table()->Get(m, "title")), "string:Brave new");
    // The sub-project counts as a parent here: its letter C comes before the project's P in both
    // script passes.
    EXPECT_EQ(Global(m, "order"), "string:CPcp");
}

TEST_F(DescriptionsTest, EveryObjectGetsItsOwnCopyOfTheTable)
{
    qv_dat_entity* base = qv::data.Entities().Load(qv_string("base"));
    Probe first, second;
    static_cast<qv_dat_description*>(base)->Setup(&first);
    static_cast<qv_dat_description*>(base)->Setup(&second);
    gmMachine* m = Machine();
    // Three separate tables are expected: one for each probe and the description's own. Their
    // contents are equal until one of them is changed.
    EXPECT_NE(first.Table(), second.Table());
    EXPECT_NE(first.Table(), base->Table());
    EXPECT_EQ(TableText(m, first.Table()), TableText(m, base->Table()));
    // Writing 5 into the first table must leave 1 in the other two. With a shared table, one
    // object's change would show in its siblings and in objects made later. Only a plain top-level
    // value is tried here, not a nested table.
    first.Table()->Set(m, "mass", gmVariable(5));
    EXPECT_EQ(ValueText(m, second.Table()->Get(m, "mass")), "int:1");
    EXPECT_EQ(ValueText(m, base->Table()->Get(m, "mass")), "int:1");
}

TEST_F(DescriptionsTest, Utf16AndUtf8SourcesGiveTheSameDescription)
{
    qv_dat_entity* wide = qv::data.Entities().Load(qv_string("hero"));
    qv_dat_entity* narrow = qv::data.Entities().Load(qv_string("hero_utf8"));
    gmMachine* m = Machine();
    // The snapshot covers names, tables and block sizes; the code bytes are compared separately
    // below.
    std::string snapshot = Snapshot(m, wide);
    EXPECT_EQ(snapshot, Snapshot(m, narrow));
    EXPECT_NE(snapshot.find("parent base\n"), std::string::npos);
    EXPECT_NE(snapshot.find("entity crate\n"), std::string::npos);
    // The expected bytes are UTF-8 and include a four-byte character. UTF-16 stores such a
    // character as a surrogate pair, so the reader has to join the two halves instead of
    // converting each one alone.
    EXPECT_EQ(ValueText(m, wide->Table()->Get(m, "name")), "string:H\xC3\xA9ro \xF0\x9F\x98\x80");
    EXPECT_EQ(Bytes(wide->Code()), Bytes(narrow->Code()));
    // Two empty blocks would also be equal, so this makes sure that the comparison above had
    // something to compare.
    EXPECT_FALSE(Bytes(wide->Code()).empty());
    EXPECT_FALSE(Bytes(wide->Attributes()).empty());
}

TEST_F(DescriptionsTest, CookedFormReadsBackAsTheSource)
{
    gmMachine* m = Machine();
    struct Case {
        char const* folder;
        char const* name;
        char const* kind;
    };
    Case const cases[] = {
        {"entities", "hero", "Entity"},
        {"scenes", "level", "Scene"},
        {"projects", "game", "Project"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, so the count of one "Cooking" line further down
        // belongs to this case.
        ClearLog();
        std::string fromXml;
        std::string cookedPath = Cooked(std::string(c.folder) + "/" + c.name);
        std::string kind = c.folder;
        if (kind == "entities") {
            // The snapshot is taken as text before the purge, because the description it is read
            // from does not stay for the later comparison.
            fromXml = Snapshot(m, qv::data.Entities().Load(qv_string(c.name)));
            qv::data.Entities().Cook(qv_string(c.name));
        } else if (kind == "scenes") {
            fromXml = Snapshot(m, qv::data.Scenes().Load(qv_string(c.name)));
            qv::data.Scenes().Cook(qv_string(c.name));
        } else {
            fromXml = Snapshot(m, qv::data.Projects().Load(qv_string(c.name)));
            qv::data.Projects().Cook(qv_string(c.name));
        }
        EXPECT_EQ(CountMessages(std::string("Cooking ") + c.kind + " " + cookedPath + "\n"), 1);
        std::string bytes = ReadFile(cookedPath);
        ASSERT_GE(bytes.size(), 2u);
        // A cooked file begins with these two bytes, whatever the kind of description.
        EXPECT_EQ(bytes.substr(0, 2), "QV");

        // Load the cooked files alone: the folders now read the cook directory.
        PurgeAll();
        // The purge has to come before this. Load hands back a description that is still held
        // under the same name, so the test would otherwise compare the XML form with itself.
        PointFolders(m_root + "/cook/iphone/");
        qv_dat_description* cooked;
        if (kind == "entities")
            cooked = qv::data.Entities().Load(qv_string(c.name));
        else if (kind == "scenes")
            cooked = qv::data.Scenes().Load(qv_string(c.name));
        else
            cooked = qv::data.Projects().Load(qv_string(c.name));
        EXPECT_EQ(cooked->CookedBuffer(), nullptr);  // taken over once the fields are read
        EXPECT_EQ(Snapshot(m, cooked), fromXml);
        PurgeAll();
        // The folders point at the sources again, since the next case starts from XML.
        PointFolders(m_root + "/data/");
    }
    // Cooking reached the parents and the manifest's entries; scenes named by a manifest too.
    for (char const* file : {"entities/base", "entities/crate", "scenes/a", "scenes/b", "scenes/c",
                             "scenes/bonus"})
        EXPECT_TRUE(std::filesystem::exists(Cooked(file))) << file;
    // A project's sub-projects are not cooked with it.
    EXPECT_FALSE(std::filesystem::exists(Cooked("projects/common")));
}

// A cooked description's blocks run in place in the file it read, which it keeps: a reload that
// fails leaves them running, one that succeeds replaces them, and no block is left on freed bytes.
TEST_F(DescriptionsTest, CookedBlocksLiveWithTheDescription)
{
    gmMachine* m = Machine();
    // The source form is purged and the folders are moved before the load, so that hero really
    // comes from its cooked file.
    qv::data.Entities().Cook(qv_string("hero"));
    PurgeAll();
    PointFolders(m_root + "/cook/iphone/");
    qv_dat_entity* hero = qv::data.Entities().Load(qv_string("hero"));
    // The bytes are copied into a string, so the comparisons after each reload do not depend on
    // the buffer they came from.
    std::string const code = Bytes(hero->Code());
    ASSERT_FALSE(code.empty());
    std::string const path = Cooked("entities/hero");
    // Here Load is called on the description and takes a full path, while the folder's Load takes
    // a name. A path without a file returns 0 and must leave the old blocks in place.
    EXPECT_EQ(hero->Load(qv_string((path + ".gone").c_str())), 0);
    EXPECT_EQ(Bytes(hero->Code()), code);
    // Equal bytes are not enough: the block must still give the machine a function after the
    // failed load, and again after the successful one below.
    EXPECT_NE(hero->Code().Bound(m), nullptr);
    EXPECT_EQ(hero->Load(qv_string(path.c_str())), 1);
    // The reload reads the same file, so the bytes are equal although their buffer was replaced.
    EXPECT_EQ(Bytes(hero->Code()), code);
    EXPECT_NE(hero->Code().Bound(m), nullptr);
    PurgeAll();
    PointFolders(m_root + "/data/");
}

// A cooked description placed among the sources and cooked again keeps its compiled blocks: the
// second cooked file is the first one byte for byte.
TEST_F(DescriptionsTest, CookingACookedDescriptionGivesTheSameFile)
{
    struct Case {
        char const* folder;
        char const* name;
    } const cases[] = {{"entities", "hero"}, {"scenes", "level"}, {"projects", "game"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const kind = c.folder;
        // The lambda looks up the folders and the cook root when it is called. The same call
        // therefore cooks from XML the first time and from the copied tree the second time, once
        // both have been moved.
        auto cook = [&] {
            if (kind == "entities") qv::data.Entities().Cook(qv_string(c.name));
            else if (kind == "scenes") qv::data.Scenes().Cook(qv_string(c.name));
            else qv::data.Projects().Cook(qv_string(c.name));
        };
        cook();
        // The first result is kept in memory, and the length check rules out a file that holds
        // nothing beyond its two-byte mark.
        std::string const first = ReadFile(Cooked(kind + "/" + c.name));
        ASSERT_GT(first.size(), 2u);
        PurgeAll();

        // The cooked tree becomes the data of a second cook.
        std::string const again = m_root + "/again_" + c.name + "/";
        // A leftover tree from an earlier run is removed first, because a plain recursive copy
        // reports an error for a file that already exists.
        std::filesystem::remove_all(again);
        std::filesystem::create_directories(again);
        // The whole tree is copied, not just one file, since the description's parents and
        // resources are looked up in the same data folder.
        std::filesystem::copy(m_root + "/cook/iphone", again + "data", std::filesystem::copy_options::recursive);
        PointFolders(again + "data/");
        // CookPath adds the platform folder itself, so the second output lands in "cook/iphone/"
        // below the new tree and cannot overwrite the first.
        qv::data.CookPath(qv_string((again + "cook/").c_str()));
        ClearLog();
        cook();
        // One line for the new path shows that the second cook really wrote the file.
        EXPECT_EQ(CountMessages("Cooking " + std::string(kind == "entities" ? "Entity" : kind == "scenes" ? "Scene" : "Project") +
                                " " + again + "cook/iphone/" + kind + "/" + c.name + "\n"),
                  1);
        EXPECT_EQ(ReadFile(again + "cook/iphone/" + kind + "/" + c.name), first);
        PurgeAll();
        // Both the folders and the cook root are put back; with only one of them restored, the
        // next case would read from one tree and write to the other.
        PointFolders(m_root + "/data/");
        qv::data.CookPath(qv_string((m_root + "/cook/").c_str()));
    }
}

TEST_F(DescriptionsTest, CookedLayoutByteForByte)
{
    // Small inputs keep the expected bytes countable: one parent, one table entry, no script
    // blocks and one scene among the resources.
    WriteFile(Data("scenes/tiny"),
              "<s><scenes><item name=\"c\"/></scenes><table><int name=\"a\">5</int></table>"
              "<ressources><scenes><item name=\"x\"/></scenes></ressources></s>");
    WriteFile(Data("projects/tiny"),
              "<p width=\"2\" height=\"3\" aspectratio=\"0.5\" orientation=\"-1\"/>");
    qv::data.Scenes().Cook(qv_string("tiny"));
    qv::data.Projects().Cook(qv_string("tiny"));

    std::string const zeros12(12, '\0');
    // The length 30 is given because the zeros inside would otherwise end the text: 2 for the
    // mark, 2 for the parent count, 2 for "c", 4 for the table count, 3 for the key, 5 for the
    // value, 8 for two empty blocks and 4 for the resource scene. The literal is split before "a"
    // because a is a hex digit and would be read as part of the escape.
    std::string scene("QV"
                      "\x01\x00"
                      "c\0"
                      "\x01\x00\x00\x00"
                      "\x03" "a\0"
                      "\x01\x05\x00\x00\x00"
                      "\x00\x00\x00\x00"
                      "\x00\x00\x00\x00"
                      "\x01\x00" "x\0",
                      30);
    // Empty resources take 12 zero bytes, as the project below shows. Here two of them became the
    // scene count 1, followed by the name, which leaves ten.
    scene += std::string(10, '\0');
    EXPECT_EQ(ReadFile(Cooked("scenes/tiny")), scene);

    // A project puts its own fields before the part shared with scenes: width and height in two
    // bytes each, low byte first, the float 0.5, the orientation -1 as four FF bytes, and one zero
    // byte that ends the empty languages text. That is 15 bytes after the mark; the parent count,
    // table count and two block sizes add 12, giving 29.
    std::string project("QV"
                        "\x02\x00\x03\x00"
                        "\x00\x00\x00\x3F"
                        "\xFF\xFF\xFF\xFF"
                        "\x00"
                        "\x00\x00"
                        "\x00\x00\x00\x00"
                        "\x00\x00\x00\x00"
                        "\x00\x00\x00\x00",
                        29);
    project += zeros12;
    EXPECT_EQ(ReadFile(Cooked("projects/tiny")), project);
}

TEST_F(DescriptionsTest, CookingSkipsAFileWhoseCookedFormIsNewer)
{
    qv::data.Scenes().Cook(qv_string("level"));
    ASSERT_TRUE(std::filesystem::exists(Cooked("scenes/level")));
    std::string before = ReadFile(Cooked("scenes/level"));
    // Without the purge, the second cook would work on descriptions still held from the first.
    PurgeAll();
    // The parent's cooked file goes missing; the description's own stays newer than its source.
    std::filesystem::remove(Cooked("scenes/c"));
    ClearLog();
    qv::data.Scenes().Cook(qv_string("level"));
    // The age check is made for each file, and a skipped description still has its parents
    // visited. That is how the missing file of c is written again while level and bonus are left
    // alone.
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/level") + "\n"), 0);
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/c") + "\n"), 1);
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/bonus") + "\n"), 0);
    // The log could be silent while the file was rewritten, so the bytes are compared too.
    EXPECT_EQ(ReadFile(Cooked("scenes/level")), before);
    EXPECT_TRUE(std::filesystem::exists(Cooked("scenes/c")));

    // A source touched after its cooked file is cooked again.
    PurgeAll();
    // Setting the time directly makes the source later than the cooked file without waiting for
    // the clock to move on.
    SetTime(Data("scenes/level"), 2000000000);
    ClearLog();
    qv::data.Scenes().Cook(qv_string("level"));
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/level") + "\n"), 1);
}

TEST_F(DescriptionsTest, CompileErrorNamesTheDescriptionAndLine)
{
    ClearLog();
    qv_dat_scene* broken = qv::data.Scenes().Load(qv_string("broken"));
    std::vector<std::string> const& log = Messages();
    // The error reaches the log in pieces: "file ", the name, " : line ", the number, a line end,
    // then the compiler's own message. The test finds the first piece and reads the others by
    // their distance from it.
    auto at = std::find(log.begin(), log.end(), "file ");
    ASSERT_NE(at, log.end()) << AllMessages();
    // Six entries must remain from there on, because the checks below index up to at[5].
    ASSERT_GE(log.end() - at, 6);
    EXPECT_EQ(at[1], "broken");
    EXPECT_EQ(at[2], " : line ");
    EXPECT_EQ(at[3], "3");
    EXPECT_EQ(at[4], "\n");
    EXPECT_NE(at[5].find("line 3"), std::string::npos) << at[5];
    // A block that does not compile leaves no bytes behind, but the description itself is still
    // loaded and can be cooked.
    EXPECT_TRUE(Bytes(broken->Code()).empty());

    // Its cooked block is the size 0 alone.
    qv::data.Scenes().Cook(qv_string("broken"));
    std::string cooked = ReadFile(Cooked("scenes/broken"));
    std::string const tail("\x00\x00\x00\x00" "\x00\x00\x00\x00", 8);
    // The least possible size is 28 bytes: mark 2, parent count 2, table count 4, two block sizes
    // 8 and empty resources 12.
    ASSERT_GE(cooked.size(), 2u + 2 + 4 + 8 + 12);
    // With no parents and no table entries, the block sizes start at byte 8. Both are zero, so
    // nothing of the failed code is stored.
    EXPECT_EQ(cooked.substr(2 + 2 + 4, 8), tail);
}

TEST_F(DescriptionsTest, DamagedCookedFilesAreRefused)
{
    qv::data.Scenes().Cook(qv_string("level"));
    std::string const whole = ReadFile(Cooked("scenes/level"));
    ASSERT_GT(whole.size(), 40u);
    PurgeAll();

    std::vector<std::pair<std::string, std::string>> damaged;
    // Cuts start at length 2 so that each one keeps the mark and still begins like a cooked file.
    // From there each shorter length is tried, so the file ends once at each possible place inside
    // a count, a name or a block.
    for (size_t n = 2; n < whole.size(); ++n)
        damaged.push_back({"cut at " + std::to_string(n), whole.substr(0, n)});
    // The reader must end exactly at the end of the file; a byte left over is damage too.
    damaged.push_back({"trailing byte", whole + "x"});
    // Bytes 2 and 3 hold the parent count. Both set to FF ask for far more names than the file
    // has.
    std::string counts = whole;
    counts[2] = '\xFF';
    counts[3] = '\xFF';
    damaged.push_back({"parent count", counts});
    // The table count follows the two parent names "a" and "b".
    std::string table = whole;
    // The offset is 8: the mark takes 2 bytes, the parent count 2, and the names "a" and "b" with
    // their ending zeros 4.
    std::memset(&table[2 + 2 + 4], 0xFF, 4);
    damaged.push_back({"table count", table});

    for (auto const& d : damaged) {
        SCOPED_TRACE(d.first);
        WriteFile(Data("scenes/cut"), d.second);
        ClearLog();
        qv_dat_scene* cut = qv::data.Scenes().Load(qv_string("cut"));
        // Even a cut near the end, after the parents and the table were readable, must leave
        // nothing of them: a damaged file is refused as a whole.
        EXPECT_EQ(cut->ParentCount(), 0);
        EXPECT_EQ(cut->Table(), nullptr);
        EXPECT_EQ(cut->Ressources().EntityCount(), 0);
        EXPECT_TRUE(Bytes(cut->Code()).empty());
        EXPECT_EQ(CountMessages("damaged cooked description refused: cut\n"), 1);
        // The same name is used in each round, so the description has to go before the next load
        // can read the new file.
        PurgeAll();
    }
    // The whole file loads.
    WriteFile(Data("scenes/cut"), whole);
    // The undamaged bytes under the same name load with both parents, so the refusals above came
    // from the damage and not from the name or the folder.
    EXPECT_EQ(qv::data.Scenes().Load(qv_string("cut"))->ParentCount(), 2);
}

TEST_F(DescriptionsTest, ParentCyclesAreCutWithALogLine)
{
    // Two descriptions that name each other hold each other for good, so each run of this test
    // uses names of its own.
    static int run = 0;
    // The number is raised only when the second name is made, so both names of a run carry the
    // same one. Being static, it goes on counting when the test is repeated in one process.
    std::string const a_name = "loop_a" + std::to_string(run);
    std::string const b_name = "loop_b" + std::to_string(run++);
    WriteFile(Data("scenes/" + a_name),
              "<s><scenes><item name=\"" + b_name + "\"/></scenes><table><int name=\"a\">1</int>"
              "</table><ressources><scenes><item name=\"" + b_name + "\"/></scenes></ressources></s>");
    WriteFile(Data("scenes/" + b_name),
              "<s><scenes><item name=\"" + a_name + "\"/></scenes><table><int name=\"b\">2</int>"
              "</table><ressources><scenes><item name=\"" + a_name + "\"/></scenes></ressources></s>");

    qv_dat_scene* a = qv::data.Scenes().Load(qv_string(a_name.c_str()));
    ASSERT_EQ(a->ParentCount(), 1);
    ASSERT_EQ(a->Parent(0)->ParentCount(), 1);
    // The parent's parent is the very same object, so a was already findable while its own parents
    // were being loaded. Without that, loading the pair would never end.
    EXPECT_EQ(a->Parent(0)->Parent(0), a);

    Probe probe;
    ClearLog();
    static_cast<qv_dat_description*>(a)->Setup(&probe);
    gmMachine* m = Machine();
    // Cutting the cycle must not lose content: each of the two tables is still applied.
    EXPECT_EQ(ValueText(m, probe.Table()->Get(m, "a")), "int:1");
    EXPECT_EQ(ValueText(m, probe.Table()->Get(m, "b")), "int:2");
    // One per pass, saying where the cycle was cut.
    EXPECT_EQ(CountMessages("description parent cycle cut at " + a_name + ", which " + b_name +
                            " names as its parent\n"),
              3);
    EXPECT_EQ(Messages().size(), 3u);

    // A description that names itself is told as such.
    WriteFile(Data("scenes/" + a_name + "_self"),
              "<s><scenes><item name=\"" + a_name + "_self\"/></scenes></s>");
    qv_dat_scene* self = qv::data.Scenes().Load(qv_string((a_name + "_self").c_str()));
    ClearLog();
    // SetupTable makes the table pass alone, so one line is expected here where the full Setup
    // above gave three.
    static_cast<qv_dat_description*>(self)->SetupTable(&probe);
    EXPECT_EQ(CountMessages("description names itself as its own parent, cycle cut at " + a_name +
                            "_self\n"),
              1);

    ClearLog();
    qv::data.Scenes().Cook(qv_string(a_name.c_str()));
    // The two are linked twice, as parents and as resources, and each is still cooked exactly
    // once.
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/" + a_name) + "\n"), 1);
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/" + b_name) + "\n"), 1);
    // Only a lower bound is checked, because both links lead back to a and the test does not fix
    // how many of them are reported.
    EXPECT_GE(CountMessages("description cycle cut while cooking " + a_name + "\n"), 1);
    EXPECT_TRUE(std::filesystem::exists(Cooked("scenes/" + b_name)));
}

TEST_F(DescriptionsTest, MissingDescriptionAppliesNothing)
{
    ClearLog();
    // Load returns an object even when there is no file, so callers have to ask Exist rather than
    // test for null.
    qv_dat_entity* none = qv::data.Entities().Load(qv_string("no_such_entity"));
    EXPECT_EQ(CountMessages("Entity description no_such_entity has no file " +
                            Data("entities/no_such_entity") + "\n"),
              1);
    EXPECT_EQ(none->Exist(), 0);
    EXPECT_EQ(none->ParentCount(), 0);
    // The description has no table at all, while the probe below has one with no entries. Setup
    // must cope with the null and leave the object unchanged.
    EXPECT_EQ(none->Table(), nullptr);
    Probe probe;
    static_cast<qv_dat_description*>(none)->Setup(&probe);
    EXPECT_EQ(probe.Table()->Count(), 0);
}

TEST_F(DescriptionsTest, AnEmptyDescriptionIsLogged)
{
    // Two ways to be empty: a file of no bytes, and one that parses but has no root element.
    struct Case {
        char const* name;
        char const* text;
    } const cases[] = {{"blank", ""}, {"only_a_comment", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Data(std::string("projects/") + c.name), c.text);
        ClearLog();
        qv::data.Projects().Load(qv_string(c.name));
        EXPECT_EQ(CountMessages(std::string("Project description ") + c.name + " is empty\n"), 1);
        EXPECT_EQ(Messages().size(), 1u);
    }
    // A description that does not parse says so once, with the parser's words only.
    WriteFile(Data("projects/broken"), "<project><code>");
    ClearLog();
    qv::data.Projects().Load(qv_string("broken"));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(CountMessages("Project description broken is empty\n"), 0);
}

// The same descriptions applied to real scenes and entities of a running project, first from
// their XML and then from the cooked files made of them.

namespace {

class DescribedObjects : public proj_test::ProjectTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the cook path and the descriptions below use m_root.
        ProjectTest::SetUp();
        qv::data.CookPath(qv_string((m_root + "cook/").c_str()));
        // The values are chosen to overlap: arena replaces kind, inherits speed, and adds to the
        // order text that base starts with "b". The attributes append "A" and the code appends
        // "c", so a correct run leaves "bAc".
        Describe("scenes", "base",
                 "<scene><table><int name=\"speed\">2</int><string name=\"kind\">base</string>"
                 "</table><attributes><![CDATA[this.order = \"b\";]]></attributes></scene>");
        Describe("scenes", "arena",
                 "<scene><scenes><item name=\"base\"/></scenes><table><int name=\"size\">3</int>"
                 "<string name=\"kind\">arena</string></table>"
                 "<attributes><![CDATA[this.order = this.order + \"A\";]]></attributes>"
                 "<code><![CDATA[this.order = this.order + \"c\";\n"
                 "this.Create = function() { MakeEntity(\"guard\"); };]]></code>"
                 "<ressources><entities><item name=\"guard\"/></entities></ressources></scene>");
        Describe("entities", "guard",
                 "<entity><table><table name=\"kit\"><string index=\"0\">shield</string></table>"
                 "</table><code><![CDATA[this.armed = 1;]]></code></entity>");
        MakeProject();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use
        // m_project without checking it.
        ASSERT_NE(m_project, nullptr);
    }

    // What a scene made from "arena" holds, as one text.
    std::string Made()
    {
        qv_scene* arena = MakeScene("arena");
        // The early text matches no expected value, so a missing scene or guard fails the
        // comparison instead of crashing on a null pointer.
        if (!arena || arena->Entities().Count() != 1)
            return "no scene or no guard";
        gmMachine* m = m_project->Script().Machine();
        gmTableObject* t = arena->Table();
        qv_entity* guard = arena->Entities().Get(0u);
        // The text is put together before the scene is deleted, because the table and the guard
        // are reached through it.
        std::string made = ValueText(m, t->Get(m, "speed")) + " " + ValueText(m, t->Get(m, "size")) +
                           " " + ValueText(m, t->Get(m, "kind")) + " " +
                           ValueText(m, t->Get(m, "order")) + " " +
                           ValueText(m, guard->Table()->Get(m, "armed")) + " " +
                           ValueText(m, guard->Table()->Get(m, "kit"));
        // The scene is deleted and one frame is run, so that the next call builds arena anew from
        // whichever description the folders then give.
        m_project->Scenes().Delete(qv_string("arena"));
        Frame();
        return made;
    }
};

}  // namespace

TEST_F(DescribedObjects, XmlAndCookedDescriptionsMakeTheSameObjects)
{
    // Speed 2 comes from base, size 3 and kind from arena, and "bAc" shows base's attributes,
    // arena's attributes and arena's code in that order. The last two values belong to the guard
    // that the Create function made.
    std::string const expected = "int:2 int:3 string:arena string:bAc int:1 {int:0=string:shield;}";
    EXPECT_EQ(Made(), expected);

    qv::data.Scenes().Cook(qv_string("arena"));
    EXPECT_TRUE(m_log.Contains("Cooking Scene " + m_root + "cook/iphone/scenes/arena\n"));
    EXPECT_TRUE(std::filesystem::exists(m_root + "cook/iphone/scenes/base"));
    EXPECT_TRUE(std::filesystem::exists(m_root + "cook/iphone/entities/guard"));
    // One description can hold another, as arena holds its parent base, so the held one can go
    // only after its holder. Several rounds let a chain empty link by link.
    for (int round = 0; round < 8; ++round) {
        qv::data.Scenes().Purge();
        qv::data.Entities().Purge();
    }
    // These checks are fatal because a description still held from XML would be used again, and
    // the second half would pass without reading a cooked file.
    ASSERT_EQ(qv::data.Scenes().Get(qv_string("arena")), nullptr);
    ASSERT_EQ(qv::data.Scenes().Get(qv_string("base")), nullptr);
    qv::data.Scenes().Path(qv_string((m_root + "cook/iphone/scenes/").c_str()));
    qv::data.Entities().Path(qv_string((m_root + "cook/iphone/entities/").c_str()));
    EXPECT_EQ(Made(), expected);
}

TEST_F(DescribedObjects, LiveCodeReachesEveryObjectMadeFromTheDescription)
{
    qv_scene* first = MakeScene("arena");
    qv_string arena("arena");
    // The second scene has its own name but is made from the arena description, so one description
    // now has two living objects.
    qv_scene* second = m_project->Scenes().Create(qv_string("second"), &arena);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ASSERT_EQ(first->Description(), second->Description());
    // The flag is cleared by hand, so finding it true later proves that the live update set it.
    first->m_resume = false;

    // The new block is a separate object tied to the same description; it does not overwrite the
    // description's stored code.
    qv_dat_code live(first->Description(), "code");
    qv_string source("this.order = \"live\";");
    live.Load(source);
    // One call on the description runs the block on both scenes. It assigns "live" outright, so
    // the earlier "bAc" disappears from each of them.
    first->Description()->LiveUpdate(&live);

    gmMachine* m = m_project->Script().Machine();
    for (qv_scene* scene : {first, second})
        EXPECT_EQ(ValueText(m, scene->Table()->Get(m, "order")), "string:live");
    EXPECT_TRUE(first->m_resume);
    // The description keeps its own blocks: a scene made later runs them.
    qv_scene* third = m_project->Scenes().Create(qv_string("third"), &arena);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_EQ(ValueText(m, third->Table()->Get(m, "order")), "string:bAc");
}
