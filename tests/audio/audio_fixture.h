#pragma once
// Shared set-up of the audio tests: a project (the project tests' fixture) whose audio opens
// OpenAL's loopback device through the engine's device seam, rendering 16-bit stereo at
// 44,100 Hz only when a test asks for samples, with a configuration that leaves samples exact
// (no dither, no output limiter, no HRTF); and writers of canonical WAVE files and cooked sounds
// in the project's data folders.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../core/project_fixture.h"
#include "audio/qv_audio.h"
#include "file_text.h"

namespace audio_test {

inline void Put16(std::string& out, unsigned value) {
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

inline void Put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xff);
}

// The canonical 44-byte header ("RIFF", "WAVE", a 16-byte PCM "fmt ", "data") and the samples.
inline std::string Wave(int channels, int rate, int bits, std::string const& samples) {
    std::string out = "RIFF";
    Put32(out, std::uint32_t(36 + samples.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, unsigned(channels));
    Put32(out, std::uint32_t(rate));
    Put32(out, std::uint32_t(rate * channels * bits / 8));
    Put16(out, unsigned(channels * bits / 8));
    Put16(out, unsigned(bits));
    out += "data";
    Put32(out, std::uint32_t(samples.size()));
    return out + samples;
}

inline std::string Bytes(std::vector<short> const& samples) {
    std::string out;
    for (short s : samples) Put16(out, unsigned(std::uint16_t(s)));
    return out;
}

// A cooked sound: "QV", the rate, the byte count, the mono 16-bit samples.
inline std::string CookedSound(int rate, std::vector<short> const& samples) {
    std::string out = "QV";
    Put32(out, std::uint32_t(rate));
    Put32(out, std::uint32_t(samples.size() * 2));
    return out + Bytes(samples);
}

// Frames of 16-bit stereo noise that never repeat within a track, so any misplaced sample shows.
inline std::vector<short> StereoNoise(int frames, unsigned seed) {
    std::vector<short> out(std::size_t(frames) * 2);
    std::uint32_t x = seed * 2654435761u + 1;
    for (short& s : out) {
        x = x * 1664525u + 1013904223u;
        s = short(int(x >> 16) - 32768);
    }
    return out;
}

inline ALCdevice* OpenLoopback(ALCint const** attributes) {
    static ALCint const kAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                         ALC_STEREO_SOFT,
                                         ALC_FORMAT_TYPE_SOFT,
                                         ALC_SHORT_SOFT,
                                         ALC_FREQUENCY,
                                         44100,
                                         0};
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    *attributes = kAttributes;
    return open ? open(nullptr) : nullptr;
}

class AudioTest : public proj_test::ProjectTest {
protected:
    void SetUp() override {
        // Read once, when the library first starts; every test writes the same file.
        std::string const conf = qv_test::TempPath("alsoft.conf");
        qv_test::WriteFile(conf,
                           "[general]\ndither = false\noutput-limiter = false\nhrtf = false\n");
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        qv::openAudioDevice = OpenLoopback;
        ProjectTest::SetUp();
        for (char const* kind : {"musics", "sounds"})
            std::filesystem::create_directories(m_root + "data/" + kind);
        ASSERT_NE(MakeProject(), nullptr);
        ASSERT_TRUE(Audio().HasDevice());
        m_log.Clear();
    }

    void TearDown() override {
        ProjectTest::TearDown();
        qv::data.Musics().Purge();
        qv::data.Sounds().Purge();
        qv::openAudioDevice = nullptr;
    }

    qv_audio& Audio() { return m_project->Audio(); }

    // The next frames of the device's output, interleaved left and right.
    std::vector<short> Render(int frames) {
        auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        std::vector<short> out(std::size_t(frames) * 2);
        render(Audio().Device(), out.data(), frames);
        return out;
    }

    void PutMusic(std::string const& name, std::string const& bytes) {
        qv_test::WriteFile(m_root + "data/musics/" + name, bytes);
    }
    void PutSound(std::string const& name, std::string const& bytes) {
        qv_test::WriteFile(m_root + "data/sounds/" + name, bytes);
    }
};

}  // namespace audio_test
