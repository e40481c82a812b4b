#pragma once
// Shared set-up of the description tests: a fresh data folder per test with the description
// fixtures copied in, the data root's description folders pointed at it (cooked files go below
// its "cook/"), a script host, and the log captured message by message.

#include <gtest/gtest.h>

#include <utime.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "temp_folder.h"

#include "core/qv_script.h"
#include "core/qv_string.h"
#include "data/qv_data.h"

namespace desc_test {

inline std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(std::string const& path, std::string const& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sets both times of a file to `seconds` after the epoch.
inline void SetTime(std::string const& path, long seconds)
{
    struct utimbuf times;
    times.actime = seconds;
    times.modtime = seconds;
    utime(path.c_str(), &times);
}

inline std::string Str(qv_string const& s)
{
    char const* text = s;
    return text ? std::string(text, s.Size()) : std::string();
}

class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::testing::TestInfo const* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = qv_test::FreshFolder(std::string(test->test_suite_name()) + "." + test->name());
        m_root.pop_back();  // no trailing '/'
        std::filesystem::copy(std::string(QV_FIXTURES) + "/descriptions", m_root + "/data",
                              std::filesystem::copy_options::recursive);
        // Sources start well in the past, so that any cooked file written now is newer.
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_root + "/data"))
            if (entry.is_regular_file())
                SetTime(entry.path().string(), 1000000000);
        m_savedPaths = {desc_test::Str(qv::data.Projects().Path()), desc_test::Str(qv::data.Scenes().Path()),
                        desc_test::Str(qv::data.Entities().Path()), desc_test::Str(qv::data.Scripts().Path())};
        m_savedCookRoot = desc_test::Str(qv::data.CookRoot());
        PointFolders(m_root + "/data/");
        qv::data.CookPath(qv_string((m_root + "/cook/").c_str()));

        m_log.reset(new qv_test::LogCapture());
        m_host = new qv_script();
    }

    void TearDown() override
    {
        PurgeAll();
        m_host->Delete();
        delete m_host;
        m_log.reset();
        std::filesystem::remove_all(m_root);
        // Other tests of the program share the data root: give it back as it was.
        qv::data.Projects().Path(qv_string(m_savedPaths[0].c_str()));
        qv::data.Scenes().Path(qv_string(m_savedPaths[1].c_str()));
        qv::data.Entities().Path(qv_string(m_savedPaths[2].c_str()));
        qv::data.Scripts().Path(qv_string(m_savedPaths[3].c_str()));
        qv::data.CookPath(qv_string(m_savedCookRoot.c_str()));
    }

    void PointFolders(std::string const& data)
    {
        qv::data.Projects().Path(qv_string((data + "projects/").c_str()));
        qv::data.Scenes().Path(qv_string((data + "scenes/").c_str()));
        qv::data.Entities().Path(qv_string((data + "entities/").c_str()));
        qv::data.Scripts().Path(qv_string((data + "scripts/").c_str()));
    }

    // Dropping one file can free others it held, so purge until nothing more goes.
    void PurgeAll()
    {
        for (int round = 0; round < 16; ++round) {
            unsigned int before = qv::data.Projects().Count() + qv::data.Scenes().Count() +
                                  qv::data.Entities().Count() + qv::data.Scripts().Count();
            qv::data.Projects().Purge();
            qv::data.Scenes().Purge();
            qv::data.Entities().Purge();
            qv::data.Scripts().Purge();
            unsigned int after = qv::data.Projects().Count() + qv::data.Scenes().Count() +
                                 qv::data.Entities().Count() + qv::data.Scripts().Count();
            if (after == before)
                break;
        }
    }

    std::string Data(std::string const& relative) { return m_root + "/data/" + relative; }
    std::string Cooked(std::string const& relative) { return m_root + "/cook/iphone/" + relative; }

    // The log since the last ClearLog(), one entry per write.
    std::vector<std::string> Messages() const { return m_log->Messages(); }
    std::string AllMessages() const { return m_log->Text(); }
    void ClearLog() { m_log->Clear(); }
    int CountMessages(std::string const& text) const
    {
        int count = 0;
        for (std::string const& m : Messages())
            count += m == text;
        return count;
    }

    gmMachine* Machine() { return m_host->Machine(); }

    std::string m_root;
    qv_script* m_host = nullptr;
    std::unique_ptr<qv_test::LogCapture> m_log;
    std::vector<std::string> m_savedPaths;
    std::string m_savedCookRoot;
};

}  // namespace desc_test
