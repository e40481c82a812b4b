// Script files: compiled from source, taken precompiled as text, read in place from the cooked
// file; the cook step and damaged cooked files.

#include "desc_fixture.h"

#include <gmLibrary.h>
#include <gmMachine.h>
#include <gmStreamBuffer.h>
#include <gmTableObject.h>

#include "data/qv_dat_entity.h"
#include "data/qv_dat_script.h"

using desc_test::DescriptionTest;
using desc_test::ReadFile;
using desc_test::Str;
using desc_test::WriteFile;

namespace {

// Adds to the description fixture a way to run a loaded script on the fixture's machine and to
// read back the globals it sets, so a test judges a library by its effect.
class ScriptTest : public DescriptionTest {
protected:
    // Runs the script's library at once; returns the machine's state, or -2 without a library.
    int Run(qv_dat_script* script)
    {
        // Checked first because the library is dereferenced below. Tests compare with -2 to tell a
        // script without a library from one the machine was given.
        if (!script->Stream())
            return -2;
        return Machine()->ExecuteLib(*script->Stream(), nullptr, true, "test");
    }

    // A global that is unset or holds no int reads as 0, so the tests expect non-zero values such
    // as 42 and 7.
    int GlobalInt(char const* name) { return Machine()->GetGlobals()->Get(Machine(), name).GetIntSafe(); }
};

}  // namespace

TEST_F(ScriptTest, SourceIsCompiledAtLoad)
{
    qv_dat_script* tool = qv::data.Scripts().Load(qv_string("tool"));
    ASSERT_NE(tool->Stream(), nullptr);
    EXPECT_EQ(tool->Compiled(), 0);
    EXPECT_EQ(tool->CookedBuffer(), nullptr);
    Run(tool);
    EXPECT_EQ(GlobalInt("toolValue"), 42);
    // The data-URL prefix left the source before it was compiled.
    EXPECT_STREQ(Machine()->GetGlobals()->Get(Machine(), "toolName").GetCStringSafe(), "hammer");
    EXPECT_EQ(Str(tool->Source()).find("ent://"), std::string::npos);

    qv_dat_ressources& r = tool->Ressources();
    ASSERT_EQ(r.SceneCount(), 1);
    EXPECT_EQ(Str(r.SceneName(0)), "bonus");
    ASSERT_EQ(r.EntityCount(), 1);
    // Pointer equality: the manifest refers to the same entity object that the entity manager
    // hands out, not to a second one.
    EXPECT_EQ(r.Entity(0), qv::data.Entities().Get(qv_string("base")));
    EXPECT_EQ(r.User(), nullptr);
}

TEST_F(ScriptTest, CompileErrorsReachTheLog)
{
    ClearLog();
    qv_dat_script* broken = qv::data.Scripts().Load(qv_string("broken"));
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(AllMessages().find("line 2"), std::string::npos)
        << AllMessages();
    // The order of the two conditions matters: Run gives -2 when there is no library, and the
    // short circuit then keeps Stream() from being dereferenced as null.
    EXPECT_EQ(Run(broken) == -2 || broken->Stream()->GetSize() == 0, true);
}

TEST_F(ScriptTest, PrecompiledLibraryKeptAsText)
{
    gmStreamBufferDynamic library;
    {
        // A separate machine compiles without running, so "pre" is not set on the fixture's
        // machine until Run. The bytes lie in the stream and outlive this compiler.
        gmMachine compiler;
        ASSERT_EQ(compiler.CompileStringToLib("global pre = 7;", library), 0);
    }
    std::string text = gmLibraryToText(library);
    WriteFile(Data("scripts/pre"), "<s compiled=\"1\"><code>" + text + "</code></s>");
    WriteFile(Data("scripts/junk"), "<s compiled=\"1\"><code>not a library</code></s>");
    WriteFile(Data("scripts/odd"), "<s compiled=\"2\"><code>global x = 1;</code></s>");

    qv_dat_script* pre = qv::data.Scripts().Load(qv_string("pre"));
    EXPECT_EQ(pre->Compiled(), 1);
    EXPECT_EQ(Str(pre->Source()), "");
    ASSERT_NE(pre->Stream(), nullptr);
    // Turning the library into text and back must lose no bytes, so the decoded size equals that
    // of the compiled stream.
    EXPECT_EQ(pre->Stream()->GetSize(), library.GetSize());
    Run(pre);
    EXPECT_EQ(GlobalInt("pre"), 7);

    // Bytes that are no library are refused by the machine, not run.
    qv_dat_script* junk = qv::data.Scripts().Load(qv_string("junk"));
    // Loading does not judge the bytes. This must be asserted before the run, since Run's own -2
    // would also pass the "less than 0" check without the machine being asked.
    ASSERT_NE(junk->Stream(), nullptr);
    EXPECT_LT(Run(junk), 0);
    // The mark compiled="2" yields no library even though the code beside it is valid source.
    EXPECT_EQ(qv::data.Scripts().Load(qv_string("odd"))->Stream(), nullptr);

    // Without source there is nothing to cook.
    ClearLog();
    qv::data.Scripts().Cook(qv_string("pre"));
    EXPECT_FALSE(std::filesystem::exists(Cooked("scripts/pre")));
    EXPECT_EQ(AllMessages().find("Cooking Script"), std::string::npos);
}

TEST_F(ScriptTest, CookedScriptRunsInPlace)
{
    ClearLog();
    qv::data.Scripts().Cook(qv_string("tool"));
    EXPECT_EQ(CountMessages("Cooking Script " + Cooked("scripts/tool") + "\n"), 1);
    // Cooking a script also cooks the scene and the entity named in its manifest.
    EXPECT_TRUE(std::filesystem::exists(Cooked("scenes/bonus")));
    EXPECT_TRUE(std::filesystem::exists(Cooked("entities/base")));

    std::string bytes = ReadFile(Cooked("scripts/tool"));
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 2), "QV");
    // The library size follows the magic as four bytes, lowest first: 10 02 00 00 gives 16 + 512 =
    // 528. The unsigned casts stop a byte of 0x80 or more from being sign-extended into the higher
    // ones.
    unsigned int size = (unsigned char)bytes[2] | (unsigned char)bytes[3] << 8 |
                        (unsigned char)bytes[4] << 16 | (unsigned int)(unsigned char)bytes[5] << 24;
    // Six bytes of header, the library, a two-byte count with "bonus" and its NUL, a two-byte
    // count with "base" and its NUL, then eight zero bytes: 29 bytes besides the library.
    ASSERT_EQ(bytes.size(), 6u + size + 2 + 6 + 2 + 5 + 8);
    EXPECT_EQ(bytes.substr(6, 4), "QSL1");
    EXPECT_EQ(bytes[6 + 6] & 1, 0);  // compiled without debug data
    // The literals are split because a hex escape would swallow the "b" that follows it. The
    // length 15 is given because the text holds NULs.
    EXPECT_EQ(bytes.substr(6 + size), std::string("\x01\x00" "bonus\0" "\x01\x00" "base\0", 15) +
                                          std::string(8, '\0'));

    PurgeAll();
    PointFolders(m_root + "/cook/iphone/");
    qv_dat_script* cooked = qv::data.Scripts().Load(qv_string("tool"));
    EXPECT_NE(cooked->CookedBuffer(), nullptr);  // the library is read where it lies
    ASSERT_NE(cooked->Stream(), nullptr);
    // The stream ends where the library ends; the manifest behind it is not part of it.
    EXPECT_EQ(cooked->Stream()->GetSize(), size);
    Run(cooked);
    EXPECT_EQ(GlobalInt("toolValue"), 42);
    EXPECT_EQ(Str(cooked->Ressources().SceneName(0)), "bonus");
    EXPECT_EQ(Str(cooked->Ressources().Entity(0)->Name()), "base");

    // A reload reads the file again while the last load's buffer is still held: letting that
    // buffer go must not close the file just opened.
    qv_string const path = cooked->Path();
    ASSERT_EQ(cooked->Load(path), 1);
    ASSERT_NE(cooked->Stream(), nullptr);
    EXPECT_EQ(cooked->Stream()->GetSize(), size);
    // The first run left 42 here. Without the reset the check below would pass even if the
    // reloaded library never ran.
    Machine()->GetGlobals()->Set(Machine(), "toolValue", gmVariable(0));
    Run(cooked);
    EXPECT_EQ(GlobalInt("toolValue"), 42);
    EXPECT_EQ(Str(cooked->Ressources().Entity(0)->Name()), "base");
}

TEST_F(ScriptTest, CookingSkipsANewerCookedFileButStillCooksTheManifest)
{
    qv::data.Scripts().Cook(qv_string("tool"));
    PurgeAll();
    // The script's cooked file stays and is newer than its source, while its scene's is gone, so
    // the second cook has work in the manifest alone.
    std::filesystem::remove(Cooked("scenes/bonus"));
    ClearLog();
    qv::data.Scripts().Cook(qv_string("tool"));
    EXPECT_EQ(CountMessages("Cooking Script " + Cooked("scripts/tool") + "\n"), 0);
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/bonus") + "\n"), 1);
}

TEST_F(ScriptTest, DamagedCookedScriptsAreRefused)
{
    qv::data.Scripts().Cook(qv_string("tool"));
    std::string const whole = ReadFile(Cooked("scripts/tool"));
    PurgeAll();
    std::vector<std::string> damaged;
    // Cuts start at 2 so that the magic survives and the file still counts as cooked. They go byte
    // by byte through the header and near the end, where the manifest and the zero bytes lie, and
    // in steps of 7 through the library between.
    for (size_t n = 2; n < whole.size(); n += (n < 12 || n > whole.size() - 24) ? 1 : 7)
        damaged.push_back(whole.substr(0, n));
    std::string big = whole;
    // The highest byte of the size field: the library now claims over two billion bytes, far more
    // than the file holds.
    big[5] = '\x7F';
    damaged.push_back(big);
    // A single surplus byte is damage too: the parts must fill the file exactly.
    damaged.push_back(whole + "x");
    for (std::string const& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        WriteFile(Data("scripts/cut"), bytes);
        ClearLog();
        qv_dat_script* cut = qv::data.Scripts().Load(qv_string("cut"));
        // Refusal is total: even a cut behind an intact library leaves neither a stream nor
        // entities.
        EXPECT_EQ(cut->Stream(), nullptr);
        EXPECT_EQ(cut->Ressources().EntityCount(), 0);
        EXPECT_EQ(CountMessages("damaged cooked script refused: cut\n"), 1);
        // The rounds share one name, so the object is dropped before the next damaged file is
        // loaded under it.
        PurgeAll();
    }
}
