#pragma once
// qv_aud_fft: the beat analyser. Each chunk the music stream queues becomes a 512-point spectrum
// whose three adaptive bands give one slot of onsets in a ring of 43 (one per queued buffer); the
// ring position is the next slot to fill and the oldest, the chunk being heard. Each frame a
// phase walk from it predicts the next beat slot and keeps its dominant band's filtered onset.
// Fixed tables, prepared by Start; nothing allocated while analysing. Update thread.

#include "core/qv_scr_object.h"
#include "core/qv_vector.h"

namespace qv {
// The square root used for magnitudes: a reciprocal root by five Newton steps from a bit-level
// first guess, times x. Not a number for 0.
float Sqrt(float x);
}  // namespace qv

class qv_aud_fft : public qv_scr_object {
public:
    static const int typeID = 18;
    static const int kPoints = 512;
    static const int kBins = 256;
    static const int kSlots = 43;

    qv_aud_fft();

    int TypeID() override { return typeID; }
    int Create(qv_scr_object* owner);
    void Delete() {}

    // A new track: fresh tables and zeroed histories (the window and rate are not used).
    void Start(int window, int rate, int channels, int bits);
    // One queued chunk of 16-bit samples (the first 8,192 are read) or of 8-bit samples (the
    // first 512); nothing while inactive or before Start.
    void Analyse(short const* chunk);
    void Analyse(char const* chunk);
    // The 512-point transform of the points into 256 magnitudes.
    void pease1(float* magnitudes, short const* points);
    // The per-chunk step: band energies, onsets, band edges, one ring slot and its colour.
    int BeatAnalyse();
    float BeatSpeedOf(int slot) const;
    // The per-frame prediction of the next beat slot.
    void Update();

    void Active(int on) { m_active = on != 0; }
    int Active() const { return m_active ? 1 : 0; }
    void BeatTime(float time) { m_beatTime = time; }
    float BeatTime() const { return m_beatTime; }
    float BeatIntensity() const { return 0.01f * Total(m_ringPosition); }
    float NextBeatIntensity() const { return 0.01f * Total(m_beatSlot); }
    float BeatSpeed() const { return BeatSpeedOf(m_ringPosition); }
    qv_vector const& Color() const { return m_colours[m_ringPosition]; }

    int NewBit() const { return m_newBit; }
    void NewBit(int flag) { m_newBit = flag; }
    float Bit1() const { return m_band[0]; }
    float Bit2() const { return m_band[1]; }
    float Bit3() const { return m_band[2]; }
    float Loud() const { return m_loudness; }

    // Read and written as plain fields.
    float BeatPerSecond;
    float OverallSpeed;
    float AccelerationFactor;

    // What tests compare with a model of the formulas.
    int Points() const { return m_n; }
    float const* Spectrum() const { return m_spectrum; }
    float Level() const { return m_level; }
    int BandEdge(int edge) const { return edge == 0 ? m_b1 : m_b2; }
    float const* Slot(int slot) const { return m_ring[slot]; }
    int BeatSlot() const { return m_beatSlot; }
    int RingPosition() const { return m_ringPosition; }
    int ChunkCount() const { return m_chunkCount; }

private:
    static int Next(int slot) { return slot == kSlots - 1 ? 0 : slot + 1; }
    static int Wrap(int slot) { return ((slot % kSlots) + kSlots) % kSlots; }
    float Total(int slot) const;
    void Transform();

    int m_newBit;
    qv_scr_object* m_owner;
    int m_n;
    int m_channels;
    int m_bits;
    short m_points[kPoints];
    float m_spectrum[kBins];
    float m_previous[kBins];
    float m_difference[kBins];
    float m_level;
    float m_band[3];
    float m_loudness;
    float m_energy[3];
    float m_previousEnergy[3];
    float m_flux[3];
    int m_b1;
    int m_b2;
    float m_beatTime;
    float m_sum[3];
    float m_total;
    qv_vector m_colours[kSlots];
    float m_ring[kSlots][3];
    int m_beatSlot;
    int m_ringPosition;
    int m_chunkCount;
    int m_bitReverse[kPoints];
    float m_work[kPoints][2];
    // Entries 1 to 512 are used: entry m is the step of a block of m points.
    float m_twiddle[kPoints + 1][2];
    bool m_active;
};
