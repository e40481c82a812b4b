// Music files: loading reads the WAVE format and leaves the file open for the stream; a header
// whose chunk sizes run past the file is refused; the folder's Close leaves a streamed file open.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "audio/qv_dat_music.h"
#include "core/qv_string.h"
#include "data/qv_dat_folder.h"
#include "temp_folder.h"

namespace {

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}
void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xff);
    out += char(v >> 8);
}

// A WAVE file with an extra chunk before "fmt ", so the walk has to skip one.
std::string Wave(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t listSize) {
    std::string body = "WAVE";
    body += "LIST";
    Put32(body, listSize);
    body += std::string(3, 'x') + '\0';  // 3 bytes and the pad byte
    body += "fmt ";
    Put32(body, 16);
    Put16(body, 1);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * channels * bits / 8);
    Put16(body, uint16_t(channels * bits / 8));
    Put16(body, bits);
    body += "data";
    Put32(body, 4);
    body += std::string(4, '\0');
    std::string file = "RIFF";
    Put32(file, uint32_t(body.size()));
    return file + body;
}

TEST(DatMusic, LoadReadsTheFormatAndKeepsTheStreamOpen) {
    std::string folder = qv_test::FreshFolder("music");
    struct Case {
        char const* name;
        std::string bytes;
        int loaded;
        int channels;
        int rate;
        int bits;
    } cases[] = {
        {"stereo.wav", Wave(2, 44100, 16, 3), 1, 2, 44100, 16},
        {"mono.wav", Wave(1, 22050, 8, 3), 1, 1, 22050, 8},
        {"oversized.wav", Wave(2, 44100, 16, 0x7fffffff), 0, 0, 0, 0},
        {"short.wav", Wave(2, 44100, 16, 3).substr(0, 30), 0, 0, 0, 0},
        {"text.wav", "not a wave file at all", 0, 0, 0, 0},
    };
    qv_dat_folder<qv_dat_music> musics;
    musics.Path(qv_string(folder.c_str()));
    for (auto const& c : cases) {
        std::ofstream(folder + c.name, std::ios::binary) << c.bytes;
        qv_dat_music* music = musics.Load(qv_string(c.name));
        EXPECT_EQ(music->Load(music->Path()), c.loaded) << c.name;
        EXPECT_EQ(music->Channels(), c.channels) << c.name;
        EXPECT_EQ(music->SampleRate(), c.rate) << c.name;
        EXPECT_EQ(music->BitsPerSample(), c.bits) << c.name;
    }
    musics.Purge();

    // A track that is being streamed survives its deletion from disk with its handle open.
    qv_dat_folder<qv_dat_music> player;
    player.Path(qv_string(folder.c_str()));
    qv_dat_music* streamed = player.Grab(qv_string("stereo.wav"), &player);
    ASSERT_NE(streamed->Handle(), nullptr);
    EXPECT_EQ(player.Delete(qv_string("stereo.wav")), 1);
    EXPECT_EQ(player.Get(qv_string("stereo.wav")), streamed);
    EXPECT_NE(streamed->Handle(), nullptr);
    player.Drop(qv_string("stereo.wav"), &player);
    EXPECT_EQ(player.Count(), 0u);
}

}  // namespace
