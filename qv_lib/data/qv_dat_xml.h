#pragma once
// qv_dat_xml: the data file of every kind whose source is an XML document. One Load takes
// either the XML text (UTF-8, or UTF-16LE after FF FE) or the cooked form starting "QV", whose
// whole file stays in the cooked buffer until the subclass has unpacked it. qv_xml_node is a
// copyable cursor over one element of a loaded or built document, valid while the document is.
// Both are used on the thread that loads data (main thread at start-up, then the update thread).

#include <optional>
#include <vector>

#include <tinyxml.h>

#include <gmVariable.h>

#include "core/qv_filebuffer.h"
#include "core/qv_string.h"
#include "data/qv_dat_file.h"

class qv_xml_node {
public:
    qv_xml_node();
    explicit qv_xml_node(TiXmlElement* element);

    int Exist() const { return m_element != nullptr; }
    int NameIs(char const* name) const;
    TiXmlElement* Element() const { return m_element; }
    char const* Text() const { return m_text; }
    qv_string const& LocalName() const { return m_localName; }
    qv_string const& Prefix() const { return m_prefix; }

    char const* GetPropChar(char const* name);
    int GetPropInt(char const* name);
    float GetPropFloat(char const* name);
    void AddPropInt(char const* name, int value);
    void AddPropChar(char const* name, char const* value);

    int GetTextSize();
    int GetTextInt();
    float GetTextFloat();

    qv_xml_node FirstChild();
    qv_xml_node NextChild();
    qv_xml_node FirstChild(char const* tag);
    qv_xml_node NextChild(char const* tag);
    int ChildCount(char const* tag);
    qv_xml_node GetChild(char const* tag);

    qv_xml_node AddChild(char const* tag);
    void AddText(char const* text);
    // Length 0: plain text up to the NUL; above 0: a CDATA section of exactly that many bytes.
    void AddTextBuffer(char const* data, unsigned int length);
    void AddTextInt(int value);
    void AddTextFloat(float value);

    // Script values as int/float/string/table elements keyed by `name` or `index`.
    int LoadGmVar(gmVariable& key, gmVariable& value);
    int SaveGmVar(gmVariable& key, gmVariable& value);

    // Nested tables deeper than this are cut (reading gives null, writing writes nothing).
    static constexpr int kMaxDepth = 32;

private:
    int LoadGmVar(gmVariable& key, gmVariable& value, int depth);
    // path: the tables being written, outermost first; a table met again is a cycle.
    int SaveGmVar(gmVariable& key, gmVariable& value, std::vector<gmTableObject*>& path);
    void AdvanceCursor();

    int m_textCursor;
    char const* m_text;
    qv_string m_localName;
    qv_string m_prefix;
    TiXmlElement* m_element;
    TiXmlElement* m_child;
};

class qv_dat_xml : public qv_dat_file {
public:
    explicit qv_dat_xml(qv_scr_object* owner);
    ~qv_dat_xml() override;

    int Load(qv_string const& path);
    int Load();
    // Replaces the document with the parsed text; logs nothing but a refused nesting. The engine's
    // own stored files are read byte for byte (TIXML_ENCODING_LEGACY): their strings may hold any
    // bytes a script gave, which a UTF-8 reading takes for parts of characters that swallow the
    // markup after them.
    int Parse(qv_string const& text, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

    // TinyXML parses by recursion, so a deeply nested text overflows the stack: every text is
    // first scanned, and one nested deeper than this is refused as a file that does not parse.
    static constexpr int kMaxNesting = 256;
    // Whether the text's elements nest no deeper than limit. A linear scan of the markup only:
    // comments, CDATA sections, processing instructions and declarations, and quoted attribute
    // values count nothing, nor does a '<' that starts no tag ("a < b" in code).
    static bool NestingWithin(char const* text, int limit);

    TiXmlElement* Root();
    qv_xml_node AddRoot(char const* name);
    void AddDeclaration();
    // Empties the document (not the file on disk) and starts it again with a declaration.
    void Clear();
    void ToString(qv_string& out);
    // The script table's entries written as value elements under parent, and read back into the
    // table (merging with what it holds); both leave the table alone without a script host.
    void SaveTable(qv_xml_node& parent);
    void LoadTable(qv_xml_node& parent);

    // The document, made on first use: a cooked file never needs one.
    TiXmlDocument& Document();
    // The whole cooked file after a Load of the "QV" form, read position past the magic.
    qv_filebuffer* CookedBuffer() { return m_cooked ? &*m_cooked : nullptr; }
    void DeleteCookedBuffer();
    // Hands the cooked file's bytes (with the NUL after them) to the caller, who frees them with
    // free(); the cooked buffer is gone after it.
    gmuint8* TakeCookedBytes();
    int LoadTime() const { return m_loadTime; }

protected:
    // The nesting check before a parse: false, with one log line naming the file, when refused.
    bool NestingAllowed(char const* text);

    // Made in place by the first parse or build.
    std::optional<TiXmlDocument> m_document;
    // Made in place: most loads keep the buffer only while the file is unpacked.
    std::optional<qv_filebuffer> m_cooked;
    int m_loadTime;
};
