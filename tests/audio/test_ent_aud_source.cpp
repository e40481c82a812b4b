// Sound sources of an entity: play, loop, gain and pitch as OpenAL sees them, sounds taken and
// given back by name, a playing source following its entity's body, attenuation by distance as
// rendered by the loopback device, and a source whose entity dies while it plays.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/qv_dat_sound.h"
#include "audio/qv_ent_aud_source.h"
#include "audio_fixture.h"
#include "core/qv_entity.h"
#include "data/qv_data.h"

namespace {

using audio_test::AudioTest;
using audio_test::CookedSound;

// A tone of 441 Hz at 44,100 Hz: whole periods, so a looping buffer has no seam.
std::vector<short> Tone(int samples, int amplitude) {
    std::vector<short> out{std::vector<short>(std::size_t(samples))};
    for (int i = 0; i < samples; ++i)
        out[std::size_t(i)] = short(amplitude * std::sin(2 * 3.14159265358979 * i / 100));
    return out;
}

class EntAudSource : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        PutSound("tone", CookedSound(44100, Tone(44100, 12000)));
        PutSound("blip", CookedSound(44100, Tone(400, 12000)));
        m_scene = MakeScene("room");
        m_entity = m_scene->Entities().Create(qv_string("speaker"), nullptr);
        m_ear = m_scene->Entities().Create(qv_string("ear"), nullptr);
        Audio().Listener(*m_ear);
        m_log.Clear();
    }

    qv_ent_aud_source* Source(char const* name, qv_entity* entity = nullptr) {
        return (entity ? entity : m_entity)->Audio().Sources().Create(qv_string(name), nullptr);
    }

    static ALint State(qv_ent_aud_source* source) {
        ALint state = 0;
        alGetSourcei(source->Source(), AL_SOURCE_STATE, &state);
        return state;
    }

    static float Float(qv_ent_aud_source* source, ALenum what) {
        float value = -1;
        alGetSourcef(source->Source(), what, &value);
        return value;
    }

    // Root mean square of both channels over the frames after a settling part.
    double Level(int frames) {
        std::vector<short> const out = Render(frames);
        double sum = 0;
        std::size_t const from = out.size() / 4;
        for (std::size_t i = from; i < out.size(); ++i) sum += double(out[i]) * out[i];
        return std::sqrt(sum / double(out.size() - from));
    }

    qv_dat_sound* Held(char const* name) { return qv::data.Sounds().Get(qv_string(name)); }

    qv_scene* m_scene = nullptr;
    qv_entity* m_entity = nullptr;
    qv_entity* m_ear = nullptr;
};

TEST_F(EntAudSource, ANewSourceIsStoppedAtTheReferenceDistance) {
    qv_ent_aud_source* source = Source("horn");
    EXPECT_NE(source->Source(), 0u);
    EXPECT_EQ(source->Play(), 0);
    EXPECT_FLOAT_EQ(source->Gain(), 1);
    EXPECT_FLOAT_EQ(source->Pitch(), 1);
    EXPECT_FLOAT_EQ(Float(source, AL_REFERENCE_DISTANCE), 100);
    EXPECT_EQ(source->Sound().Size(), 0u);
    EXPECT_EQ(Source("horn"), source);
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(EntAudSource, PlayStartsOnceAndReadsZeroAfterTheSoundHasEnded) {
    qv_ent_aud_source* source = Source("horn");
    source->Sound(qv_string("blip"));
    source->Play(1);
    EXPECT_EQ(State(source), AL_PLAYING);
    Render(200);
    ALint offset = 0;
    alGetSourcei(source->Source(), AL_SAMPLE_OFFSET, &offset);
    source->Play(1);  // the same value: not started again
    ALint still = 0;
    alGetSourcei(source->Source(), AL_SAMPLE_OFFSET, &still);
    EXPECT_EQ(still, offset);
    Render(1000);  // the blip ends within this frame
    EXPECT_EQ(State(source), AL_STOPPED);
    source->Play(1);  // before the audio step play still reads 1: ignored
    EXPECT_EQ(State(source), AL_STOPPED);
    Frame();
    EXPECT_EQ(source->Play(), 0);
    source->Play(1);
    EXPECT_EQ(State(source), AL_PLAYING);
    source->Play(0);
    EXPECT_EQ(State(source), AL_STOPPED);
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(EntAudSource, SoundsAreTakenAndGivenBackByName) {
    qv_ent_aud_source* source = Source("horn");
    source->Sound(qv_string("tone"));
    qv_dat_sound* tone = Held("tone");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->GrabCount(), 1);
    ALint buffer = 0;
    alGetSourcei(source->Source(), AL_BUFFER, &buffer);
    EXPECT_EQ(ALuint(buffer), tone->Buffer());
    // The same name changes nothing, even while stopped or playing.
    source->Play(1);
    source->Sound(qv_string("tone"));
    EXPECT_EQ(State(source), AL_PLAYING);
    EXPECT_EQ(tone->GrabCount(), 1);
    // Another name stops the source first and gives the old sound back.
    source->Sound(qv_string("blip"));
    EXPECT_EQ(source->Play(), 0);
    EXPECT_EQ(State(source), AL_STOPPED);
    EXPECT_EQ(Held("tone"), nullptr);
    EXPECT_STREQ((char const*)source->Sound(), "blip");
    // An empty name releases the sound; the name reads empty.
    source->Sound(qv_string(""));
    EXPECT_EQ(Held("blip"), nullptr);
    EXPECT_EQ(source->Sound().Size(), 0u);
    alGetSourcei(source->Source(), AL_BUFFER, &buffer);
    EXPECT_EQ(buffer, 0);
    // A name no file has still makes a sound of the folder, without buffer: silent.
    source->Sound(qv_string("nowhere"));
    source->Play(1);
    EXPECT_NE(Held("nowhere"), nullptr);
    EXPECT_EQ(Held("nowhere")->Buffer(), 0u);
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(EntAudSource, LoopGainAndPitchReachTheSource) {
    qv_ent_aud_source* source = Source("horn");
    source->Loop(1);
    source->Gain(0.5f);
    source->Pitch(1.25f);
    EXPECT_EQ(source->Loop(), 1);
    ALint looping = 0;
    alGetSourcei(source->Source(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_FLOAT_EQ(Float(source, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(Float(source, AL_PITCH), 1.25f);
    EXPECT_EQ(m_log.Text(), "");
    // What OpenAL refuses is logged, and the value is kept.
    source->Pitch(-1);
    EXPECT_EQ(m_log.Messages(), std::vector<std::string>{"Error audio source\n"});
    EXPECT_FLOAT_EQ(source->Pitch(), -1);
}

TEST_F(EntAudSource, APlayingSourceFollowsItsBodyAndAStoppedOneStays) {
    qv_ent_aud_source* source = Source("horn");
    source->Sound(qv_string("tone"));
    source->Loop(1);
    source->Play(1);
    m_entity->Physics().Position(30, -40, 5);
    m_entity->Physics().LinearVelocity(1, 2, 3);
    Frame();
    float p[3], v[3];
    alGetSource3f(source->Source(), AL_POSITION, &p[0], &p[1], &p[2]);
    alGetSource3f(source->Source(), AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{30, -40, 5}));
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{1, 2, 3}));
    source->Play(0);
    m_entity->Physics().Position(7, 8, 9);
    Frame();
    alGetSource3f(source->Source(), AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{30, -40, 5}));
}

TEST_F(EntAudSource, BeyondOneHundredUnitsTheLevelFallsWithDistance) {
    qv_ent_aud_source* source = Source("horn");
    source->Sound(qv_string("tone"));
    source->Loop(1);
    source->Play(1);
    // In front of the listener, which faces along Y.
    double levels[4];
    float const distances[4] = {50, 100, 200, 400};
    for (int i = 0; i < 4; ++i) {
        m_entity->Physics().Position(0, distances[i], 0);
        Frame();
        levels[i] = Level(8192);
    }
    ASSERT_GT(levels[0], 1000);
    // Inverse distance clamped at the reference distance 100: 100 / d.
    EXPECT_NEAR(levels[1] / levels[0], 1.0, 0.01);
    EXPECT_NEAR(levels[2] / levels[0], 0.5, 0.01);
    EXPECT_NEAR(levels[3] / levels[0], 0.25, 0.01);
}

TEST_F(EntAudSource, ASourceWhoseEntityDiesWhilePlayingGoesWithIt) {
    qv_ent_aud_source* source = Source("horn");
    source->Sound(qv_string("tone"));
    source->Loop(1);
    source->Play(1);
    ALuint const name = source->Source();
    Frame();
    m_entity->m_deletePending = true;
    Frame();
    Render(4096);
    Frame();
    EXPECT_EQ(m_scene->Entities().Get(qv_string("speaker")), nullptr);
    EXPECT_EQ(alIsSource(name), AL_FALSE);
    EXPECT_EQ(Held("tone"), nullptr);  // given back, so the folder let it go
    EXPECT_EQ(Audio().Components().Count(), 1u);
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(EntAudSource, ASourceMarkedForDeletionGoesAfterItsUpdate) {
    qv_ent_aud_source* source = Source("horn");
    source->Sound(qv_string("blip"));
    source->m_deletePending = true;
    Frame();
    EXPECT_EQ(m_entity->Audio().Sources().Count(), 0u);
    EXPECT_EQ(Held("blip"), nullptr);
}

}  // namespace
