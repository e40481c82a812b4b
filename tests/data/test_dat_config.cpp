// The configuration: its table written as one enciphered XML text and read back, files chosen by
// name, what a load leaves alone, the missing key, and saves that leave the old file or the new
// one whole whatever stops them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmMachine.h>
#include <gmTableObject.h>

#include "core/qv_recorder.h"
#include "core/qv_script.h"
#include "core/qv_string.h"
#include "data/qv_dat_config.h"
#include "data/qv_dat_crypto.h"
#include "data/qv_data.h"
#include "desktop/settings.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace {

// RFC 6229, key 0x0102030405: the key stream's first 32 bytes.
uint8_t const kKey[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
// XORing the first 32 bytes of a saved file with these gives its plain text without running any
// cipher code, which also checks ReferenceRC4 itself.
uint8_t const kStream[32] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52,
                             0x4a, 0x0a, 0x11, 0x18, 0xa8, 0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc,
                             0x82, 0xd5, 0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19};

// A second, independent RC4: the files must decipher with any implementation given the key.
std::string ReferenceRC4(std::string bytes, uint8_t const (&key)[5]) {
    // The state starts as the identity and is only ever changed by swaps, so it stays a
    // permutation of 0 to 255.
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    // Mixes the key into the state. With kKey, i = 0 gives j = 0 + 0 + 1 = 1 and swaps s[0] with
    // s[1]; at i = 1, s[1] is now 0, so j = 1 + 0 + 2 = 3.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 5]) % 256;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    // XOR undoes itself, so the same call enciphers and deciphers. Each call starts the stream
    // anew, and bytes is a copy, so the caller's string stays as it was.
    for (char& c : bytes) {
        i = (i + 1) % 256;
        j = (j + s[i]) % 256;
        std::swap(s[i], s[j]);
        c = char(uint8_t(c) ^ s[(s[i] + s[j]) % 256]);
    }
    return bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode
// matters because enciphered bytes can have any value.
std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(std::string const& path, std::string const& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(std::string const& path) { return std::filesystem::exists(path); }

// "YYYY-MM-DD hh:mm:ss"
bool IsDate(std::string const& text) {
    // A 'd' stands for any digit and every other character for itself. Lengths are compared first
    // so that the loop cannot index past the text. Only the form is checked: "9999-99-99 99:99:99"
    // would pass.
    std::string const shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit((unsigned char)text[i]) : text[i] != shape[i])
            return false;
    return true;
}

// A null text becomes an empty string. Passing the size keeps zero bytes inside the text, which a
// plain conversion would cut off.
std::string Str(qv_string const& s) {
    char const* text = s;
    return text ? std::string(text, s.Size()) : std::string();
}

// Gives each test its own documents folder, a known key and a fresh script host. Tests write
// through the real configuration object and look at the files directly in m_folder.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so no test finds files that another one
        // left.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = qv_test::FreshFolder("config-" + name);
        // Settings are process-wide, so those of an earlier test are cleared first. The new ones
        // have to be in place before ApplyPlatform, and saved files are then expected under
        // docs/configs/.
        desktop::ResetSettings();
        desktop::SetSetting("bundle", m_root + "bundle");
        desktop::SetSetting("documents", m_root + "docs/");
        desktop::SetSetting("cipher_key", "0102030405");
        qv::data.ApplyPlatform();
        m_folder = m_root + "docs/configs/";
        m_host = new qv_script();
    }

    void TearDown() override {
        if (m_host) {
            m_host->Delete();
            delete m_host;
        }
        // The recorder is a global function pointer, so it is cleared here and cannot reach into a
        // later test.
        qv::recorder = nullptr;
        desktop::ResetSettings();
    }

    // A new script host: the configuration's table starts empty again.
    void NewHost() {
        m_host->Delete();
        delete m_host;
        m_host = new qv_script();
    }

    gmMachine* Machine() { return m_host->Machine(); }
    // The configuration belongs to the global qv::data and not to the host, so NewHost empties its
    // table but leaves this object in place.
    qv_dat_config& Config() { return qv::data.Config(); }

    // The key string is allocated in the current host's machine. Keys and values made before
    // NewHost belong to the deleted machine and must not be used after it.
    void Set(char const* key, gmVariable value) {
        gmVariable k(Machine()->AllocStringObject(key));
        Config().SetVariable(k, value);
    }
    gmVariable Get(char const* key) { return Config().Table()->Get(Machine(), key); }
    gmVariable String(char const* text) { return gmVariable(Machine()->AllocStringObject(text)); }

    // The text a file would hold: the given plain text enciphered with the given key.
    static std::string Enciphered(std::string const& text, uint8_t const (&key)[5] = kKey) {
        return ReferenceRC4(text, key);
    }

    std::string m_root;
    std::string m_folder;
    qv_script* m_host = nullptr;
    qv_test::LogCapture m_log;
};

TEST_F(ConfigTest, TableIsSavedEncipheredAndReadBackIntoAnEmptyTable) {
    // The file does not exist yet. The call is made for its side effect: it names the file that
    // Save writes to.
    Config().Load(qv_string("settings"));
    Set("volume", gmVariable(0.5f));
    Set("player", String("a < b & c"));
    gmVariable two(gmint32(2)), seven(gmint32(7));
    Config().SetVariable(two, seven);
    gmTableObject* nested = Machine()->AllocTableObject();
    nested->Set(Machine(), "level", gmVariable(gmint32(3)));
    Set("progress", gmVariable(nested));
    ASSERT_EQ(Config().Save(), 1);

    std::string const bytes = ReadFile(m_folder + "settings");
    // The loop below reads 32 bytes by index, so a shorter file has to stop the test here.
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(bytes.find("config"), std::string::npos);
    EXPECT_EQ(Config().Size(), bytes.size());

    // The first bytes are the text XOR the published key stream; the rest deciphers with any RC4.
    std::string head;
    for (size_t i = 0; i < 32; ++i) head += char(uint8_t(bytes[i]) ^ kStream[i]);
    std::string const text = ReferenceRC4(bytes, kKey);
    EXPECT_EQ(text.substr(0, 32), head);
    EXPECT_EQ(text.size(), bytes.size());
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the XML declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u) << text;
    std::string const root = "<config modification_date=\"";
    size_t const date = text.find(root);
    ASSERT_NE(date, std::string::npos) << text;
    // The date takes 19 characters. The closing quote and bracket must follow at once, so the date
    // is the root's only attribute.
    EXPECT_TRUE(IsDate(text.substr(date + root.size(), 19))) << text;
    EXPECT_EQ(text.substr(date + root.size() + 19, 2), "\">") << text;
    // Values are written with a trailing space, and a float with six decimals. A string key goes
    // into a name attribute and an integer key into index, which lets 2 and "2" be told apart on
    // reading.
    EXPECT_NE(text.find("<float name=\"volume\">0.500000 </float>"), std::string::npos) << text;
    EXPECT_NE(text.find("<int index=\"2\">7 </int>"), std::string::npos) << text;
    EXPECT_NE(text.find("a &lt; b &amp; c"), std::string::npos) << text;

    // The new host starts with an empty table, so whatever is found after the load came from the
    // file.
    NewHost();
    EXPECT_EQ(Config().Table()->Count(), 0);
    EXPECT_EQ(Config().Load(qv_string("settings")), 1);
    EXPECT_FLOAT_EQ(Get("volume").GetFloatSafe(), 0.5f);
    EXPECT_TRUE(Get("volume").IsFloat());
    EXPECT_STREQ(Get("player").GetCStringSafe(""), "a < b & c");
    EXPECT_EQ(Config().Table()->Get(gmVariable(gmint32(2))).GetIntSafe(), 7);
    gmTableObject* back = Get("progress").GetTableObjectSafe();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Get(Machine(), "level").GetIntSafe(), 3);
    // The four are volume, player, 2 and progress. The nested level counts in its own table, and
    // the modification date does not become an entry.
    EXPECT_EQ(Config().Table()->Count(), 4);
    EXPECT_TRUE(m_log.Messages().empty()) << m_log.Text();
}

// Scripts may store any bytes: a lone lead byte, a stray continuation byte or a Latin-1 text
// must come back as saved, and must not swallow the markup after it (which lost the whole file).
TEST_F(ConfigTest, KeysAndStringsOfAnyBytesAreReadBackAsSaved) {
    // Each text serves as both key and value, so attributes and element contents are both covered.
    // In UTF-8, 0xf3 announces a four-byte character: a reader that trusted it after "lev" would
    // take the next three bytes of markup as part of the text. The last entry is plain ASCII
    // followed by valid UTF-8.
    char const* const texts[] = {"lev\xf3", "\x80tail", "caf\xe9 cr\xe8me", "\xff\xfe", "ok \xc3\xa9t\xc3\xa9"};
    Config().Load(qv_string("bytes"));
    for (char const* text : texts) Set(text, String(text));
    ASSERT_EQ(Config().Save(), 1);

    NewHost();
    ASSERT_EQ(Config().Load(qv_string("bytes")), 1);
    EXPECT_EQ(Config().Table()->Count(), 5);
    for (char const* text : texts) EXPECT_STREQ(Get(text).GetCStringSafe(""), text) << text;
}

TEST_F(ConfigTest, LoadMergesAndSkipsWhatIsNotAScriptValue) {
    std::filesystem::create_directories(m_folder);
    WriteFile(m_folder + "merge",
              Enciphered("<config modification_date=\"2001-01-01 00:00:00\">"
                         "<int name=\"replaced\">2 </int><colour name=\"odd\">red</colour>"
                         "<string name=\"added\">yes</string></config>"));
    // Both are set before the load: "replaced" is also in the file and goes from 1 to 2, while
    // "kept" is not and stays 9.
    Set("replaced", gmVariable(gmint32(1)));
    Set("kept", gmVariable(gmint32(9)));
    ASSERT_EQ(Config().Load(qv_string("merge")), 1);
    EXPECT_EQ(Get("replaced").GetIntSafe(), 2);
    EXPECT_EQ(Get("kept").GetIntSafe(), 9);
    EXPECT_STREQ(Get("added").GetCStringSafe(""), "yes");
    // colour is not the name of a script type, so its element is passed over, and the elements
    // after it are still read. The date on the root does not become a variable either.
    EXPECT_TRUE(Get("odd").IsNull());
    EXPECT_TRUE(Get("modification_date").IsNull());
}

TEST_F(ConfigTest, FilesThatDoNotLoadLeaveTheTableAsItWas) {
    // The same bytes in reverse order: a well-formed key that deciphers the file to text that is
    // no XML.
    uint8_t const otherKey[5] = {0x05, 0x04, 0x03, 0x02, 0x01};
    struct Case {
        char const* name;
        std::string bytes;
        bool write;
    };
    std::string const good = "<config><int name=\"x\">5 </int></config>";
    Case const cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"wrong-key", Enciphered(good, otherKey), true},
        {"plain-text", good, true},
        {"not-xml", Enciphered("this is no document <<<"), true},
        {"other-root", Enciphered("<settings><int name=\"x\">5 </int></settings>"), true},
    };
    std::filesystem::create_directories(m_folder);
    // The table holds 1 where the files say 5, so even a load that fails after reading part of a
    // file would be seen.
    Set("x", gmVariable(gmint32(1)));
    for (Case const& c : cases) {
        if (c.write) WriteFile(m_folder + c.name, c.bytes);
        EXPECT_EQ(Config().Load(qv_string(c.name)), 0) << c.name;
        EXPECT_EQ(Get("x").GetIntSafe(), 1) << c.name;
        EXPECT_EQ(Config().Table()->Count(), 1) << c.name;
        // A load that fails still takes over the name, so the next Save would write to that file.
        EXPECT_EQ(Str(Config().Name()), c.name);
    }
}

TEST_F(ConfigTest, LoadingAnotherNameLeavesTheFirstFileWhereItIs) {
    Config().Load(qv_string("first"));
    Set("which", String("first"));
    ASSERT_EQ(Config().Save(), 1);
    std::string const first = ReadFile(m_folder + "first");

    // A failed load switches the name and the path but creates nothing: the second file only
    // appears with the next Save.
    EXPECT_EQ(Config().Load(qv_string("second")), 0);
    EXPECT_EQ(Str(Config().Name()), "second");
    EXPECT_EQ(Str(Config().Path()), m_folder + "second");
    EXPECT_EQ(ReadFile(m_folder + "first"), first);
    EXPECT_FALSE(Exists(m_folder + "second"));

    Set("which", String("second"));
    ASSERT_EQ(Config().Save(), 1);
    EXPECT_EQ(ReadFile(m_folder + "first"), first);
    // Without a new host the value would still be in memory, and the check would say nothing about
    // the file.
    NewHost();
    Config().Load(qv_string("second"));
    EXPECT_STREQ(Get("which").GetCStringSafe(""), "second");
    NewHost();
    Config().Load(qv_string("first"));
    EXPECT_STREQ(Get("which").GetCStringSafe(""), "first");
}

TEST_F(ConfigTest, WithoutAKeyNothingIsReadOrWrittenAndTheLogSaysWhy) {
    Config().Load(qv_string("keyed"));
    Set("x", gmVariable(gmint32(1)));
    ASSERT_EQ(Config().Save(), 1);
    std::string const saved = ReadFile(m_folder + "keyed");

    // A missing key and a malformed one are told apart; the value is never shown.
    for (char const* setting : {"", "01020304", "010203040", "01020304050", "0x0102030405", "not a key!"}) {
        // The malformed settings have 8, 9 and 11 digits, a 0x prefix, and last a text of exactly
        // 10 characters that are not all hexadecimal, so checking the length alone is not enough.
        desktop::SetSetting("cipher_key", setting);
        m_log.Clear();
        // Memory now holds 2 and the file still holds 1. The refused save must leave the file's
        // bytes alone, and the refused load must leave the 2.
        Set("x", gmVariable(gmint32(2)));
        EXPECT_EQ(Config().Save(), 0) << setting;
        EXPECT_EQ(ReadFile(m_folder + "keyed"), saved) << setting;
        EXPECT_EQ(Config().Load(qv_string("keyed")), 0) << setting;
        EXPECT_EQ(Get("x").GetIntSafe(), 2) << setting;
        std::string const reason = *setting ? "the cipher_key setting is malformed (10 hexadecimal digits expected)\n"
                                            : "no cipher_key setting\n";
        EXPECT_TRUE(m_log.Contains("not saved: " + reason)) << m_log.Text();
        EXPECT_TRUE(m_log.Contains("not read: " + reason)) << m_log.Text();
        // With an empty setting there is no text to look for.
        if (*setting) {
            EXPECT_FALSE(m_log.Contains(setting)) << m_log.Text();
        }
    }
    // A key that is not the one the file was written with is never mentioned either.
    EXPECT_FALSE(m_log.Contains("0102030405"));
    // Only "keyed" itself may be in the folder: the refused saves left no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder),
                            std::filesystem::directory_iterator()),
              1);
}

// The save is stopped right after each of its steps (the child process ends there): the file
// is always the old text or the new one, whole.
TEST_F(ConfigTest, ASaveStoppedAtAnyStepLeavesTheOldFileOrTheNewOne) {
    Config().Load(qv_string("atomic"));
    Set("value", String("old"));
    ASSERT_EQ(Config().Save(), 1);
    std::string const old = ReadFile(m_folder + "atomic");

    // Static because the recorder below is a lambda without captures, which can still read a
    // static variable.
    static char const* stopAt = nullptr;
    struct Step {
        char const* call;
        bool renamed;
    };
    // The renamed step has to stay last. It is the only one that changes the file, and the earlier
    // steps compare the file with the old bytes.
    Step const steps[] = {{"ReplaceFile temporary created", false},
                          {"ReplaceFile temporary written", false},
                          {"ReplaceFile renamed", true}};
    std::string newer;
    for (Step const& step : steps) {
        stopAt = step.call;
        // The child works on a copy of the process's memory, so its recorder and its new value
        // never reach the parent, whose table still holds "old".
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qv::recorder = [](char const* call) {
                // _exit ends the process on the spot, with no destructors and no cleanup, much as
                // a kill at this step would.
                if (std::strcmp(call, stopAt) == 0) _exit(7);
            };
            // The new text is longer than the old one, so writing it over the old file in place
            // would leave a file that matches neither.
            Set("value", String("new, and longer than the old value"));
            Config().Save();
            // Reached only if the step was never reported. The parent expects 7, so a renamed or
            // missing step fails the test instead of passing unnoticed.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7) << step.call;
        std::string const now = ReadFile(m_folder + "atomic");
        std::string const text = ReferenceRC4(now, kKey);
        // Once renamed, the file must hold the new value and the closing root tag, which shows
        // that its end was written too. Before that it must equal the old file byte for byte.
        if (step.renamed) {
            EXPECT_NE(text.find("new, and longer"), std::string::npos) << text;
            EXPECT_NE(text.find("</config>"), std::string::npos) << text;
            newer = now;
        } else {
            EXPECT_EQ(now, old) << step.call;
        }
    }
    EXPECT_FALSE(newer.empty());
}

// A save killed after it made its temporary file leaves that file behind; the next save removes
// it, but never one whose writer still runs (another player sharing the documents folder).
TEST_F(ConfigTest, ASaveRemovesTheTemporaryFilesOfWritersThatNoLongerRun) {
    Config().Load(qv_string("shared"));
    Set("value", String("first"));
    ASSERT_EQ(Config().Save(), 1);
    // Lists the names that begin with a dot, as the temporary files do. A directory is read in no
    // fixed order, so they are sorted for comparison.
    auto hidden = [this] {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(m_folder)) {
            std::string const name = entry.path().filename().string();
            if (name[0] == '.') names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    for (int kill = 0; kill < 3; ++kill) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qv::recorder = [](char const* call) {
                if (std::strcmp(call, "ReplaceFile temporary written") == 0) _exit(7);
            };
            Set("value", String("killed"));
            Config().Save();
            _exit(0);
        }
        int status = 0;
        // Waiting also frees the child's process number. Until then the ended child would still be
        // in the process table when the next save looks for writers that run.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
        // Each killed writer leaves its own file; the next writer's save removed the one before.
        std::string const orphan = ".shared." + std::to_string(child) + ".";
        // The number in the name is that of the writing process: child 4321 leaves a file that
        // starts with ".shared.4321.". What follows varies, so only this start is compared.
        // Without the removal there would be two files on the second pass and three on the third.
        std::vector<std::string> const names = hidden();
        ASSERT_EQ(names.size(), 1u) << names.back();
        EXPECT_EQ(names[0].compare(0, orphan.size(), orphan), 0) << names[0];
    }
    // Process 1 always runs: its file is a save in progress. Other targets are not touched.
    WriteFile(m_folder + ".shared.1.abcdef", "in progress");
    // Linux gives out no process number this high, so this writer cannot be running. Its file
    // stays only because it belongs to the target "other", not to "shared".
    WriteFile(m_folder + ".other.99999999.abcdef", "not ours");
    Set("value", String("second"));
    ASSERT_EQ(Config().Save(), 1);
    EXPECT_EQ(hidden(), (std::vector<std::string>{".other.99999999.abcdef", ".shared.1.abcdef"}));
    EXPECT_NE(ReferenceRC4(ReadFile(m_folder + "shared"), kKey).find("second"), std::string::npos);
}

// A write that fails half-way (here the file-size limit, as a full disk would) reports failure
// and leaves the old file and no temporary file behind.
TEST_F(ConfigTest, AFailedWriteReportsFailureAndKeepsTheOldFile) {
    Config().Load(qv_string("limited"));
    Set("value", String("old"));
    ASSERT_EQ(Config().Save(), 1);
    std::string const old = ReadFile(m_folder + "limited");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. When it is ignored, the write past the limit
        // returns an error instead, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // Set after the fork, so the limit holds for the child alone. At 16 bytes the temporary
        // file can be created, but a text of more than 4096 bytes cannot be written to it.
        struct rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string big(4096, 'x');
        Set("value", String(big.c_str()));
        // The child has no other way to report, so its exit code is 0 only when Save failed and
        // the log names the configuration.
        _exit(Config().Save() == 0 && m_log.Contains("configuration limited not saved") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(m_folder + "limited"), old);
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(m_folder))
        names.push_back(entry.path().filename().string());
    // Finding just the one name shows that the failed save removed its own temporary file.
    EXPECT_EQ(names, std::vector<std::string>{"limited"});
}

TEST_F(ConfigTest, SaveMakesMissingDirectoriesAndFailsWhereNoFileCanBe) {
    // Slashes in the name are taken as folders: both "deep" and "er" are missing here and are made
    // by Save.
    Config().Load(qv_string("deep/er/name"));
    Set("x", gmVariable(gmint32(1)));
    EXPECT_EQ(Config().Save(), 1);
    EXPECT_TRUE(Exists(m_folder + "deep/er/name"));

    // A directory of that name cannot be replaced by a file.
    std::filesystem::create_directories(m_folder + "taken/inside");
    Config().Load(qv_string("taken"));
    // Clears whatever the load of a directory may have logged, so the message found below comes
    // from Save.
    m_log.Clear();
    EXPECT_EQ(Config().Save(), 0);
    EXPECT_TRUE(m_log.Contains("configuration taken not saved")) << m_log.Text();
    EXPECT_TRUE(std::filesystem::is_directory(m_folder + "taken/inside"));
}

}  // namespace
