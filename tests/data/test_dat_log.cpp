// The engine log: each Write reaches the installed sink once and unchanged, from any thread;
// with no sink nothing is kept anywhere.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/qv_dat_log.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace {

TEST(qv_dat_log, EachWriteReachesTheSinkUnchanged) {
    qv_dat_log log(nullptr);
    EXPECT_EQ(60, log.TypeID());
    // Installed after the log was built: the sink is looked up at each Write, not when the log is
    // created.
    qv_test::LogCapture capture;
    struct Case {
        qv_string text;
        std::string expected;
    };
    std::vector<Case> const cases = {
        {qv_string("couldn't call function Foo\n"), "couldn't call function Foo\n"},
        {qv_string("file "), "file "},  // no line end is added
        {qv_string(""), ""},
        {qv_string(L"caf\u00E9\n"), "caf\xC3\xA9\n"},  // a wide text arrives as UTF-8
        {qv_string("a\0b\n", 4), std::string("a\0b\n", 4)},
    };
    for (Case const& c : cases) log.Write(c.text);
    log.Write(qv::NULLstring);  // no text at all: nothing to hand over
    // A string made from a length alone counts as no text too. The empty string in the table does
    // arrive, so the number of messages equals the number of cases.
    log.Write(qv_string(5u));
    std::vector<std::string> const messages = capture.Messages();
    ASSERT_EQ(cases.size(), messages.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].expected, messages[i]) << i;
}

TEST(qv_dat_log, WithoutASinkNothingIsKept) {
    // A sink left behind by another test would take the message and make the check below
    // worthless.
    ASSERT_EQ(nullptr, qv::GetLogSink());
    std::string const folder = qv_test::FreshFolder("log-no-sink");
    std::filesystem::path const before = std::filesystem::current_path();
    // A log file with a relative name would land in this fresh folder. The inner block destroys
    // the log first, so anything written on destruction is seen as well.
    std::filesystem::current_path(folder);
    {
        qv_dat_log log(nullptr);
        log.Write(qv_string("lost\n"));
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // Nothing was held back for a sink that comes later.
    qv_test::LogCapture capture;
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(qv_dat_log, CapturesNestAndRestoreTheSink) {
    qv_dat_log log(nullptr);
    qv_test::LogCapture outer;
    {
        // The inner capture takes the sink over, and its end hands it back to the outer one, which
        // never sees "inner".
        qv_test::LogCapture inner;
        log.Write(qv_string("inner\n"));
        EXPECT_EQ(std::vector<std::string>{"inner\n"}, inner.Messages());
    }
    log.Write(qv_string("outer\n"));
    EXPECT_EQ(std::vector<std::string>{"outer\n"}, outer.Messages());
    EXPECT_TRUE(outer.Contains("out"));
    outer.Clear();
    EXPECT_EQ("", outer.Text());
}

TEST(qv_dat_log, MessagesFromSeveralThreadsArriveWhole) {
    qv_test::LogCapture capture;
    int const kThreads = 4;
    int const kEach = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            qv_dat_log log(nullptr);
            std::string const text = "thread " + std::to_string(t) + " says hello\n";
            for (int i = 0; i < kEach; ++i) log.Write(qv_string(text.c_str()));
        });
    }
    for (std::thread& w : writers) w.join();
    std::vector<std::string> const messages = capture.Messages();
    ASSERT_EQ(static_cast<std::size_t>(kThreads * kEach), messages.size());
    for (std::string const& m : messages) {
        ASSERT_EQ(0u, m.rfind("thread ", 0)) << m;
        // "thread 0" has eight characters, so the rest starts at 8. This holds only while thread
        // numbers have one digit, that is, up to ten threads.
        ASSERT_EQ(std::string(" says hello\n"), m.substr(8)) << m;
    }
}

}  // namespace
