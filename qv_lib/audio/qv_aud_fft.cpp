/*
 * Turns chunks of samples into a spectrum and onset strengths for three bands, and picks beats
 * from their history. Analyse reduces a chunk to points, Transform keeps the last spectrum and
 * energies and runs pease1, and BeatAnalyse writes one slot of the ring with a colour. Update,
 * called separately, walks the ring from the write position and leaves the chosen beat in m_band,
 * which BeatAnalyse also uses as its work space. Start has to come first: while m_n is 0 both
 * Analyse and Update return at once.
 */
#include "audio/qv_aud_fft.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Multiplies x by an estimate of 1/sqrt(x): a first guess from the halved exponent, then five
// Newton steps. For x = 4 the guess is about 0.483, the steps settle on 0.5, and 0.5 * 4 gives 2.
// An x of 0 gives not a number, since the guess, near 2 to the power 511, becomes infinite as a
// float and is then multiplied by 0; the Positive tests in BeatAnalyse turn such chunks away.
float qv::Sqrt(float x) {
    double d = x;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    std::uint32_t high = std::uint32_t(bits >> 32);
    std::uint32_t guess = (0xBFCDD90Au - high) >> 1;
    bits = (std::uint64_t(guess) << 32) | (bits & 0xFFFFFFFFu);
    double y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 5; ++i) y = y * 1.5 - (0.5 * d) * y * y * y;
    return float(y) * x;
}

namespace {

bool Positive(float value) { return value > 0; }  // false for not-a-number too

// Truncation toward zero: not a number gives 0, anything beyond the int range its nearest limit.
int Truncated(double value) {
    // Converting not-a-number or an out-of-range value to int is undefined in C++, so these cases
    // are settled before the cast.
    if (std::isnan(value)) return 0;
    if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(value);
}

// Both ends are included.
float SumOf(float const* values, int first, int last) {
    float sum = 0;
    for (int i = first; i <= last; ++i) sum += values[i];
    return sum;
}

// Only rising bins count, so a fading sound adds nothing; a difference that is not a number counts
// as 0.
float PositiveSumOf(float const* values, int first, int last) {
    float sum = 0;
    for (int i = first; i <= last; ++i) sum += values[i] > 0 ? values[i] : 0.0f;
    return sum;
}

}  // namespace

qv_aud_fft::qv_aud_fft()
    : BeatPerSecond(8), OverallSpeed(10), AccelerationFactor(1), m_newBit(0), m_owner(nullptr),
      m_n(0), m_channels(0), m_bits(0), m_level(0), m_loudness(0), m_b1(0), m_b2(0),
      m_beatTime(2), m_total(0), m_beatSlot(0), m_ringPosition(0), m_chunkCount(0),
      m_active(false) {
    std::memset(m_points, 0, sizeof m_points);
    std::memset(m_spectrum, 0, sizeof m_spectrum);
    std::memset(m_previous, 0, sizeof m_previous);
    std::memset(m_difference, 0, sizeof m_difference);
    std::memset(m_band, 0, sizeof m_band);
    std::memset(m_energy, 0, sizeof m_energy);
    std::memset(m_previousEnergy, 0, sizeof m_previousEnergy);
    std::memset(m_flux, 0, sizeof m_flux);
    std::memset(m_sum, 0, sizeof m_sum);
    std::memset(m_ring, 0, sizeof m_ring);
    std::memset(m_bitReverse, 0, sizeof m_bitReverse);
    std::memset(m_work, 0, sizeof m_work);
    std::memset(m_twiddle, 0, sizeof m_twiddle);
    for (qv_vector& colour : m_colours) colour.Set(0, 0, 0, 0);
}

int qv_aud_fft::Create(qv_scr_object* owner) {
    m_owner = owner;
    BeatPerSecond = 8;
    m_beatTime = 2;
    OverallSpeed = 10;
    AccelerationFactor = 1;
    // Keeps Analyse and Update idle until Start sets the size.
    m_n = 0;
    m_active = false;
    return 1;
}

void qv_aud_fft::Start(int window, int rate, int channels, int bits) {
    (void)window;
    (void)rate;
    m_channels = channels;
    m_bits = bits;
    m_n = kPoints;
    // Entry k is one step around a circle of k points; pease1 reads the entries for its block
    // sizes n, n/2, down to 2.
    for (int k = 1; k <= kPoints; ++k) {
        float angle = float(2.0 * 3.14159265358979323846 / k);
        m_twiddle[k][0] = std::cos(angle);
        m_twiddle[k][1] = std::sin(angle);
    }
    m_bitReverse[0] = 0;
    m_bitReverse[1] = m_n / 2;
    // Each round doubles the filled part of the table. With 512 points entry 1 is 256, then
    // entries 2 and 3 become 0 + 128 and 256 + 128.
    for (int r = 2; r <= m_n / 2; r *= 2)
        for (int j = 0; j < r; ++j) m_bitReverse[r + j] = m_bitReverse[j] + m_n / (2 * r);
    m_newBit = 0;
    // With 512 points the low band starts as bins 0 to 85 and the mid band as 86 to 170;
    // BeatAnalyse moves these edges later.
    m_b1 = m_n / 6;
    m_b2 = m_n / 3;
    std::memset(m_band, 0, sizeof m_band);
    m_loudness = 0;
    // With the energies at 0, the first chunk after Start has nothing to be compared with and
    // leaves no slot.
    std::memset(m_energy, 0, sizeof m_energy);
    std::memset(m_previousEnergy, 0, sizeof m_previousEnergy);
    std::memset(m_flux, 0, sizeof m_flux);
    std::memset(m_spectrum, 0, sizeof m_spectrum);
    std::memset(m_previous, 0, sizeof m_previous);
    std::memset(m_sum, 0, sizeof m_sum);
    m_total = 0;
    std::memset(m_ring, 0, sizeof m_ring);
    m_beatSlot = 0;
    m_ringPosition = 0;
    m_level = 0;
    m_chunkCount = 0;
}

// Each point is the mean of 16 samples, so a 16-bit stereo chunk of 4,096 frames gives 512
// points of 8 frames each.
void qv_aud_fft::Analyse(short const* chunk) {
    if (!m_active || m_n == 0) return;
    // Reads 16 * kPoints samples, 8,192 for 512 points, so the chunk must hold that many.
    for (int k = 0; k < kPoints; ++k) {
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += chunk[16 * k + i];
        m_points[k] = short(sum / 16);
    }
    Transform();
}

// 8-bit samples are unsigned around 128: one sample a point, widened to the 16-bit range.
void qv_aud_fft::Analyse(char const* chunk) {
    if (!m_active || m_n == 0) return;
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(chunk);
    // 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, all within a short.
    for (int k = 0; k < kPoints; ++k) m_points[k] = short((int(bytes[k]) - 128) * 256);
    Transform();
}

void qv_aud_fft::Transform() {
    // Both copies must precede pease1 and BeatAnalyse, which overwrite the originals.
    std::memcpy(m_previousEnergy, m_energy, sizeof m_energy);
    std::memcpy(m_previous, m_spectrum, sizeof m_spectrum);
    pease1(m_spectrum, m_points);
    BeatAnalyse();
}

// Decimation in frequency: the output lies in bit-reversed order. A bin's partner is N - 1 - k,
// not N - k, as the magnitudes have always been summed.
void qv_aud_fft::pease1(float* magnitudes, short const* points) {
    int const n = kPoints;
    for (int k = 0; k < n; ++k) {
        m_work[k][0] = float(points[k]);
        m_work[k][1] = 0;
    }
    // Each pass splits blocks of m values in two: sums go to the first half, and differences,
    // turned by w, to the second.
    for (int m = n; m >= 2; m /= 2) {
        float const c = m_twiddle[m][0], s = m_twiddle[m][1];
        int const half = m / 2;
        for (int b = 0; b < n; b += m) {
            float wr = 1, wi = 0;
            for (int j = b; j < b + half; ++j) {
                float ar = m_work[j][0], ai = m_work[j][1];
                float er = m_work[j + half][0], ei = m_work[j + half][1];
                m_work[j][0] = ar + er;
                m_work[j][1] = ai + ei;
                float dr = ar - er, di = ai - ei;
                m_work[j + half][0] = dr * wr - di * wi;
                m_work[j + half][1] = dr * wi + di * wr;
                // Turns w by one step of this block size, so no table of every angle is needed.
                float nr = wr * c - wi * s;
                float ni = wr * s + wi * c;
                wr = nr;
                wi = ni;
            }
        }
    }
    float const scale = 1.0f / n;
    for (int k = 0; k < kBins; ++k) {
        float const* a = m_work[m_bitReverse[k]];
        float const* b = m_work[m_bitReverse[n - 1 - k]];
        magnitudes[k] =
            (qv::Sqrt(a[0] * a[0] + a[1] * a[1]) + qv::Sqrt(b[0] * b[0] + b[1] * b[1])) * scale;
    }
}

// The slot must already lie inside the ring, which is why callers pass it through Wrap.
float qv_aud_fft::Total(int slot) const {
    float const* s = m_ring[slot];
    return s[0] + s[1] + s[2];
}

int qv_aud_fft::BeatAnalyse() {
    // Chunks that leave no slot are counted too.
    if (m_chunkCount < kSlots) ++m_chunkCount;
    for (int i = 0; i < kBins; ++i) m_difference[i] = m_spectrum[i] - m_previous[i];
    int const first[3] = {0, m_b1 + 1, m_b2 + 1};
    int const last[3] = {m_b1, m_b2, kBins - 1};
    // Stored before the early returns, so the next chunk is compared with this one even if it
    // leaves no slot.
    for (int b = 0; b < 3; ++b) m_energy[b] = SumOf(m_spectrum, first[b], last[b]);
    // Silence, the chunk after it, or a bin of magnitude 0 leave no slot.
    for (int b = 0; b < 3; ++b)
        if (!Positive(m_energy[b]) || !Positive(m_previousEnergy[b])) return 1;
    for (int b = 0; b < 3; ++b) {
        m_flux[b] = PositiveSumOf(m_difference, first[b], last[b]);
        if (std::isnan(m_flux[b])) return 1;
    }
    // Falls from kSlots at the first chunk to 1 once kSlots chunks have come, which damps the
    // onsets just after Start.
    float const filling = float((kSlots - m_chunkCount) + 1);
    for (int b = 0; b < 3; ++b) {
        // The rise in a band is weighted by the growth of its energy, and the + 1 keeps a tiny
        // previous energy from inflating it. A flux of 1024 with energy 300 after 99 gives 1024 *
        // 3 / 512 = 6 when filling is 1.
        float onset =
            m_flux[b] * (m_energy[b] / (m_previousEnergy[b] + 1)) * (1.0f / 512) / filling;
        m_band[b] = onset > 256 ? 256 : onset;
    }
    int const p = m_ringPosition;
    // Slot p still holds the entry about to be replaced, so it must be subtracted before the ring
    // is written below.
    for (int b = 0; b < 3; ++b) m_sum[b] = m_sum[b] + m_band[b] - m_ring[p][b];
    m_total = m_sum[0] + m_sum[1] + m_sum[2];
    if (m_total > 0) {
        // A mid band stronger than the low band widens the low band; stronger than the high
        // band, the high band.
        float q1 = float(m_b1 / 2) * (m_sum[1] - m_sum[0]) / (m_sum[0] + m_sum[1]);
        float q2 = float((kBins - m_b2) / 2) * (m_sum[1] - m_sum[2]) / (m_sum[1] + m_sum[2]);
        // With m_b1 at 85 and sums of 30 low and 90 mid, q1 is 42 * 60 / 120 = 21 and the edge
        // moves to 99. If both sums are 0 the quotient is not a number, Truncated gives 0 and the
        // limits below make it 4. The new edges apply from the next chunk on.
        int b1 = Truncated(double(m_b1) + double(q1) / 1.5);
        int b2 = Truncated(double(m_b2) - double(q2) / 1.5);
        // The limits fit together: b1 ends at 248, so b1 + 4 never passes the 252 allowed for b2.
        if (b1 <= 3) b1 = 4;
        if (b1 > 248) b1 = 248;
        if (b2 < b1 + 4) b2 = b1 + 4;
        if (b2 > 252) b2 = 252;
        m_b1 = b1;
        m_b2 = b2;
    }
    for (int b = 0; b < 3; ++b) m_ring[p][b] = m_band[b];
    // The colour uses fixed ranges, not the moving edges: bins 0 to 19, 20 to 78 and the rest with
    // 512 points.
    float const low = SumOf(m_spectrum, 0, m_n / 26);
    float const mid = SumOf(m_spectrum, m_n / 26 + 1, 4 * m_n / 26);
    float const high = SumOf(m_spectrum, 4 * m_n / 26 + 1, kBins - 1);
    float strongest = low > mid ? low : mid;
    if (high > strongest) strongest = high;
    // Scales the strongest range to 1 and the others to between 0.25 and 1: high 15, mid 60 and
    // low 30 give 0.4375, 1 and 0.625.
    float const m = strongest / 0.75f;
    m_colours[p].Set(high / m + 0.25f, mid / m + 0.25f, low / m + 0.25f, 1);
    m_ringPosition = Next(p);
    return 1;
}

// Strong slots ahead raise the speed. Four totals of 40 make ahead 90, so factor 1 and
// OverallSpeed 10 give 1.9 * 10 = 19; an empty ring gives OverallSpeed itself.
float qv_aud_fft::BeatSpeedOf(int slot) const {
    float const ahead = 0.5f * Total(Wrap(slot)) + Total(Wrap(slot + 1)) +
                        0.5f * Total(Wrap(slot + 2)) + 0.25f * Total(Wrap(slot + 3));
    return (1 + ahead * AccelerationFactor / 100) * OverallSpeed;
}

void qv_aud_fft::Update() {
    if (!m_active || m_n == 0) return;
    int const w = m_ringPosition;
    float phase = float(0.007 * double(BeatSpeedOf(w)));
    int r = Next(w);
    // Adds up the speeds slot by slot until m_beatTime is reached. At a steady speed of 10 each
    // slot adds 0.07, so a limit of 2 takes 29 slots, w included.
    while (phase < m_beatTime) {
        float const speed = BeatSpeedOf(r);
        // A full turn without reaching the limit ends the walk, so low or zero speeds cannot loop
        // for ever.
        if (r == w)
            phase = m_beatTime;
        else
            phase = float(double(phase) + 0.007 * double(speed));
        r = Next(r);
    }
    int const g = r;
    // The same slot as last time is no new beat; m_band and m_newBit stay as they are.
    if (g == m_beatSlot) return;
    m_newBit = 1;
    m_beatSlot = g;
    // Works on a copy, so the ring keeps whole values for later comparisons.
    for (int b = 0; b < 3; ++b) m_band[b] = m_ring[g][b];
    float const tg = m_band[0] + m_band[1] + m_band[2];
    // Weak slots raise m_level and so lower the bar, while a strong one takes 3 off. With
    // BeatPerSecond 8 the bar is 32 up to level 24, and 16 at level 48.
    float const divisor = BeatPerSecond > m_level / 3 ? BeatPerSecond : m_level / 3;
    if (tg < 256 / divisor) {
        m_band[0] = m_band[1] = m_band[2] = 0;
        m_level += 1;
        return;
    }
    m_level -= 3;
    // Counts down for each stronger slot among the five on either side. At 8, eight stronger ones
    // out of ten silence this slot.
    int count = Truncated(BeatPerSecond);
    for (int d = 1; d <= 5; ++d) {
        if (Total(Wrap(g - d)) > tg) --count;
        if (Total(Wrap(g + d)) > tg) --count;
    }
    if (count <= 0) {
        m_band[0] = m_band[1] = m_band[2] = 0;
        return;
    }
    // A band survives only if no slot within two places is stronger in it; equal strength keeps
    // it.
    for (int d : {-1, 1, 2, -2}) {
        float const* neighbour = m_ring[Wrap(g + d)];
        for (int b = 0; b < 3; ++b)
            if (neighbour[b] > m_band[b]) m_band[b] = 0;
    }
    // The largest band survives, a tie goes to the lower band.
    float* o = m_band;
    // The order settles ties, as a band set to 0 no longer competes with those tested after it: 5,
    // 5, 3 ends as 5, 0, 0.
    if (!(o[2] > o[0] && o[2] > o[1])) o[2] = 0;
    if (!(o[1] > o[0] && o[1] > o[2])) o[1] = 0;
    if (!(o[0] > o[1] && o[0] > o[2])) o[0] = 0;
}
