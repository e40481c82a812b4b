// Data files: the facts Path() finds, opening, creating, reading and writing, renaming inside
// a folder, the age test of cooking, and sharing by users with live code reaching each of them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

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

// Sets access and modification time alike, in whole seconds.
void SetTime(std::string const& path, time_t when) {
    utimbuf times = {when, when};
    utime(path.c_str(), &times);
}

// A null text becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string Text(qv_string const& text) {
    char const* bytes = text;
    return bytes ? bytes : "";
}

// A user that records the order in which live code reaches it.
class Recorder : public qv_scr_object {
public:
    Recorder(char id, std::string* order) : m_id(id), m_order(order) {}
    int TypeID() override { return 22; }
    // Adds its letter to a string shared by the test's users, so the string spells the order of
    // the calls. It must outlive them.
    void LiveUpdate(qv_dat_code*) override { *m_order += m_id; }

private:
    char m_id;
    std::string* m_order;
};

TEST(DatFile, PathFindsTheFactsOfFilesAndDirectories) {
    std::string folder = qv_test::FreshFolder("file-path");
    WriteFile(folder + "five.txt", "12345");
    mkdir((folder + "dir").c_str(), 0777);

    qv_dat_file file(nullptr);
    EXPECT_EQ(file.Path(qv_string((folder + "five.txt").c_str())), 1);
    EXPECT_EQ(file.Exist(), 1);
    EXPECT_EQ(file.Size(), 5u);
    EXPECT_EQ(file.IsDirectory(), 0);

    // Trailing slashes are dropped before stat is asked.
    EXPECT_EQ(file.Path(qv_string((folder + "dir//").c_str())), 1);
    EXPECT_EQ(Text(file.Path()), folder + "dir");
    EXPECT_EQ(file.IsDirectory(), 1);
    EXPECT_EQ(file.Size(), 0u);
    // An empty name means the stored path, here the directory. Opening fails, but the facts found
    // by Path stay as they were.
    EXPECT_EQ(file.Open(qv_string("")), 0) << "a directory has no handle";
    EXPECT_EQ(file.Handle(), nullptr);
    EXPECT_EQ(file.Exist(), 1);

    // A missing path keeps the old facts but says it does not exist.
    EXPECT_EQ(file.Path(qv_string((folder + "missing").c_str())), 0);
    EXPECT_EQ(file.Exist(), 0);
    // The 1 is left over from the directory asked about before, so the other facts only mean
    // something while Exist is 1.
    EXPECT_EQ(file.IsDirectory(), 1);
}

TEST(DatFile, EmptyPathKeepsTheStoredOne) {
    qv_dat_file fresh(nullptr);
    // An empty path returns 1 and sets Exist even on an object that never had a path. The result
    // alone does not prove that there is a file: Open still fails.
    EXPECT_EQ(fresh.Path(qv_string("")), 1);
    EXPECT_EQ(fresh.Exist(), 1);
    EXPECT_EQ(Text(fresh.Path()), "");
    EXPECT_EQ(fresh.Open(qv_string("")), 0);
    EXPECT_EQ(fresh.Handle(), nullptr);

    std::string folder = qv_test::FreshFolder("file-reopen");
    WriteFile(folder + "a.txt", "abc");
    qv_dat_file file(nullptr);
    ASSERT_EQ(file.Open(qv_string((folder + "a.txt").c_str())), 1);
    // Close lets go of the handle but keeps the path, which is what the empty name below relies
    // on.
    file.Close();
    EXPECT_EQ(file.Open(qv_string("")), 1) << "re-opens the stored path";
    qv_string text;
    EXPECT_EQ(file.Read(text), 3);
    EXPECT_EQ(Text(text), "abc");
}

// An opened file is read whole straight from its descriptor or piece by piece as a stream, and
// every later use of it (stream reads, position, truncation) goes on from where the reads left.
TEST(DatFile, OpenFindsTheFactsAndTheFileReadsOnInEveryWay) {
    std::string folder = qv_test::FreshFolder("file-open");
    WriteFile(folder + "six.txt", "abcdef");
    mkdir((folder + "dir").c_str(), 0777);

    qv_dat_file file(nullptr);
    // Open finds the facts by itself, without a call to Path before it: a directory exists and is
    // known as one, yet is not opened.
    EXPECT_EQ(file.Open(qv_string((folder + "dir").c_str())), 0);
    EXPECT_EQ(file.Exist(), 1);
    EXPECT_EQ(file.IsDirectory(), 1);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open(qv_string((folder + "missing").c_str())), 0);
    EXPECT_EQ(file.Exist(), 0);
    EXPECT_FALSE(file.IsOpen());

    ASSERT_EQ(file.Open(qv_string((folder + "six.txt").c_str())), 1);
    EXPECT_EQ(file.Exist(), 1);
    EXPECT_EQ(file.IsDirectory(), 0);
    EXPECT_EQ(file.Size(), 6u);
    EXPECT_NE(file.ModificationTime(), 0u);
    // One byte more than is ever read. It stays zero, so the three bytes read can be compared as a
    // C string.
    char piece[4] = {};
    // Takes the first three of six bytes from the descriptor. The stream read after it has to
    // continue at offset 3 and end at 6, where a further read gives 0.
    EXPECT_EQ(file.ReadWhole(piece, 3), 3u);
    EXPECT_STREQ(piece, "abc");
    EXPECT_EQ(file.Read(piece, 3), 3u);
    EXPECT_STREQ(piece, "def");
    EXPECT_EQ(file.Pos(), 6);
    EXPECT_EQ(file.Read(piece, 3), 0u);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());

    ASSERT_EQ(file.Open(qv_string((folder + "six.txt").c_str())), 1);
    // Asking for the handle turns the file into a stream, so from here on ReadWhole has to read
    // through it as well.
    ASSERT_NE(file.Handle(), nullptr);
    struct stat facts;
    ASSERT_EQ(fstat(fileno(file.Handle()), &facts), 0);
    EXPECT_EQ(facts.st_size, 6);
    EXPECT_EQ(file.ReadWhole(piece, 2), 2u) << "a stream reads on through stdio";
    EXPECT_EQ(std::string(piece, 2), "ab");
    file.Close();

    ASSERT_EQ(file.Open(qv_string((folder + "six.txt").c_str())), 1);
    // Called before any read or handle is asked for. Without the truncation the file would end up
    // as "xbcdef".
    file.Clear();
    EXPECT_EQ(file.Write("x", 1), 1);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(folder + "six.txt"), "x") << "Clear of a file just opened truncates it";
}

TEST(DatFile, CreateMakesMissingDirectoriesAndWritesReadBack) {
    std::string folder = qv_test::FreshFolder("file-create");
    std::string path = folder + "one/two/three.bin";
    qv_dat_file file(nullptr);
    ASSERT_EQ(file.Create(qv_string(path.c_str())), 1);
    EXPECT_EQ(file.Exist(), 1);
    EXPECT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(path), "hello world");

    ASSERT_EQ(file.Open(qv_string(path.c_str())), 1);
    // The conversion reads the whole file into a new zero-terminated array, which the caller owns
    // and must free with delete[].
    char* all = file;
    EXPECT_STREQ(all, "hello world");
    delete[] all;
    // The read above left the position at 11. Clear has to move it back to the start as well as
    // truncate, or the "x" would land at offset 11 behind a gap of zeros.
    file.Clear();
    EXPECT_EQ(file.Write("x", 1), 1);
    file.Close();
    EXPECT_EQ(ReadFile(path), "x") << "Clear truncates";

    EXPECT_EQ(file.Read(nullptr, 4), 0u) << "no handle, nothing read";
    EXPECT_EQ(file.Write("y", 1), 0);
}

TEST(DatFile, CreateFailsWhereNoDirectoryCanBeMade) {
    std::string folder = qv_test::FreshFolder("file-create-fail");
    // A plain file stands where Create would need a directory, so the path cannot be made.
    WriteFile(folder + "plain", "not a directory");
    qv_dat_file file(nullptr);
    EXPECT_EQ(file.Create(qv_string((folder + "plain/inside.txt").c_str())), 0);
    EXPECT_EQ(file.Exist(), 0);
    EXPECT_EQ(file.Handle(), nullptr);
}

TEST(DatFile, IsPosteriorComparesTheStoredModificationTime) {
    std::string folder = qv_test::FreshFolder("file-posterior");
    WriteFile(folder + "source", "s");
    WriteFile(folder + "older", "o");
    WriteFile(folder + "same", "s");
    WriteFile(folder + "newer", "n");
    // The times lie one second apart, the smallest step SetTime can make, so the comparison is
    // tested right at its edge.
    SetTime(folder + "source", 2000000000);
    SetTime(folder + "older", 1999999999);
    SetTime(folder + "same", 2000000000);
    SetTime(folder + "newer", 2000000001);
    qv_dat_file file(nullptr);
    file.Path(qv_string((folder + "source").c_str()));
    struct Case {
        char const* other;
        // Only a strictly later source counts: an equal time gives 0. A missing file gives 1, as
        // if it were older than any source.
        int expected;
    } cases[] = {{"older", 1}, {"same", 0}, {"newer", 0}, {"missing", 1}};
    for (auto const& c : cases)
        EXPECT_EQ(file.IsPosterior(qv_string((folder + c.other).c_str())), c.expected) << c.other;
    // The time found by the last Path counts, not a fresh one.
    SetTime(folder + "source", 1000);
    // The file on disk now dates from 1000 and would count as older. The stored time is still
    // 2000000000, later than 1999999999, so the answer stays 1.
    EXPECT_EQ(file.IsPosterior(qv_string((folder + "older").c_str())), 1);
}

TEST(DatFile, RenameInsideItsFolderSucceedsOrChangesNothing) {
    std::string folder = qv_test::FreshFolder("file-rename");
    WriteFile(folder + "old.txt", "data");
    qv_dat_folder<qv_dat_file> files;
    files.Path(qv_string(folder.c_str()));
    // Loaded through its folder, the file has a name relative to that folder, and Name with an
    // argument renames it there.
    qv_dat_file* file = files.Load(qv_string("old.txt"));
    ASSERT_EQ(file->Exist(), 1);

    // The rename fails because the target directory does not exist and is not made. Name and path
    // must only change once the rename on disk has worked, or the object would point at a file
    // that is not there.
    EXPECT_EQ(file->Name(qv_string("missing-dir/new.txt")), 0);
    EXPECT_EQ(Text(file->Name()), "old.txt");
    EXPECT_EQ(Text(file->Path()), folder + "old.txt");
    EXPECT_TRUE(Exists(folder + "old.txt"));

    EXPECT_EQ(file->Name(qv_string("new.txt")), 1);
    EXPECT_EQ(Text(file->Name()), "new.txt");
    EXPECT_EQ(Text(file->Path()), folder + "new.txt");
    EXPECT_EQ(ReadFile(folder + "new.txt"), "data");
    EXPECT_FALSE(Exists(folder + "old.txt"));
    files.Purge();
}

TEST(DatFile, UsersHoldTheFileOnePerGrab) {
    std::string order;
    Recorder a('A', &order), b('B', &order);
    qv_dat_file file(nullptr);
    EXPECT_EQ(file.InUse(), 0);
    EXPECT_EQ(file.Grab(&a), &a);
    file.Grab(&a);
    // Each Grab counts by itself, so the first Drop takes away one of two and the file stays in
    // use. Dropping b, which never grabbed it, changes nothing, and the last Drop empties the
    // list.
    file.Drop(&a);
    EXPECT_EQ(file.InUse(), 1) << "grabbed twice, dropped once";
    file.Drop(&b);
    EXPECT_EQ(file.Users().Count(), 1u) << "an unlisted user leaves the list alone";
    file.Drop(&a);
    EXPECT_EQ(file.Users().Count(), 0u);
}

TEST(DatFile, LiveUpdateReachesUsersLastToFirstAndResumesThem) {
    std::string order;
    Recorder a('A', &order), b('B', &order), c('C', &order);
    qv_dat_file file(nullptr);
    file.Grab(&a);
    file.Grab(&b);
    file.Grab(&c);
    file.LiveUpdate(nullptr);
    // The users grabbed in the order A, B, C and are reached from the end of the list backwards.
    EXPECT_EQ(order, "CBA");
    // Reaching a user also sets its m_resume, which LiveUpdate does itself, since the Recorder's
    // own method only adds a letter.
    EXPECT_TRUE(a.m_resume && b.m_resume && c.m_resume);
    // Every Grab gets its Drop while the file and its users all still exist.
    file.Drop(&a);
    file.Drop(&b);
    file.Drop(&c);
}

}  // namespace
