// The beat analyser against a model of its formulas written apart from it: generated music
// (a noise floor, clicks at a steady tempo, tones moving between the three bands, a silent gap)
// is fed chunk by chunk, and after every chunk and frame the analyser's spectrum, band edges,
// ring, level, beat slot and readouts equal the model's. The transform is also checked against a
// plain discrete Fourier transform, and the edge cases the formulas imply are checked directly.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/qv_aud_fft.h"

namespace {

double const kPi = 3.14159265358979323846;

// ---- the model ----

float ModelSqrt(float x) {
    // The union gives access to the high word of the double, which holds the sign, the exponent
    // and the top bits of the mantissa.
    union {
        double d;
        std::uint32_t w[2];  // little-endian: w[1] is the high word
    } u;
    u.d = x;
    double const d = u.d;
    // Subtracting and halving the high word negates and halves the exponent, a first guess of 1 /
    // sqrt(x). For x = 1 the word 0x3FF00000 becomes 0x3FEEEC85, a guess of about 0.966.
    u.w[1] = (0xBFCDD90Au - u.w[1]) >> 1;
    double y = u.d;
    // Newton steps towards 1 / sqrt(d). For d = 0 the subtracted term is 0, so the huge first
    // guess just grows by half each time.
    for (int i = 0; i < 5; ++i) y = y * 1.5 - (0.5 * d) * y * y * y;
    // x / sqrt(x) is sqrt(x). For 0 the guess is beyond the range of a float and becomes infinity,
    // and infinity times 0 is not a number. Chunk relies on this to recognise silence.
    return float(y) * x;
}

// Mirrors the 9 bits of an index below 512: 1 becomes 256, and 6 (bits 1 and 2) becomes 192 (bits
// 7 and 6).
int Reversed9(int k) {
    int r = 0;
    for (int bit = 0; bit < 9; ++bit)
        if (k & (1 << bit)) r |= 1 << (8 - bit);
    return r;
}

// Converting a double that does not fit an int is undefined in C++, so such values are clamped and
// not-a-number becomes 0. The band edge formulas can produce both when two onset sums cancel to 0.
int Trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return int(v);
}

// Start resets the state, Chunk turns one chunk into at most one ring slot, and Frame looks ahead
// in the ring for the next beat. Results are compared with ==, so the order and the float or
// double width of each operation matter.
struct Model {
    float bps = 8, beatTime = 2, overall = 10, accel = 1;
    // Indexed by block size, up to and including 512, hence 513 entries.
    std::complex<float> twiddle[513];
    float S[256] = {}, P[256] = {};
    float L = 0, O[3] = {}, E[3] = {}, EP[3] = {};
    // The last bins of the low and middle bands. At first the 256 bins split into 0-85, 86-170 and
    // 171-255.
    int b1 = 85, b2 = 170;
    float T[3] = {};
    float ring[43][3] = {};
    float colour[43][4] = {};
    // pos is the slot the next chunk writes, which is also the oldest one once the ring is full.
    // count stops at 43.
    int beat = 0, pos = 0, count = 0, newBit = 0;
    // How often each outcome of a prediction happened.
    int predicted = 0, belowThreshold = 0, louderNeighbours = 0, kept[3] = {};

    // In C++ -1 % 43 is -1, so 43 is added before the second remainder: At(-1) is 42 and At(43) is
    // 0.
    static int At(int slot) { return ((slot % 43) + 43) % 43; }
    float Total(int slot) const {
        return ring[At(slot)][0] + ring[At(slot)][1] + ring[At(slot)][2];
    }

    // Clears what depends on the music but keeps the settings, such as bps and beatTime, and the
    // outcome counters.
    void Start() {
        for (int k = 1; k <= 512; ++k) {
            float a = float(2 * kPi / k);
            twiddle[k] = {std::cos(a), std::sin(a)};
        }
        std::memset(S, 0, sizeof S);
        std::memset(P, 0, sizeof P);
        std::memset(ring, 0, sizeof ring);
        L = 0;
        for (int b = 0; b < 3; ++b) O[b] = E[b] = EP[b] = T[b] = 0;
        b1 = 85;
        b2 = 170;
        beat = pos = count = newBit = 0;
    }

    void Spectrum(short const* points) {
        std::complex<float> x[512];
        for (int k = 0; k < 512; ++k) x[k] = float(points[k]);
        // Nine passes with blocks of 512 down to 2 points. Working in place leaves the results in
        // bit-reversed order, which the last loop undoes with Reversed9.
        for (int m = 512; m >= 2; m /= 2)
            for (int b = 0; b < 512; b += m) {
                // The factor restarts at 1 for each block and is then multiplied up step by step.
                // Its rounding errors are part of the expected result, so computing it directly
                // would break the exact comparison.
                std::complex<float> w(1, 0);
                for (int j = b; j < b + m / 2; ++j) {
                    std::complex<float> a = x[j], e = x[j + m / 2];
                    x[j] = a + e;
                    x[j + m / 2] = (a - e) * w;
                    w = w * twiddle[m];
                }
            }
        for (int k = 0; k < 256; ++k) {
            // For real input, bin 511 - k has the magnitude of bin k + 1. So S[0] combines bins 0
            // and 1, and S[36] combines bins 36 and 37.
            std::complex<float> a = x[Reversed9(k)], z = x[Reversed9(511 - k)];
            S[k] = (ModelSqrt(a.real() * a.real() + a.imag() * a.imag()) +
                    ModelSqrt(z.real() * z.real() + z.imag() * z.imag())) *
                   (1.0f / 512);
        }
    }

    void Chunk(short const* points) {
        // The previous energies and spectrum must be saved before Spectrum and the sums below
        // overwrite them.
        std::memcpy(EP, E, sizeof E);
        std::memcpy(P, S, sizeof S);
        Spectrum(points);
        // Counted before the early returns, so a chunk that writes no slot still counts.
        count = std::min(count + 1, 43);
        float D[256];
        for (int i = 0; i < 256; ++i) D[i] = S[i] - P[i];
        int lo[3] = {0, b1 + 1, b2 + 1}, hi[3] = {b1, b2, 255};
        float F[3];
        for (int b = 0; b < 3; ++b) {
            E[b] = 0;
            for (int i = lo[b]; i <= hi[b]; ++i) E[b] += S[i];
        }
        // Written as !(x > 0) so that not-a-number is caught as well as 0. The first chunk after
        // Start returns here because EP is 0, and the first one after silence because EP is not a
        // number.
        for (int b = 0; b < 3; ++b)
            if (!(E[b] > 0) || !(EP[b] > 0)) return;
        for (int b = 0; b < 3; ++b) {
            F[b] = 0;
            // Only rises in the spectrum count as onsets. The order of the arguments matters:
            // std::max returns its first one when that is not a number, so it reaches the check
            // below.
            for (int i = lo[b]; i <= hi[b]; ++i) F[b] += std::max(D[i], 0.0f);
            if (std::isnan(F[b])) return;
        }
        // While the ring fills, onsets are scaled down: the second chunk has count 2 and divides
        // by 43 - 2 + 1 = 42, a full ring by 1. The result is capped at 256.
        for (int b = 0; b < 3; ++b)
            O[b] = std::min(F[b] * (E[b] / (EP[b] + 1)) * (1.0f / 512) / float((43 - count) + 1),
                            256.0f);
        // A running sum over the ring: the new onset comes in and the slot about to be overwritten
        // goes out. This has to happen before the ring is written.
        for (int b = 0; b < 3; ++b) T[b] = T[b] + O[b] - ring[pos][b];
        float const total = T[0] + T[1] + T[2];
        if (total > 0) {
            // The edges move so that a strong middle band gets narrower. With b1 = 85, T[0] = 1
            // and T[1] = 3, q1 is 42 * 2 / 4 = 21, and b1 moves by 21 / 1.5 = 14 to 99.
            float q1 = float(b1 / 2) * (T[1] - T[0]) / (T[0] + T[1]);
            float q2 = float((256 - b2) / 2) * (T[1] - T[2]) / (T[1] + T[2]);
            int n1 = Trunc(b1 + q1 / 1.5), n2 = Trunc(b2 - q2 / 1.5);
            // b1 is held to 4..248 and b2 to b1 + 4..252, so no band becomes empty. The limit of
            // b2 uses the new b1, and with b1 at 248 both limits of b2 meet at 252.
            b1 = n1 <= 3 ? 4 : n1 > 248 ? 248 : n1;
            b2 = n2 < b1 + 4 ? b1 + 4 : n2;
            if (b2 > 252) b2 = 252;
        }
        for (int b = 0; b < 3; ++b) ring[pos][b] = O[b];
        // The colour uses fixed bin ranges, not the moving band edges.
        float lc = 0, mc = 0, hc = 0;
        for (int i = 0; i <= 19; ++i) lc += S[i];
        for (int i = 20; i <= 78; ++i) mc += S[i];
        for (int i = 79; i <= 255; ++i) hc += S[i];
        // Dividing by the largest sum over 0.75 and adding 0.25 gives the loudest range 1 and an
        // empty one 0.25.
        float m = std::max(std::max(lc, mc), hc) / 0.75f;
        float c[4] = {hc / m + 0.25f, mc / m + 0.25f, lc / m + 0.25f, 1};
        std::memcpy(colour[pos], c, sizeof c);
        pos = At(pos + 1);
    }

    float Speed(int slot) const {
        // Looks at the slot and the three after it, with the second weighted most. On a silent
        // ring the speed is just overall.
        return (1 + (0.5f * Total(slot) + Total(slot + 1) + 0.5f * Total(slot + 2) +
                     0.25f * Total(slot + 3)) *
                        accel / 100) *
               overall;
    }

    void Frame() {
        int const w = pos;
        float phase = float(0.007 * double(Speed(w)));
        int r = At(w + 1);
        // Walks ahead slot by slot, adding 0.007 times each slot's speed, until beatTime is
        // reached. Coming back round to w ends the walk, so it cannot circle the ring for ever.
        while (phase < beatTime) {
            float s = Speed(r);
            phase = r == w ? beatTime : float(double(phase) + 0.007 * double(s));
            r = At(r + 1);
        }
        if (r == beat) return;
        ++predicted;
        newBit = 1;
        beat = r;
        for (int b = 0; b < 3; ++b) O[b] = ring[r][b];
        float const tg = O[0] + O[1] + O[2];
        // Each rejected beat raises L by 1 and each one past this check lowers it by 3. With bps 8
        // the threshold is 256 / 8 = 32 until L exceeds 24; at L = 48 it has fallen to 16.
        if (tg < 256 / std::max(bps, L / 3)) {
            O[0] = O[1] = O[2] = 0;
            L += 1;
            ++belowThreshold;
            return;
        }
        L -= 3;
        int left = int(bps);
        // Each louder slot among the five on either side uses up one of the int(bps) allowances.
        // With bps 1 a single louder neighbour rejects the beat, with 8 it takes eight of the ten.
        for (int d = -5; d <= 5; ++d)
            if (d != 0 && Total(r + d) > tg) --left;
        if (left <= 0) {
            O[0] = O[1] = O[2] = 0;
            ++louderNeighbours;
            return;
        }
        // A band is also dropped when one of the two slots on either side is stronger in that
        // band.
        for (int d : {-1, 1, 2, -2})
            for (int b = 0; b < 3; ++b)
                if (ring[At(r + d)][b] > O[b]) O[b] = 0;
        // Leaves at most one band. Going from high to low settles ties for the lower one: {5, 5,
        // 3} first loses the 3, then the middle 5, and keeps the low 5.
        O[2] = O[2] > O[0] && O[2] > O[1] ? O[2] : 0;
        O[1] = O[1] > O[0] && O[1] > O[2] ? O[1] : 0;
        O[0] = O[0] > O[1] && O[0] > O[2] ? O[0] : 0;
        for (int b = 0; b < 3; ++b) kept[b] += O[b] > 0;
    }
};

// ---- the music ----

// 4,096 frames of 16-bit stereo at 44,100 Hz: a noise floor of a few steps, a click every half
// second (120 beats a minute), and a tone that moves from band to band every two seconds.
std::vector<short> Chunk(int index) {
    std::vector<short> out(8192);
    // Static, so the noise runs on from call to call: asking for the same index twice gives
    // different samples. A caller must pass one result to both the analyser and the model.
    static std::uint32_t noise = 12345;
    double const tones[] = {150, 1300, 2400, 700};
    for (int f = 0; f < 4096; ++f) {
        // Counted from the start of the music, so clicks and tones run on smoothly across chunk
        // borders.
        long const frame = long(index) * 4096 + f;
        double const t = frame / 44100.0;
        noise = noise * 1664525u + 1013904223u;
        double v = double(int(noise >> 28) - 8);
        // The click is noise lasting 600 frames and fading by a factor of e every 120.
        long const sinceClick = frame % 22050;
        if (sinceClick < 600)
            v += 18000.0 * std::exp(-sinceClick / 120.0) *
                 (double(int(noise >> 20) % 2001) / 1000.0 - 1);
        // One bin is 44100 / 4096, about 10.8 Hz, so 150, 1300 and 2400 Hz fall near bins 14, 121
        // and 223, one in each starting band.
        double const tone = tones[(frame / 88200) % 4];
        v += 4000 * std::sin(2 * kPi * tone * t);
        short const s = short(std::max(-32768.0, std::min(32767.0, v)));
        out[2 * f] = s;
        out[2 * f + 1] = short(s / 2);
    }
    return out;
}

// Each point averages 16 interleaved samples, that is 8 stereo frames with both channels mixed.
// The division drops the fraction towards 0, so a sum of -17 gives -1.
void Points(short const* chunk, short* points) {
    for (int k = 0; k < 512; ++k) {
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += chunk[16 * k + i];
        points[k] = short(sum / 16);
    }
}

// Equal, or both not a number (the magnitudes of silence).
bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A failed ASSERT leaves this function but not the calling test, so later steps may fail as well;
// the trace gives the step of each.
void ExpectSame(qv_aud_fft const& fft, Model const& model, int step) {
    SCOPED_TRACE(step);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(Same(fft.Spectrum()[i], model.S[i])) << i;
    ASSERT_EQ(fft.BandEdge(0), model.b1);
    ASSERT_EQ(fft.BandEdge(1), model.b2);
    ASSERT_EQ(fft.RingPosition(), model.pos);
    ASSERT_EQ(fft.ChunkCount(), model.count);
    for (int s = 0; s < 43; ++s)
        for (int b = 0; b < 3; ++b) ASSERT_EQ(fft.Slot(s)[b], model.ring[s][b]) << s << " " << b;
    ASSERT_EQ(fft.Level(), model.L);
    ASSERT_EQ(fft.BeatSlot(), model.beat);
    ASSERT_EQ(fft.NewBit(), model.newBit);
    ASSERT_EQ(fft.Bit1(), model.O[0]);
    ASSERT_EQ(fft.Bit2(), model.O[1]);
    ASSERT_EQ(fft.Bit3(), model.O[2]);
    ASSERT_EQ(fft.BeatIntensity(), 0.01f * model.Total(model.pos));
    ASSERT_EQ(fft.NextBeatIntensity(), 0.01f * model.Total(model.beat));
    ASSERT_EQ(fft.BeatSpeed(), model.Speed(model.pos));
    qv_vector const& colour = fft.Color();
    float const* expected = model.colour[model.pos];
    ASSERT_EQ(colour.x(), expected[0]);
    ASSERT_EQ(colour.y(), expected[1]);
    ASSERT_EQ(colour.z(), expected[2]);
    ASSERT_EQ(colour.w(), expected[3]);
}

// 16384 bytes are 4096 frames of two 16-bit channels, exactly what Chunk returns. Active(1) is
// needed because the analyser starts inactive.
qv_aud_fft& Started(qv_aud_fft& fft) {
    fft.Create(nullptr);
    fft.Start(16384, 44100, 2, 16);
    fft.Active(1);
    return fft;
}

TEST(AudFft, FollowsTheModelThroughGeneratedMusic) {
    qv_aud_fft fft;
    Started(fft);
    Model model;
    model.Start();
    short points[512];
    for (int step = 0; step < 400; ++step) {
        // Later the settings change: a single beat a second (any louder neighbour rejects),
        // then a faster, more music-driven walk.
        if (step == 250) fft.BeatPerSecond = model.bps = 1;
        if (step == 330) {
            fft.BeatPerSecond = model.bps = 8;
            fft.AccelerationFactor = model.accel = 50;
            fft.OverallSpeed = model.overall = 12;
            fft.BeatTime(model.beatTime = 1.5f);
        }
        // Two seconds of digital silence: its chunks and the first one after write no slot.
        std::vector<short> chunk =
            step >= 200 && step < 222 ? std::vector<short>(8192) : Chunk(step);
        // Cleared on both sides before each step, because the model's Frame sets it to 1 but does
        // not reset it.
        fft.NewBit(0);
        model.newBit = 0;
        fft.Analyse(chunk.data());
        Points(chunk.data(), points);
        model.Chunk(points);
        // Compared once after the chunk and again after the frame, which shows which half of a
        // step went astray.
        ExpectSame(fft, model, step);
        fft.Update();
        model.Frame();
        ExpectSame(fft, model, step);
        ASSERT_GE(fft.BandEdge(0), 4);
        ASSERT_LE(fft.BandEdge(0), 248);
        ASSERT_GE(fft.BandEdge(1), fft.BandEdge(0) + 4);
        ASSERT_LE(fft.BandEdge(1), 252);
    }
    // The music took every path of a prediction.
    EXPECT_GT(model.belowThreshold, 0);
    // Without these counts the comparison could pass on music that never reached one of the
    // branches.
    EXPECT_GT(model.louderNeighbours, 0);
    EXPECT_GT(model.kept[0] + model.kept[1] + model.kept[2], 0);
    EXPECT_NE(fft.BandEdge(0), 85);
}

TEST(AudFft, EightBitChunksFollowTheModel) {
    qv_aud_fft fft;
    fft.Create(nullptr);
    fft.Start(2048, 22050, 1, 8);
    fft.Active(1);
    Model model;
    model.Start();
    short points[512];
    for (int step = 0; step < 80; ++step) {
        std::vector<short> const wide = Chunk(step);
        std::vector<char> chunk(2048);
        // Unsigned 8-bit samples are centred on 128: 4660 >> 8 is 18, stored as 146, and read back
        // below as 18 * 256 = 4608.
        for (int k = 0; k < 2048; ++k)
            chunk[std::size_t(k)] = char((wide[std::size_t(k)] >> 8) + 128);
        // The model takes one byte a point, the first 512 bytes of the chunk, with no averaging.
        for (int k = 0; k < 512; ++k)
            points[k] = short((int((unsigned char)chunk[std::size_t(k)]) - 128) * 256);
        fft.NewBit(0);
        model.newBit = 0;
        fft.Analyse(chunk.data());
        model.Chunk(points);
        fft.Update();
        model.Frame();
        ExpectSame(fft, model, step);
    }
}

TEST(AudFft, TheTransformIsAFourierTransformInNaturalOrder) {
    qv_aud_fft fft;
    Started(fft);
    short points[512];
    // Two tones that fall exactly on bins 37 and 150, plus a small sawtooth that spreads a little
    // energy elsewhere.
    for (int k = 0; k < 512; ++k)
        points[k] = short(3000 * std::sin(2 * kPi * 37 * k / 512) +
                          1000 * std::cos(2 * kPi * 150 * k / 512) + (k % 7) - 3);
    float magnitudes[256];
    fft.pease1(magnitudes, points);
    for (int k = 0; k < 256; ++k) {
        std::complex<double> x(0), z(0);
        for (int j = 0; j < 512; ++j) {
            x += double(points[j]) * std::polar(1.0, -2 * kPi * k * j / 512);
            // The second term is bin 511 - k, matching the pairing in the model. The sine of 3000
            // therefore shows as about 1500 in both magnitudes[36] and magnitudes[37].
            z += double(points[j]) * std::polar(1.0, -2 * kPi * (511 - k) * j / 512);
        }
        double const expected = (std::abs(x) + std::abs(z)) / 512;
        // The absolute part of the tolerance covers bins where the expected value is near 0.
        EXPECT_NEAR(magnitudes[k], expected, 1e-3 * expected + 0.05) << k;
    }
}

TEST(AudFft, SquareRootIsCloseAndZeroIsNotANumber) {
    for (float x : {1e-6f, 0.25f, 1.0f, 2.0f, 1234.5f, 1e9f, 3e30f})
        EXPECT_NEAR(qv::Sqrt(x), std::sqrt(x), 1e-6f * std::sqrt(x)) << x;
    EXPECT_TRUE(std::isnan(qv::Sqrt(0)));
    EXPECT_EQ(qv::Sqrt(2.0f), ModelSqrt(2.0f));
}

TEST(AudFft, TheFirstChunkAfterStartWritesNoSlot) {
    qv_aud_fft fft;
    Started(fft);
    fft.Analyse(Chunk(0).data());
    EXPECT_EQ(fft.ChunkCount(), 1);
    EXPECT_EQ(fft.RingPosition(), 0);
    EXPECT_EQ(fft.Slot(0)[0] + fft.Slot(0)[1] + fft.Slot(0)[2], 0);
    // The next one writes slot 0 (its onsets divided by 42, as the model shows).
    fft.Analyse(Chunk(1).data());
    EXPECT_EQ(fft.RingPosition(), 1);
    EXPECT_GT(fft.Slot(0)[0] + fft.Slot(0)[1] + fft.Slot(0)[2], 0);
}

TEST(AudFft, ASilentRingPlacesItsFirstBeatTwentyNineSlotsAhead) {
    qv_aud_fft fft;
    Started(fft);
    EXPECT_FLOAT_EQ(fft.BeatSpeed(), 10);
    fft.Update();
    EXPECT_EQ(fft.NewBit(), 1);
    // At speed 10 each slot adds 0.07. Slot 0 and the 28 after it make 29 * 0.07 = 2.03, the first
    // sum to reach the beat time of 2, and the walk has then stepped on to slot 29.
    EXPECT_EQ(fft.BeatSlot(), 29);
    // The empty slot's total of 0 is below the threshold, so the beat is announced but its bits
    // are 0 and the level rises.
    EXPECT_EQ(fft.Level(), 1);
    EXPECT_EQ(fft.Bit1() + fft.Bit2() + fft.Bit3(), 0);
    // The same slot again is no new beat.
    fft.NewBit(0);
    fft.Update();
    EXPECT_EQ(fft.NewBit(), 0);
    EXPECT_EQ(fft.Level(), 1);
    // A digital silence writes no slot.
    std::vector<short> silence(8192);
    fft.Analyse(silence.data());
    fft.Analyse(Chunk(1).data());
    EXPECT_EQ(fft.RingPosition(), 0);
    // Both chunks were counted although neither wrote a slot: the second has silence as its
    // predecessor.
    EXPECT_EQ(fft.ChunkCount(), 2);
}

TEST(AudFft, InactiveOrUnstartedItDoesNothingAndGoesOnWhereItStopped) {
    qv_aud_fft idle;
    idle.Create(nullptr);
    idle.Active(1);
    idle.Analyse(Chunk(0).data());
    idle.Update();
    EXPECT_EQ(idle.Points(), 0);
    EXPECT_EQ(idle.NewBit(), 0);
    EXPECT_EQ(idle.ChunkCount(), 0);

    qv_aud_fft fft;
    Started(fft);
    // Ten chunks write nine slots, since the first has nothing to compare with.
    for (int step = 0; step < 10; ++step) fft.Analyse(Chunk(step).data());
    fft.Update();
    int const position = fft.RingPosition(), beat = fft.BeatSlot();
    float const level = fft.Level(), first = fft.Slot(0)[0];
    fft.Active(0);
    EXPECT_EQ(fft.Active(), 0);
    for (int step = 10; step < 20; ++step) {
        fft.Analyse(Chunk(step).data());
        fft.Update();
    }
    EXPECT_EQ(fft.RingPosition(), position);
    EXPECT_EQ(fft.BeatSlot(), beat);
    EXPECT_EQ(fft.Level(), level);
    EXPECT_EQ(fft.Slot(0)[0], first);
    // Any value but 0 would do here; it reads back as 1.
    fft.Active(5);
    EXPECT_EQ(fft.Active(), 1);
    fft.Analyse(Chunk(20).data());
    // A slot is written at once, because the energies of the last chunk before the pause were kept
    // for comparison.
    EXPECT_EQ(fft.RingPosition(), position + 1);
}

TEST(AudFft, SettingsStartAtTheirDefaults) {
    qv_aud_fft fft;
    fft.Create(nullptr);
    EXPECT_EQ(fft.Active(), 0);
    EXPECT_FLOAT_EQ(fft.BeatPerSecond, 8);
    EXPECT_FLOAT_EQ(fft.BeatTime(), 2);
    EXPECT_FLOAT_EQ(fft.OverallSpeed, 10);
    EXPECT_FLOAT_EQ(fft.AccelerationFactor, 1);
    EXPECT_EQ(fft.Loud(), 0);
    EXPECT_EQ(fft.Color().w(), 0);
}

}  // namespace
