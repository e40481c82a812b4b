#include "data/qv_dat_code.h"

#include <gmMachine.h>

#include "core/qv_buffer.h"
#include "core/qv_filebuffer.h"
#include "core/qv_scr_object.h"
#include "data/qv_dat_log.h"
#include "data/qv_dat_xml.h"
#include "network/qv_net_debugger.h"

qv_dat_code::qv_dat_code(qv_scr_object* owner, char const* elementName)
    : m_stream(nullptr), m_owner(owner), m_elementName(elementName ? elementName : "") {}

qv_dat_code::~qv_dat_code() { DropStream(); }

qv_string qv_dat_code::FileName() {
    if (m_owner && m_owner->Name().Size() > 0) return m_owner->Name();
    return qv_string("");
}

void qv_dat_code::DropStream() {
    if (m_stream != &m_view) delete m_stream;
    m_stream = nullptr;
    m_bound.Reset();
}

gmStreamBufferDynamic* qv_dat_code::NewStream() {
    DropStream();
    gmStreamBufferDynamic* stream = new gmStreamBufferDynamic();
    m_stream = stream;
    return stream;
}

gmFunctionObject* qv_dat_code::Bound(gmMachine* machine) {
    if (!HasCode() || !machine) return nullptr;
    qv_string label = FileName();
    if (m_bound.Get() && m_bound.GetMachine() == machine && !(m_boundLabel != label))
        return m_bound.Get();
    char const* name = label;
    m_stream->Seek(0);
    gmFunctionObject* function = machine->BindLib(*m_stream, name ? name : "");
    if (function) {
        m_bound.Set(function, machine);
        m_boundLabel = label;
    } else {
        m_bound.Reset();
    }
    return function;
}

// A compile that touches no machine, so that the host's state is never touched. On errors the
// whole compiler output (this compile's alone) goes out as one report with the line of the
// last error.
void qv_dat_code::Load(qv_string& source) {
    gmStreamBufferDynamic* stream = NewStream();
    char const* text = source;
    gmLog log;
    int line = 0;
    if (gmCompileStringToLib(text ? text : "", *stream, true, log, line) == 0) return;
    qv_string message("");
    bool first = true;
    for (char const* entry = log.GetEntry(first); entry; entry = log.GetEntry(first))
        message += entry;
    qv_string file = FileName();
    // The debugger's break writes the report to the log whether or not a network runs.
    qv_net_debugger::Break(file, line, message);
}

void qv_dat_code::Load(qv_xml_node& node) {
    if (!node.Exist()) return;
    qv_xml_node child = node.GetChild(m_elementName);
    if (!child.Exist()) return;
    if (child.Text()) m_source = qv_string(child.Text());
    if (m_source.Size() < 2) return;
    m_source.RemoveDataUrls();
    Load(m_source);
}

// The size comes from outside (a cooked file or a live update), so it is checked against what
// is there before anything is copied or viewed.
char const* qv_dat_code::CookedLibrary(qv_buffer& buffer, unsigned int& size) {
    size = 0;
    buffer.Unpack(size);
    if (size == 0) return nullptr;
    char const* bytes = nullptr;
    buffer.Unpack(bytes, int(size > 0x7fffffffu ? 0x7fffffffu : size));
    DropStream();
    if (!bytes || size > 0x7fffffffu) {
        qv::LogWrite(qv_string("code: compiled block of ") + FileName() +
                     " is larger than its data\n");
        return nullptr;
    }
    return bytes;
}

void qv_dat_code::Load(qv_buffer* buffer) {
    if (!buffer) return;
    unsigned int size = 0;
    char const* bytes = CookedLibrary(*buffer, size);
    if (!bytes) return;
    gmStreamBufferDynamic* stream = NewStream();
    stream->Write(bytes, size);
    stream->Seek(0);
}

void qv_dat_code::LoadInPlace(qv_buffer& buffer) {
    unsigned int size = 0;
    char const* bytes = CookedLibrary(buffer, size);
    if (!bytes) return;
    m_view.Open(bytes, size);
    m_stream = &m_view;
}

void qv_dat_code::Save(qv_filebuffer& out) {
    if (m_source.Size() == 0) {
        // A block read from its cooked form has no source: its library goes out as it came in,
        // so cooking a cooked description again gives the same file.
        unsigned int const size = m_stream ? (unsigned int)m_stream->GetSize() : 0u;
        out.Pack(size);
        if (size > 0) out.Pack(reinterpret_cast<char const*>(m_stream->GetData()), int(size));
        return;
    }
    gmStreamBufferDynamic stream;
    char const* text = m_source;
    gmLog log;
    int line = 0;
    if (gmCompileStringToLib(text ? text : "", stream, true, log, line) != 0) qv::LogEntries(log);
    out.Pack((unsigned int)stream.GetSize());
    if (stream.GetSize() > 0)
        out.Pack(reinterpret_cast<char const*>(stream.GetData()), int(stream.GetSize()));
}
