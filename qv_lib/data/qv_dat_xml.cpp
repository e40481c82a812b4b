/*
 * Reads and writes data files as TinyXML documents and moves script variables between those
 * documents and the script machine. Loading opens the file, then either keeps a cooked buffer
 * positioned after its two-byte mark or converts, depth-checks and parses the text, so a
 * successful load leaves either a buffer or a document. qv_xml_node is a light cursor over one
 * element: it owns no XML, and its text position and child position belong to that node object
 * alone. LoadTable and SaveTable walk such nodes and recurse through LoadGmVar and SaveGmVar, both
 * bounded by kMaxDepth.
 */
#include "data/qv_dat_xml.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gmMachine.h>
#include <gmStringObject.h>
#include <gmTableObject.h>

#include "core/qv_filebuffer.h"
#include "core/qv_script.h"
#include "data/qv_dat_log.h"

namespace {

// Appends one code point as one to four bytes, the lead byte giving the length and each later byte
// carrying six bits. For 0x20AC the third branch gives 0xE2, 0x82, 0xAC.
void AppendUtf8(std::string& out, unsigned long c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// UTF-16LE to UTF-8. Surrogate pairs become one code point; an unpaired surrogate becomes
// U+FFFD and an odd last byte is dropped, so damaged text still parses as far as it can.
std::string Utf16LeToUtf8(unsigned char const* bytes, size_t length)
{
    std::string out;
    out.reserve(length);
    size_t i = 0;
    while (i + 1 < length) {
        unsigned long c = bytes[i] | (bytes[i + 1] << 8);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // With no full unit left, low becomes 0, which is outside the low surrogate range and
            // so takes the unpaired path.
            unsigned long low = i + 1 < length ? (bytes[i] | (bytes[i + 1] << 8)) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits above 0x10000: 0xD83D and 0xDE00 give 0x10000 +
                // 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // i stays on the unit that failed to pair, so that unit is still converted on its
                // own in the next round.
                c = 0xFFFD;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The printer that ToString uses: TinyXML's layout with no indent and no line breaks, but each
// value written from its whole std::string, so bytes after a NUL in a CDATA section survive.
void Print(TiXmlNode const* node, std::string& out)
{
    if (TiXmlText const* text = node->ToText()) {
        if (text->CDATA()) {
            out += "<![CDATA[";
            out += text->ValueStr();
            out += "]]>";
        } else {
            std::string encoded;
            // Plain text gets its markup characters escaped again, since parsing turned the
            // entities into characters; CDATA above is written raw because entities are not
            // decoded there.
            TiXmlBase::EncodeString(text->ValueStr(), &encoded);
            out += encoded;
        }
    } else if (TiXmlElement const* element = node->ToElement()) {
        out += '<';
        out += element->ValueStr();
        for (TiXmlAttribute const* a = element->FirstAttribute(); a; a = a->Next()) {
            out += ' ';
            a->Print(nullptr, 0, &out);
        }
        if (!element->FirstChild()) {
            out += " />";
            return;
        }
        out += '>';
        for (TiXmlNode const* child = element->FirstChild(); child; child = child->NextSibling())
            Print(child, out);
        out += "</";
        out += element->ValueStr();
        out += '>';
    } else if (TiXmlDeclaration const* declaration = node->ToDeclaration()) {
        declaration->Print(nullptr, 0, &out);
    } else if (TiXmlComment const* comment = node->ToComment()) {
        out += "<!--";
        out += comment->ValueStr();
        out += "-->";
    } else if (TiXmlUnknown const* unknown = node->ToUnknown()) {
        out += '<';
        out += unknown->ValueStr();
        out += '>';
    }
}

// Null while no script host exists; callers test for it before they allocate strings or tables.
gmMachine* HostMachine() { return _qv_script ? _qv_script->Machine() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// qv_xml_node

qv_xml_node::qv_xml_node()
    : m_textCursor(0), m_text(nullptr), m_localName(""), m_prefix(""), m_element(nullptr),
      m_child(nullptr)
{
}

// A null element gives an empty node, which is how a failed lookup is reported. Text counts only
// if it is the element's first child, and m_text is taken once here, so text added later through
// this node is not seen by its own readers. The last colon splits the tag: "a:b:c" gives prefix
// "a:b" and local name "c".
qv_xml_node::qv_xml_node(TiXmlElement* element)
    : m_textCursor(0), m_text(nullptr), m_localName(""), m_prefix(""), m_element(element),
      m_child(nullptr)
{
    if (!element)
        return;
    m_child = element->FirstChildElement();
    TiXmlNode* first = element->FirstChild();
    if (first && first->ToText())
        m_text = first->Value();
    std::string const& tag = element->ValueStr();
    size_t colon = tag.rfind(':');
    if (colon == std::string::npos) {
        m_localName = tag.c_str();
    } else {
        m_localName.Set(tag.c_str() + colon + 1, (unsigned int)(tag.size() - colon - 1));
        m_prefix.Set(tag.c_str(), (unsigned int)colon);
    }
}

// Compares without the prefix, so a tag "x:int" also answers to "int".
int qv_xml_node::NameIs(char const* name) const
{
    char const* local = m_localName;
    return name && local && std::strcmp(local, name) == 0;
}

// Null when the attribute is missing. Like the other attribute methods it needs a node that has an
// element.
char const* qv_xml_node::GetPropChar(char const* name) { return m_element->Attribute(name); }

int qv_xml_node::GetPropInt(char const* name)
{
    char const* text = m_element->Attribute(name);
    // A missing attribute and text that does not start with a number both read as 0, so callers
    // cannot tell them from a stored zero.
    return text ? std::atoi(text) : 0;
}

float qv_xml_node::GetPropFloat(char const* name)
{
    char const* text = m_element->Attribute(name);
    return text ? (float)std::atof(text) : 0.0f;
}

void qv_xml_node::AddPropInt(char const* name, int value) { m_element->SetAttribute(name, value); }

void qv_xml_node::AddPropChar(char const* name, char const* value)
{
    m_element->SetAttribute(name, value ? value : "");
}

// Takes the length from the std::string, so bytes after a NUL are counted; a strlen on the text
// would stop short on binary CDATA.
int qv_xml_node::GetTextSize()
{
    TiXmlNode* first = m_element->FirstChild();
    return first && first->ToText() ? (int)first->ValueStr().size() : 0;
}

// Moves past the current number and one space. In "12 34 " the cursor goes from 0 to 3, then to 6,
// where it rests on the NUL. Numbers must be separated by single spaces, as AddTextInt and
// AddTextFloat write them.
void qv_xml_node::AdvanceCursor()
{
    while (m_text[m_textCursor] && m_text[m_textCursor] != ' ')
        ++m_textCursor;
    if (m_text[m_textCursor] == ' ')
        ++m_textCursor;
}

int qv_xml_node::GetTextInt()
{
    if (!m_text)
        return 0;
    // Past the last number atoi sees an empty string, so further reads give 0.
    int value = std::atoi(m_text + m_textCursor);
    AdvanceCursor();
    return value;
}

float qv_xml_node::GetTextFloat()
{
    if (!m_text)
        return 0.0f;
    float value = (float)std::atof(m_text + m_textCursor);
    AdvanceCursor();
    return value;
}

// Starts a walk by storing the child in m_child. The returned node has its own position, so
// walking inside it does not disturb this walk; a second walk on this same node does.
qv_xml_node qv_xml_node::FirstChild()
{
    m_child = m_element->FirstChildElement();
    return qv_xml_node(m_child);
}

qv_xml_node qv_xml_node::NextChild()
{
    // Once the walk has run out, m_child stays null and further calls keep returning an empty
    // node.
    if (m_child)
        m_child = m_child->NextSiblingElement();
    return qv_xml_node(m_child);
}

qv_xml_node qv_xml_node::FirstChild(char const* tag)
{
    m_child = m_element->FirstChildElement(tag);
    return qv_xml_node(m_child);
}

qv_xml_node qv_xml_node::NextChild(char const* tag)
{
    if (m_child)
        m_child = m_child->NextSiblingElement(tag);
    return qv_xml_node(m_child);
}

// Counts with a local pointer, so it may be called before or during a walk without moving it.
int qv_xml_node::ChildCount(char const* tag)
{
    if (!m_element)
        return 0;
    int count = 0;
    for (TiXmlElement* e = m_element->FirstChildElement(tag); e; e = e->NextSiblingElement(tag))
        ++count;
    return count;
}

// Leaves m_child alone and accepts an empty node, so lookups can be chained and tested once at the
// end with Exist.
qv_xml_node qv_xml_node::GetChild(char const* tag)
{
    return qv_xml_node(m_element ? m_element->FirstChildElement(tag) : nullptr);
}

qv_xml_node qv_xml_node::AddChild(char const* tag)
{
    TiXmlElement* element = new TiXmlElement(tag);
    // LinkEndChild hands the element to the tree, which deletes it; the returned node only points
    // to it.
    m_element->LinkEndChild(element);
    return qv_xml_node(element);
}

void qv_xml_node::AddText(char const* text) { m_element->LinkEndChild(new TiXmlText(text ? text : "")); }

// A length of 0 means NUL-terminated text, stored as plain text. Any other length stores exactly
// that many bytes as CDATA, so they may include NULs.
void qv_xml_node::AddTextBuffer(char const* data, unsigned int length)
{
    if (length == 0) {
        AddText(data);
        return;
    }
    TiXmlText* text = new TiXmlText(std::string(data, length));
    text->SetCDATA(true);
    m_element->LinkEndChild(text);
}

void qv_xml_node::AddTextInt(int value)
{
    // The longest int, -2147483648, takes 11 characters and a NUL.
    char buffer[14];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    AddText(buffer);
    AddText(" ");
}

void qv_xml_node::AddTextFloat(float value)
{
    // The largest float prints 39 digits before the point and 6 after; with sign, point, space and
    // NUL that is 49 bytes.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f ", value);
    AddText(buffer);
}

int qv_xml_node::LoadGmVar(gmVariable& key, gmVariable& value) { return LoadGmVar(key, value, 0); }

// Reads this element as one variable, its tag naming the type. The key is the "name" attribute, or
// else the "index" number, which is 0 if absent. Returns 0 for an unknown tag or when there is no
// machine or element, and then the caller must not use the value.
int qv_xml_node::LoadGmVar(gmVariable& key, gmVariable& value, int depth)
{
    gmMachine* machine = HostMachine();
    if (!machine || !m_element)
        return 0;
    if (char const* name = GetPropChar("name"))
        key.SetString(machine->AllocStringObject(name));
    else
        key.SetInt(GetPropInt("index"));

    if (NameIs("int")) {
        value.SetInt(GetTextInt());
    } else if (NameIs("float")) {
        value.SetFloat(GetTextFloat());
    } else if (NameIs("string")) {
        qv_string text(m_text ? m_text : "");
        text.RemoveDataUrls();
        char const* bytes = text;
        value.SetString(machine->AllocStringObject(bytes ? bytes : ""));
    } else if (NameIs("table")) {
        if (depth >= kMaxDepth) {
            qv::LogWrite(qv_string("table nested too deeply, read as null\n"));
            value.Nullify();
            // Still a success: the parent table receives the key with null and its remaining
            // entries are read.
            return 1;
        }
        gmTableObject* table = machine->AllocTableObject();
        value.SetTable(table);
        for (qv_xml_node child = FirstChild(); child.Exist(); child = NextChild()) {
            gmVariable entryKey, entryValue;
            // An entry that is not a variable is skipped without failing the table around it.
            if (child.LoadGmVar(entryKey, entryValue, depth + 1))
                table->Set(machine, entryKey, entryValue);
        }
    } else {
        return 0;
    }
    return 1;
}

int qv_xml_node::SaveGmVar(gmVariable& key, gmVariable& value)
{
    std::vector<gmTableObject*> path;
    return SaveGmVar(key, value, path);
}

// Adds one element under this node for the variable. path lists the tables being written,
// outermost first. A key that is neither string nor int returns 0; a value of an unsupported type
// writes nothing yet returns 1.
int qv_xml_node::SaveGmVar(gmVariable& key, gmVariable& value, std::vector<gmTableObject*>& path)
{
    char const* keyName = nullptr;
    if (key.IsString())
        keyName = key.GetCStringSafe("");
    else if (!key.IsInt())
        return 0;

    // Called only once the value's type is accepted, so a skipped value leaves no empty element
    // behind.
    auto keyed = [&](char const* tag) {
        qv_xml_node child = AddChild(tag);
        if (keyName)
            child.AddPropChar("name", keyName);
        else
            child.AddPropInt("index", key.GetInt());
        return child;
    };

    if (value.IsInt()) {
        keyed("int").AddTextInt(value.GetInt());
    } else if (value.IsFloat()) {
        keyed("float").AddTextFloat(value.GetFloat());
    } else if (value.IsString()) {
        keyed("string").AddTextBuffer(value.GetCStringSafe(""), 0);
    } else if (value.IsTable()) {
        gmTableObject* table = value.GetTableObjectSafe();
        // Only enclosing tables are compared. A table held under two keys is written twice, while
        // one that leads back to itself stops at the inner copy.
        for (gmTableObject* open : path) {
            if (open == table) {
                qv::LogWrite(qv_string("table contains itself, the inner copy is not written\n"));
                return 1;
            }
        }
        if ((int)path.size() >= kMaxDepth) {
            qv::LogWrite(qv_string("table nested too deeply, the inner tables are not written\n"));
            return 1;
        }
        qv_xml_node child = keyed("table");
        path.push_back(table);
        gmTableIterator it;
        for (gmTableNode* node = table->GetFirst(it); node; node = table->GetNext(it)) {
            gmVariable entryKey = node->m_key;
            gmVariable entryValue = node->m_value;
            child.SaveGmVar(entryKey, entryValue, path);
        }
        // Must match the push above, or a later sibling holding the same table would be taken for
        // a loop.
        path.pop_back();
    }
    return 1;
}

namespace {

// The parser can step past the NUL that ends its text: a multi-byte lead byte at the end makes it
// skip the bytes the lead announces, and an entity is then compared over several more. It reads
// a copy followed by enough NULs that such a step still lands inside the copy, on a NUL.
void ParsePadded(TiXmlDocument& document, char const* text, TiXmlEncoding encoding)
{
    std::string padded(text ? text : "");
    padded.append(16, '\0');
    document.Parse(padded.c_str(), nullptr, encoding);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// qv_dat_xml

qv_dat_xml::qv_dat_xml(qv_scr_object* owner) : qv_dat_file(owner), m_loadTime(0)
{
}

qv_dat_xml::~qv_dat_xml()
{
    DeleteCookedBuffer();
}

TiXmlDocument& qv_dat_xml::Document()
{
    // Created on first use, so a file that is only ever read in cooked form never builds a
    // document.
    if (!m_document)
        m_document.emplace();
    return *m_document;
}

void qv_dat_xml::DeleteCookedBuffer()
{
    m_cooked.reset();
}

// Detached first, so that letting the buffer go never closes a file opened again since.
gmuint8* qv_dat_xml::TakeCookedBytes()
{
    if (!m_cooked)
        return nullptr;
    m_cooked->Detach();
    gmuint8* bytes = m_cooked->TakeData();
    m_cooked.reset();
    return bytes;
}

// Opens, reads and closes in one step. m_loadTime is set even after a failure; a script's Save
// compares it with the modification time to decide whether to load again.
int qv_dat_xml::Load(qv_string const& path)
{
    int result = 0;
    if (Open(path))
        result = Load();
    Close();
    m_loadTime = ModificationTime();
    return result;
}

// Reads the open file. Earlier content is dropped once the file proves non-empty, so a later
// failure does not bring it back. After a 1, a cooked file leaves m_cooked set and the document
// empty or absent; an XML file leaves the document filled and no buffer.
int qv_dat_xml::Load()
{
    if (Size() < 1)
        return 0;
    DeleteCookedBuffer();
    if (m_document)
        m_document->Clear();
    m_cooked.emplace(this, false);
    // The buffer holds the bytes read and one NUL after them.
    size_t length = m_cooked->GetSize() ? m_cooked->GetSize() - 1 : 0;
    unsigned char const* bytes = m_cooked->GetData();
    if (length >= 2 && bytes[0] == 'Q' && bytes[1] == 'V') {
        // Steps over the two mark bytes, so the reader that takes the buffer starts at the first
        // real field.
        unsigned char magic;
        m_cooked->Unpack(magic).Unpack(magic);
        return 1;
    }
    // Declared out here because text may point into it until parsing is done.
    std::string converted;
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        converted = Utf16LeToUtf8(bytes + 2, length - 2);
    char const* text = converted.empty() ? (char const*)bytes : converted.c_str();
    // Checked before parsing because TinyXML recurses for each nested element, and very deep input
    // would exhaust the stack.
    if (!NestingAllowed(text)) {
        DeleteCookedBuffer();
        return 0;
    }
    ParsePadded(Document(), text, TIXML_ENCODING_UTF8);
    DeleteCookedBuffer();
    if (m_document->Error()) {
        qv_string message(m_document->ErrorDesc());
        message += " of ";
        message += Name();
        message += "\n";
        qv::LogWrite(message);
        return 0;
    }
    return 1;
}

// Replaces the document with the given text and, unlike Load, does not log a parser error. Null or
// empty text returns 0, since TinyXML reports an empty document as an error.
int qv_dat_xml::Parse(qv_string const& text, TiXmlEncoding encoding)
{
    if (m_document)
        m_document->Clear();
    char const* bytes = text;
    if (!NestingAllowed(bytes))
        return 0;
    ParsePadded(Document(), bytes, encoding);
    return m_document->Error() ? 0 : 1;
}

namespace {

// Moves p past the first occurrence of end (or to the end of the text).
char const* SkipPast(char const* p, char const* end)
{
    char const* found = std::strstr(p, end);
    return found ? found + std::strlen(end) : p + std::strlen(p);
}

bool StartsWith(char const* p, char const* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

// Bytes from 0x80 up count as name starts so that tags with UTF-8 names are measured too. The
// unsigned parameter keeps isalpha within its valid range.
bool NameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }

}  // namespace

// Scans the text in a flat loop, without recursion, and stops at the first element deeper than
// limit. With limit 2, an element a holding b holding c fails at c, where depth becomes 3.
bool qv_dat_xml::NestingWithin(char const* text, int limit)
{
    if (!text)
        return true;
    int depth = 0;
    char const* p = text;
    while (*p) {
        if (*p != '<') {
            ++p;
            continue;
        }
        // Comments and CDATA come before the general '!' case, which ends at the first '>' and
        // would then count tags quoted inside them.
        if (StartsWith(p, "<!--")) {
            p = SkipPast(p + 4, "-->");
        } else if (StartsWith(p, "<![CDATA[")) {
            p = SkipPast(p + 9, "]]>");
        } else if (StartsWith(p, "<?")) {
            p = SkipPast(p + 2, "?>");
        } else if (p[1] == '!') {
            p = SkipPast(p + 2, ">");
        } else if (p[1] == '/') {
            // A stray end tag must not take depth below 0, or it would hide one level of later
            // nesting.
            if (depth > 0)
                --depth;
            p = SkipPast(p + 2, ">");
        } else if (NameStart((unsigned char)p[1])) {
            // The tag runs to the first '>' outside its quoted values; "/>" closes it at once.
            bool empty = false;
            for (++p; *p && *p != '>'; ++p) {
                if (*p == '"' || *p == '\'') {
                    char const* close = std::strchr(p + 1, *p);
                    if (!close)
                        return true;  // unclosed: the parser refuses it, at no depth
                    p = close;
                    empty = false;
                } else {
                    // Ends up true only if the last character before '>' is an unquoted slash, so
                    // a slash closing an unquoted stretch earlier in the tag is forgotten.
                    empty = *p == '/';
                }
            }
            if (*p)
                ++p;
            if (!empty && ++depth > limit)
                return false;
        } else {
            ++p;
        }
    }
    return true;
}

bool qv_dat_xml::NestingAllowed(char const* text)
{
    if (NestingWithin(text, kMaxNesting))
        return true;
    qv_string message("XML nested deeper than ");
    message += kMaxNesting;
    message += " elements in ";
    message += Name();
    message += ", not read\n";
    qv::LogWrite(message);
    return false;
}

// Skips a declaration or comments before the first element. Null without a document or element,
// which qv_xml_node accepts.
TiXmlElement* qv_dat_xml::Root() { return m_document ? m_document->FirstChildElement() : nullptr; }

qv_xml_node qv_dat_xml::AddRoot(char const* name)
{
    TiXmlElement* element = new TiXmlElement(name);
    Document().LinkEndChild(element);
    return qv_xml_node(element);
}

void qv_dat_xml::AddDeclaration() { Document().LinkEndChild(new TiXmlDeclaration("1.0", "", "")); }

// Leaves a document ready for AddRoot, with the declaration already first; the loads clear without
// adding one.
void qv_dat_xml::Clear()
{
    Document().Clear();
    AddDeclaration();
}

void qv_dat_xml::ToString(qv_string& out)
{
    std::string text;
    if (m_document)
        for (TiXmlNode const* node = m_document->FirstChild(); node; node = node->NextSibling())
            Print(node, text);
    // Set by length, so NULs kept by Print reach the caller. Without a document the result is
    // empty.
    out.Set(text.data(), (unsigned int)text.size());
}

// Writes the entries straight under parent, with no table element around them. Each entry starts a
// new path, so an entry that refers back to this table is written one level deep before the loop
// is noticed.
void qv_dat_xml::SaveTable(qv_xml_node& parent)
{
    if (!_qv_script || !_qv_script->Machine()) return;
    gmTableObject* table = Table();
    gmTableIterator it;
    for (gmTableNode* node = table->GetFirst(it); node; node = table->GetNext(it)) {
        gmVariable key = node->m_key;
        gmVariable value = node->m_value;
        parent.SaveGmVar(key, value);
    }
}

// Walks with parent's own child position and sets each readable entry through SetVariable. Nothing
// is cleared here first, and elements that are not variables are passed over.
void qv_dat_xml::LoadTable(qv_xml_node& parent)
{
    if (!_qv_script || !_qv_script->Machine()) return;
    for (qv_xml_node child = parent.FirstChild(); child.Exist(); child = parent.NextChild()) {
        gmVariable key, value;
        if (child.LoadGmVar(key, value)) SetVariable(key, value);
    }
}
