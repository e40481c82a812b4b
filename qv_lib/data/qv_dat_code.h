#pragma once
// qv_dat_code: one block of script source with the compiled library the script machine makes of
// it, labelled for messages by its owner's name and by the XML element it comes from. It owns
// its compiled stream, or views one in bytes its owner keeps (a cooked description's file);
// each compile or load replaces it. Compiling needs no machine, so a block
// can be built before the script host exists. The library is bound once in the host's machine
// and that binding is kept with the block, so every object that runs it shares its functions.
// Used on the thread that loads data.

#include <gmFunctionObject.h>
#include <gmGCRoot.h>
#include <gmStreamBuffer.h>

#include "core/qv_string.h"

class gmMachine;
class qv_buffer;
class qv_filebuffer;
class qv_scr_object;
class qv_xml_node;

class qv_dat_code {
public:
    // elementName: a text that outlives the block (the blocks are named by literals).
    qv_dat_code(qv_scr_object* owner, char const* elementName);
    virtual ~qv_dat_code();
    qv_dat_code(qv_dat_code const&) = delete;
    qv_dat_code& operator=(qv_dat_code const&) = delete;

    // Compiles the source into a new stream; compile errors are reported, not returned.
    void Load(qv_string& source);
    // Takes the source from the node's child element of this block's element name.
    void Load(qv_xml_node& node);
    // The cooked form: u32 size and the library; a size beyond the data loads nothing.
    void Load(qv_buffer* buffer);
    // The same form read in place: the block views its library in the buffer's bytes, which must
    // stay, unwritten, as long as the block does.
    void LoadInPlace(qv_buffer& buffer);
    // Writes the cooked form, compiling the source again; a block without source (read from its
    // cooked form) writes its library unchanged.
    void Save(qv_filebuffer& out);

    // The compiled library; null until compiled or loaded.
    gmStream* Stream() { return m_stream; }
    // True when there is a library to run.
    bool HasCode() const { return m_stream && m_stream->GetSize() > 0; }
    // True while the block holds neither a library nor source, as a new block does.
    bool Empty() const { return !m_stream && m_source.Size() == 0; }
    qv_string& Source() { return m_source; }
    qv_scr_object* Owner() { return m_owner; }
    char const* ElementName() const { return m_elementName; }
    // The name that labels messages of this block: the owner's, or empty.
    qv_string FileName();
    // The library as a function of the machine, validated and bound on first use and kept while
    // the library and its label stay; null without a library or when the machine refuses it
    // (its log says why).
    gmFunctionObject* Bound(gmMachine* machine);

private:
    // Forgets the library and its binding.
    void DropStream();
    // A new library replaces the stream and forgets the binding of the old one.
    gmStreamBufferDynamic* NewStream();
    // The cooked form's size and bytes in place: null (with its log line) when the size runs
    // past the data, or when there is no library; the old library is gone either way.
    char const* CookedLibrary(qv_buffer& buffer, unsigned int& size);

    qv_string m_source;
    // Owned, or m_view when the library is read in place.
    gmStream* m_stream;
    gmStreamBufferStatic m_view;
    gmGCRoot<gmFunctionObject> m_bound;
    qv_string m_boundLabel;
    qv_scr_object* m_owner;
    char const* m_elementName;
};
