// Lists and data folders in scripts: elements by dot and by index, Create, Delete and NameList,
// folder files by index, the current subdirectory and the listings, and the refusals.

#include "bind_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "data/qv_data.h"

namespace {

using bind_test::BindTest;

// Scripts are run against two kinds of named container: lists held by the scene, and the script
// folder of the global qv::data. List tests compare what a script sees with m_scene's own lists,
// and removal there takes two steps: Delete marks an element and the next Frame() takes it out.
// Folder tests write files below m_root and check the disk as well as the entries in qv::data. The
// folder's current subdirectory lasts from one Script call to the next, so the folder fixture
// resets it after each test.
class ListBind : public BindTest {};

TEST_F(ListBind, ElementsByDotAndIndexAreTheSameObject) {
    // A miss by dot gives null and logs nothing, while the misses by index below also give null
    // but log a line.
    ASSERT_TRUE(Script("e = this.Entities; global same = e.hero == e[\"hero\"];"
                       "global dotMiss = e.nobody;"))
        << Log();
    EXPECT_EQ(1, Global("same").GetIntSafe());
    EXPECT_TRUE(Global("dotMiss").IsNull());
    EXPECT_EQ("", Log());

    // Only a string can be an index. A string that names no element gets the "not found" line, and
    // other kinds get the "need a string" line, even null or an object. None of them raises.
    struct Case {
        char const* index;
        char const* line;
    } const misses[] = {
        {"\"nobody\"", "qv_entity \"nobody\" not found in qv_list\n"},
        {"3", "need a string to access list qv_list\n"},
        {"null", "need a string to access list qv_list\n"},
        {"this", "need a string to access list qv_list\n"},
    };
    for (Case const& c : misses) {
        SCOPED_TRACE(c.index);
        ASSERT_TRUE(Script(std::string("global r = this.Entities[") + c.index + "];")) << Log();
        EXPECT_TRUE(Global("r").IsNull());
        EXPECT_EQ((std::vector<std::string>{c.line}), m_log.Messages());
    }
    // The index never reaches the list's own fields or methods.
    ASSERT_TRUE(Script("global m = this.Entities[\"NameList\"];"));
    EXPECT_TRUE(Global("m").IsNull());
}

TEST_F(ListBind, CreateReturnsTheElementOfThatNameOrMakesIt) {
    // The description makes each new crate leave a note when its Create function runs, so the
    // number of notes tells how many crates were really made.
    DescribeCode("entities", "crate", "this.Create = function() { Note(\"crate made\"); };");
    ASSERT_TRUE(Script("e = this.Entities; global a = e.Create(\"crate\", \"crate\");"
                       "global b = e.Create(\"crate\", \"crate\"); global unnamed = e.Create();"
                       "global again = e.Create();"))
        << Log();
    // Two calls with the name "crate" leave one note: the second call finds the first element and
    // does not run its Create function again.
    EXPECT_EQ(proj_test::CallsStarting("note"), (std::vector<std::string>{"note crate made"}));
    EXPECT_EQ(Global("a").GetUserObjectSafe(), Global("b").GetUserObjectSafe());
    // A call without a name follows the same rule: the second one returns the element the first
    // one made.
    EXPECT_EQ(Global("unnamed").GetUserObjectSafe(), Global("again").GetUserObjectSafe());
    // Three elements: the fixture's hero, the crate and the unnamed one. The repeated calls add
    // nothing.
    EXPECT_EQ(3u, m_scene->Entities().Count());
    EXPECT_STREQ("qv_entity", Machine()->GetTypeName(Global("a").m_type));

    struct Case {
        char const* script;
        char const* message;
    } const refused[] = {
        {"this.Entities.Create(3);", "expecting param 0 as string\n"},
        {"this.Entities.Create(\"x\", 4.5);", "expecting param 1 as string\n"},
        {"this.Entities.Delete({});", "expecting param 0 as string\n"},
    };
    for (Case const& c : refused) {
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(Script(c.script));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ(c.message, m_log.Messages()[0]);
    }
    // The parameters are checked before the list is touched, so the refused calls leave the count
    // at 3.
    EXPECT_EQ(3u, m_scene->Entities().Count());
}

TEST_F(ListBind, DeleteMarksAndNameListKeepsTheNameUntilTheListUpdates) {
    // An empty list gives an empty table, not null. Deleting "zzz", which is not in the list, does
    // not raise.
    ASSERT_TRUE(Script("global empty = tableCount(this.Clock.Timers.NameList());"
                       "e = this.Entities; e.Create(\"b\"); e.Delete(\"hero\"); e.Delete(\"zzz\");"
                       "global names = e.NameList();"))
        << Log();
    EXPECT_EQ(0, Global("empty").GetIntSafe());
    gmTableObject* names = Global("names").GetTableObjectSafe();
    ASSERT_NE(names, nullptr);
    // Hero is only marked at this point, so both names are still listed, in list order from index
    // 0.
    EXPECT_EQ(2, names->Count());
    EXPECT_STREQ("hero", names->Get(0).GetCStringSafe(""));
    EXPECT_STREQ("b", names->Get(1).GetCStringSafe(""));
    // The mark has to be read before Frame(), since that takes hero out of the list.
    EXPECT_TRUE(m_entity->m_deletePending);
    Frame();
    ASSERT_TRUE(Script("global names = this.Entities.NameList();"));
    // The second script puts a new table in the global, so the pointer must be fetched again; the
    // old one would still show two names.
    names = Global("names").GetTableObjectSafe();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(1, names->Count());
    EXPECT_STREQ("b", names->Get(0).GetCStringSafe(""));
}

// A scene clock's timers go the same way, right after their own update.
TEST_F(ListBind, DeletedTimersLeaveTheirClockInTheNextFrame) {
    ASSERT_TRUE(Script("t = this.Clock.Timers; t.Create(\"a\"); t.Create(\"b\"); t.Delete(\"a\");"))
        << Log();
    // Two timers were made and one deleted, yet the count stays 2 until Frame() lets the clock
    // update.
    EXPECT_EQ(2u, m_scene->Clock().Timers().Count());
    Frame();
    ASSERT_TRUE(Script("global names = this.Clock.Timers.NameList();"));
    gmTableObject* names = Global("names").GetTableObjectSafe();
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(1, names->Count());
    EXPECT_STREQ("b", names->Get(0).GetCStringSafe(""));
}

TEST_F(ListBind, AnElementNamedLikeAMethodHidesItForDotCalls) {
    // A dot lookup finds elements before methods, so once an entity is called "Create" the next
    // call tries to call that entity and raises.
    ASSERT_TRUE(Script("this.Entities.Create(\"Create\");"));
    EXPECT_FALSE(Script("this.Entities.Create(\"other\");"));
    // Hero and the entity called "Create" make two; "other" was never made.
    EXPECT_EQ(2u, m_scene->Entities().Count());
}

class FolderBind : public BindTest {
protected:
    void TearDown() override {
        // The subdirectory is reset before the base teardown because this step still needs to run
        // a script.
        Script("Data.Scripts.OpenDir(\"\");");
        BindTest::TearDown();
    }
    // The parts are joined without a separator, so m_root has to end with a slash.
    std::string ScriptsPath() { return m_root + "data/scripts/"; }
    void Write(std::string const& path, char const* text = "<script><code></code></script>") {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a script can look for it.
        std::ofstream(path) << text;
    }
};

TEST_F(FolderBind, AnIndexGivesTheFileOfThatNameWhetherOrNotItExists) {
    Write(ScriptsPath() + "intro");
    // A string index yields a script object even when no such file exists. A number yields the
    // folder itself, where a list would give null and log a line.
    ASSERT_TRUE(Script("s = Data.Scripts; global intro = s[\"intro\"]; global again = "
                       "s[\"intro\"] == intro; global missing = s[\"nothing\"];"
                       "global itself = s[3] == s; global kind = typeName(intro);"))
        << Log();
    EXPECT_EQ(1, Global("again").GetIntSafe());
    EXPECT_EQ(1, Global("itself").GetIntSafe());
    EXPECT_STREQ("qv_dat_script", Global("kind").GetCStringSafe(""));
    EXPECT_STREQ("qv_dat_script", Machine()->GetTypeName(Global("missing").m_type));
    // Asking for the missing file left an entry in the folder under that name, and Get finds it.
    EXPECT_NE(nullptr, qv::data.Scripts().Get(qv_string("nothing")));
    // A folder has no get-dot: members are its methods or null.
    ASSERT_TRUE(Script("global m = typeName(Data.Scripts.FileList); global n = Data.Scripts.x;"));
    EXPECT_STREQ("function", Global("m").GetCStringSafe(""));
    EXPECT_TRUE(Global("n").IsNull());
}

TEST_F(FolderBind, OpenDirWalksTheCurrentSubdirectory) {
    // Each step starts from the directory the previous one left: "b/" after "a/" gives "a/b/", and
    // "../" drops the last part. An empty string goes straight back to the top. None of these
    // directories is created here, so OpenDir cannot depend on their being on disk.
    struct Step {
        char const* dir;
        char const* current;
    } const steps[] = {
        {"a/", "a/"}, {"b/", "a/b/"}, {"../", "a/"}, {"../", ""}, {"c/", "c/"}, {"", ""},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.dir);
        ASSERT_TRUE(Script(std::string("Data.Scripts.OpenDir(\"") + s.dir +
                           "\"); global cur = Data.Scripts.CurrentDir();"))
            << Log();
        EXPECT_TRUE(Global("cur").IsString());
        EXPECT_STREQ(s.current, Global("cur").GetCStringSafe("?"));
    }
    EXPECT_FALSE(Script("Data.Scripts.OpenDir();"));
    EXPECT_EQ("expecting param 0 as string\n", m_log.Messages()[0]);
    EXPECT_FALSE(Script("Data.Scripts.OpenDir(1);"));
    EXPECT_EQ("expecting param 0 as string\n", m_log.Messages()[0]);
}

TEST_F(FolderBind, ListingsLeaveOutDotFilesAndKeepTheParentDirectory) {
    // Creating "sub/inner" also creates "sub", which the two writes below need.
    std::filesystem::create_directories(ScriptsPath() + "sub/inner");
    Write(ScriptsPath() + "sub/one");
    Write(ScriptsPath() + "sub/.hidden");
    ASSERT_TRUE(Script("s = Data.Scripts; s.OpenDir(\"sub/\"); global files = s.FileList();"
                       "global dirs = s.DirList();"))
        << Log();
    // Collects a listing as a sorted vector, because the order in which a file system returns its
    // entries is not fixed. A global that holds no table gives an empty vector. The loop relies on
    // the table being indexed from 0 without gaps.
    auto names = [&](char const* global) {
        std::vector<std::string> out;
        gmTableObject* table = Global(global).GetTableObjectSafe();
        for (int i = 0; table && i < table->Count(); ++i)
            out.push_back(table->Get(i).GetCStringSafe("?"));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"one"}), names("files"));
    EXPECT_EQ((std::vector<std::string>{"../", "inner/"}), names("dirs"));
    // The folder is still in "sub/", so this opens "sub/absent/". A directory that does not exist
    // lists as an empty table, which a script can loop over without a null check.
    ASSERT_TRUE(Script("Data.Scripts.OpenDir(\"absent/\"); global f = Data.Scripts.FileList();"));
    ASSERT_NE(nullptr, Global("f").GetTableObjectSafe());
    EXPECT_EQ(0, Global("f").GetTableObjectSafe()->Count());
}

TEST_F(FolderBind, DeleteRemovesTheFileAndCookChecksItsParameters) {
    Write(ScriptsPath() + "old");
    ASSERT_TRUE(Script("Data.Scripts.Delete(\"old\"); Data.Scripts.Purge();")) << Log();
    // The deletion is checked twice, once on disk and once in the folder's entries, as neither
    // result proves the other.
    EXPECT_FALSE(std::filesystem::exists(ScriptsPath() + "old"));
    EXPECT_EQ(nullptr, qv::data.Scripts().Get(qv_string("old")));

    // Cook is strict about its third parameter: the int 1 is refused where a float is wanted.
    // Parameters are numbered from 0 in the messages, so the platform name is param 1.
    struct Case {
        char const* script;
        char const* message;
    } const refused[] = {
        {"Data.Scripts.Cook(\"intro\", \"iphone\", 1);", "expecting param 2 as float\n"},
        {"Data.Scripts.Cook(\"intro\", 2, 1.0);", "expecting param 1 as string\n"},
        {"Data.Scripts.Cook();", "expecting param 0 as string\n"},
        {"Data.Scripts.Delete(5);", "expecting param 0 as string\n"},
    };
    for (Case const& c : refused) {
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(Script(c.script));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ(c.message, m_log.Messages()[0]);
    }
    // The refused Cook calls must leave the texture variant at 1.
    EXPECT_FLOAT_EQ(1.0f, qv::data.TextureVariant());
}

}  // namespace
