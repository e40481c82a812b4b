// XML data files: the three forms under one load, the node cursor, printing, and script values
// in their XML form.

#include "desc_fixture.h"

#include <gmMachine.h>
#include <gmStringObject.h>
#include <gmTableObject.h>

#include "core/qv_filebuffer.h"
#include "data/qv_dat_xml.h"

using desc_test::DescriptionTest;
using desc_test::Str;
using desc_test::WriteFile;

namespace {

// Gives the XML tests a load from raw bytes, for forms that need exact control of the file's
// content, and a print of the whole document for comparison.
class XmlTest : public DescriptionTest {
protected:
    // Loads raw bytes written to a file of the temporary folder into a fresh XML data file.
    int LoadBytes(qv_dat_xml& xml, std::string const& bytes)
    {
        // The same file is overwritten by every call, so a test can load many forms in turn, each
        // into its own object.
        std::string path = m_root + "/raw.xml";
        WriteFile(path, bytes);
        return xml.Load(qv_string(path.c_str()));
    }

    std::string Print(qv_dat_xml& xml)
    {
        qv_string out;
        xml.ToString(out);
        return Str(out);
    }
};

// Writes the code units as they stand, without checking surrogates, so that broken UTF-16 can be
// produced as well.
std::string Utf16(std::u16string const& text)
{
    // The byte order mark for little-endian.
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        // Low byte first: U+00E9 becomes E9 00, and the pair D83D DE00 for U+1F600 becomes 3D D8
        // 00 DE.
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

}  // namespace

TEST_F(XmlTest, LoadTellsTheThreeFormsApart)
{
    struct Case {
        char const* what;
        std::string bytes;
        int result;
        bool cooked;
        char const* printed;  // the document after the load, or null when not compared
    };
    // The two magic bytes are enough to make a file cooked. Text in either encoding ends up as
    // UTF-8, and half a surrogate pair becomes the replacement character EF BF BD. That half is
    // appended as a number because a literal cannot spell a lone surrogate.
    Case const cases[] = {
        {"empty file", "", 0, false, ""},
        {"magic alone", "QV", 1, true, ""},
        {"cooked with fields", std::string("QV\x05\x00", 4), 1, true, ""},
        {"utf-8 text", "<a x=\"1\">caf\xC3\xA9</a>", 1, false, "<a x=\"1\">caf\xC3\xA9</a>"},
        {"utf-16le text", Utf16(u"<a x=\"1\">caf\u00E9</a>"), 1, false,
         "<a x=\"1\">caf\xC3\xA9</a>"},
        {"utf-16le surrogate pair", Utf16(u"<a>\U0001F600</a>"), 1, false,
         "<a>\xF0\x9F\x98\x80</a>"},
        {"utf-16le unpaired surrogate", Utf16(std::u16string(u"<a>") + char16_t(0xD800) + u"</a>"),
         1, false, "<a>\xEF\xBF\xBD</a>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        qv_dat_xml xml(nullptr);
        EXPECT_EQ(LoadBytes(xml, c.bytes), c.result);
        EXPECT_EQ(xml.CookedBuffer() != nullptr, c.cooked);
        // Even the empty file, whose load gives 0, is not worth a log line.
        EXPECT_TRUE(Messages().empty());
        if (c.cooked) {
            // The read position stands past the magic; only the appended NUL may follow it.
            EXPECT_EQ(xml.CookedBuffer()->Left(), c.bytes.size() - 2 + 1);
            // A cooked file builds no document, so the printed text of those cases is not
            // compared.
            EXPECT_EQ(xml.Root(), nullptr);
        } else if (c.printed) {
            EXPECT_EQ(Print(xml), c.printed);
        }
    }
}

TEST_F(XmlTest, ParseErrorIsLoggedWithTheFileName)
{
    std::string const text = "<scene><table></scene>";
    // TinyXML is asked directly about the same text, so the expected log line takes its wording
    // from the library instead of repeating it here.
    TiXmlDocument reference;
    reference.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_TRUE(reference.Error());

    desc_test::WriteFile(Data("scenes/unclosed"), text);
    ClearLog();
    qv_dat_xml* xml = qv::data.Scenes().Load(qv_string("unclosed"));
    // A text that does not parse still yields an object; callers learn of the failure from the
    // log.
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->CookedBuffer(), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], std::string(reference.ErrorDesc()) + " of unclosed\n");
}

namespace {

// depth elements, each opened with open and closed with close, around a little text.
std::string Nested(int depth, std::string const& open = "<a>", std::string const& close = "</a>")
{
    std::string text;
    // Reserved up front, since the deepest case runs to about 1.5 million characters; the 8 leaves
    // room for the text in the middle.
    text.reserve(size_t(depth) * (open.size() + close.size()) + 8);
    for (int i = 0; i < depth; ++i)
        text += open;
    text += "x";
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

}  // namespace

// TinyXML parses by recursion: a text nested tens of thousands deep would overflow the stack, so
// it is refused before the parser sees it, and reads as a file that does not parse.
TEST_F(XmlTest, TextsNestedTooDeepAreRefusedBeforeTheParser)
{
    // Markup that opens nothing: a comment, a CDATA section, a processing instruction, a
    // declaration, a quoted '>' and a '<' in text.
    std::string const noise = "<!-- <b><b> --><![CDATA[ <b><b> ]]><?pi <b> ?><!DOCTYPE b> a < b ";
    // The limit is inclusive: 256 levels pass and 257 do not. The noise would push its case over
    // the limit if any of it counted as an element. In "quoted_slash" a "/>" inside quotes must
    // not pass for the end of an empty element, or the 257 levels would go unnoticed. The 600
    // empty elements are siblings and add no lasting depth.
    struct Case {
        char const* name;
        std::string text;
        bool loads;
    } const cases[] = {
        {"deep", Nested(40000), false},
        {"deeper", Nested(100000, "<scene>", "</scene>"), false},
        {"at_the_limit", Nested(256), true},
        {"one_past", Nested(257), false},
        {"noise_at_the_limit", Nested(256, "<a v=\"x>y\">" + noise, "</a>"), true},
        {"quoted_slash", Nested(257, "<a v=\"/>\" w='/>'>", "</a>"), false},
        {"empty_elements", Nested(300, "<a/><a />", ""), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        desc_test::WriteFile(Data(std::string("scenes/") + c.name), c.text);
        ClearLog();
        qv_dat_xml* xml = qv::data.Scenes().Load(qv_string(c.name));
        ASSERT_NE(xml, nullptr);
        std::string const refusal = std::string("XML nested deeper than 256 elements in ") + c.name + ", not read\n";
        if (c.loads) {
            // Checks just that the depth refusal is absent, whatever else the parser may say about
            // the text.
            EXPECT_EQ(CountMessages(refusal), 0) << AllMessages();
        } else {
            // Compared as the whole log: a parser error beside the refusal would show that the
            // text had reached the parser after all.
            EXPECT_EQ(Messages(), std::vector<std::string>{refusal});
            EXPECT_EQ(xml->Root(), nullptr);
        }
    }

    // After the UTF-16 conversion: the same depths as in UTF-8.
    std::u16string deep;
    // The elements are never closed. At 1000 levels the depth check refuses the text before that
    // could matter.
    for (int i = 0; i < 1000; ++i)
        deep += u"<a>";
    desc_test::WriteFile(Data("scenes/deep16"), Utf16(deep));
    ClearLog();
    qv::data.Scenes().Load(qv_string("deep16"));
    EXPECT_EQ(CountMessages("XML nested deeper than 256 elements in deep16, not read\n"), 1);

    // Texts deciphered from configurations and profiles go through the same check.
    qv_dat_xml text(nullptr);
    // Parse gets a text without a file, so the name for the log line has to be set on the object.
    text.qv_scr_object::Name(qv_string("settings"));
    ClearLog();
    EXPECT_EQ(text.Parse(qv_string(Nested(50000).c_str())), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"XML nested deeper than 256 elements in settings, not read\n"});
    // A refusal leaves the object usable: the same one then parses a text 20 levels deep.
    EXPECT_EQ(text.Parse(qv_string(Nested(20).c_str())), 1);
}

TEST_F(XmlTest, NodeReadsAttributesTextAndChildren)
{
    qv_dat_xml xml(nullptr);
    ASSERT_EQ(xml.Parse(qv_string("<D:multistatus xmlns:D=\"DAV:\" w=\"12\" f=\"0.25\">"
                                  "<D:propfind>1 2 3</D:propfind><x/><D:propfind/></D:multistatus>")),
              1);
    qv_xml_node root(xml.Root());
    ASSERT_TRUE(root.Exist());
    // NameIs compares the part after the colon, and Prefix gives the part before it, unlike the
    // child lookups below.
    EXPECT_TRUE(root.NameIs("multistatus"));
    EXPECT_EQ(Str(root.Prefix()), "D");
    EXPECT_EQ(root.GetPropInt("w"), 12);
    EXPECT_FLOAT_EQ(root.GetPropFloat("f"), 0.25f);
    // An absent attribute reads as 0, 0.0 or null, so a number alone does not tell "absent" from a
    // written zero.
    EXPECT_EQ(root.GetPropInt("height"), 0);
    EXPECT_FLOAT_EQ(root.GetPropFloat("height"), 0.0f);
    EXPECT_EQ(root.GetPropChar("height"), nullptr);

    // Children are found by their whole tag; the local name alone finds nothing.
    EXPECT_FALSE(root.GetChild("propfind").Exist());
    EXPECT_EQ(root.ChildCount("D:propfind"), 2);
    qv_xml_node find = root.GetChild("D:propfind");
    ASSERT_TRUE(find.Exist());
    EXPECT_TRUE(find.NameIs("propfind"));
    EXPECT_EQ(find.GetTextSize(), 5);
    // Each call reads the next number of the text, from a position kept in the node, so the same
    // node must be used throughout. Past the last number the answer is 0, again and again.
    int const expected[] = {1, 2, 3, 0, 0};
    for (int value : expected)
        EXPECT_EQ(find.GetTextInt(), value);

    std::vector<std::string> all;
    // The position of the walk lives in the parent: root is asked for the next child, and c merely
    // holds the result. Two walks over one node object would therefore disturb each other.
    for (qv_xml_node c = root.FirstChild(); c.Exist(); c = root.NextChild())
        all.push_back(c.Element()->Value());
    EXPECT_EQ(all, (std::vector<std::string>{"D:propfind", "x", "D:propfind"}));
    EXPECT_FALSE(root.NextChild().Exist());  // stays past the end

    int tagged = 0;
    // With a tag given, the walk steps over the <x/> between the two matches.
    for (qv_xml_node c = root.FirstChild("D:propfind"); c.Exist(); c = root.NextChild("D:propfind"))
        ++tagged;
    EXPECT_EQ(tagged, 2);

    // A node without an element answers queries with 0 or another empty node, so lookups can be
    // chained without a test at each step.
    qv_xml_node empty;
    EXPECT_FALSE(empty.Exist());
    EXPECT_EQ(empty.ChildCount("x"), 0);
    EXPECT_FALSE(empty.GetChild("x").Exist());
    EXPECT_EQ(qv_xml_node(root.GetChild("x")).GetTextInt(), 0);
}

TEST_F(XmlTest, BuildingAndPrinting)
{
    qv_dat_xml xml(nullptr);
    // Clear leaves a document holding just the XML declaration, which is why the print below
    // starts with it. Documents built without Clear print none.
    xml.Clear();
    qv_xml_node root = xml.AddRoot("root");
    root.AddPropInt("n", -7);
    root.AddPropChar("s", "a\"b");
    // Size 0 means text up to the NUL, escaped on printing. A size given, as in the next two
    // lines, means exactly that many bytes in a CDATA section, which is how the NUL in "x\0y"
    // survives.
    root.AddChild("plain").AddTextBuffer("a<b", 0);
    root.AddChild("cdata").AddTextBuffer("a<bc", 4);
    root.AddChild("nul").AddTextBuffer("x\0y", 3);
    // Numbers are written with a space behind them, which keeps consecutive ones apart for the
    // reader.
    root.AddChild("i").AddTextInt(42);
    root.AddChild("f").AddTextFloat(0.5f);
    root.AddChild("empty");
    // An attribute holding a double quote is printed between single quotes.
    std::string expected = "<?xml version=\"1.0\" ?><root n=\"-7\" s='a&quot;b'>"
                           "<plain>a&lt;b</plain><cdata><![CDATA[a<bc]]></cdata><nul><![CDATA[x";
    // Appended as a character, because a C string would end at the NUL and lose the rest.
    expected += '\0';
    expected += "y]]></nul><i>42 </i><f>0.500000 </f><empty /></root>";
    EXPECT_EQ(Print(xml), expected);
    // Parsed back (without the NUL, which no CDATA can carry through a parse), the numbers lose
    // the trailing space and the CDATA keeps its bytes.
    TiXmlNode* nul = qv_xml_node(xml.Root()).GetChild("nul").Element();
    // TinyXML deletes the removed node, so the pointer is dead after this call.
    xml.Root()->RemoveChild(nul);
    qv_dat_xml back(nullptr);
    qv_string printed;
    xml.ToString(printed);
    ASSERT_EQ(back.Parse(printed), 1);
    qv_xml_node again(back.Root());
    EXPECT_EQ(again.GetChild("i").GetTextInt(), 42);
    EXPECT_EQ(std::string(again.GetChild("cdata").Text()), "a<bc");
    EXPECT_EQ(std::string(again.GetChild("plain").Text()), "a<b");

    xml.Clear();
    EXPECT_EQ(Print(xml), "<?xml version=\"1.0\" ?>");
    EXPECT_EQ(xml.Root(), nullptr);
}

TEST_F(XmlTest, ScriptValuesRoundTrip)
{
    gmMachine* m = Machine();
    // The table mixes string and integer keys with an int, a float, a string and a nested table as
    // values, so one round trip covers both kinds of key and four kinds of value.
    gmTableObject* table = m->AllocTableObject();
    gmTableObject* inner = m->AllocTableObject();
    table->Set(m, "a", gmVariable(1));
    table->Set(m, gmVariable(2), gmVariable(0.5f));
    table->Set(m, "s", gmVariable(m->AllocStringObject("x y")));
    table->Set(m, "t", gmVariable(inner));
    // Filled after it was stored in the outer table: the table holds a reference, so the later
    // entry is saved too.
    inner->Set(m, gmVariable(0), gmVariable(m->AllocStringObject("deep")));

    qv_dat_xml xml(nullptr);
    qv_xml_node root = xml.AddRoot("r");
    gmVariable key(m->AllocStringObject("top"));
    gmVariable value(table);
    EXPECT_EQ(root.SaveGmVar(key, value), 1);
    // A string key becomes the attribute "name", an integer key "index", and the element's tag
    // records the type of the value. The comparison also fixes the order in which the entries are
    // written.
    EXPECT_EQ(Print(xml), "<r><table name=\"top\"><int name=\"a\">1 </int>"
                          "<float index=\"2\">0.500000 </float><string name=\"s\">x y</string>"
                          "<table name=\"t\"><string index=\"0\">deep</string></table></table></r>");

    qv_string printed;
    xml.ToString(printed);
    qv_dat_xml back(nullptr);
    ASSERT_EQ(back.Parse(printed), 1);
    // LoadGmVar reads the element it is called on, whereas SaveGmVar adds a child to its node, so
    // the reader first steps down to the table.
    qv_xml_node element = qv_xml_node(back.Root()).GetChild("table");
    gmVariable k, v;
    ASSERT_EQ(element.LoadGmVar(k, v), 1);
    EXPECT_STREQ(k.GetCStringSafe(), "top");
    gmTableObject* loaded = v.GetTableObjectSafe();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Count(), 4);
    EXPECT_EQ(loaded->Get(m, "a").GetIntSafe(), 1);
    // Looked up by the integer 2: the key came back as a number, not as the string "2".
    EXPECT_FLOAT_EQ(loaded->Get(2).GetFloatSafe(), 0.5f);
    EXPECT_STREQ(loaded->Get(m, "s").GetCStringSafe(), "x y");
    gmTableObject* loadedInner = loaded->Get(m, "t").GetTableObjectSafe();
    ASSERT_NE(loadedInner, nullptr);
    EXPECT_STREQ(loadedInner->Get(0).GetCStringSafe(), "deep");
}

TEST_F(XmlTest, ScriptValueEdges)
{
    gmMachine* m = Machine();
    qv_dat_xml xml(nullptr);
    qv_xml_node root = xml.AddRoot("r");

    gmVariable name(m->AllocStringObject("n"));
    gmVariable nothing;
    // Success all the same: the return value tells of a key that cannot be written, not of whether
    // an element was added.
    EXPECT_EQ(root.SaveGmVar(name, nothing), 1);  // a null value writes nothing
    gmVariable floatKey(1.5f);
    gmVariable one(1);
    EXPECT_EQ(root.SaveGmVar(floatKey, one), 0);  // no key attribute for a float
    // Neither call left a child behind; the refused key did not leave a half-written element.
    EXPECT_EQ(Print(xml), "<r />");

    // Reading: data-URL prefixes leave strings, unknown elements give 0, missing keys give 0.
    qv_dat_xml in(nullptr);
    ASSERT_EQ(in.Parse(qv_string("<r><string name=\"s\">tex://a sou://b</string><bool name=\"x\">1</bool>"
                                 "<int>5</int><string index=\"3\"/></r>")),
              1);
    qv_xml_node r(in.Root());
    qv_xml_node s = r.GetChild("string");
    gmVariable k, v;
    ASSERT_EQ(s.LoadGmVar(k, v), 1);
    EXPECT_STREQ(v.GetCStringSafe(), "a b");
    qv_xml_node unknown = r.GetChild("bool");
    EXPECT_EQ(unknown.LoadGmVar(k, v), 0);
    qv_xml_node keyless = r.GetChild("int");
    ASSERT_EQ(keyless.LoadGmVar(k, v), 1);
    // Without "name" or "index" the key is the integer 0, the same as for index="0".
    EXPECT_TRUE(k.IsInt());
    EXPECT_EQ(k.GetInt(), 0);
    EXPECT_EQ(v.GetIntSafe(), 5);
    // This call just sets the root's position on the first string; the next line moves on to the
    // second, the one with index 3.
    qv_xml_node emptyString = r.FirstChild("string");
    emptyString = r.NextChild("string");
    ASSERT_EQ(emptyString.LoadGmVar(k, v), 1);
    EXPECT_EQ(k.GetIntSafe(), 3);
    // An element without text gives an empty string, not null.
    EXPECT_STREQ(v.GetCStringSafe(), "");
}

TEST_F(XmlTest, SelfContainingAndDeepTablesAreCut)
{
    gmMachine* m = Machine();
    gmTableObject* table = m->AllocTableObject();
    // The table is its own entry, so a save that followed every reference would never end.
    table->Set(m, "me", gmVariable(table));
    table->Set(m, "x", gmVariable(1));
    qv_dat_xml xml(nullptr);
    qv_xml_node root = xml.AddRoot("r");
    gmVariable key(0);
    gmVariable value(table);
    ClearLog();
    EXPECT_EQ(root.SaveGmVar(key, value), 1);
    // The entry that leads back is left out, while the rest of the table is still written and the
    // save reports success.
    EXPECT_EQ(Print(xml), "<r><table index=\"0\"><int name=\"x\">1 </int></table></r>");
    EXPECT_EQ(Messages().size(), 1u);

    // 40 nested tables: everything below depth 32 reads as null, with one log line.
    std::string text;
    // The outermost table is the root element itself, so it is loaded directly and counts as level
    // 1. With 40 levels written, the innermost 8 and the leaf are lost.
    for (int i = 0; i < 40; ++i)
        text += "<table index=\"0\">";
    text += "<int name=\"leaf\">1</int>";
    for (int i = 0; i < 40; ++i)
        text += "</table>";
    qv_dat_xml deep(nullptr);
    ASSERT_EQ(deep.Parse(qv_string(text.c_str())), 1);
    qv_xml_node top(deep.Root());
    gmVariable k, v;
    ClearLog();
    ASSERT_EQ(top.LoadGmVar(k, v), 1);
    int depth = 0;
    // Follows key 0 downwards. The walk ends at the first value that is no table, which is the
    // null left where the reader stopped.
    for (gmTableObject* t = v.GetTableObjectSafe(); t; t = t->Get(0).GetTableObjectSafe())
        ++depth;
    EXPECT_EQ(depth, qv_xml_node::kMaxDepth);
    EXPECT_EQ(Messages().size(), 1u);
}
