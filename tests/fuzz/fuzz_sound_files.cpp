// Fuzz target: the readers of sound files. The first byte picks the reader, the rest is the file:
// even, a music track played through the music stream on a loopback device (header, format and
// window, the queue, a few refills, the beat analyser on every chunk); odd, a sound effect in
// either form (a cooked size beyond the file must be refused, never read past). No read may
// leave the file, and nothing the header says may make a buffer read past its chunk.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/qv_aud_stream.h"
#include "audio/qv_dat_sound.h"
#include "temp_folder.h"

namespace {

// One loopback device for every input, rendering only when asked.
ALCdevice* Device() {
    static ALCdevice* device = [] {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        ALCdevice* opened = open ? open(nullptr) : nullptr;
        ALCint const attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,            44100,
                                     0};
        if (opened) alcMakeContextCurrent(alcCreateContext(opened, attributes));
        return opened;
    }();
    return device;
}

void Render(int frames) {
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    static short out[4096 * 2];
    if (Device() && render) render(Device(), out, frames);
}

void PlayTrack(std::string const& path) {
    static qv_aud_stream* stream = [] {
        qv_aud_stream* made = new qv_aud_stream();
        made->Create(nullptr);
        return made;
    }();
    stream->FFT().Active(1);
    stream->Loop(1);
    stream->File(path.c_str());
    stream->Play();
    for (int frame = 0; frame < 6; ++frame) {
        Render(4096);
        stream->Update();
    }
    stream->PreReset();
    stream->PostReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Device();
    static std::string const path = qv_test::TempPath("fuzz_sound_file");
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    if (data[0] & 1) {
        qv_dat_sound sound(nullptr);
        sound.Load(qv_string(path.c_str()));
        sound.Unload();
        sound.Reload();
    } else {
        PlayTrack(path);
    }
    return 0;
}
