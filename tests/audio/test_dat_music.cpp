// Music files: the header is read as laid out (a 16-byte "fmt " chunk at offset 12, "data" or
// "FLLR" at 36), short and damaged files fail with no format, and every byte after the header
// is a sample to the end of the file; a streamed file survives its deletion from disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audio/qv_dat_music.h"
#include "audio_fixture.h"
#include "core/qv_string.h"
#include "data/qv_dat_folder.h"
#include "file_text.h"
#include "temp_folder.h"

namespace {

using audio_test::Put16;
using audio_test::Put32;
using audio_test::Wave;

// Overwrites bytes in place and keeps the length, so every later header field stays at its offset.
// The string comes in by value, which leaves the caller's canonical file intact for the next case.
// An offset past the end makes std::string::replace throw.
std::string Replace(std::string bytes, std::size_t at, std::string const& with) {
    return bytes.replace(at, with.size(), with);
}

// The four bytes Put32 appends, as a string that Replace can lay over a size field or a test can
// join to other bytes.
std::string Little32(std::uint32_t v) {
    std::string out;
    Put32(out, v);
    return out;
}

// The 40-byte chunk an extensible format would have: 18 bytes with cbSize, then "data".
std::string LongFormat() {
    std::string out = "RIFF";
    Put32(out, 100);
    out += "WAVEfmt ";
    // 4 + 4 + 8 + 4 bytes come before the chunk body, so it starts at 20 and, being 18 long,
    // pushes "data" to 38. The id expected at 36 is then the two zero bytes below and "da", and
    // the load fails.
    Put32(out, 18);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, 44100);
    // Bytes per second: 44100 frames of 2 channels with 2 bytes each.
    Put32(out, 176400);
    Put16(out, 4);
    Put16(out, 16);
    Put16(out, 0);
    out += "data";
    Put32(out, 4);
    return out + "abcd";
}

TEST(DatMusic, HeadersAreReadAsLaidOutAndRefusedWhenShortOrDamaged) {
    std::string const canonical = Wave(2, 44100, 16, "0123456789");
    // The patched offsets are those of the 44-byte header: 4 RIFF size, 12 first chunk id, 20
    // format tag, 36 second chunk id, 40 its size, 44 first sample. Where the first chunk is not
    // "fmt ", reading goes on from byte 20, so the 22-byte text file hands out its last two bytes,
    // "ll".
    struct Case {
        // Serves as the file's name on disk as well as the trace label, so it must be unique and
        // valid as a file name.
        char const* name;
        std::string bytes;
        int loaded, channels, rate, bits;
        std::string samples;  // what Read hands out after the load
    } const cases[] = {
        {"canonical", canonical, 1, 2, 44100, 16, "0123456789"},
        {"mono 8 bits", Wave(1, 22050, 8, "xy"), 1, 1, 22050, 8, "xy"},
        {"six channels", Wave(6, 44100, 16, "six"), 1, 6, 44100, 16, "six"},
        {"no samples", Wave(2, 44100, 16, ""), 1, 2, 44100, 16, ""},
        // Chunk sizes are not used: wrong ones change nothing, and a trailing chunk is played.
        {"wrong sizes", Replace(Replace(canonical, 4, Little32(7)), 40, Little32(999999)), 1, 2,
         44100, 16, "0123456789"},
        {"trailing chunk", canonical + std::string("LIST\x04\0\0\0info", 12), 1, 2, 44100, 16,
         std::string("0123456789LIST\x04\0\0\0info", 22)},
        {"filler first", Replace(canonical, 36, "FLLR"), 1, 2, 44100, 16, "0123456789"},
        // A first chunk other than "fmt " loads without a format; the stream refuses to play it.
        {"list first", Replace(canonical, 12, "LIST"), 1, 0, 0, 0, canonical.substr(20)},
        {"text", "not a wave file at all", 1, 0, 0, 0, "ll"},
        {"18-byte format", LongFormat(), 0, 0, 0, 0, ""},
        {"float samples", Replace(canonical, 20, std::string("\x03\0", 2)), 0, 0, 0, 0, ""},
        {"tag high byte", Replace(canonical, 21, std::string("\x01", 1)), 0, 0, 0, 0, ""},
        {"other chunk after format", Replace(canonical, 36, "fact"), 0, 0, 0, 0, ""},
        {"empty", "", 0, 0, 0, 0, ""},
        {"riff only", canonical.substr(0, 12), 0, 0, 0, 0, ""},
        {"cut in format", canonical.substr(0, 30), 0, 0, 0, 0, ""},
        {"cut before data id", canonical.substr(0, 36), 0, 0, 0, 0, ""},
        {"cut in data header", canonical.substr(0, 43), 0, 0, 0, 0, ""},
    };
    std::string const folder = qv_test::FreshFolder("music_headers");
    qv_dat_folder<qv_dat_music> musics;
    musics.Path(qv_string(folder.c_str()));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::WriteFile(folder + c.name, c.bytes);
        qv_dat_music* music = musics.Load(qv_string(c.name));
        // The folder gives back an object for refused files too, so success is judged by the
        // result of a direct Load on its path.
        EXPECT_EQ(music->Load(music->Path()), c.loaded);
        // Refused rows expect zeros here: a failed load must not leave half a format behind.
        EXPECT_EQ(music->Channels(), c.channels);
        EXPECT_EQ(music->Rate(), c.rate);
        EXPECT_EQ(music->Bits(), c.bits);
        if (!c.loaded) continue;
        // Larger than the longest expected run, the 34 bytes of "list first" (54 - 20), so a
        // single Read must reach the end of the file.
        char buffer[64] = {};
        int const count = music->Read(buffer, sizeof buffer);
        // A negative count becomes an empty string; cast straight to size_t it would ask for a
        // huge one.
        EXPECT_EQ(std::string(buffer, std::size_t(count < 0 ? 0 : count)), c.samples);
    }
    qv_dat_music missing(nullptr);
    EXPECT_EQ(missing.Load(qv_string((folder + "no such file").c_str())), 0);
    EXPECT_EQ(missing.Load(qv_string(folder.c_str())), 0);  // a folder
    musics.Purge();
}

TEST(DatMusic, FillerAndEverythingAfterTheHeaderArePlayed) {
    std::string const folder = qv_test::FreshFolder("music_filler");
    std::string bytes = Wave(2, 44100, 16, "");
    // The filler's own size field stays 0, yet the 16 bytes behind the header all count as
    // samples: "pad!", the id "data", its four size bytes and "real".
    bytes = Replace(bytes, 36, "FLLR") + "pad!" + "data" + Little32(4) + "real";
    qv_test::WriteFile(folder + "filled.wav", bytes);
    qv_dat_music music(nullptr);
    ASSERT_EQ(music.Load(qv_string((folder + "filled.wav").c_str())), 1);
    char buffer[32] = {};
    int const count = music.Read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, std::size_t(count)), "pad!data" + Little32(4) + "real");
}

TEST(DatMusic, ReadEndsAtTheEndOfTheFileAndSeekZeroStartsAgain) {
    std::string const folder = qv_test::FreshFolder("music_seek");
    qv_test::WriteFile(folder + "t.wav", Wave(1, 8000, 8, "abcdef"));
    qv_dat_music music(nullptr);
    ASSERT_EQ(music.Load(qv_string((folder + "t.wav").c_str())), 1);
    char buffer[8] = {};
    // Six one-byte samples: 4 are read, then the 2 left although 8 are asked for, then 0 at the
    // end.
    EXPECT_EQ(music.Read(buffer, 4), 4);
    EXPECT_EQ(music.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(music.Read(buffer, 8), 0);
    // A position past the end must not bring any bytes back.
    music.Seek(1.5f);
    EXPECT_EQ(music.Read(buffer, 8), 0);
    // Zero means the first sample and not the start of the file: the next bytes are "abc", not
    // "RIF".
    music.Seek(0);
    EXPECT_EQ(music.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // What the Part leaves empty stays empty.
    EXPECT_EQ(music.Duration(), 0);
    EXPECT_EQ(music.Valid(), 0);
    for (qv_string const* text : {&music.Author(), &music.Album(), &music.Title(), &music.Length()})
        EXPECT_EQ(text->Size(), 0u);
}

TEST(DatMusic, AStreamedTrackSurvivesItsDeletionFromDisk) {
    std::string const folder = qv_test::FreshFolder("music_delete");
    qv_test::WriteFile(folder + "stereo.wav", Wave(2, 44100, 16, "1234"));
    qv_dat_folder<qv_dat_music> player;
    player.Path(qv_string(folder.c_str()));
    // The second argument is the holder; the Drop below must name the same one to end the hold.
    qv_dat_music* streamed = player.Grab(qv_string("stereo.wav"), &player);
    // The file has to be open before it is deleted, since the later Read can only draw on this
    // handle.
    ASSERT_NE(streamed->Handle(), nullptr);
    EXPECT_EQ(player.Delete(qv_string("stereo.wav")), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "stereo.wav"));
    // Delete removes the file on disk, but the grabbed object stays in the folder under its name,
    // so the streaming pointer remains valid.
    EXPECT_EQ(player.Get(qv_string("stereo.wav")), streamed);
    char buffer[4];
    EXPECT_EQ(streamed->Read(buffer, 4), 4);
    // Ends the only hold, and with it the entry goes from the folder; streamed must not be used
    // after this.
    player.Drop(qv_string("stereo.wav"), &player);
    EXPECT_EQ(player.Count(), 0u);
}

}  // namespace
