#pragma once
// qv_dat_music: one music track of the music folder, a PCM WAVE file that the music stream reads
// while it plays. Load reads the canonical header only (a 16-byte "fmt " chunk at offset 12, then
// "data" or "FLLR") and leaves the file at the first sample byte; every later byte of the file is
// a sample. Close leaves a streamed file open, so deleting the track from disk through the folder
// does not cut the stream (the handle closes with the object). Used on the update thread.

#include "core/qv_string.h"
#include "data/qv_dat_file.h"

class qv_dat_music : public qv_dat_file {
public:
    static constexpr int typeID = 63;

    // What the music stream hands out while it holds no track: no owner, every field empty.
    static qv_dat_music nullmusic;

    explicit qv_dat_music(qv_scr_object* owner);

    int TypeID() override { return typeID; }
    // 1 when the header was read up to the samples, or when the first chunk is not "fmt " (then
    // without a format); 0 for a missing, empty, short or damaged file, which leaves no format.
    int Load(qv_string const& path);
    // Sample bytes from the read position: the count read, 0 at the end of the file.
    int Read(void* buffer, unsigned int size);
    // Only position 0 acts: the header is read again, so reading starts at the first sample.
    void Seek(float position);
    // Music has no cooked form, and a streamed file stays open.
    void Save(qv_string const& path) { (void)path; }
    int Close() { return 0; }
    void Delete() {}

    qv_string const& Author() const { return m_author; }
    qv_string const& Album() const { return m_album; }
    qv_string const& Title() const { return m_title; }
    qv_string const& Length() const { return m_length; }
    int Duration() const { return m_duration; }
    int Valid() const { return m_valid ? 1 : 0; }

    // The format the header gave (0 until one was read).
    int Channels() const { return m_channels; }
    int Bits() const { return m_bits; }
    int Rate() const { return m_rate; }

private:
    int ReadHeader();

    int m_valid;
    int m_channels;
    int m_bits;
    int m_rate;
    qv_string m_author;
    qv_string m_album;
    qv_string m_title;
    qv_string m_length;
    int m_duration;
};
