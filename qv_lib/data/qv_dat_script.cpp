#include "data/qv_dat_script.h"

#include <cstring>

#include <gmMachine.h>
#include <gmStreamBuffer.h>
#include <gmLibrary.h>

#include "core/qv_filebuffer.h"
#include "data/qv_dat_log.h"

namespace {

// Compiles source into a new dynamic stream; the compiler's messages go to the engine log one
// entry at a time. The stream keeps whatever the compiler wrote.
gmStreamBufferDynamic* Compile(char const* source, bool debug)
{
    gmStreamBufferDynamic* stream = new gmStreamBufferDynamic();
    gmLog log;
    int line = 0;
    if (gmCompileStringToLib(source, *stream, debug, log, line) > 0) qv::LogEntries(log);
    return stream;
}

}  // namespace

qv_dat_script::qv_dat_script(qv_scr_object* owner)
    : qv_dat_xml(owner), m_compiled(0), m_source(""), m_stream(nullptr), m_ressources(nullptr)
{
}

qv_dat_script::~qv_dat_script()
{
    DeleteCookedBuffer();
    ReleaseStream();
}

int qv_dat_script::TypeID() { return typeID; }

void qv_dat_script::ReleaseStream()
{
    delete m_stream;
    m_stream = nullptr;
}

int qv_dat_script::Load(qv_string const& path)
{
    // A static stream reads bytes of the cooked buffer or of the document, which the load below
    // replaces whether or not it succeeds.
    if (dynamic_cast<gmStreamBufferStatic*>(m_stream))
        ReleaseStream();
    int result = qv_dat_xml::Load(path);
    if (!result) {
        Close();
        return 0;
    }
    m_compiled = 0;
    m_source = "";
    ReleaseStream();

    if (qv_filebuffer* in = CookedBuffer()) {
        // The stream reads the buffer's bytes until the next load; by then the file has been
        // opened again, and letting this buffer go must not close it.
        in->Detach();
        unsigned int size = 0;
        in->Unpack(size);
        bool whole = !in->IsEndOfData() && size <= in->Left();
        if (whole) {
            char const* bytes = nullptr;
            in->Unpack(bytes, (int)size);
            if (bytes && size > 0)
                m_stream = new gmStreamBufferStatic(bytes, size);
            // Only the NUL the file buffer appends may follow the manifest.
            whole = m_ressources.Load(*in) && in->Left() == 1;
        }
        if (!whole) {
            qv_string message("damaged cooked script refused: ");
            message += Name();
            message += "\n";
            qv::LogWrite(message);
            ReleaseStream();
            qv_xml_node none;
            m_ressources.Load(none);
            result = 0;
        }
    } else {
        qv_xml_node root(Root());
        if (root.Exist()) {
            m_compiled = root.GetPropInt("compiled");
            qv_xml_node code = root.GetChild("code");
            char const* text = code.Exist() ? code.Text() : nullptr;
            if (m_compiled == 0) {
                if (text)
                    m_source = text;
                if (m_source.Size() > 0) {
                    m_source.RemoveDataUrls();
                    m_stream = Compile(m_source, true);
                }
            } else if (m_compiled == 1 && text) {
                int size = code.GetTextSize();
                // A library kept as text is decoded; any other text is taken as the library's
                // bytes themselves, which the machine refuses unless they are one.
                if (gmLibraryIsText(text, (size_t)size)) {
                    gmStreamBufferDynamic* decoded = new gmStreamBufferDynamic();
                    if (gmLibraryFromText(text, (size_t)size, *decoded)) {
                        m_stream = decoded;
                    } else {
                        delete decoded;
                        qv_string message("script library text refused in ");
                        message += Name();
                        message += "\n";
                        qv::LogWrite(message);
                    }
                } else {
                    m_stream = new gmStreamBufferStatic(text, (gmuint32)size);
                }
            }
        }
        m_ressources.Load(root);
    }
    Close();
    return result;
}

void qv_dat_script::Save(qv_string const& path)
{
    if ((unsigned int)m_loadTime != ModificationTime()) {
        m_modificationTime = 0;
        qv_string current = Path();
        Load(current);
    }
    if (IsPosterior(path) && m_source.Size() > 0) {
        qv_string message("Cooking Script ");
        message += path;
        message += "\n";
        qv::LogWrite(message);
        Path(path);
        qv_filebuffer out(this, true);
        gmStreamBufferDynamic* library = Compile(m_source, false);
        unsigned int size = library->GetSize();
        out.Pack(size);
        if (size > 0)
            out.Pack((char const*)library->GetData(), (int)size);
        delete library;
        m_ressources.Save(out);
    }
    m_ressources.Cook();
    Close();
}
