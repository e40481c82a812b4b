// qvtune: writes the sample game's music and click. The music is one bar at 120 beats a minute
// (kick, clap, hats, bass and an arpeggio) as a 44,100 Hz 16-bit stereo PCM WAVE with the
// canonical 44-byte header, a loop without a seam; the click is a short mono 16-bit tick at
// 22,050 Hz in the cooked sound form ("QV", rate, byte count, samples). Everything is computed
// in integers, so the files come out the same byte for byte on every machine.
//   qvtune MUSIC_FILE CLICK_FILE
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int const kRate = 44100;
int const kBeat = kRate / 2;  // 120 beats a minute
int const kBar = 4 * kBeat;
int const kClickRate = 22050;

// A sine of a 32-bit phase as a parabola pair, in -32767..32767.
int Sine(std::uint32_t phase) {
    int const x = int(phase >> 17) - 16384;  // -16384..16383 over the period
    int const half = x < 0 ? -1 : 1;
    int const a = x < 0 ? x + 16384 : x;     // 0..16383 within the half period
    long long const p = (long long)a * (16384 - a);  // up to 2^26
    int const s = int(p * 32767 >> 26);
    return half == 1 ? -s : s;
}

std::uint32_t Step(int hertzTimes100, int rate) {
    return std::uint32_t(((unsigned long long)hertzTimes100 << 32) / (100ull * unsigned(rate)));
}

struct Noise {
    std::uint32_t state;
    int Next() {
        state = state * 1664525u + 1013904223u;
        return int(state >> 16) - 32768;
    }
};

// An exponential decay by a factor each sample, in 1/32768 steps.
struct Decay {
    int level;
    int factor;
    int Next() {
        int const now = level;
        level = int((long long)level * factor >> 15);
        return now;
    }
};

short Clip(long long v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return short(v);
}

void Put16(std::string& out, unsigned v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

std::string Music() {
    std::vector<long long> left(kBar), right(kBar);
    // Kick on beats 1 and 3: a sine falling from 110 to 45 Hz.
    for (int beat : {0, 2}) {
        std::uint32_t phase = 0;
        Decay env{19000, 32745};
        for (int i = 0; i < kBeat; ++i) {
            int const hz = 4500 + 6500 * (kBeat - i) / kBeat * (kBeat - i) / kBeat;
            phase += Step(hz, kRate);
            long long const v = (long long)Sine(phase) * env.Next() >> 15;
            left[beat * kBeat + i] += v;
            right[beat * kBeat + i] += v;
        }
    }
    // Clap on beats 2 and 4: noise in a quick decay.
    Noise noise{20250};
    for (int beat : {1, 3}) {
        Decay env{14000, 32620};
        for (int i = 0; i < kBeat / 2; ++i) {
            long long const v = (long long)noise.Next() * env.Next() >> 15;
            left[beat * kBeat + i] += v;
            right[beat * kBeat + i] += v * 3 / 4;
        }
    }
    // Closed hats on every off-beat, a little to the right.
    for (int eighth = 1; eighth < 8; eighth += 2) {
        Decay env{7000, 32200};
        int last = 0;
        for (int i = 0; i < 2500; ++i) {
            int const n = noise.Next();
            long long const v = (long long)(n - last) / 2 * env.Next() >> 15;  // brighter
            last = n;
            left[eighth * kBeat / 2 + i] += v * 2 / 3;
            right[eighth * kBeat / 2 + i] += v;
        }
    }
    // Bass on every beat and an arpeggio on every sixteenth, in hundredths of a hertz.
    int const bass[4] = {5500, 5500, 7342, 6541};
    int const arpeggio[16] = {44000, 55437, 65926, 55437, 44000, 55437, 65926, 88000,
                              58733, 73999, 88000, 73999, 49388, 61626, 73999, 98777};
    for (int beat = 0; beat < 4; ++beat) {
        std::uint32_t phase = 0;
        Decay env{9000, 32764};
        for (int i = 0; i < kBeat; ++i) {
            phase += Step(bass[beat], kRate);
            long long const v = (long long)Sine(phase) * env.Next() >> 15;
            left[beat * kBeat + i] += v;
            right[beat * kBeat + i] += v;
        }
    }
    for (int note = 0; note < 16; ++note) {
        std::uint32_t phase = 0, over = 0;
        Decay env{5000, 32740};
        for (int i = 0; i < kBeat / 4; ++i) {
            phase += Step(arpeggio[note], kRate);
            over += Step(arpeggio[note] * 2, kRate);
            long long const v = ((long long)Sine(phase) + Sine(over) / 3) * env.Next() >> 15;
            left[note * kBeat / 4 + i] += v * 3 / 4;
            right[note * kBeat / 4 + i] += v;
        }
    }
    std::string samples;
    for (int i = 0; i < kBar; ++i) {
        Put16(samples, unsigned(std::uint16_t(Clip(left[i]))));
        Put16(samples, unsigned(std::uint16_t(Clip(right[i]))));
    }
    std::string out = "RIFF";
    Put32(out, std::uint32_t(36 + samples.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, kRate);
    Put32(out, kRate * 4);
    Put16(out, 4);
    Put16(out, 16);
    out += "data";
    Put32(out, std::uint32_t(samples.size()));
    return out + samples;
}

std::string Click() {
    std::string samples;
    std::uint32_t phase = 0;
    Decay env{22000, 32000};
    Noise noise{7};
    for (int i = 0; i < kClickRate * 6 / 100; ++i) {
        phase += Step(180000, kClickRate);
        int const level = env.Next();
        long long const v = ((long long)Sine(phase) * 3 + noise.Next()) / 4 * level >> 15;
        Put16(samples, unsigned(std::uint16_t(Clip(v))));
    }
    std::string out = "QV";
    Put32(out, kClickRate);
    Put32(out, std::uint32_t(samples.size()));
    return out + samples;
}

bool Write(char const* path, std::string const& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool const written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvtune MUSIC_FILE CLICK_FILE\n");
        return 2;
    }
    if (!Write(argv[1], Music()) || !Write(argv[2], Click())) {
        std::fprintf(stderr, "qvtune: could not write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
