// Textures under the null driver (whose own texture objects have no size, so the sizes are
// the upload's): the cooked description and pixel file with their variant
// numbers, the XML description, refused and hostile files, cooking with its conversion to GL
// order, a texture loaded before the render device exists, and the video surface's texture.

#include <cstring>

#include "../core/project_fixture.h"
#include "CImage.h"
#include "COGLES1Texture.h"
#include "file_text.h"
#include "graphics/qv_dat_texture.h"
#include "graphics/qv_dat_video.h"

namespace {

class TextureTest : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    std::filesystem::create_directories(m_root + "data/textures");
    qv::data.TextureVariant(1.0f);
  }

  void TearDown() override {
    ProjectTest::TearDown();
    qv::data.Textures().Purge();
    qv::data.TextureVariant(1.0f);
  }

  std::string Path(std::string const& name) { return m_root + "data/textures/" + name; }

  static std::string Word(int value) { return std::string{char(value & 0xFF), char(value >> 8 & 0xFF)}; }

  void Description(std::string const& name, int depth, int mipmap = 0) {
    qv_test::WriteFile(Path(name), std::string("QV") + char(depth) + char(mipmap));
  }
  void Pixels(std::string const& file, int width, int height, std::string const& pixels) {
    qv_test::WriteFile(Path(file), "QV" + Word(width) + Word(height) + pixels);
  }

  qv_dat_texture* Load(char const* name) { return qv::data.Textures().Load(qv_string(name)); }
};

TEST_F(TextureTest, LoadsTheCookedFormOfTheCurrentVariant) {
  ASSERT_NE(MakeProject(), nullptr);
  Description("tile", 16, 1);
  Pixels("tile.1", 2, 3, std::string(2 * 3 * 2, '\x01'));
  qv_dat_texture* tile = Load("tile");
  ASSERT_NE(tile->Texture(), nullptr);
  EXPECT_EQ(tile->Width(), 2);
  EXPECT_EQ(tile->Height(), 3);
  EXPECT_EQ(tile->Depth(), 16);
  EXPECT_EQ(tile->MipMap(), 1);
  EXPECT_EQ(tile->Uploaded()->getSize(), (irr::core::dimension2d<irr::u32>(2, 3)));
  // The pixels went up and are not kept.
  EXPECT_EQ(tile->Uploaded()->getImage(), nullptr);
  EXPECT_FALSE(tile->Pending());
}

TEST_F(TextureTest, VariantNumbersTruncateOnLoadAndRoundUpOnSave) {
  struct Case {
    float variant;
    int load, save;
  } const cases[] = {{1.0f, 1, 1}, {2.0f, 2, 2}, {4.0f, 4, 4}, {1.5f, 1, 2}, {0.2f, 0, 1}};
  for (Case const& c : cases) {
    EXPECT_EQ(qv_dat_texture::LoadVariant(c.variant), c.load) << c.variant;
    EXPECT_EQ(qv_dat_texture::SaveVariant(c.variant), c.save) << c.variant;
  }
  ASSERT_NE(MakeProject(), nullptr);
  qv::data.TextureVariant(1.5f);
  Description("wall", 32);
  Pixels("wall.1", 1, 1, "abcd");
  EXPECT_NE(Load("wall")->Texture(), nullptr);
}

TEST_F(TextureTest, TheXMLDescriptionNamesASourceAndMakesNoTexture) {
  ASSERT_NE(MakeProject(), nullptr);
  qv_test::WriteFile(Path("plain"), "<texture import=\"art/plain.png\" mipmap=\"1\"/>");
  qv_test::WriteFile(Path("mask"), "<texture colors=\"8\" customalphacolor=\"3\"/>");
  qv_dat_texture* plain = Load("plain");
  EXPECT_STREQ((char const*)plain->ImportPath(), "art/plain.png");
  EXPECT_EQ(plain->Depth(), 16);
  EXPECT_EQ(plain->MipMap(), 1);
  EXPECT_FALSE(plain->CustomAlphaColor());
  EXPECT_EQ(plain->Texture(), nullptr);
  qv_dat_texture* mask = Load("mask");
  EXPECT_EQ(mask->Depth(), 8);
  EXPECT_TRUE(mask->CustomAlphaColor());

  // Cooking it logs the step and writes nothing.
  qv::data.Textures().CookPath(qv_string((m_root + "cooked/").c_str()));
  qv::data.Textures().Cook(qv_string("plain"));
  EXPECT_TRUE(m_log.Contains("Cooking Texture " + m_root + "cooked/plain\n"));
  EXPECT_FALSE(qv_test::Exists(m_root + "cooked/plain"));
}

// Damaged or hostile files make no texture, and nothing is read beyond what the file holds
// (the sanitizer build would see it).
TEST_F(TextureTest, RefusesFilesThatDoNotHoldWhatTheyAnnounce) {
  struct Case {
    char const* name;
    std::string description;
    std::string pixels;  // empty: no pixel file
  } const cases[] = {
      {"depth24", "QV\x18", "QV" + Word(1) + Word(1) + "abc"},
      {"depth0", std::string("QV\x00\x00", 4), "QV" + Word(1) + Word(1) + "ab"},
      {"short_description", "QV\x10", "QV" + Word(1) + Word(1) + "ab"},
      {"missing_pixels", std::string("QV\x20\x00", 4), ""},
      {"no_magic", std::string("QV\x20\x00", 4), "XY" + Word(1) + Word(1) + "abcd"},
      {"header_cut", std::string("QV\x20\x00", 4), "QV" + Word(1)},
      {"pixels_cut", std::string("QV\x20\x00", 4), "QV" + Word(2) + Word(2) + "abcdefghijklmno"},
      {"counts_huge", std::string("QV\x20\x00", 4), "QV" + Word(0xFFFF) + Word(0xFFFF) + "abcd"},
  };
  ASSERT_NE(MakeProject(), nullptr);
  for (Case const& c : cases) {
    qv_test::WriteFile(Path(c.name), c.description);
    if (!c.pixels.empty()) qv_test::WriteFile(Path(std::string(c.name) + ".1"), c.pixels);
    qv_dat_texture* texture = Load(c.name);
    EXPECT_EQ(texture->Texture(), nullptr) << c.name;
    EXPECT_FALSE(texture->Pending()) << c.name;
  }
  // An exact file is taken.
  Description("exact", 32);
  Pixels("exact.1", 2, 2, std::string(16, 'x'));
  EXPECT_NE(Load("exact")->Texture(), nullptr);
  EXPECT_EQ(m_log.Text().find("Could not"), std::string::npos);
}

TEST_F(TextureTest, PixelsTurnToGLOrderWhenCooked) {
  struct Case {
    int depth;
    std::string in, out;
  } const cases[] = {
      {32, std::string("\x01\x02\x03\x04", 4), std::string("\x03\x02\x01\x04", 4)},
      {16, Word(0x8000), Word(0x0001)},  // alpha only
      {16, Word(0x7C00), Word(0xF800)},  // full red
      {16, Word(0xFFFF), Word(0xFFFF)},
      {8, "\x7f", "\x7f"},
  };
  for (Case const& c : cases) {
    std::string out(c.out.size(), '\0');
    qv_dat_texture::ToGLOrder(c.depth, reinterpret_cast<unsigned char const*>(c.in.data()),
                              reinterpret_cast<unsigned char*>(&out[0]), 1);
    EXPECT_EQ(out, c.out) << c.depth;
  }
}

// Only a texture holding pixels in memory has something to write; its own pixels stay as they
// are, so a second cook writes the same.
TEST_F(TextureTest, CookingWritesTheDescriptionAndThePixelFileOfTheVariant) {
  ASSERT_NE(MakeProject(), nullptr);
  qv::data.TextureVariant(2.0f);
  qv_dat_texture* texture = Load("painted");
  texture->Format(2, 1, 32);
  unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  texture->Uploaded()->attachImage(
      new qvirr::CImage(qvirr::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(2, 1), bytes, false, true));
  std::string const cook = m_root + "cooked/painted";
  for (int round = 0; round < 2; ++round) {
    std::remove(cook.c_str());
    qv_string path(cook.c_str());
    texture->Save(path);
    EXPECT_EQ(qv_test::ReadFile(cook), std::string("QV\x20\x00", 4));
    EXPECT_EQ(qv_test::ReadFile(cook + ".2"), "QV" + Word(2) + Word(1) + "\x03\x02\x01\x04\x07\x06\x05\x08");
    // The stored path names the pixel file afterwards.
    EXPECT_STREQ((char const*)texture->Path(), (cook + ".2").c_str());
  }
  // Up to date: nothing is written or logged.
  m_log.Clear();
  qv_string path(cook.c_str());
  texture->Save(path);
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(TextureTest, FormatMakesAPixelLessTextureOfThatSize) {
  ASSERT_NE(MakeProject(), nullptr);
  qv_dat_texture* surface = Load("surface");
  surface->Format(256, 256, 32);
  ASSERT_NE(surface->Texture(), nullptr);
  EXPECT_EQ(surface->Uploaded()->getSize(), (irr::core::dimension2d<irr::u32>(256, 256)));
  ASSERT_NE(surface->Uploaded()->getImage(), nullptr);
  EXPECT_EQ(surface->Uploaded()->getImage()->lock(), nullptr);
  EXPECT_EQ(surface->Uploaded()->getImage()->getBitsPerPixel(), 32u);

  qv_dat_texture* odd = Load("odd");
  odd->Format(4, 4, 24);
  EXPECT_EQ(odd->Texture(), nullptr);
}

TEST_F(TextureTest, ATextureLoadedBeforeTheDeviceGoesUpOnceItOpens) {
  Description("early", 8, 1);
  Pixels("early.1", 2, 2, "abcd");
  qv_dat_texture* early = qv::data.Textures().Grab(qv_string("early"), &qv::data);
  EXPECT_EQ(early->Texture(), nullptr);
  EXPECT_TRUE(early->Pending());
  ASSERT_NE(MakeProject(), nullptr);
  EXPECT_FALSE(early->Pending());
  ASSERT_NE(early->Texture(), nullptr);
  EXPECT_EQ(early->Uploaded()->getSize(), (irr::core::dimension2d<irr::u32>(2, 2)));
  // The device takes it away again when it closes.
  qv::projects->DeleteAllElements();
  EXPECT_EQ(early->Texture(), nullptr);
  qv::data.Textures().Drop(qv_string("early"), &qv::data);
}

TEST_F(TextureTest, TheVideoSurfaceSharesTheTextureVideo) {
  ASSERT_NE(MakeProject(), nullptr);
  qv_dat_video* video = m_project->Graphics().Video();
  ASSERT_NE(video, nullptr);
  qv_dat_texture* texture = qv::data.Textures().Grab(qv_string("video"), m_project);
  EXPECT_EQ(texture, video->Texture());
  ASSERT_NE(texture->Texture(), nullptr);
  EXPECT_EQ(texture->Uploaded()->getSize(), (irr::core::dimension2d<irr::u32>(256, 256)));
  qv_string name("movie.m4v");
  EXPECT_EQ(video->File(name), 1);
  EXPECT_EQ(video->File().Size(), 0u);
  video->Play();
  video->Stop();
  EXPECT_EQ(video->Playing(), 0);
  EXPECT_EQ(video->refresh(), 1);
  // The surface's deletion drops only its own hold.
  qv::projects->DeleteAllElements();
  EXPECT_EQ(qv::data.Textures().Get(qv_string("video")), texture);
  qv::data.Textures().Drop(qv_string("video"), m_project);
  EXPECT_EQ(qv::data.Textures().Get(qv_string("video")), nullptr);
}

}  // namespace
