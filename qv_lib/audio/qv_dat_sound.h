#pragma once
// qv_dat_sound: one sound effect of the sounds folder, mono 16-bit samples in one OpenAL buffer
// that any number of entity sound sources play. Its XML form only names a file to import and a
// quality (and gives no buffer); its cooked form ("QV", rate, byte count, samples) is the
// playable one. The loaded samples are kept, so a cooked sound cooks again to the same file.
// Unload and Reload release and rebuild the buffer around an audio restart. Update thread.

#include <AL/al.h>

#include "core/qv_buffer.h"
#include "core/qv_string.h"
#include "data/qv_dat_xml.h"

class qv_dat_sound : public qv_dat_xml {
public:
    static constexpr int typeID = 64;

    explicit qv_dat_sound(qv_scr_object* owner);
    ~qv_dat_sound() override;

    int TypeID() override { return typeID; }
    // Either form; 0 when the file cannot be read or parsed, or its samples are cut short.
    int Load(qv_string const& path);
    // Cooks to the cook path `path` when the sound is newer and holds samples.
    void Save(qv_string const& path);
    void Unload();
    int Reload();

    ALuint Buffer() const { return m_buffer; }
    int Rate() const { return m_rate; }
    qv_string const& Import() const { return m_import; }
    qv_buffer& Samples() { return m_samples; }

private:
    int LoadCooked();

    ALuint m_buffer;
    qv_string m_import;
    int m_rate;
    qv_buffer m_samples;
};
