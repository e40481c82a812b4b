// Speed figures of the audio: the beat analyser's cost for one queued chunk (4,096 frames, 92.9
// ms of music), one frame's audio step while a track plays (at most one refill and its analysis,
// then the prediction; a frame is 1/60 s) and a track change (43 chunks read, analysed and
// queued at once), each shown beside the time it stands for (music_ms, frame_ms), and the heap
// allocations the playing frames made (none, loop rewinds included). The stream runs on
// OpenAL's loopback device, rendering 1/60 s of sound per frame outside the timing.
//   bench_audio [--benchmark_filter=...]
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "audio/qv_aud_fft.h"
#include "audio/qv_aud_stream.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counts every allocation of the program. GCC takes the free of a block from a replaced
// operator new for a mismatch, which it is not.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

double const kChunkSeconds = 4096 / 44100.0;

// Music-like 16-bit stereo: a tone that changes every chunk, clicks, a noise floor.
std::vector<short> Music(int frames) {
    std::vector<short> out(std::size_t(frames) * 2);
    unsigned noise = 1;
    for (int f = 0; f < frames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        double v = double(int(noise >> 26) - 32) + 5000 * std::sin(f * (0.02 + (f / 4096 % 7) * 0.05));
        if (f % 22050 < 400) v += 15000 * std::exp(-(f % 22050) / 80.0) * ((noise >> 9) % 3 - 1.0);
        out[std::size_t(2 * f)] = out[std::size_t(2 * f + 1)] = short(v);
    }
    return out;
}

void Analyse(benchmark::State& state) {
    std::vector<short> const music = Music(4096 * 64);
    qv_aud_fft fft;
    fft.Create(nullptr);
    fft.Start(16384, 44100, 2, 16);
    fft.Active(1);
    std::size_t chunk = 0;
    for (auto _ : state) {
        fft.Analyse(music.data() + chunk * 8192);
        fft.Update();
        chunk = (chunk + 1) % 64;
    }
    state.counters["music_ms"] = kChunkSeconds * 1000;
}

// The loopback device and a looping track of ten seconds in a temporary file.
struct Player {
    ALCdevice* device = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    ALCcontext* context = nullptr;
    std::string folder;
    std::string path;
    qv_aud_stream stream;

    Player() {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device = open(nullptr);
        ALCint const attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT, ALC_FREQUENCY, 44100, 0};
        context = alcCreateContext(device, attributes);
        alcMakeContextCurrent(context);
        char made[] = "/tmp/qv_bench_XXXXXX";
        folder = mkdtemp(made);
        path = folder + "/track.wav";
        std::vector<short> const music = Music(44100 * 10);
        std::string bytes = "RIFF____WAVEfmt ";
        auto put = [&bytes](unsigned v, int n) {
            for (int i = 0; i < n; ++i) bytes += char((v >> (8 * i)) & 0xff);
        };
        put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(176400, 4), put(4, 2), put(16, 2);
        bytes += "data";
        put(unsigned(music.size() * 2), 4);
        bytes.append(reinterpret_cast<char const*>(music.data()), music.size() * 2);
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        stream.Create(nullptr);
        stream.FFT().Active(1);
        stream.Loop(1);
    }

    ~Player() {
        stream.Delete();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        std::remove(path.c_str());
        std::remove(folder.c_str());
    }
};

Player& TheStream() {
    static Player player;
    return player;
}

void PlayingFrame(benchmark::State& state) {
    Player& player = TheStream();
    player.stream.File(player.path.c_str());
    player.stream.Play();
    static short out[735 * 2];
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        player.render(player.device, out, 735);
        state.ResumeTiming();
        long const before = g_allocations.load();
        player.stream.Update();
        allocations += g_allocations.load() - before;
    }
    state.counters["frame_ms"] = 1000 / 60.0;
    state.counters["allocations"] = double(allocations);
}

void TrackChange(benchmark::State& state) {
    Player& player = TheStream();
    for (auto _ : state) player.stream.File(player.path.c_str());
    state.counters["music_ms"] = 43 * kChunkSeconds * 1000;
}

}  // namespace

BENCHMARK(Analyse)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayingFrame)->Unit(benchmark::kMicrosecond)->Iterations(6000);
BENCHMARK(TrackChange)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
