// The project's audio: the listener placed from its entity's body every frame, the shutdown
// before a song import and the restart after it (new buffers and sources, settings applied
// again, nothing started, nothing closed twice), running on without a device, and the
// audio-input switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/qv_dat_sound.h"
#include "audio_fixture.h"
#include "core/qv_entity.h"
#include "data/qv_data.h"

namespace {

using audio_test::AudioTest;
using audio_test::CookedSound;

class AudioDevice : public AudioTest {};

std::vector<float> Listener3f(ALenum what) {
    float v[3] = {};
    alGetListener3f(what, &v[0], &v[1], &v[2]);
    return std::vector<float>(v, v + 3);
}

TEST_F(AudioDevice, TheListenerFollowsItsEntitysBody) {
    qv_scene* scene = MakeScene("room");
    qv_entity* ear = scene->Entities().Create(qv_string("ear"), nullptr);
    EXPECT_EQ(Audio().Listener(), nullptr);
    Audio().Listener(*ear);
    EXPECT_EQ(Audio().Listener(), ear);
    // A quarter turn about Up: forward is -X.
    ear->Physics().Position(3, 4, 5);
    ear->Physics().Forward(-1, 0, 0);
    ear->Physics().LinearVelocity(-1, 0.5f, 2);
    Frame();
    EXPECT_EQ(Listener3f(AL_POSITION), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(Listener3f(AL_VELOCITY), (std::vector<float>{-1, 0.5f, 2}));
    float orientation[6];
    alGetListenerfv(AL_ORIENTATION, orientation);
    qv_vector const forward = ear->Physics().Forward(), up = ear->Physics().Up();
    EXPECT_EQ(std::vector<float>(orientation, orientation + 6),
              (std::vector<float>{forward.x(), forward.y(), forward.z(), up.x(), up.y(), up.z()}));
    EXPECT_NEAR(orientation[0], -1, 1e-6);
    EXPECT_NEAR(orientation[5], 1, 1e-6);
    float doppler = alGetFloat(AL_DOPPLER_FACTOR);
    EXPECT_FLOAT_EQ(doppler, 0.01f);

    // Deleting the entity clears the listener and leaves the OpenAL listener where it was.
    ear->m_deletePending = true;
    Frame();
    EXPECT_EQ(Audio().Listener(), nullptr);
    Frame();
    EXPECT_EQ(Listener3f(AL_POSITION), (std::vector<float>{3, 4, 5}));
}

TEST_F(AudioDevice, ShutdownAndRestartRebuildEveryOpenAlObject) {
    PutSound("tone", CookedSound(22050, std::vector<short>(2205, 300)));
    qv_scene* scene = MakeScene("room");
    qv_entity* speaker = scene->Entities().Create(qv_string("speaker"), nullptr);
    qv_ent_aud_source* held = speaker->Audio().Sources().Create(qv_string("held"), nullptr);
    qv_ent_aud_source* bare = speaker->Audio().Sources().Create(qv_string("bare"), nullptr);
    held->Sound(qv_string("tone"));
    held->Loop(1);
    held->Pitch(1.5f);
    held->Gain(0.25f);
    bare->Gain(0.5f);
    held->Play(1);
    qv_dat_sound* tone = qv::data.Sounds().Get(qv_string("tone"));

    Audio().Shutdown();
    EXPECT_FALSE(Audio().HasDevice());
    EXPECT_EQ(tone->Buffer(), 0u);
    EXPECT_EQ(held->Source(), 0u);
    EXPECT_EQ(bare->Source(), 0u);
    Frame();  // between the two, frames go on without a context
    EXPECT_EQ(held->Play(), 1);

    m_log.Clear();
    Audio().Restart();
    ASSERT_TRUE(Audio().HasDevice());
    EXPECT_NE(tone->Buffer(), 0u);
    EXPECT_NE(held->Source(), 0u);
    EXPECT_NE(bare->Source(), 0u);
    ALint buffer = 0, looping = 0, state = 0;
    alGetSourcei(held->Source(), AL_BUFFER, &buffer);
    alGetSourcei(held->Source(), AL_LOOPING, &looping);
    alGetSourcei(held->Source(), AL_SOURCE_STATE, &state);
    EXPECT_EQ(ALuint(buffer), tone->Buffer());
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_NE(state, AL_PLAYING);
    float gain = 0, pitch = 0;
    alGetSourcef(held->Source(), AL_GAIN, &gain);
    alGetSourcef(held->Source(), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    // Only sources that hold a sound get their settings again.
    alGetSourcef(bare->Source(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1);
    EXPECT_FLOAT_EQ(bare->Gain(), 0.5f);
    EXPECT_EQ(held->Loop(), 1);
    Frame();
    EXPECT_EQ(held->Play(), 0);
    // A second restart has nothing to rebuild.
    ALuint const rebuilt = held->Source();
    Audio().Restart();
    EXPECT_EQ(held->Source(), rebuilt);
    EXPECT_EQ(m_log.Text(), "");
    // A shutdown just before the project goes closes the device once.
    Audio().Shutdown();
}

TEST_F(AudioDevice, WithoutADeviceFramesAndCallsGoOnHarmlessly) {
    // The device opens nowhere, at the next creation and the next restart alike.
    qv::openAudioDevice = [](ALCint const**) -> ALCdevice* { return nullptr; };
    Audio().Shutdown();
    m_log.Clear();
    Audio().Restart();
    EXPECT_FALSE(Audio().HasDevice());
    // The missing device and the stream's own failures, each once; the sources' calls, which no
    // context receives, log nothing.
    EXPECT_EQ(m_log.Messages(), (std::vector<std::string>{"Sound Device Not Found\n",
                                                          "Could not create source...\n"}));
    PutSound("tone", CookedSound(22050, std::vector<short>(200, 1)));
    qv_scene* scene = MakeScene("room");
    qv_entity* speaker = scene->Entities().Create(qv_string("speaker"), nullptr);
    m_log.Clear();
    Audio().Listener(*speaker);
    qv_ent_aud_source* source = speaker->Audio().Sources().Create(qv_string("horn"), nullptr);
    source->Sound(qv_string("tone"));
    source->Play(1);
    PutMusic("cd.wav", audio_test::Wave(2, 44100, 16, std::string(16384 * 3, '\x01')));
    Audio().Stream().File("cd.wav");
    Audio().Stream().Play();
    // The stream is still updated: its analyser's beat flag is cleared every frame.
    Audio().Stream().FFT().NewBit(1);
    Frame();
    EXPECT_EQ(Audio().Stream().FFT().NewBit(), 0);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Audio().Stream().BackEnd().Playing(), 0);
    source->Gain(0.5f);
    source->Loop(1);
    speaker->m_deletePending = true;
    Frame();
    EXPECT_EQ(Audio().Listener(), nullptr);
    EXPECT_EQ(m_log.Messages(),
              (std::vector<std::string>{"Could not create buffers...\n",
                                        "Error buffering initial data...\n",
                                        "Error starting playback...\n"}));
}

TEST_F(AudioDevice, TheInputSwitchKeepsItsMuteWithoutACaptureDevice) {
    qv_aud_input& input = Audio().Input();
    EXPECT_EQ(input.Mute(), 0);
    for (int mute : {1, 0, -1, 7}) {
        input.Mute(mute);
        EXPECT_EQ(input.Mute(), mute);
    }
    EXPECT_EQ(input.FFT().Points(), 0);
    EXPECT_EQ(input.FFT().Active(), 0);
}

}  // namespace
