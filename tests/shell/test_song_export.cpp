// The song export's reader and writer of the desktop stand-in: songs of every kind that
// libsndfile decodes come out as 16-bit stereo at 44,100 Hz (sample for sample when they are
// that already, with their duration kept when they are not), a song damaged on the way reads as
// failed, and the writer writes the canonical WAVE file a ration of buffers per turn of the run
// loop. The music library lists its folder's songs with their metadata.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/music_library.h"
#include "desktop/run_loop.h"
#include "desktop/settings.h"
#include "desktop/song_export.h"
#include "file_text.h"
#include "temp_folder.h"

namespace {

// Writes a song of a tone per channel; returns its samples as 16-bit values.
std::vector<short> WriteSong(std::string const& path, int format, int rate, int channels, int frames,
                             char const* title = nullptr, char const* artist = nullptr) {
    // libsndfile takes the layout of a new file from this struct, so rate, channels and format
    // must all be set before sf_open.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    std::vector<short> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        size_t const channel = i % size_t(channels);
        // Samples are interleaved: i / channels is the frame and i % channels the channel. Each
        // channel has its own pitch (step 0.013 for the first, 0.024 for the second), so swapped
        // or mixed channels would show in a comparison.
        samples[i] = short(12000 * std::sin(double(i / size_t(channels)) * (0.013 + 0.011 * double(channel))));
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // EXPECT_NE doesn't end the function, and ASSERT can't be used in one that returns a value, so
    // the null handle has to be caught here.
    if (!file) return samples;
    if (title) sf_set_string(file, SF_STR_TITLE, title);
    if (artist) sf_set_string(file, SF_STR_ARTIST, artist);
    // The count is in frames, not values: a stereo song passes half of samples.size().
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    return samples;
}

// Everything the reader gives, and its status at the end.
std::vector<int16_t> ReadAll(std::string const& path, desktop::SongReader::Status& status) {
    desktop::SongReader reader;
    std::vector<int16_t> all, buffer;
    // A song that doesn't open or start keeps kUnknown, which lets callers tell it from one that
    // failed while being read.
    status = desktop::SongReader::kUnknown;
    if (!reader.OpenFile(path) || !reader.startReading()) return all;
    // The loop stops both at the song's end and at a failure; only the status read afterwards
    // tells which.
    while (reader.copyNextSampleBuffer(buffer)) {
        EXPECT_LE(buffer.size(), size_t(desktop::SongReader::kBufferFrames) * 2);
        all.insert(all.end(), buffer.begin(), buffer.end());
    }
    status = reader.status();
    return all;
}

// Gives each test a folder named after it. The settings belong to the whole process, so they are
// reset after each test; otherwise the library test's music_library would reach later ones.
class SongExport : public ::testing::Test {
protected:
    void SetUp() override {
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = qv_test::FreshFolder("songs_" + name);
    }
    void TearDown() override { desktop::ResetSettings(); }

    // Ends with a slash: the tests append file names to it directly.
    std::string m_folder;
};

TEST_F(SongExport, AStereoSongAt44100HzComesOutSampleForSample) {
    // Three full buffers and 123 frames more, so the last buffer is a partial one and a lost or
    // padded tail would change the size.
    int const frames = 3 * desktop::SongReader::kBufferFrames + 123;
    std::vector<short> const source =
        WriteSong(m_folder + "song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames);
    desktop::SongReader::Status status;
    std::vector<int16_t> const read = ReadAll(m_folder + "song.wav", status);
    EXPECT_EQ(status, desktop::SongReader::kCompleted);
    // Must stop the test on a mismatch, because std::equal below reads as many values from source
    // as read holds.
    ASSERT_EQ(read.size(), source.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), source.begin()));
}

TEST_F(SongExport, OtherKindsRatesAndChannelsKeepTheirDuration) {
    struct Case {
        char const* file;
        int format;
        int rate;
        int channels;
    } const cases[] = {
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1},
        {"high.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2},
        {"low.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 8000, 1},
        {"quad.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 4},
        {"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
        {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        // For example, 22050 Hz gives 33075 frames, which should come out as about 66150 at 44,100
        // Hz.
        int const frames = c.rate * 3 / 2;  // 1.5 s
        WriteSong(m_folder + c.file, c.format, c.rate, c.channels, frames);
        desktop::SongReader::Status status;
        std::vector<int16_t> const read = ReadAll(m_folder + c.file, status);
        EXPECT_EQ(status, desktop::SongReader::kCompleted);
        double const seconds = double(read.size() / 2) / 44100.0;
        // Resampling may round the length, so two output frames either way are allowed.
        EXPECT_NEAR(seconds, 1.5, 2.0 / 44100) << read.size() / 2 << " frames";
        // A mono song plays the same on both sides.
        if (c.channels == 1) {
            for (size_t i = 0; i + 1 < read.size(); i += 2) ASSERT_EQ(read[i], read[i + 1]) << i;
        }
    }
}

TEST_F(SongExport, ASongDamagedOnTheWayFailsAndOneThatIsNoSongDoesNotOpen) {
    for (char const* file : {"cut.flac", "cut.mp3"}) {
        SCOPED_TRACE(file);
        int const format = std::strstr(file, "flac") ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                                     : SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        WriteSong(m_folder + file, format, 44100, 2, 44100 * 2);
        std::string const whole = qv_test::ReadFile(m_folder + file);
        // The first third keeps the start of the file, so the song still opens and the damage is
        // met only while reading. The kFailed below proves this, since ReadAll would give kUnknown
        // for a song that didn't open.
        qv_test::WriteFile(m_folder + file, whole.substr(0, whole.size() / 3));
        desktop::SongReader::Status status;
        ReadAll(m_folder + file, status);
        EXPECT_EQ(status, desktop::SongReader::kFailed);
    }
    qv_test::WriteFile(m_folder + "noise.wav", "RIFF....WAVEnot a format at all");
    desktop::SongReader reader;
    EXPECT_FALSE(reader.OpenFile(m_folder + "noise.wav"));
    EXPECT_FALSE(reader.startReading());
    EXPECT_FALSE(reader.OpenAsset("ipod-library://item/item.wav?id=99"));
}

TEST_F(SongExport, TheWriterWritesTheCanonicalFileARationPerTurn) {
    std::string const path = m_folder + "out.wav";
    desktop::SongWriter writer;
    ASSERT_TRUE(writer.Open(path));
    // Two stereo frames, 8 bytes. The values show byte order and sign: 256 must become 00 01 and
    // -32768 must become 00 80.
    std::vector<int16_t> const buffer = {1, -1, 256, -32768};
    int appended = 0;
    // The limit of 100 ends the loop even if the writer never reports its ration as used up.
    while (writer.readyForMoreMediaData() && appended < 100) {
        EXPECT_TRUE(writer.appendSamples(buffer));
        ++appended;
    }
    EXPECT_EQ(appended, desktop::SongWriter::kBuffersPerTurn);
    // One turn of the run loop renews the ration; without it the writer would stay unready.
    desktop::MainLoop().RunDue(desktop::RunLoop::Now());
    EXPECT_TRUE(writer.readyForMoreMediaData());
    EXPECT_TRUE(writer.appendSamples(buffer));
    writer.markAsFinished();
    EXPECT_FALSE(writer.readyForMoreMediaData());
    ASSERT_TRUE(writer.finishWriting());

    // One buffer was appended after the ration, hence the + 1. If the ration were 4, data would be
    // 5 x 8 = 40 and the RIFF size 36 + 40 = 76.
    uint32_t const data = uint32_t(appended + 1) * 8u;
    std::string expected("RIFF", 4);
    auto le32 = [&expected](uint32_t v) {
        // Lowest byte first: 44100 is 0xAC44 and gives 44 AC 00 00.
        for (int i = 0; i < 4; ++i) expected += char(v >> (8 * i));
    };
    le32(36 + data);
    expected += std::string("WAVEfmt ", 8);
    le32(16);
    // The explicit length keeps the zero bytes, at which a plain C string would end. The fields
    // are format 1 (PCM) and 2 channels.
    expected += std::string("\x01\x00\x02\x00", 4);
    le32(44100);
    // Bytes per second: 44100 frames of 4 bytes. The next fields are those 4 bytes per frame and
    // 16 bits per sample.
    le32(176400);
    expected += std::string("\x04\x00\x10\x00", 4);
    expected += "data";
    le32(data);
    for (int i = 0; i <= appended; ++i) expected += std::string("\x01\x00\xff\xff\x00\x01\x00\x80", 8);
    EXPECT_EQ(qv_test::ReadFile(path), expected);

    // A cancelled writer leaves nothing behind, and so does one dropped before its end.
    {
        desktop::SongWriter cancelled;
        ASSERT_TRUE(cancelled.Open(path));
        cancelled.appendSamples(buffer);
        cancelled.cancelWriting();
        // Checked while the writer is still alive, so it is cancelWriting and not the destructor
        // that removes the file, including the finished one that stood at this path.
        EXPECT_FALSE(qv_test::Exists(path));
        desktop::SongWriter dropped;
        ASSERT_TRUE(dropped.Open(path));
    }
    EXPECT_FALSE(qv_test::Exists(path));
    desktop::SongWriter nowhere;
    // The writer doesn't create a missing folder; Open fails instead.
    EXPECT_FALSE(nowhere.Open(m_folder + "missing/out.wav"));
}

TEST_F(SongExport, TheLibraryListsItsSongsWithTheirMetadata) {
    WriteSong(m_folder + "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 22050 * 2, "Dusk", "Fox");
    // Has no tags, so artist and title must come from the file name, split at the dash. The song
    // above has tags, and they win over its name b.
    WriteSong(m_folder + "Hare - Dawn.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100);
    qv_test::WriteFile(m_folder + "Owl - Night.protected", "locked");
    qv_test::WriteFile(m_folder + ".hidden.wav", "");
    desktop::SetSetting("music_library", m_folder);
    std::vector<desktop::MediaItem> const items = desktop::MusicLibraryItems();
    // The hidden file is left out, while the protected one is listed with an empty URL. The order
    // is that of the file names by byte value, capitals first: Hare, Owl, b.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].artist + " - " + items[0].title, "Hare - Dawn");
    EXPECT_NEAR(items[0].playbackDuration, 1.0, 1e-9);
    EXPECT_EQ(items[0].assetURL, "ipod-library://item/item.flac?id=1");
    EXPECT_EQ(items[1].artist + " - " + items[1].title, "Owl - Night");
    EXPECT_EQ(items[1].assetURL, "");
    EXPECT_EQ(items[2].artist + " - " + items[2].title, "Fox - Dusk");
    EXPECT_NEAR(items[2].playbackDuration, 2.0, 1e-9);
    EXPECT_EQ(desktop::AssetURLExtension(items[2].assetURL), "wav");
    // The URL carries only an id and the extension, so the library has to find the file again by
    // the id.
    EXPECT_EQ(desktop::MusicLibraryFile(items[2].assetURL), m_folder + "b.wav");
}

}  // namespace
