// Data folders: files shared by Grab and Drop and purged only when unused, directory walks and
// listings, and the file operations of the web server with their results, names from outside
// confined to the folder.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/qv_string.h"
#include "data/qv_dat_file.h"
#include "data/qv_dat_folder.h"
#include "file_text.h"
#include "temp_folder.h"

namespace {

using qv_test::ReadFile;
using qv_test::WriteFile;
using qv_test::Exists;

// A qv_string without text converts to a null pointer, from which a std::string must not be built,
// so it becomes an empty one.
std::string Text(qv_string const& text) {
    char const* bytes = text;
    return bytes ? bytes : "";
}

class User : public qv_scr_object {
public:
    int TypeID() override { return 22; }
};

// A plain-file folder on a fresh directory of the test's temporary folder.
class DatFolder : public ::testing::Test {
protected:
    // The folder is named after the running test, so no two tests here work in the same directory.
    // File names are appended to m_dir directly, which means it has to end in a slash.
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_dir = qv_test::FreshFolder("folder-" + name);
        m_files.Path(qv_string(m_dir.c_str()));
    }
    // Purge leaves held files alone, so a test that grabs has to drop before its User goes out of
    // scope; the body's locals are gone by the time this runs.
    void TearDown() override { m_files.Purge(); }

    // The caller owns the array that the folder allocates, hence the delete[]. Count starts at -1
    // so that a call which leaves it untouched yields an empty set instead of reading a null
    // array.
    std::set<std::string> Listing(bool directories) {
        qv_string* names = nullptr;
        int count = -1;
        if (directories)
            m_files.DirList(&names, count);
        else
            m_files.FileList(&names, count);
        std::set<std::string> listed;
        for (int i = 0; i < count; ++i) listed.insert(Text(names[i]));
        delete[] names;
        return listed;
    }

    std::string m_dir;
    qv_dat_folder<qv_dat_file> m_files;
};

TEST_F(DatFolder, GrabSharesOneFileAndTheLastDropDeletesIt) {
    WriteFile(m_dir + "shared.txt", "one");
    User first, second;
    qv_dat_file* a = m_files.Grab(qv_string("shared.txt"), &first);
    qv_dat_file* b = m_files.Grab(qv_string("shared.txt"), &second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(m_files.Count(), 1u);

    m_files.Drop(qv_string("shared.txt"), &first);
    EXPECT_EQ(m_files.Get(qv_string("shared.txt")), a) << "still held by the second user";
    m_files.Drop(qv_string("shared.txt"), &second);
    EXPECT_EQ(m_files.Get(qv_string("shared.txt")), nullptr);

    // Three bytes became six, so a size of 6 can come only from a new read, not from the object
    // dropped above.
    WriteFile(m_dir + "shared.txt", "longer");
    qv_dat_file* again = m_files.Grab(qv_string("shared.txt"), &first);
    EXPECT_EQ(again->Size(), 6u) << "loaded again from disk";
    m_files.Drop(qv_string("shared.txt"), &first);
    m_files.Drop(qv_string("never-held"), &first);
    EXPECT_EQ(m_files.Count(), 0u);
}

TEST_F(DatFolder, PurgeDeletesOnlyUnheldFiles) {
    User holder;
    std::vector<std::string> names = {"f0", "f1", "f2", "f3", "f4"};
    for (auto const& name : names) {
        WriteFile(m_dir + name, name);
        m_files.Load(qv_string(name.c_str()));
    }
    m_files.Grab(qv_string("f1"), &holder);
    m_files.Grab(qv_string("f3"), &holder);
    m_files.Purge();
    ASSERT_EQ(m_files.Count(), 2u);
    std::set<std::string> kept = {Text(m_files.Get(0u)->Name()), Text(m_files.Get(1u)->Name())};
    EXPECT_EQ(kept, (std::set<std::string>{"f1", "f3"}));
    m_files.Drop(qv_string("f1"), &holder);
    m_files.Drop(qv_string("f3"), &holder);
    EXPECT_EQ(m_files.Count(), 0u);
}

TEST_F(DatFolder, OpenOutOfHandlesPurgesTheFolderAndTriesAgain) {
    User holder;
    for (int i = 0; i < 6; ++i) {
        std::string name = "open" + std::to_string(i);
        WriteFile(m_dir + name, name);
        // An open handle means that each of these files occupies a descriptor, which the purge can
        // later give back.
        ASSERT_NE(m_files.Load(qv_string(name.c_str()))->Handle(), nullptr);
    }
    m_files.Grab(qv_string("open0"), &holder);
    WriteFile(m_dir + "late", "late");

    // The sanitizers' type check needs a descriptor of its own the first time it meets a type;
    // one file destroyed now lets it meet the purge's types while descriptors are still free.
    delete new qv_dat_file(&m_files);

    // Every descriptor below the lowest free one is taken: the limit leaves no room for another.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor; it is closed at once because only its number is
    // wanted.
    int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit tight = saved;
    // The soft limit is one above the highest number that may be handed out: with lowest at 9,
    // only 0 to 8 are allowed. The files loaded above took the lowest free numbers, so what the
    // purge closes lies below the limit and can be used again.
    tight.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    qv_dat_file* late = m_files.Load(qv_string("late"));
    // Restored before any check, since reporting a failure or a later test may need descriptors.
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_NE(late->Handle(), nullptr);
    EXPECT_EQ(m_files.Count(), 2u) << "the unheld files were purged, the held one stays";
    EXPECT_EQ(m_files.Get(qv_string("late")), late);
    EXPECT_NE(m_files.Get(qv_string("open0")), nullptr);
    m_files.Drop(qv_string("open0"), &holder);
}

TEST_F(DatFolder, LoadOfAMissingFileKeepsAnObjectThatDoesNotExist) {
    qv_dat_file* file = m_files.Load(qv_string("nowhere.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Exist(), 0);
    EXPECT_EQ(m_files.Count(), 1u);
    EXPECT_EQ(m_files.Load(qv_string("nowhere.txt")), file);
    EXPECT_EQ(Text(file->Path()), m_dir + "nowhere.txt");
}

// OpenDir works on the text of the path: "../" takes off the last part, so "a/b/" becomes "a/",
// and at the top it changes nothing. A name beginning with a slash replaces the current path, an
// empty one returns to the top, and a plain name like "b/" is appended.
TEST_F(DatFolder, OpenDirMovesTheCurrentSubfolder) {
    struct Case {
        char const* current;
        char const* dir;
        char const* expected;
    } cases[] = {
        {"", "../", ""},
        {"a/", "../", ""},
        {"a/b/", "../", "a/"},
        {"a/", "b/", "a/b/"},
        {"a/", "/abs/", "/abs/"},
        {"a/b/", "", ""},
    };
    for (auto const& c : cases) {
        m_files.CurrentDir(qv_string(c.current));
        m_files.OpenDir(qv_string(c.dir));
        EXPECT_EQ(Text(m_files.CurrentDir()), c.expected) << c.current << " + " << c.dir;
    }
}

TEST_F(DatFolder, ListingsOfFilesAndDirectories) {
    WriteFile(m_dir + "a.txt", "a");
    WriteFile(m_dir + ".hidden.txt", "h");
    mkdir((m_dir + "sub").c_str(), 0777);
    mkdir((m_dir + ".git").c_str(), 0777);
    EXPECT_EQ(Listing(false), (std::set<std::string>{"a.txt"}));
    // Directories carry a trailing slash, which lets a listed name go straight into OpenDir. The
    // parent entry and .git are listed, while .hidden.txt is left out of the file listing above.
    EXPECT_EQ(Listing(true), (std::set<std::string>{"../", ".git/", "sub/"}));

    m_files.OpenDir(qv_string("sub/"));
    WriteFile(m_dir + "sub/inner", "i");
    EXPECT_EQ(Listing(false), (std::set<std::string>{"inner"}));
    // OpenDir does not ask the disk: the path is now "sub/missing/", and both listings come back
    // empty, without even the "../" entry.
    m_files.OpenDir(qv_string("missing/"));
    EXPECT_TRUE(Listing(false).empty());
    EXPECT_TRUE(Listing(true).empty());
}

TEST_F(DatFolder, CreateDirRecursiveStopsAtTheLastSlash) {
    // With the recursive flag, what follows the last slash is taken as a file name, so a caller
    // can pass the path of a file it is about to write.
    EXPECT_EQ(m_files.CreateDir(qv_string((m_dir + "one/two/three").c_str()), true), 1);
    EXPECT_TRUE(Exists(m_dir + "one/two"));
    EXPECT_FALSE(Exists(m_dir + "one/two/three"));
    EXPECT_EQ(m_files.CreateDir(qv_string((m_dir + "single").c_str()), false), 1);
    // A directory that is already there gives 0, so the result says whether this call made it.
    EXPECT_EQ(m_files.CreateDir(qv_string((m_dir + "single").c_str()), false), 0);
}

TEST_F(DatFolder, DeleteRemovesFromDiskButKeepsAFileInUse) {
    WriteFile(m_dir + "held.txt", "h");
    WriteFile(m_dir + "loose.txt", "l");
    User holder;
    qv_dat_file* held = m_files.Grab(qv_string("held.txt"), &holder);
    // The handle must be open before the deletion, or the null handle expected below would prove
    // nothing.
    ASSERT_EQ(held->Open(qv_string("")), 1);
    m_files.Load(qv_string("loose.txt"));

    EXPECT_EQ(m_files.Delete(qv_string("held.txt")), 1);
    EXPECT_FALSE(Exists(m_dir + "held.txt"));
    EXPECT_EQ(m_files.Get(qv_string("held.txt")), held) << "kept for its user";
    EXPECT_EQ(held->Handle(), nullptr) << "but closed";

    EXPECT_EQ(m_files.Delete(qv_string("loose.txt")), 1);
    EXPECT_EQ(m_files.Get(qv_string("loose.txt")), nullptr);
    EXPECT_EQ(m_files.Delete(qv_string("loose.txt")), 0) << "already gone";
    m_files.Drop(qv_string("held.txt"), &holder);
    EXPECT_EQ(m_files.Count(), 0u);
}

TEST_F(DatFolder, CopyResults) {
    std::string big(5000, 'x');
    // The pattern of 26 letters shows a block that is lost, repeated or out of place: byte 4096
    // has to be 'o' (4096 % 26 = 14), not 'a' again.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    WriteFile(m_dir + "big.bin", big);
    WriteFile(m_dir + "plain", "p");

    EXPECT_EQ(m_files.Copy(qv_string("big.bin"), qv_string("deep/er/copy.bin")), 1);
    EXPECT_EQ(ReadFile(m_dir + "deep/er/copy.bin"), big);

    struct Case {
        char const* from;
        char const* to;
    } failures[] = {
        {"missing.bin", "x.bin"},       // no source
        {"big.bin", "plain/x.bin"},     // the target cannot be created
        {"big.bin", "big.bin"},         // onto itself: would empty the source
        {"deep", "deep-copy"},          // a directory is no file
    };
    for (auto const& c : failures)
        EXPECT_EQ(m_files.Copy(qv_string(c.from), qv_string(c.to)), 0) << c.from << " -> " << c.to;
    // None of the failures, above all the copy onto itself, may have touched the source, and a
    // missing source must not leave an empty target behind.
    EXPECT_EQ(ReadFile(m_dir + "big.bin"), big);
    EXPECT_FALSE(Exists(m_dir + "x.bin"));
}

TEST_F(DatFolder, CopyTreeCopiesDirectoriesButNeverIntoItself) {
    mkdir((m_dir + "tree").c_str(), 0777);
    mkdir((m_dir + "tree/sub").c_str(), 0777);
    // A dot directory belongs to the copy as well, although file listings leave dot names out.
    mkdir((m_dir + "tree/.meta").c_str(), 0777);
    WriteFile(m_dir + "tree/top.txt", "top");
    WriteFile(m_dir + "tree/sub/low.txt", "low");
    WriteFile(m_dir + "tree/.meta/info", "info");

    EXPECT_EQ(m_files.CopyTree(qv_string("tree"), qv_string("copy")), 1);
    EXPECT_EQ(ReadFile(m_dir + "copy/top.txt"), "top");
    EXPECT_EQ(ReadFile(m_dir + "copy/sub/low.txt"), "low");
    EXPECT_EQ(ReadFile(m_dir + "copy/.meta/info"), "info");

    // Copying into a part of the source would keep finding its own output. The refusal comes
    // before anything is created, as the next check shows.
    EXPECT_EQ(m_files.CopyTree(qv_string("tree"), qv_string("tree/sub/again")), 0);
    EXPECT_FALSE(Exists(m_dir + "tree/sub/again"));
    EXPECT_EQ(m_files.CopyTree(qv_string("tree/"), qv_string("tree")), 0);
    EXPECT_EQ(m_files.CopyTree(qv_string("tree/top.txt"), qv_string("single.txt")), 1);
    EXPECT_EQ(ReadFile(m_dir + "single.txt"), "top");
    EXPECT_EQ(m_files.CopyTree(qv_string("absent"), qv_string("nothing")), 0);

    WriteFile(m_dir + "blocker", "b");
    EXPECT_EQ(m_files.CopyTree(qv_string("tree"), qv_string("blocker/inside")), 0)
        << "a part that fails fails the whole";
}

TEST_F(DatFolder, DeleteTreeRemovesEverythingAndReportsTheFinalRmdir) {
    mkdir((m_dir + "outside").c_str(), 0777);
    WriteFile(m_dir + "outside/keep.txt", "keep");
    mkdir((m_dir + "tree").c_str(), 0777);
    mkdir((m_dir + "tree/sub").c_str(), 0777);
    mkdir((m_dir + "tree/.DAV").c_str(), 0777);
    WriteFile(m_dir + "tree/a.txt", "a");
    WriteFile(m_dir + "tree/._a.txt", "resource fork");
    WriteFile(m_dir + "tree/sub/.DS_Store", "x");
    WriteFile(m_dir + "tree/.DAV/lock", "l");
    // A link to a directory has to be removed as a link; descending into it would delete keep.txt
    // outside the tree.
    ASSERT_EQ(symlink((m_dir + "outside").c_str(), (m_dir + "tree/link").c_str()), 0);

    // rmdir succeeds only on an empty directory, so a result of 1 requires that the dot files,
    // which listings hide, and the nested directories went first.
    EXPECT_EQ(m_files.DeleteTree(qv_string("tree")), 1);
    EXPECT_FALSE(Exists(m_dir + "tree"));
    EXPECT_EQ(ReadFile(m_dir + "outside/keep.txt"), "keep") << "a link is never followed";

    EXPECT_EQ(m_files.DeleteTree(qv_string("tree")), 0) << "nothing of that name";
    WriteFile(m_dir + "lone.txt", "l");
    EXPECT_EQ(m_files.DeleteTree(qv_string("lone.txt")), 1);
    EXPECT_FALSE(Exists(m_dir + "lone.txt"));
}

TEST_F(DatFolder, RenameSaysWhetherTheFileMoved) {
    WriteFile(m_dir + "a.txt", "a");
    WriteFile(m_dir + "target.txt", "t");
    EXPECT_EQ(m_files.Rename(qv_string("a.txt"), qv_string("b.txt")), 1);
    EXPECT_EQ(ReadFile(m_dir + "b.txt"), "a");
    EXPECT_FALSE(Exists(m_dir + "a.txt"));

    EXPECT_EQ(m_files.Rename(qv_string("missing.txt"), qv_string("target.txt")), 0)
        << "an existing target is no success";
    EXPECT_EQ(m_files.Rename(qv_string("b.txt"), qv_string("no/dir/b.txt")), 0);
    EXPECT_TRUE(Exists(m_dir + "b.txt"));

    // From here on an object for b.txt is loaded. A successful rename has to carry the object's
    // path along, or it would go on naming a file that is gone.
    qv_dat_file* held = m_files.Load(qv_string("b.txt"));
    EXPECT_EQ(m_files.Rename(qv_string("b.txt"), qv_string("no/dir/b.txt")), 0);
    EXPECT_EQ(m_files.Rename(qv_string("b.txt"), qv_string("c.txt")), 1);
    EXPECT_EQ(Text(held->Path()), m_dir + "c.txt");
}

// Only a whole path component ".." is refused, so "..data" and "a..b/c" pass, while "a/.." fails
// even though it does not climb above the folder. With oneFile a slash is refused too, as
// "dir/file" shows. The empty name counts as confined, so a caller that needs a file must turn it
// away itself.
TEST(DatFolderNames, NamesFromOutsideStayInsideTheirFolder) {
    struct Case {
        char const* name;
        bool oneFile;
        int confined;
    } cases[] = {
        {"song.wav", true, 1},
        {"My Music/song.wav", false, 1},
        {"..data", true, 1},
        {"a..b/c", false, 1},
        {"/etc/passwd", false, 0},
        {"..", false, 0},
        {"../secret", false, 0},
        {"a/../../b", false, 0},
        {"a/..", false, 0},
        {"dir/file", true, 0},
        {"", true, 1},
    };
    for (auto const& c : cases)
        EXPECT_EQ(qv_dat_folder_base::IsConfined(qv_string(c.name), c.oneFile), c.confined)
            << c.name;
    EXPECT_EQ(qv_dat_folder_base::IsAbsolute(qv_string("/a")), 1);
    EXPECT_EQ(qv_dat_folder_base::IsAbsolute(qv_string("")), 0);
    EXPECT_EQ(qv_dat_folder_base::IsAbsolute(qv_string("a/")), 0);
}

}  // namespace
