// Resource manifests: what loading grabs and under which user, the cooked lists, cooking what
// they name, and cycles between manifests.

#include "desc_fixture.h"

#include "core/qv_filebuffer.h"
#include "data/qv_dat_entity.h"
#include "data/qv_dat_ressources.h"
#include "data/qv_dat_scene.h"
#include "data/qv_dat_xml.h"

using desc_test::DescriptionTest;
using desc_test::ReadFile;
using desc_test::Str;
using desc_test::WriteFile;

namespace {

class ManifestTest : public DescriptionTest {
protected:
    // A manifest read from the `ressources` child of a document's root.
    void LoadXml(qv_dat_ressources& manifest, char const* text)
    {
        qv_dat_xml xml(nullptr);
        ASSERT_EQ(xml.Parse(qv_string(text)), 1);
        qv_xml_node root(xml.Root());
        manifest.Load(root);
    }

    std::string Save(qv_dat_ressources& manifest)
    {
        std::string path = m_root + "/manifest.bin";
        qv_dat_file file(nullptr);
        file.Path(qv_string(path.c_str()));
        {
            qv_filebuffer out(&file, true);
            manifest.Save(out);
        }
        return ReadFile(path);
    }

    // Loads the cooked bytes (after "QV") into the manifest; returns Load's result.
    int LoadCooked(qv_dat_ressources& manifest, std::string const& bytes)
    {
        std::string path = m_root + "/manifest.bin";
        WriteFile(path, bytes);
        qv_dat_file file(nullptr);
        file.Open(qv_string(path.c_str()));
        qv_filebuffer in(&file, false);
        unsigned char magic;
        in.Unpack(magic).Unpack(magic);
        return manifest.Load(in);
    }

    static std::string Names(qv_dat_ressources& m)
    {
        std::string out;
        for (int i = 0; i < m.SceneCount(); ++i)
            out += "s:" + Str(m.SceneName(i)) + " ";
        for (int i = 0; i < m.EntityCount(); ++i)
            out += "e:" + Str(m.Entity(i)->Name()) + " ";
        return out;
    }

    static int UsesBy(qv_dat_file* file, qv_scr_object* user)
    {
        int count = 0;
        for (unsigned int i = 0; i < file->Users().Count(); ++i)
            count += file->Users().Get(i) == user;
        return count;
    }
};

}  // namespace

TEST_F(ManifestTest, LoadingGrabsEntitiesButOnlyNamesScenes)
{
    {
        qv_dat_ressources manifest(nullptr);
        LoadXml(manifest, "<d><ressources><scenes><item name=\"bonus\"/></scenes>"
                          "<entities><item name=\"base\"/><item name=\"base\"/><item/></entities>"
                          "<meshes/></ressources></d>");
        EXPECT_EQ(Names(manifest), "s:bonus e:base e:base e: ");
        EXPECT_EQ(qv::data.Scenes().Get(qv_string("bonus")), nullptr);
        qv_dat_entity* base = qv::data.Entities().Get(qv_string("base"));
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base, manifest.Entity(0));
        EXPECT_EQ(base, manifest.Entity(1));
        EXPECT_EQ(base->GrabCount(), 2);
        EXPECT_EQ(UsesBy(base, nullptr), 2);
        // An item without a name is still grabbed, under the empty name.
        EXPECT_EQ(Str(manifest.Entity(2)->Name()), "");
    }
    // Destroying the manifest dropped both grabs and the folder let the files go.
    EXPECT_EQ(qv::data.Entities().Get(qv_string("base")), nullptr);

    // An entity description's manifest grabs with the description as the user; a scene's with none.
    qv_dat_entity* crate = qv::data.Entities().Load(qv_string("crate"));
    qv_dat_entity* base = qv::data.Entities().Get(qv_string("base"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(crate->Ressources().User(), crate);
    EXPECT_EQ(UsesBy(base, crate), 2);  // as its parent and through its manifest
    qv_dat_scene* level = qv::data.Scenes().Load(qv_string("level"));
    EXPECT_EQ(level->Ressources().User(), nullptr);
    EXPECT_EQ(UsesBy(level->Ressources().Entity(1), nullptr), 1);
}

TEST_F(ManifestTest, CookedListsRoundTrip)
{
    qv_dat_ressources empty(nullptr);
    EXPECT_EQ(Save(empty), std::string("QV") + std::string(12, '\0'));

    qv_dat_ressources manifest(nullptr);
    LoadXml(manifest, "<d><ressources><scenes><item name=\"z\"/><item name=\"a\"/></scenes>"
                      "<entities><item name=\"crate\"/><item name=\"base\"/></entities>"
                      "</ressources></d>");
    std::string bytes = Save(manifest);
    EXPECT_EQ(bytes, std::string("QV\x02\x00z\0a\0\x02\x00" "crate\0base\0", 21) +
                         std::string(8, '\0'));
    qv_dat_ressources back(nullptr);
    EXPECT_EQ(LoadCooked(back, bytes), 1);
    EXPECT_EQ(Names(back), Names(manifest));

    // Counts beyond the data: what was read before the damage stays, and is dropped with it.
    struct Case {
        char const* what;
        std::string bytes;
        char const* names;
    };
    Case const cases[] = {
        {"scene count beyond the file", std::string("QV\xFF\xFF", 4), ""},
        {"entity list cut short", std::string("QV\x00\x00\x03\x00" "base\0", 11), "e:base "},
        {"missing kinds", std::string("QV\x00\x00", 4), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        qv_dat_ressources damaged(nullptr);
        EXPECT_EQ(LoadCooked(damaged, c.bytes), 0);
        EXPECT_EQ(Names(damaged), c.names);
    }
}

TEST_F(ManifestTest, CookingCooksWhatItNames)
{
    qv_dat_ressources manifest(nullptr);
    LoadXml(manifest, "<d><ressources><scenes><item name=\"bonus\"/></scenes>"
                      "<entities><item name=\"crate\"/></entities></ressources></d>");
    ClearLog();
    manifest.Cook();
    for (char const* file : {"scenes/bonus", "entities/crate", "entities/base"})
        EXPECT_TRUE(std::filesystem::exists(Cooked(file))) << file;
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/bonus") + "\n"), 1);
    EXPECT_EQ(CountMessages("Cooking Entity " + Cooked("entities/crate") + "\n"), 1);
    // Cooking does not keep the scene: it was only named.
    qv::data.Scenes().Purge();
    EXPECT_EQ(qv::data.Scenes().Get(qv_string("bonus")), nullptr);
}

TEST_F(ManifestTest, ScenesThatListEachOtherCookOnce)
{
    WriteFile(Data("scenes/ring_a"),
              "<s><ressources><scenes><item name=\"ring_b\"/></scenes></ressources></s>");
    WriteFile(Data("scenes/ring_b"),
              "<s><ressources><scenes><item name=\"ring_a\"/></scenes></ressources></s>");
    ClearLog();
    qv::data.Scenes().Cook(qv_string("ring_a"));
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/ring_a") + "\n"), 1);
    EXPECT_EQ(CountMessages("Cooking Scene " + Cooked("scenes/ring_b") + "\n"), 1);
    EXPECT_EQ(CountMessages("description cycle cut while cooking ring_a\n"), 1);
}
