// The music stream on the loopback device: what is rendered is the file's samples, exactly,
// through looping, pausing and track changes; "StreamEnd" comes once, after the last buffer has
// played; the queue's sizes and formats by track.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/qv_aud_stream.h"
#include "audio/qv_dat_music.h"
#include "audio_fixture.h"

namespace {

using audio_test::AudioTest;

// Drives the stream by hand: the device renders only when asked, so a test decides how much is
// played between two updates.
class AudStream : public AudioTest {
protected:
    qv_aud_stream& Stream() { return Audio().Stream(); }

    // One audio step and what the device renders until the next one (half a buffer).
    std::vector<short> Step(int frames = 2048) {
        // The update comes first, so what it queues or restarts is already heard in this step's
        // samples.
        Audio().Update();
        return Render(frames);
    }

    // Steps until `frames` frames are rendered.
    std::vector<short> Play(int frames) {
        // Rounds up to whole steps: Play(20000) renders ten steps, 20480 frames. Sizes in the
        // vector count both channels, hence the factor 2.
        std::vector<short> out;
        while (out.size() < std::size_t(frames) * 2) {
            std::vector<short> part = Step();
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }

    // Counts the notes written by the handler that WatchEnds installs, so it stays 0 in a test
    // that does not call it.
    int Ends() { return int(proj_test::CallsStarting("note end").size()); }

    void WatchEnds() {
        // The handler notes the type of its argument, a comparison with this, and the stream's
        // time at that moment.
        ASSERT_TRUE(Run(m_project,
                        "this.StreamEnd = function(s) { Note(\"end \" + typeName(s) + "
                        "\" \" + (this == s) + \" \" + s.TimeF); };"));
    }
};

// Where the track starts in the output (the device's fixed delay), or -1.
long Start(std::vector<short> const& out, std::vector<short> const& track) {
    // Looks for the first 64 samples, 32 stereo frames. The result is an index into the
    // interleaved samples, not a frame number. The track must be noise, or the search could match
    // in the wrong place.
    auto at = std::search(out.begin(), out.end(), track.begin(), track.begin() + 64);
    return at == out.end() ? -1 : long(at - out.begin());
}

bool Silent(std::vector<short> const& out, std::size_t from, std::size_t to) {
    // The range excludes to and is cut at the end of out; an empty range counts as silent.
    for (std::size_t i = from; i < to && i < out.size(); ++i)
        if (out[i] != 0) return false;
    return true;
}

TEST_F(AudStream, RendersTheTrackExactlyAndEndsOnce) {
    std::vector<short> const track = audio_test::StereoNoise(44100 * 3 + 1234, 1);
    PutMusic("track.wav", audio_test::Wave(2, 44100, 16, audio_test::Bytes(track)));
    WatchEnds();
    Stream().File("track.wav");
    // The window is in bytes: 4096 frames of 4 bytes.
    EXPECT_EQ(Stream().Window(), 16384);
    // Four seconds of buffers: 4 * 44100 / 4096 is 43.07, rounded down.
    EXPECT_EQ(Stream().BackEnd().BufferCount(), 43);
    Stream().Play();
    std::vector<short> out;
    int endStep = -1;
    // 120 steps render 245760 frames, well beyond the 133534 of the track, so the end and the
    // silence after it are both covered.
    for (int step = 0; step < 120; ++step) {
        std::vector<short> part = Step();
        // Remembers the first step whose update brought the note.
        if (Ends() == 1 && endStep < 0) endStep = step;
        out.insert(out.end(), part.begin(), part.end());
    }
    long const start = Start(out, track);
    ASSERT_GE(start, 0);
    EXPECT_LT(start, 2 * 1024);
    ASSERT_GE(out.size(), start + track.size());
    EXPECT_TRUE(std::equal(track.begin(), track.end(), out.begin() + start));
    EXPECT_TRUE(Silent(out, start + track.size(), out.size()));
    // Once, from the step after the last sample was rendered, with the stream stopped.
    EXPECT_EQ(Ends(), 1);
    // The last 0 is TimeF: the time has already gone back to 0 when the handler runs.
    EXPECT_EQ(proj_test::CallsStarting("note end")[0], "note end qv_aud_stream 0 0");
    // endStep * 2048 * 2 samples were rendered before that step, and they must already include the
    // whole track.
    EXPECT_GE(std::size_t(endStep) * 2048 * 2, start + track.size());
    EXPECT_EQ(Stream().BackEnd().Playing(), 0);
    EXPECT_STREQ((char const*)Stream().Time(), "00:00");
}

TEST_F(AudStream, ALoopingTrackRepeatsWithoutAGapAndNeverEnds) {
    std::vector<short> const track = audio_test::StereoNoise(30000, 2);
    PutMusic("loop.wav", audio_test::Wave(2, 44100, 16, audio_test::Bytes(track)));
    WatchEnds();
    // Set before File, which already fills the queue.
    Stream().Loop(1);
    Stream().File("loop.wav");
    Stream().Play();
    // 30000 frames are not a whole number of 4096-frame buffers, so each repeat begins inside a
    // buffer, where a gap or padding would show. Five lengths are rendered and four compared,
    // which leaves room for the delay at the start.
    std::vector<short> const out = Play(30000 * 5);
    long const start = Start(out, track);
    ASSERT_GE(start, 0);
    for (int round = 0; round < 4; ++round)
        EXPECT_TRUE(
            std::equal(track.begin(), track.end(), out.begin() + start + round * track.size()))
            << round;
    EXPECT_EQ(Ends(), 0);
}

TEST_F(AudStream, PauseHoldsThePlaceAndPlayResumesThere) {
    std::vector<short> const track = audio_test::StereoNoise(44100 * 2, 3);
    PutMusic("track.wav", audio_test::Wave(2, 44100, 16, audio_test::Bytes(track)));
    Stream().File("track.wav");
    Stream().Play();
    std::vector<short> out = Play(20000);
    Stream().Pause();
    std::size_t const paused = out.size();
    // Kept apart from out, so that out holds just what was rendered while playing.
    std::vector<short> const held = Play(10000);
    EXPECT_TRUE(Silent(held, 0, held.size()));
    Stream().Play();
    std::vector<short> const rest = Play(44100 * 2);
    out.insert(out.end(), rest.begin(), rest.end());
    long const start = Start(out, track);
    ASSERT_GE(start, 0);
    // Samples of the track heard before the pause: all that was rendered, less the delay at the
    // start.
    std::size_t const before = paused - std::size_t(start);
    EXPECT_TRUE(std::equal(track.begin(), track.begin() + before, out.begin() + start));
    // After the pause the track goes on from the sample it stopped at.
    auto again = std::search(out.begin() + paused, out.end(), track.begin() + before,
                             track.begin() + before + 64);
    // Checked before the comparison below, which would otherwise read past the end of out.
    ASSERT_NE(again, out.end());
    EXPECT_TRUE(std::equal(track.begin() + before, track.end(), again));
    EXPECT_STREQ((char const*)Stream().RemainingTime(), (char const*)Stream().Time());
}

TEST_F(AudStream, ANewTrackReplacesTheQueueAndGivesTheOldFileBack) {
    std::vector<short> const first = audio_test::StereoNoise(44100 * 2, 4);
    std::vector<short> const second = audio_test::StereoNoise(44100, 5);
    PutMusic("first.wav", audio_test::Wave(2, 44100, 16, audio_test::Bytes(first)));
    PutMusic("second.wav", audio_test::Wave(2, 44100, 16, audio_test::Bytes(second)));
    WatchEnds();
    Stream().File("first.wav");
    Stream().Play();
    Play(30000);
    Stream().File("second.wav");
    // The collection no longer finds the old track once the stream has let go of it.
    EXPECT_EQ(qv::data.Musics().Get(qv_string("first.wav")), nullptr);
    // Choosing a track stops playback; the new one waits for Play, as the silence below confirms.
    EXPECT_EQ(Stream().BackEnd().Playing(), 0);
    std::vector<short> const idle = Play(8192);
    EXPECT_TRUE(Silent(idle, 0, idle.size()));
    Stream().Play();
    std::vector<short> const out = Play(44100 + 16384);
    long const start = Start(out, second);
    ASSERT_GE(start, 0);
    EXPECT_LT(start, 2 * 1024);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), out.begin() + start));
    Play(44100);
    // One note for the second track. Replacing the first one halfway did not count as its end.
    EXPECT_EQ(Ends(), 1);
}

TEST_F(AudStream, QueueSizeAndFormatFollowTheTrack) {
    // Window is in bytes and buffers cover about four seconds, at most 43. At 48000 Hz a window of
    // 32768 bytes is 8192 frames, and 4 * 48000 / 8192 = 23.4 gives 23. Six 16-bit channels take
    // 12 bytes a frame, so 32768 is cut to 2730 * 12 = 32760.
    struct Case {
        char const* name;
        int channels, rate, bits;
        int window, buffers;
        ALenum format;
    } const cases[] = {
        {"cd.wav", 2, 44100, 16, 16384, 43, AL_FORMAT_STEREO16},
        {"dat.wav", 2, 48000, 16, 32768, 23, AL_FORMAT_STEREO16},
        {"low.wav", 1, 22050, 8, 2048, 43, AL_FORMAT_MONO8},
        {"mono.wav", 1, 44100, 16, 8192, 43, AL_FORMAT_MONO16},
        // Beyond the staging chunk: clamped to it, in whole frames.
        {"six.wav", 6, 44100, 16, 32760, 43, alGetEnumValue("AL_FORMAT_51CHN16")},
        {"fast.wav", 2, 96000, 16, 32768, 43, AL_FORMAT_STEREO16},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // 40000 frames in each format, so the number of windows they fill differs from case to
        // case.
        std::string samples(std::size_t(c.channels * c.bits / 8) * 40000, '\x11');
        PutMusic(c.name, audio_test::Wave(c.channels, c.rate, c.bits, samples));
        Stream().File(c.name);
        EXPECT_EQ(Stream().Window(), c.window);
        EXPECT_EQ(Stream().BackEnd().BufferCount(), c.buffers);
        EXPECT_EQ(Stream().BackEnd().Format(), c.format);
        ALint queued = 0;
        alGetSourcei(Stream().BackEnd().Source(), AL_BUFFERS_QUEUED, &queued);
        // Rounded up, as the last buffer may be partly filled: cd.wav has 160000 bytes, 9.8
        // windows, so 10 buffers are queued although 43 are available.
        int const chunks =
            int((samples.size() + std::size_t(c.window) - 1) / std::size_t(c.window));
        EXPECT_EQ(queued, std::min(chunks, c.buffers));
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
}

TEST_F(AudStream, AnUnplayableTrackLeavesThePreviousQueueAndDoesNotPlay) {
    // Exactly three windows, so the count of 3 below can only come from this track.
    PutMusic("cd.wav", audio_test::Wave(2, 44100, 16, std::string(16384 * 3, '\x22')));
    PutMusic("deep.wav", audio_test::Wave(2, 44100, 24, std::string(6 * 10000, '\x33')));
    Stream().File("cd.wav");
    // The 24-bit track is refused, and the queue of the one before it stays in place.
    Stream().File("deep.wav");
    ALint queued = 0;
    alGetSourcei(Stream().BackEnd().Source(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 3);
    // Cleared so that the comparison below sees nothing but what Play itself logs.
    m_log.Clear();
    Stream().Play();
    EXPECT_EQ(m_log.Messages(), std::vector<std::string>{"Error starting playback...\n"});
    // A name with no file is held as the track; the back end is not touched.
    Stream().File("missing.wav");
    EXPECT_NE(Stream().File(), &qv_dat_music::nullmusic);
    EXPECT_EQ(Stream().File()->Exist(), 0);
}

TEST_F(AudStream, BufferLengthIsWholeBuffersAndTakesEffectAtTheNextTrack) {
    EXPECT_FLOAT_EQ(Stream().BufferLength(), 4.0f);
    Stream().BufferLength(2.5f);  // no track: stored as given
    EXPECT_FLOAT_EQ(Stream().BufferLength(), 2.5f);
    PutMusic("cd.wav", audio_test::Wave(2, 44100, 16, std::string(16384 * 50, '\x01')));
    Stream().File("cd.wav");
    // 2.5 * 44100 / 4096 is 26.9, rounded down to 26.
    EXPECT_EQ(Stream().BackEnd().BufferCount(), 26);
    Stream().BufferLength(4.0f);
    // With a track set, the length is turned into whole buffers: 43 * 4096 / 44100 is about 3.99
    // seconds, not 4.
    EXPECT_FLOAT_EQ(Stream().BufferLength(), 43 * 4096 / 44100.0f);
    EXPECT_EQ(Stream().BackEnd().BufferCount(), 26);  // the queued buffers stay
    // 60 seconds would need 645 buffers, so the length is cut to 43.
    Stream().BufferLength(60.0f);                     // beyond the name table
    EXPECT_FLOAT_EQ(Stream().BufferLength(), 43 * 4096 / 44100.0f);
    // Setting the same file again rebuilds the queue, now with the new length.
    Stream().File("cd.wav");
    EXPECT_EQ(Stream().BackEnd().BufferCount(), 43);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudStream, AQueueThatRunsDryStartsAgainFromItsOldestBuffer) {
    std::vector<short> const track = audio_test::StereoNoise(44100 * 6, 6);
    PutMusic("long.wav", audio_test::Wave(2, 44100, 16, audio_test::Bytes(track)));
    WatchEnds();
    Stream().File("long.wav");
    Stream().Play();
    m_log.Clear();
    Audio().Update();
    // No update runs during these five seconds, so nothing is refilled. The queue holds 43 * 4096
    // frames, just under four seconds, and the rest must be silent.
    std::vector<short> const out = Render(44100 * 5);  // one long frame: the queue runs out
    long const start = Start(out, track);
    ASSERT_GE(start, 0);
    // Counted in samples of both channels, like the vectors it is compared with.
    std::size_t const played = 43 * 4096 * 2;
    EXPECT_TRUE(std::equal(track.begin(), track.begin() + played, out.begin() + start));
    EXPECT_TRUE(Silent(out, start + played, out.size()));
    // Every buffer is still queued, so the restart plays the track's first one again.
    std::vector<short> const again = Step(4096);
    EXPECT_EQ(Start(again, track), start);
    EXPECT_EQ(m_log.Text(), "");
    // The track is six seconds long, so an empty queue here is not the end of the music.
    EXPECT_EQ(Ends(), 0);
    EXPECT_EQ(Stream().BackEnd().Playing(), 1);
}

TEST_F(AudStream, TimeReadsMinutesAndSecondsOfPlay) {
    // 8-bit mono at 8 kHz keeps a minute of track small.
    PutMusic("long.wav", audio_test::Wave(1, 8000, 8, std::string(8000 * 67, '\x90')));
    WatchEnds();
    Stream().File("long.wav");
    // 1024 bytes are 1024 frames at one byte each, about an eighth of a second at 8000 Hz.
    EXPECT_EQ(Stream().Window(), 1024);
    Stream().Play();
    while (Stream().TimeF() < 65.9f) Step(4096);
    // The fraction is dropped, not rounded: 65.9 seconds read as 01:05.
    EXPECT_STREQ((char const*)Stream().Time(), "01:05");
    EXPECT_GT(Stream().TimeF(), 65.9f);
    // One step is 4096 / 44100, about 0.093 seconds, so the loop that stops at 65.9 cannot pass
    // 66.
    EXPECT_LT(Stream().TimeF(), 66.0f);
    EXPECT_STREQ((char const*)Stream().RemainingTime(), "01:05");
    while (Ends() == 0 && Stream().TimeF() > 0) Step(4096);
    EXPECT_EQ(Ends(), 1);
    EXPECT_STREQ((char const*)Stream().Time(), "00:00");
}

TEST_F(AudStream, ShutdownLeavesNoTrackAndRestartGivesANewSource) {
    PutMusic("cd.wav", audio_test::Wave(2, 44100, 16, std::string(16384 * 4, '\x05')));
    Stream().File("cd.wav");
    Stream().Play();
    ALuint const before = Stream().BackEnd().Source();
    Audio().Shutdown();
    EXPECT_FALSE(Audio().HasDevice());
    // Shutdown also lets go of the track, which is what allows the purge below to empty the
    // collection.
    EXPECT_EQ(Stream().File(), &qv_dat_music::nullmusic);
    EXPECT_EQ(Stream().BackEnd().Source(), 0u);
    qv::data.Musics().Purge();
    EXPECT_EQ(qv::data.Musics().Count(), 0u);  // nothing held: an import's purge deletes it
    // An update without a device must pass without effect.
    Audio().Update();
    Audio().Restart();
    ASSERT_TRUE(Audio().HasDevice());
    EXPECT_NE(Stream().BackEnd().Source(), 0u);
    EXPECT_EQ(alIsSource(Stream().BackEnd().Source()), AL_TRUE);
    (void)before;
    m_log.Clear();
    Stream().Play();
    // Restart brings back the source but not the track, so Play has nothing to start and logs its
    // error.
    EXPECT_EQ(m_log.Messages(), std::vector<std::string>{"Error starting playback...\n"});
}

}  // namespace
