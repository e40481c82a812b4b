// The registration of the 62 engine types under their class names and fixed numbers, and the
// members every script object and list shows to scripts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/qv_list.h"
#include "core/qv_script.h"
#include "core/qv_vector.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_script.h"
#include "temp_folder.h"
#include "log_capture.h"
#include "script_code.h"
#include "script/qv_scr_types.h"

namespace {

// Checks how engine objects appear to scripts: their type numbers and names, the members they
// share, and how long they live. Most tests store a C++ object's script side in a field of the
// holder, run code with the holder as `this`, and read the results back from its fields. Deletion
// comes in steps, with an object first marked and later removed by its list's update, and the
// tests look at both stages. The last test follows one vector from the pool and back.
TEST(TypeRegistrationTest, EveryEngineTypeHasItsFixedNumberAndClassName) {
    qv_test::LogCapture log;
    qv_script host;
    gmMachine* machine = host.Machine();
    EXPECT_STREQ("gmState", machine->GetTypeName(6));
    // The machine's own types end with gmState at 6, so the engine's start at 7.
    int expected = 7;
    for (qv::script_type const& type : qv::kScriptTypes) {
        SCOPED_TRACE(type.name);
        EXPECT_EQ(expected++, type.number);
        EXPECT_STREQ(type.name, machine->GetTypeName(type.number));
    }
    // 7 + 62 = 69, which shows that the loop met all 62 types. The machine's total of 69 below
    // then covers numbers 0 to 68, with nothing registered beyond them.
    EXPECT_EQ(69, expected);
    EXPECT_STREQ("qv_list", machine->GetTypeName(7));
    EXPECT_STREQ("qv_vector", machine->GetTypeName(30));
    EXPECT_STREQ("qv_dat_video", machine->GetTypeName(68));
    EXPECT_EQ(69, machine->GetNumTypes());
    EXPECT_FALSE(log.Contains("instead of"));
}

// Borrows the number of an engine type, so messages call a piece by that type's name: a missing
// element is reported as a qv_timer.
struct Piece : qv_scr_object {
    static const int typeID = 40;
    int TypeID() override { return typeID; }
};

struct Holder : qv_scr_object {
    int TypeID() override { return 22; }
};

class ScriptMembersTest : public ::testing::Test {
protected:
    void SetUp() override { pieces.Create(&holder); }
    // Works from the inside out: the elements, then their list, then the holder that the list was
    // created with.
    void TearDown() override {
        pieces.DeleteAllElements();
        pieces.Delete();
        holder.Delete();
    }
    // A failed ASSERT_TRUE leaves only this helper, so the calling test still runs its remaining
    // checks.
    void Run(char const* source) { ASSERT_TRUE(qv_test::RunCode(holder, source)) << log.Text(); }
    gmVariable Field(char const* name) { return qv_test::Field(holder, name); }

    // Members are destroyed in reverse order, so the log outlives the host, and the host outlives
    // the objects that use its machine.
    qv_test::LogCapture log;
    qv_script host;
    Holder holder;
    qv_list<Piece> pieces;
};

TEST_F(ScriptMembersTest, NameUpdateAndOwnFieldsAreMembersOfEveryObject) {
    holder.Name(qv_string("boss"));
    // Update accepts a function or the name of one: "Tick" reads back as the function itself, and
    // 5 clears it to null. A Name that is not a string is logged and dropped, so "chief" stays.
    Run("this.seen = this.Name; this.Name = \"chief\"; this.Name = 3;"
        "this.Tick = function() { this.ticked = 1; }; this.Update = \"Tick\";"
        "this.byName = this.Update; this.Update = 5; this.cleared = this.Update;"
        "this.Update = this.Tick; this.own = { 1 };");
    EXPECT_STREQ("boss", Field("seen").GetCStringSafe(""));
    EXPECT_FALSE(holder.Name() != qv_string("chief"));
    EXPECT_TRUE(log.Contains("Name require a string"));
    EXPECT_TRUE(Field("byName").IsFunction());
    EXPECT_TRUE(Field("cleared").IsNull());
    EXPECT_NE(nullptr, Field("own").GetTableObjectSafe());
    holder.Update();
    EXPECT_EQ(1, Field("ticked").GetIntSafe());
}

TEST_F(ScriptMembersTest, ListsCreateFindAndMarkTheirElementsFromScripts) {
    gmVariable key(host.Machine()->AllocStringObject("pieces"));
    gmVariable list(pieces.User());
    holder.SetVariable(key, list);
    // Creating "left" twice gives the same element, so the count stays at 1. Delete only marks the
    // element, which is why it is still in the list afterwards.
    Run("p = this.pieces.Create(\"left\"); this.same = this.pieces.Create(\"left\") == p;"
        "this.dot = this.pieces.left == p; this.index = this.pieces[\"left\"] == p;"
        "this.missing = this.pieces[\"nobody\"]; this.pieces.Delete(\"left\");");
    EXPECT_EQ(1u, pieces.Count());
    EXPECT_EQ(1, Field("same").GetIntSafe());
    EXPECT_EQ(1, Field("dot").GetIntSafe());
    EXPECT_EQ(1, Field("index").GetIntSafe());
    EXPECT_TRUE(pieces.Get(0u)->m_deletePending);
    EXPECT_TRUE(log.Contains("qv_timer \"nobody\" not found in qv_list\n")) << log.Text();

    log.Clear();
    Run("this.pieces.Create(3);");
    EXPECT_TRUE(log.Contains("expecting param 0 as string")) << log.Text();
    EXPECT_EQ(1u, pieces.Count());
}

TEST_F(ScriptMembersTest, DeletedObjectsAreUnreachable) {
    Piece* piece = pieces.Create(qv_string("p"), nullptr);
    gmVariable key(host.Machine()->AllocStringObject("piece"));
    gmVariable user(piece->User());
    holder.SetVariable(key, user);
    // Marking alone does not remove the piece; the list's Update does. The holder's field still
    // refers to it afterwards, so the script reads null and its write is logged, without ending
    // the script.
    piece->m_deletePending = true;
    pieces.Update();
    Run("this.after = this.piece.Name; this.piece.Name = \"x\";");
    EXPECT_TRUE(Field("after").IsNull());
    EXPECT_TRUE(log.Contains("Pointer is NULL"));
}

TEST_F(ScriptMembersTest, FoldersGiveTheirFileOfANameLoadedOnFirstUse) {
    std::string path = qv_test::FreshFolder("script-folder");
    {
        // The inner block closes the stream, so the whole file is on disk before the folder loads
        // it.
        std::ofstream out(path + "intro");
        out << "<s><code>this.x = 1;</code></s>";
    }
    qv_dat_folder<qv_dat_script> scripts;
    scripts.Create(nullptr);
    scripts.Path(qv_string(path.c_str()));
    gmVariable key(host.Machine()->AllocStringObject("scripts"));
    gmVariable folder(scripts.User());
    holder.SetVariable(key, folder);
    // The first use of the name creates the entry and the second finds it, so the count is 1. An
    // index that is a number gives back the folder itself.
    Run("this.file = this.scripts[\"intro\"]; this.again = this.scripts[\"intro\"] == this.file;"
        "this.itself = this.scripts[3] == this.scripts;");
    ASSERT_EQ(1u, scripts.Count());
    EXPECT_EQ(scripts.Get(0u)->User(), Field("file").GetUserObjectSafe());
    EXPECT_EQ(1, Field("again").GetIntSafe());
    EXPECT_EQ(1, Field("itself").GetIntSafe());
    scripts.DeleteAllElements();
    // The qualified name calls the list's own Delete, whatever the folder class declares under
    // that name.
    scripts.qv_list<qv_dat_script>::Delete();
}

// Scripts own the vectors they hold: collecting a dropped one gives its block back to the pool.
TEST(VectorOwnershipTest, CollectedVectorsReturnToThePool) {
    qv_test::LogCapture log;
    qv_script host;
    unsigned int freeBefore = qv_vector::pool.Count();
    qv_vector* vector = new qv_vector(1, 2, 3, 0);
    EXPECT_FALSE(vector->m_engineOwned);
    // The pool counts free blocks, so one allocation lowers the count by one.
    EXPECT_EQ(freeBefore - 1, qv_vector::pool.Count());
    gmUserObject* user = vector->User();
    // No hold is placed on the script object, so nothing has to be released before it can be
    // collected.
    EXPECT_EQ(0, host.Machine()->GetHoldCount(user));
    // What C++ allocates stays rooted until the next step.
    host.Update();
    host.Machine()->CollectGarbage(true);
    EXPECT_EQ(freeBefore, qv_vector::pool.Count());
}

}  // namespace
