// Code blocks: compiling source into a library that runs on its object, reporting compile errors
// with file and line (by the loader before the network service exists, through the debugger
// after), the cooked form, and refusal of a cooked size that the data does not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qv_buffer.h"
#include "core/qv_filebuffer.h"
#include "core/qv_script.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_file.h"
#include "data/qv_dat_xml.h"
#include "log_capture.h"
#include "script_code.h"
#include "network/qv_network.h"
#include "temp_folder.h"

namespace {

// Gives code blocks the least they need to run on: a script object with a type number and nothing
// else.
struct Owner : qv_scr_object {
    int TypeID() override { return 13; }
};

class DatCodeTest : public ::testing::Test {
protected:
    // The name matters to the error test: a compile report names the owner's file, so "hero.xml"
    // is what it must find there.
    void SetUp() override { owner.Name(qv_string("hero.xml")); }
    void TearDown() override { owner.Delete(); }
    gmVariable Field(char const* name) { return qv_test::Field(owner, name); }

    // The order of these members counts. C++ destroys them from last to first, so owner goes
    // before host and log outlives both. TearDown calls owner.Delete() before any of them is gone.
    qv_test::LogCapture log;
    qv_script host;
    Owner owner;
};

TEST_F(DatCodeTest, CompiledBlockRunsOnItsObject) {
    qv_dat_code code(&owner, "code");
    EXPECT_FALSE(code.HasCode());
    qv_string source("this.speed = 3 * 4;");
    code.Load(source);
    ASSERT_TRUE(code.HasCode());
    owner.LoadCodeData(&code);
    EXPECT_EQ(12, Field("speed").GetIntSafe());
    // An empty block runs nothing.
    qv_dat_code empty(&owner, "code");
    owner.LoadCodeData(&empty);
    // A null block must be accepted as well. Neither call has an expectation of its own: that both
    // return is the check.
    owner.LoadCodeData(nullptr);
}

TEST_F(DatCodeTest, CompileErrorsAreReportedWithFileAndLineInSixWrites) {
    // Each pass builds its own network object. In the first pass it is never created, so the
    // report has to come from the loader; in the second it is created before the compile.
    for (bool withNetwork : {false, true}) {
        SCOPED_TRACE(withNetwork ? "through the debugger" : "by the loader");
        qv_network network;
        if (withNetwork) network.Create(nullptr);
        log.Clear();
        qv_dat_code code(&owner, "code");
        // The first line is valid and the error stands on the second, so the "2" expected below
        // has to be a counted line and not a fixed one.
        qv_string source("this.a = 1;\nthis.b = ;\n");
        code.Load(source);
        std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(6u, messages.size()) << log.Text();
        EXPECT_EQ("file ", messages[0]);
        EXPECT_EQ("hero.xml", messages[1]);
        EXPECT_EQ(" : line ", messages[2]);
        EXPECT_EQ("2", messages[3]);
        EXPECT_EQ("\n", messages[4]);
        EXPECT_FALSE(messages[5].empty());
        EXPECT_FALSE(code.HasCode());
        network.Delete();
    }
    log.Clear();
    // With neither an owner nor an element name the report keeps its shape: the write for the file
    // name still happens, with an empty text. The size check before it guards the access to index
    // 1.
    qv_dat_code anonymous(nullptr, nullptr);
    qv_string bad("x = ;");
    anonymous.Load(bad);
    ASSERT_GE(log.Messages().size(), 2u);
    EXPECT_EQ("", log.Messages()[1]);
}

// Each report holds its own compile's message alone, and compiling leaves the host's log and
// state as they were.
TEST_F(DatCodeTest, AReportHoldsOnlyItsOwnCompilesMessage) {
    gmMachine* machine = host.Machine();
    // Stands in the host machine's log before any compile, so the end of the test can tell whether
    // a compile removed it, added to it or copied it into a report.
    machine->GetLog().LogEntry("the host's own entry");
    std::vector<std::string> reports;
    for (char const* text : {"this.a = ;", "\n\nthis.b = (;"}) {
        log.Clear();
        qv_dat_code code(&owner, "code");
        qv_string source(text);
        code.Load(source);
        ASSERT_EQ(6u, log.Messages().size()) << log.Text();
        reports.push_back(log.Messages()[5]);
    }
    // The log is cleared at the start of each pass, so it now holds the second report alone, and
    // index 3 is its line number.
    EXPECT_EQ(log.Messages()[3], "3");
    for (std::string const& report : reports) EXPECT_EQ(std::string::npos, report.find("host's own"));
    EXPECT_EQ(std::string::npos, reports[1].find("line 1:")) << reports[1];
    // GetEntry starts at the oldest entry while this flag is true and clears it, so the second
    // call moves on. Null there proves that the host's entry is the only one.
    bool first = true;
    EXPECT_STREQ("the host's own entry\n", machine->GetLog().GetEntry(first));
    EXPECT_EQ(nullptr, machine->GetLog().GetEntry(first));
    machine->GetLog().Reset();
}

// One block loaded on many objects runs on each with `this` bound to it, and new source
// replaces what every object gets next.
TEST_F(DatCodeTest, OneBlockRunsOnEveryObjectThatLoadsIt) {
    qv_dat_code code(&owner, "code");
    qv_string source("this.count = 1; this.Mine = function() { return this.count; };");
    code.Load(source);
    Owner other;
    owner.LoadCodeData(&code);
    other.LoadCodeData(&code);
    gmVariable one(gmint32(5));
    gmVariable key(host.Machine()->AllocStringObject("count"));
    // Set after the block ran, so it replaces the 1 that the block stored. Mine then has to give 1
    // on owner and 5 on other, which it can only do by reading `this` of the object it is called
    // on.
    other.SetVariable(key, one);
    gmVariable result;
    EXPECT_EQ(1, owner.CallFunction("Mine", &result, nullptr, false));
    EXPECT_EQ(1, result.GetIntSafe());
    EXPECT_EQ(1, other.CallFunction("Mine", &result, nullptr, false));
    EXPECT_EQ(5, result.GetIntSafe());
    qv_string changed("this.count = 2;");
    // Loading new source does not touch objects that already ran the block. other is loaded again
    // and gets 2, while owner is not and keeps 1.
    code.Load(changed);
    other.LoadCodeData(&code);
    EXPECT_EQ(2, qv_test::Field(other, "count").GetIntSafe());
    EXPECT_EQ(1, Field("count").GetIntSafe());
    // TearDown only deletes the fixture's owner, so this local object has to be deleted here.
    other.Delete();
}

TEST_F(DatCodeTest, CookedFormRoundTripsAndRefusesASizeBeyondTheData) {
    std::string path = qv_test::FreshFolder("dat-code") + "block";
    qv_dat_code code(&owner, "code");
    // Only the source is set and Load is not called, so the cooked form has to come from Save
    // itself.
    code.Source() = qv_string("this.cooked = 7;");
    qv_dat_code empty(&owner, "attributes");
    {
        // The inner scope ends the writers before the path is opened for reading: out is destroyed
        // first, then the file it writes to.
        qv_dat_file file(nullptr);
        ASSERT_EQ(1, file.Create(qv_string(path.c_str())));
        qv_filebuffer out(&file, true);
        code.Save(out);
        empty.Save(out);
    }
    qv_dat_file file(nullptr);
    ASSERT_EQ(1, file.Open(qv_string(path.c_str())));
    qv_filebuffer in(&file, false);
    // The first cooked block starts at offset 2 of the file.
    in.Seek(2);
    qv_dat_code loaded(&owner, "code");
    loaded.Load(&in);
    ASSERT_TRUE(loaded.HasCode());
    // Starts at 1 so that an Unpack that reads nothing fails the check. The 0 also shows that the
    // empty block is saved as a bare size, and that Load stopped exactly at the end of the first
    // block.
    unsigned int emptySize = 1;
    in.Unpack(emptySize);
    EXPECT_EQ(0u, emptySize);
    owner.LoadCodeData(&loaded);
    EXPECT_EQ(7, Field("cooked").GetIntSafe());

    qv_buffer truncated;
    // The size says 100 bytes but only 3 follow. Load has to compare the two before it takes the
    // bytes, and is left without code.
    truncated.Pack(100u).Pack("abc", 3);
    truncated.Seek(0);
    qv_dat_code refused(&owner, "code");
    refused.Load(&truncated);
    EXPECT_FALSE(refused.HasCode());
    EXPECT_TRUE(log.Contains("larger than its data"));
}

TEST_F(DatCodeTest, SourceComesFromTheChildOfItsElementNameWithoutDataUrls) {
    struct Case {
        char const* xml;
        bool compiled;
        char const* texture;
    };
    Case const cases[] = {
        {"<e><code>this.tex = \"tex://logo\";</code></e>", true, "logo"},
        {"<e><attributes>this.tex = 1;</attributes></e>", false, nullptr},
        {"<e><code>x</code></e>", false, nullptr},
        {"<e><code></code></e>", false, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.xml);
        TiXmlDocument document;
        document.Parse(c.xml);
        qv_xml_node root(document.RootElement());
        qv_dat_code code(&owner, "code");
        code.Load(root);
        EXPECT_EQ(c.compiled, code.HasCode());
        // Only a case with an expected texture has code to run.
        if (!c.texture) continue;
        owner.LoadCodeData(&code);
        EXPECT_STREQ(c.texture, Field("tex").GetCStringSafe(""));
    }
}

TEST_F(DatCodeTest, BytesThatAreNoLibraryAreRefusedBeforeTheyRun) {
    qv_buffer garbage;
    // The size of 8 matches the 8 bytes, so Load accepts them and HasCode is true. The refusal
    // comes later, when LoadCodeData tries to use them as a library.
    garbage.Pack(8u).Pack("notalib!", 8);
    garbage.Seek(0);
    qv_dat_code code(&owner, "code");
    code.Load(&garbage);
    ASSERT_TRUE(code.HasCode());
    owner.LoadCodeData(&code);
    EXPECT_TRUE(log.Contains("invalid script library")) << log.Text();
}

}  // namespace
