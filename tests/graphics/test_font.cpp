// Bitmap fonts: the flat glyph table and its lookups and measures, the cooked and XML forms with
// the cook step, damaged files, and page textures loaded when first needed.

#include <gtest/gtest.h>

#include "CGUIFont.h"
#include "font_fixture.h"
#include "graphics/qv_dat_font.h"

namespace {

using font_test::CookedFont;
using font_test::FontTest;
using font_test::Record;

CookedFont LetterA() {
  CookedFont font;
  font.records = {{0, 0, 12, 20, 0x41, -1, 2, 0}};
  return font;
}

TEST_F(FontTest, CookedRecordsFillTheGlyphTableByCode) {
  CookedFont font = LetterA();
  font.records.push_back({12, 0, 20, 18, 0x42, 0, 0, 0});
  WriteFont("f", font);
  qvirr::CGUIFont* glyphs = Load("f")->Font();
  ASSERT_NE(glyphs, nullptr);
  EXPECT_EQ(glyphs->getAreaFromCharacter(L'A'), 0x41u);
  EXPECT_EQ(glyphs->Glyph(0x41).width, 12);
  EXPECT_EQ(glyphs->getSpriteNoFromChar(L"A"), 0u);
  EXPECT_EQ(glyphs->getSpriteNoFromChar(L"B"), 1u);
  EXPECT_EQ(glyphs->LineHeight(), 20);
  EXPECT_EQ(glyphs->getDimension(L"AA"), irr::core::dimension2d<irr::u32>(26, 20));
  // Overhang of this letter, underhang of the one before.
  EXPECT_EQ(glyphs->getKerningWidth(L"A", L"A"), 1);
  glyphs->setKerningWidth(3);
  EXPECT_EQ(glyphs->getDimension(L"AA"), irr::core::dimension2d<irr::u32>(32, 20));
  EXPECT_EQ(glyphs->getKerningWidth(), 3);
  glyphs->setKerningWidth(0);
  // A advances -1 + 12 + 2 = 13.
  EXPECT_EQ(glyphs->getCharacterFromPos(L"AB", 5), 0);
  EXPECT_EQ(glyphs->getCharacterFromPos(L"AB", 14), 1);
  EXPECT_EQ(glyphs->getCharacterFromPos(L"AB", 100), -1);
  EXPECT_EQ(Load("f")->SpriteCount(), 2);
}

TEST_F(FontTest, LinesEndAtEachKindOfBreak) {
  WriteFont("f", LetterA());
  qvirr::CGUIFont* glyphs = Load("f")->Font();
  ASSERT_NE(glyphs, nullptr);
  struct Case {
    wchar_t const* text;
    irr::u32 width, height;
  } const cases[] = {
      {L"", 0, 20},          {L"A", 13, 20},        {L"A\nAA", 26, 40},
      {L"AA\r\nA", 26, 40},  {L"A\rA\nA", 13, 60},  {L"\n\n", 0, 60},
  };
  for (Case const& c : cases)
    EXPECT_EQ(glyphs->getDimension(c.text), irr::core::dimension2d<irr::u32>(c.width, c.height))
        << static_cast<char const*>(qv_string(c.text));
}

// Codes without glyph stand for the fallback: the space's entry when the space has a glyph,
// else entry 0. Codes past 0xFFFF take their low 16 bits (negative ones too); 0xFFFF has no entry.
TEST_F(FontTest, CodesWithoutGlyphUseTheFallback) {
  CookedFont withSpace = LetterA();
  withSpace.records.insert(withSpace.records.begin(), Record{20, 0, 26, 20, 0x20, 0, 0, 0});
  WriteFont("space", withSpace);
  WriteFont("bare", LetterA());
  qvirr::CGUIFont* space = Load("space")->Font();
  qvirr::CGUIFont* bare = Load("bare")->Font();
  ASSERT_TRUE(space && bare);
  struct Case {
    wchar_t code;
    irr::u32 withSpace, without;
  } const cases[] = {
      {L'A', 0x41, 0x41},
      {L'z', 0x20, 0},
      {wchar_t(0x10041), 0x41, 0x41},
      {wchar_t(-0x10000 + 0x41), 0x41, 0x41},
      {wchar_t(0xFFFF), 0x20, 0},
      {wchar_t(-1), 0x20, 0},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(space->getAreaFromCharacter(c.code), c.withSpace) << int(c.code);
    EXPECT_EQ(bare->getAreaFromCharacter(c.code), c.without) << int(c.code);
  }
  EXPECT_EQ(space->getDimension(L"z").Width, 6u);
  // Entry 0 is all zero: the pen moves by the kerning width only.
  EXPECT_EQ(bare->getDimension(L"z").Width, 0u);
}

TEST_F(FontTest, ARectangle256WideCountsAsMissingAndCode0xFFFFIsSkipped) {
  CookedFont font;
  font.records = {{0, 0, 256, 20, 0x41, 0, 0, 0}, {0, 0, 8, 20, 0xFFFF, 0, 0, 0}, {0, 0, 9, 20, 0x43, 0, 0, 0}};
  WriteFont("f", font);
  qv_dat_font* file = Load("f");
  ASSERT_NE(file->Font(), nullptr);
  EXPECT_EQ(file->Font()->Glyph(0x41).width, 0);
  EXPECT_EQ(file->Font()->getAreaFromCharacter(L'A'), 0u);
  EXPECT_EQ(file->Font()->Glyph(0x43).width, 9);
  EXPECT_EQ(file->Font()->Glyph(0x43).sprite, 1);
  EXPECT_EQ(file->SpriteCount(), 2);
}

// A damaged file never reads past its end: counts beyond the bytes there make no font, and a
// record whose page the font does not have, or whose rectangle lies off every page, is left out.
TEST_F(FontTest, DamagedCookedFilesAreRefusedOrTheirBadRecordsSkipped) {
  CookedFont badPage = LetterA();
  badPage.records.push_back({0, 0, 5, 20, 0x42, 0, 0, 1});
  badPage.records.push_back({0, 0, 8, 70000, 0x44, 0, 0, 0});
  badPage.records.push_back({-3, 0, 8, 20, 0x45, 0, 0, 0});
  badPage.records.push_back({0, 0, 7, 20, 0x43, 0, 0, 0});
  WriteFont("badpage", badPage);
  qv_dat_font* file = Load("badpage");
  ASSERT_NE(file->Font(), nullptr);
  EXPECT_EQ(file->Font()->Glyph(0x42).width, 0);
  EXPECT_EQ(file->Font()->Glyph(0x44).width, 0);
  EXPECT_EQ(file->Font()->Glyph(0x45).width, 0);
  EXPECT_EQ(file->Font()->Glyph(0x43).sprite, 1);
  EXPECT_EQ(file->Font()->LineHeight(), 20);
  EXPECT_EQ(file->SpriteCount(), 2);

  std::string whole = LetterA().Bytes();
  CookedFont tooMany = LetterA();
  tooMany.count = 2;
  CookedFont manyPages = LetterA();
  manyPages.pages.assign(200, "p");
  std::string pagesCut = manyPages.Bytes().substr(0, 40);
  struct Case {
    char const* name;
    std::string bytes;
  } const cases[] = {
      {"magic only", "QV"},
      {"cut in the head", whole.substr(0, 9)},
      {"cut in a page name", whole.substr(0, 14)},
      {"cut in the records", whole.substr(0, whole.size() - 1)},
      {"count past the end", tooMany.Bytes()},
      {"page count past the end", pagesCut},
  };
  for (Case const& c : cases) {
    qv_test::WriteFile(FontPath(c.name), c.bytes);
    qv_dat_font* damaged = Load(c.name);
    EXPECT_EQ(damaged->Font(), nullptr) << c.name;
    EXPECT_EQ(damaged->PageCount(), 0) << c.name;
  }
}

TEST_F(FontTest, TwoFontsKeepTheirOwnRectanglesSpritesAndPages) {
  WriteFont("one", LetterA());
  CookedFont other;
  other.pages = {"other/page0", "other/page1"};
  other.records = {{3, 4, 10, 30, 0x41, 0, 0, 1}, {0, 0, 4, 30, 0x42, 0, 0, 0}};
  WriteFont("two", other);
  qvirr::CGUIFont* one = Load("one")->Font();
  qvirr::CGUIFont* two = Load("two")->Font();
  ASSERT_TRUE(one && two);
  ASSERT_NE(one->getSpriteBank(), two->getSpriteBank());
  EXPECT_EQ(one->getSpriteBank()->getPositions().size(), 1u);
  EXPECT_EQ(two->getSpriteBank()->getPositions().size(), 2u);
  EXPECT_EQ(one->getSpriteBank()->getPositions()[0], irr::core::rect<irr::s32>(0, 0, 12, 20));
  EXPECT_EQ(two->getSpriteBank()->getPositions()[0], irr::core::rect<irr::s32>(3, 4, 10, 30));
  EXPECT_EQ(two->getSpriteBank()->getSprites()[0].Frames[0].textureNumber, 1u);
  EXPECT_EQ(one->getSpriteBank()->getTextureCount(), 1u);
  EXPECT_EQ(two->getSpriteBank()->getTextureCount(), 2u);
  EXPECT_EQ(two->LineHeight(), 30);
}

TEST_F(FontTest, APageTextureIsGrabbedOnceWhenFirstNeeded) {
  WriteFont("f", LetterA());
  qv_dat_font* file = Load("f");
  ASSERT_NE(file->Font(), nullptr);
  EXPECT_EQ(file->PageTexture(0), nullptr);
  EXPECT_EQ(qv::data.Textures().Get(qv_string("fixture/page0")), nullptr);
  file->LoadTexture(0);
  file->LoadTexture(0);
  file->LoadTexture(1);
  file->LoadTexture(-1);
  qv_dat_texture* page = qv::data.Textures().Get(qv_string("fixture/page0"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(file->PageTexture(0), page);
  EXPECT_EQ(page->GrabCount(), 1);
  qv::data.Fonts().Delete(qv_string("f"));
  qv::data.Fonts().Purge();
  EXPECT_EQ(qv::data.Textures().Get(qv_string("fixture/page0")), nullptr);
}

// Cooking writes one record per code with a glyph, in code order, with the count of exactly
// those records; a cooked font cooked again gives the same bytes.
TEST_F(FontTest, ACookedFontCooksBackToTheSameBytes) {
  CookedFont font = CookedFont::Uniform(L" .AZaz\u00e9", 10, 20);
  font.scale = 2;
  font.zOffset = 0.25f;
  font.records[2].underhang = -2;
  font.records[3].overhang = 3;
  WriteFont("f", font);
  qv::data.CookPath(qv_string((m_root + "cooked/").c_str()));
  qv::data.Fonts().Cook(qv_string("f"));
  std::string cookPath = static_cast<char const*>(qv::data.Fonts().CookPath());
  EXPECT_EQ(qv_test::ReadFile(cookPath + "f"), font.Bytes());
  EXPECT_TRUE(m_log.Contains("Cooking Font " + cookPath + "f\n"));
}

// The XML form imports an Irrlicht font XML; its pages are textures named after the font's
// place in the fonts folder. Characters out of order, repeated or with bad pages still cook to
// a file that loads back glyph for glyph.
TEST_F(FontTest, AnXmlFontCooksToAFileThatLoadsBackGlyphForGlyph) {
  std::filesystem::create_directories(FontPath("src"));
  qv_test::WriteFile(FontPath("big"), "<font import=\"src/big.xml\" scale=\"0\" zoffset=\"0.5\" colors=\"32\"/>");
  qv_test::WriteFile(FontPath("src/big.xml"),
                     "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n"
                     "<Texture index=\"0\" filename=\"big_0.png\"/>\n"
                     "<Texture index=\"1\" filename=\"big_1.png\"/>\n"
                     "<c c=\"b\" r=\"10,0,19,22\" i=\"0\"/>\n"
                     "<c c=\"a\" r=\"0,0,10,22\" u=\"-1\" o=\"1\" i=\"1\"/>\n"
                     "<c c=\"&#233;\" r=\"20,0,30,21\" i=\"0\"/>\n"
                     "<c c=\"q\" r=\"0,0,3,3\" i=\"7\"/>\n"
                     "<c c=\" \" r=\"30,0,36,22\"/>\n"
                     "<c c=\"b\" r=\"40,0,48,22\"/>\n"
                     "</font>\n");
  qv_dat_font* xml = Load("big");
  ASSERT_NE(xml->Font(), nullptr);
  EXPECT_EQ(xml->Scale(), 1.0f);
  EXPECT_EQ(xml->ZOffset(), 0.5f);
  ASSERT_EQ(xml->PageCount(), 2);
  EXPECT_STREQ(static_cast<char const*>(xml->PageName(1)), "big/big_1.png");
  EXPECT_NE(xml->PageTexture(0), nullptr);
  EXPECT_EQ(xml->Font()->Glyph(L'q').width, 0);
  EXPECT_EQ(xml->Font()->Glyph(L'b').width, 8);
  EXPECT_EQ(xml->Font()->Fallback(), 0x20);

  qv::data.CookPath(qv_string((m_root + "cooked/").c_str()));
  qv::data.Fonts().Cook(qv_string("big"));
  std::string cookPath = static_cast<char const*>(qv::data.Fonts().CookPath());
  qv_test::WriteFile(FontPath("again"), qv_test::ReadFile(cookPath + "big"));
  qv_dat_font* cooked = Load("again");
  ASSERT_NE(cooked->Font(), nullptr);
  EXPECT_EQ(cooked->SpriteCount(), 4);
  EXPECT_EQ(cooked->PageCount(), 2);
  EXPECT_STREQ(static_cast<char const*>(cooked->PageName(0)), "big/big_0.png");
  irr::gui::IGUISpriteBank* a = xml->Font()->getSpriteBank();
  irr::gui::IGUISpriteBank* b = cooked->Font()->getSpriteBank();
  for (irr::u32 code = 0; code < qvirr::CGUIFont::kGlyphCount; ++code) {
    qvirr::SFontGlyph const& x = xml->Font()->Glyph(code);
    qvirr::SFontGlyph const& y = cooked->Font()->Glyph(code);
    ASSERT_EQ(x.width, y.width) << code;
    if (x.width == 0) continue;
    EXPECT_EQ(x.underhang, y.underhang) << code;
    EXPECT_EQ(x.overhang, y.overhang) << code;
    irr::gui::SGUISpriteFrame fx = a->getSprites()[x.sprite].Frames[0];
    irr::gui::SGUISpriteFrame fy = b->getSprites()[y.sprite].Frames[0];
    EXPECT_EQ(fx.textureNumber, fy.textureNumber) << code;
    EXPECT_EQ(a->getPositions()[fx.rectNumber], b->getPositions()[fy.rectNumber]) << code;
  }
  EXPECT_EQ(cooked->Font()->getDimension(L"ab\u00e9 "), xml->Font()->getDimension(L"ab\u00e9 "));
}

TEST_F(FontTest, AnXmlFontWithoutImportOrPagesMakesNoGlyphStore) {
  qv_test::WriteFile(FontPath("lost"), "<font import=\"missing.xml\"/>");
  qv_test::WriteFile(FontPath("empty"), "<font import=\"empty.xml\"/>");
  qv_test::WriteFile(FontPath("empty.xml"), "<font><c c=\"a\" r=\"0,0,1,1\"/></font>");
  EXPECT_EQ(Load("lost")->Font(), nullptr);
  EXPECT_EQ(Load("empty")->Font(), nullptr);
  EXPECT_EQ(Load("absent")->Font(), nullptr);
}

// Before the render device exists there is no GUI environment to make the glyph store with:
// the font waits and loads once the device is there.
TEST_F(FontTest, AFontLoadedBeforeTheDeviceLoadsWhenTheGlyphStoreIsAskedFor) {
  qv::projects->DeleteAllElements();
  WriteFont("early", LetterA());
  qv_dat_font* file = Load("early");
  EXPECT_EQ(file->Font(), nullptr);
  ASSERT_NE(MakeProject(), nullptr);
  ASSERT_NE(file->Font(), nullptr);
  EXPECT_EQ(file->Font()->Glyph(0x41).width, 12);
}

// The glyph store holds the device's driver: it goes before the device closes and comes back
// with the next device.
TEST_F(FontTest, TheGlyphStoreGoesWithTheDeviceAndComesBackWithTheNext) {
  WriteFont("f", LetterA());
  qv_dat_font* file = Load("f");
  ASSERT_NE(file->Font(), nullptr);
  file->LoadTexture(0);
  qv::projects->DeleteAllElements();
  EXPECT_EQ(file->Font(), nullptr);
  EXPECT_EQ(file->PageCount(), 0);
  EXPECT_EQ(qv::data.Textures().Get(qv_string("fixture/page0")), nullptr);
  ASSERT_NE(MakeProject(), nullptr);
  ASSERT_NE(file->Font(), nullptr);
  EXPECT_EQ(file->Font()->getDimension(L"A").Width, 13u);
}

}  // namespace
