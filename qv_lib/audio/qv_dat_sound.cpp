#include "audio/qv_dat_sound.h"

#include "core/qv_filebuffer.h"
#include "data/qv_dat_log.h"

qv_dat_sound::qv_dat_sound(qv_scr_object* owner) : qv_dat_xml(owner), m_buffer(0), m_rate(0) {}

qv_dat_sound::~qv_dat_sound() {
    if (m_buffer != 0) alDeleteBuffers(1, &m_buffer);
}

int qv_dat_sound::Load(qv_string const& path) {
    if (m_buffer != 0) alDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    m_samples.Reset();
    if (!qv_dat_xml::Load(path)) return 0;
    if (CookedBuffer()) return LoadCooked();
    if (TiXmlElement* root = Root()) {
        qv_xml_node node(root);
        char const* import = node.GetPropChar("import");
        m_import = import ? import : "";
        m_rate = node.GetPropInt("quality") * 11025;
    }
    return 1;
}

// The byte count is checked against what the file holds (its cooked buffer ends with one NUL of
// its own); an odd count loses its last byte, as mono 16-bit data is whole samples.
int qv_dat_sound::LoadCooked() {
    qv_filebuffer* cooked = CookedBuffer();
    unsigned int const end = cooked->GetSize() - 1;
    int rate = 0;
    unsigned int size = 0;
    char const* bytes = nullptr;
    if (end - cooked->Tell() >= 8) {
        cooked->Unpack(rate).Unpack(size);
        if (size <= end - cooked->Tell()) cooked->Unpack(bytes, int(size & ~1u));
    }
    if (!bytes) {
        qv::LogWrite(qv_string("sound data of ") + Name() + " is cut short\n");
        DeleteCookedBuffer();
        return 0;
    }
    size &= ~1u;
    m_rate = rate;
    m_samples.Write(bytes, size);
    alGenBuffers(1, &m_buffer);
    alBufferData(m_buffer, AL_FORMAT_MONO16, bytes, ALsizei(size), rate);
    DeleteCookedBuffer();
    return 1;
}

// An XML form holds no samples (nothing imports its file), so cooking it writes nothing: an
// empty cooked file would replace a playable one.
void qv_dat_sound::Save(qv_string const& path) {
    if (!IsPosterior(path)) return;
    qv::LogWrite(qv_string("Cooking Sound ") + path + "\n");
    if ((unsigned int)m_loadTime != ModificationTime()) {
        m_modificationTime = 0;
        qv_string current = Path();
        Load(current);
    }
    if (m_samples.GetSize() == 0) return;
    Path(path);
    qv_filebuffer out(this, true);
    out.Pack(m_rate).Pack(m_samples.GetSize());
    out.Pack(reinterpret_cast<char const*>(m_samples.GetData()), int(m_samples.GetSize()));
}

void qv_dat_sound::Unload() {
    if (m_buffer != 0) alDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    m_samples.Seek(0);
}

int qv_dat_sound::Reload() {
    qv_string path = Path();
    return Load(path);
}
