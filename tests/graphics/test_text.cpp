// 3D texts and the text billboard node: layout (line height, block width, wrapping, cutting the
// start), the node's glyph records and camera-facing slanted quads, colours, placement and fonts.

#include <gtest/gtest.h>

#include <cmath>

#include "CBillboardTextSceneNode.h"
#include "CGUIFont.h"
#include "core/qv_entity.h"
#include "core/qv_scene.h"
#include "font_fixture.h"
#include "graphics/qv_CBillboardTextSceneNode.h"
#include "graphics/qv_dat_font.h"
#include "graphics/qv_ent_gra_text.h"

namespace {

using font_test::CookedFont;
using irr::core::vector3df;

std::string Narrow(qv_string const& text) {
  char const* bytes = text;
  return bytes ? bytes : "";
}

// Every glyph of the grid font is 10 pixels wide and 20 high, so at size 20 a character measures
// 10 scene units and a word wrap of w leaves room for w - 20.
class TextTest : public font_test::FontTest {
protected:
  void SetUp() override {
    FontTest::SetUp();
    CookedFont grid = CookedFont::Uniform(L" .abcdefghijklmnopqrstuvwxyzABC", 10, 20);
    WriteFont("grid", grid);
    grid.scale = 2;
    grid.zOffset = 0.1f;
    WriteFont("tall", grid);
    m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
    m_entity = m_scene->Entities().Create(qv_string("sign"), nullptr);
    m_text = m_entity->Graphics().Texts().Create(qv_string("caption"), nullptr);
  }

  // A text in the grid font at size 20.
  qv_ent_gra_text* Grid() {
    m_text->Font("grid");
    m_text->Size(20);
    return m_text;
  }

  irr::scene::ISceneManager* Manager() { return m_scene->Graphics().SceneManager(); }

  qv_scene* m_scene = nullptr;
  qv_entity* m_entity = nullptr;
  qv_ent_gra_text* m_text = nullptr;
};

TEST_F(TextTest, ANewTextHasNoFontAndTheNodesFirstSize) {
  EXPECT_EQ(m_text->NbLines(), 1);
  EXPECT_EQ(m_text->Width(), 20);
  EXPECT_EQ(m_text->Height(), 20);
  EXPECT_EQ(m_text->Size(), 17);
  EXPECT_EQ(m_text->Color().w(), 1);
  EXPECT_EQ(m_text->Font().Size(), 0u);
  EXPECT_EQ(m_text->Node()->getFont(), nullptr);
  m_text->Caption("kept");
  m_text->Size(5);
  EXPECT_EQ(Narrow(m_text->Caption()), "kept");
  EXPECT_EQ(m_text->Width(), 20);
  EXPECT_EQ(m_text->Size(), 5);
}

TEST_F(TextTest, ALineIsSizeHighAndTheBlockKeepsTheFontsProportions) {
  Grid()->Caption("hello world");
  EXPECT_EQ(m_text->Height(), 20);
  EXPECT_EQ(m_text->Width(), 110);
  m_text->Caption("ab\ncdef");
  EXPECT_EQ(m_text->NbLines(), 2);
  EXPECT_EQ(m_text->Width(), 40);
  m_text->Font("tall");
  EXPECT_EQ(Narrow(m_text->Font()), "tall");
  EXPECT_EQ(m_text->Height(), 40);
  EXPECT_EQ(m_text->Width(), 80);
  m_text->Caption("");
  EXPECT_EQ(m_text->NbLines(), 1);
}

// Wrapping as the layout gives it: 8 units of margin in every fit test, a word that does not fit
// moves to the next line, a word wider than a line is cut, line breaks are taken out first
// (of two in a row one stays, as a forced break), and the last character joins without being
// measured.
TEST_F(TextTest, WordWrapBreaksTheCaptionIntoLines) {
  struct Case {
    char const* caption;
    float wrap;
    char const* wrapped;
    int lines;
  } const cases[] = {
      {"hello world", 0, "hello world", 1},
      {"hello world", 100, "hello \nworld", 2},
      {"hello world", 200, "hello world", 1},
      {"abcdefghijkl", 70, "abcde\nfghij\nkl", 3},
      {"ab\ncd", 200, "abcd", 1},
      {"ab\r\ncd", 200, "abcd", 1},
      {"ab\n\ncd", 200, "ab\ncd", 2},
      {"abc", 20, "a\nb\nc", 3},
      {"abc", 10, "a\nb\nc", 3},
      {"", 100, "", 1},
      {"a b c d e f", 60, "a b \nc d \ne f", 3},
      {"aaaaaaaaaaaaaaaaaaaa", 100.9f, "aaaaaaaa\naaaaaaaa\naaaa", 3},
  };
  for (Case const& c : cases) {
    Grid()->WordWrap(0);
    m_text->Caption(c.caption);
    m_text->WordWrap(c.wrap);
    EXPECT_EQ(Narrow(m_text->Caption()), c.wrapped) << c.caption << " at " << c.wrap;
    EXPECT_EQ(m_text->NbLines(), c.lines) << c.caption << " at " << c.wrap;
    if (c.wrap > 0) {
      EXPECT_EQ(int(m_text->Lines().size()), c.lines) << c.caption;
    }
  }
  // The single break left by two in a row goes with the next layout.
  m_text->Caption("ab\n\ncd");
  m_text->WordWrap(200);
  m_text->Size(20);
  EXPECT_EQ(Narrow(m_text->Caption()), "abcd");
}

TEST_F(TextTest, WithoutWordWrapTheLayoutNeverChangesTheCaption) {
  Grid()->Caption("ab\n\ncd\r\n");
  m_text->Size(30);
  EXPECT_EQ(Narrow(m_text->Caption()), "ab\n\ncd\r\n");
}

// Each round cuts one character and writes the dots over the first three, until the text fits
// or only the dots are left.
TEST_F(TextTest, TruncateStartCutsUntilTheTextFits) {
  struct Case {
    char const* caption;
    float width;
    char const* result;
  } const cases[] = {
      {"hello world", 200, "hello world"},
      {"hello world", 110, "hello world"},
      {"hello world", 100, "...o world"},
      {"hello world", 90, "... world"},
      {"hello world", 80, "...world"},
      {"hello world", 0, "..."},
      {"hello world", -1e9f, "..."},
      {"ab", 0, "ab"},
      {"abcd", 0, "..."},
  };
  for (Case const& c : cases) {
    Grid()->Caption(c.caption);
    m_text->TruncateStart(c.width);
    EXPECT_EQ(Narrow(m_text->Caption()), c.result) << c.caption << " in " << c.width;
  }
  // Without a font the node keeps its first width: the loop still ends.
  qv_ent_gra_text* bare = m_entity->Graphics().Texts().Create(qv_string("bare"), nullptr);
  bare->Caption("hello");
  bare->TruncateStart(-5);
  EXPECT_EQ(Narrow(bare->Caption()), "...");
}

TEST_F(TextTest, CaptionSetsOnlyWhatDiffersAndAnIntEmptiesIt) {
  Grid()->Caption("same");
  m_text->Node()->setText(L"moved");
  m_text->Caption("same");
  EXPECT_STREQ(m_text->Node()->getText(), L"moved");
  m_text->Caption(42);
  EXPECT_EQ(m_text->Caption().Size(), 0u);
  EXPECT_STREQ(m_text->Node()->getText(), L"");
  m_text->Node()->setText(L"moved");
  m_text->Caption(7);
  EXPECT_STREQ(m_text->Node()->getText(), L"moved");
}

TEST_F(TextTest, ColourPositionAndUpReachTheNode) {
  m_text->Color(1, 0.5f, 0, 1);
  irr::video::SColor top, bottom;
  m_text->Node()->getColor(top, bottom);
  EXPECT_EQ(top, irr::video::SColor(255, 255, 127, 0));
  EXPECT_EQ(bottom, top);
  m_text->Color(1, 1, 1, 1.5f);
  m_text->Node()->getColor(top, bottom);
  EXPECT_EQ(top.getAlpha(), 126u);

  m_text->Position(1, 2, 3);
  EXPECT_EQ(m_text->Node()->getPosition(), vector3df(1, 2, 3));
  m_text->Font("tall");
  m_text->Size(10);
  m_text->Position(1, 2, 3);
  EXPECT_FLOAT_EQ(m_text->Node()->getPosition().Z, 5);
  EXPECT_FLOAT_EQ(m_text->Position().z(), 3);

  m_text->Up(0, 0, 2);
  EXPECT_EQ(m_text->Up().z(), 1);
  m_text->Visible(0);
  EXPECT_EQ(m_text->Visible(), 0);
}

// A font that cannot be loaded leaves the node with the glyph store it has, and the file behind
// that store stays held until a usable font replaces it.
TEST_F(TextTest, AFontChangeKeepsTheOldFontUntilTheNewOneHasAGlyphStore) {
  Grid()->Caption("abc");
  qv_dat_font* grid = qv::data.Fonts().Get(qv_string("grid"));
  irr::gui::IGUIFont* store = m_text->Node()->getFont();
  m_text->Font("missing");
  EXPECT_EQ(Narrow(m_text->Font()), "missing");
  qv::data.Fonts().Purge();
  ASSERT_EQ(qv::data.Fonts().Get(qv_string("grid")), grid);
  EXPECT_EQ(m_text->Node()->getFont(), store);
  EXPECT_EQ(m_text->Width(), 30);

  m_text->Font("tall");
  qv::data.Fonts().Purge();
  EXPECT_EQ(qv::data.Fonts().Get(qv_string("grid")), nullptr);
  EXPECT_EQ(qv::data.Fonts().Get(qv_string("missing")), nullptr);
  EXPECT_EQ(m_text->Width(), 60);

  m_text->Font("tall");
  EXPECT_TRUE(qv::data.Fonts().Get(qv_string("tall"))->InUse());
  m_entity->Graphics().Texts().DeleteAllElements();
  qv::data.Fonts().Purge();
  EXPECT_EQ(qv::data.Fonts().Get(qv_string("tall")), nullptr);
}

// The node alone, on the grid font's glyph store with a page it can measure, seen by a camera
// looking along +Y: h points to -X (the viewer's left) and v down.
class TextNodeTest : public TextTest {
protected:
  void SetUp() override {
    TextTest::SetUp();
    m_store = Load("grid")->Font();
    ASSERT_NE(m_store, nullptr);
    m_store->getSpriteBank()->setTexture(0, &m_page);
    m_camera = Manager()->addCameraSceneNode(nullptr, vector3df(0, -100, 0), vector3df(0, 0, 0));
    m_node = new qvirr::CBillboardTextSceneNode(Manager()->getRootSceneNode(), Manager(), -1, m_store, L"",
                                                vector3df(0, 0, 0), irr::core::dimension2d<irr::f32>(20, 20),
                                                irr::video::SColor(255, 1, 2, 3), irr::video::SColor(255, 4, 5, 6));
    m_node->RelativeTransformation[10] = 1;
  }

  void TearDown() override {
    m_node->remove();
    m_node->drop();
    m_store->getSpriteBank()->setTexture(0, nullptr);
    TextTest::TearDown();
  }

  vector3df Centre(irr::u32 symbol) {
    auto const& info = m_node->Symbols()[symbol];
    irr::video::S3DVertex* v =
        static_cast<irr::video::S3DVertex*>(m_node->Mesh()->getMeshBuffer(info.bufNo)->getVertices()) + info.firstVert;
    return (v[0].Pos + v[1].Pos + v[2].Pos + v[3].Pos) / 4;
  }

  void Layout() {
    m_node->updateAbsolutePosition();
    m_node->OnRegisterSceneNode();
  }

  font_test::SizedPage m_page{320, 20};
  qvirr::CGUIFont* m_store = nullptr;
  irr::scene::ICameraSceneNode* m_camera = nullptr;
  qvirr::CBillboardTextSceneNode* m_node = nullptr;
};

TEST_F(TextNodeTest, LinesStartAtTheSameLeftEdgeAndFollowEvery0875LineHeights) {
  m_node->setText(L"AB\nC");
  ASSERT_EQ(m_node->Symbols().size(), 4u);
  EXPECT_EQ(m_node->Symbols()[2].spriteNo, -1);
  EXPECT_EQ(m_node->getNbLines(), 2);
  EXPECT_EQ(m_node->getTextWidth(), 20);
  Layout();
  vector3df a = Centre(0), b = Centre(1), c = Centre(3);
  EXPECT_TRUE(a.equals(vector3df(-5, 0, 0))) << a.X << " " << a.Z;
  EXPECT_TRUE(b.equals(vector3df(5, 0, 0))) << b.X << " " << b.Z;
  EXPECT_TRUE(c.equals(vector3df(-5, 0, -17.5f))) << c.X << " " << c.Z;
  // The top edge leans by a tenth of the line height along the reading direction.
  irr::video::S3DVertex* v = static_cast<irr::video::S3DVertex*>(m_node->Mesh()->getMeshBuffer(0)->getVertices());
  EXPECT_TRUE(v[0].Pos.equals(vector3df(-2, 0, -10)));
  EXPECT_TRUE(v[1].Pos.equals(vector3df(2, 0, 10)));
  EXPECT_TRUE(v[2].Pos.equals(vector3df(-8, 0, 10)));
  EXPECT_TRUE(v[3].Pos.equals(vector3df(-12, 0, -10)));
  EXPECT_TRUE(v[0].Normal.equals(vector3df(0, -1, 0)));
  // Texture coordinates: the cell of 'A' moved out by half a texel.
  irr::u32 cell = m_store->getSpriteBank()->getSprites()[m_node->Symbols()[0].spriteNo].Frames[0].rectNumber;
  irr::core::rect<irr::s32> r = m_store->getSpriteBank()->getPositions()[cell];
  EXPECT_FLOAT_EQ(v[0].TCoords.X, (r.LowerRightCorner.X + 0.5f) / 320);
  EXPECT_FLOAT_EQ(v[2].TCoords.Y, -0.5f / 20);
  EXPECT_EQ(v[0].Color, irr::video::SColor(255, 4, 5, 6));
  EXPECT_EQ(v[1].Color, irr::video::SColor(255, 1, 2, 3));
}

TEST_F(TextNodeTest, ColoursSizesAndTheFallbackUpAxis) {
  m_node->setText(L"ab");
  m_node->setColor(irr::video::SColor(9, 9, 9, 9));
  irr::video::S3DVertex* v = static_cast<irr::video::S3DVertex*>(m_node->Mesh()->getMeshBuffer(0)->getVertices());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i].Color, irr::video::SColor(9, 9, 9, 9));
  irr::video::SColor top, bottom;
  m_node->getColor(top, bottom);
  EXPECT_EQ(top, irr::video::SColor(255, 1, 2, 3));
  m_node->setTextColor(irr::video::SColor(7, 7, 7, 7));
  m_node->getColor(top, bottom);
  EXPECT_EQ(bottom, irr::video::SColor(7, 7, 7, 7));
  EXPECT_EQ(v[3].Color, irr::video::SColor(7, 7, 7, 7));

  m_node->setSize(irr::core::dimension2d<irr::f32>(0, 0));
  EXPECT_EQ(m_node->getSize(), irr::core::dimension2d<irr::f32>(1, 1));
  EXPECT_EQ(m_node->getType(), irr::scene::ESNT_TEXT);
  EXPECT_EQ(m_node->getMaterialCount(), 1u);

  // Looking straight down the up axis: h = (U.y, U.x, U.z) = (0, 0, 1) before normalising.
  m_camera->setPosition(vector3df(0, 0, 100));
  m_camera->updateAbsolutePosition();
  m_node->setSize(irr::core::dimension2d<irr::f32>(20, 20));
  Layout();
  vector3df a = Centre(0);
  EXPECT_TRUE(a.equals(vector3df(0, 0, 5))) << a.X << " " << a.Y << " " << a.Z;
}

// Characters whose page has no texture, or a page the node has no buffer for, get no quad; a
// text of no width lays out without dividing by it.
TEST_F(TextNodeTest, MissingPagesAndZeroWidthTextsDrawNothingWrong) {
  m_node->setText(L"\n\n");
  Layout();
  EXPECT_EQ(m_node->getTextWidth(), 0);
  EXPECT_EQ(m_node->getNbLines(), 3);
  irr::core::aabbox3d<irr::f32> box = m_node->getBoundingBox();
  EXPECT_TRUE(std::isfinite(box.MinEdge.X) && std::isfinite(box.MaxEdge.Z));
  EXPECT_TRUE(Centre(0).equals(vector3df(-10, 0, 0)));

  irr::gui::IGUISpriteBank* bank = m_store->getSpriteBank();
  irr::u32 sprite = m_store->getSpriteNoFromChar(L"c");
  bank->getSprites()[sprite].Frames[0].textureNumber = 9;
  m_node->setText(L"abc");
  EXPECT_FALSE(m_node->Symbols()[2].hasQuad);
  EXPECT_EQ(m_node->Mesh()->getMeshBuffer(0)->getVertexCount(), 8u);
  bank->getSprites()[sprite].Frames[0].textureNumber = 0;
  bank->setTexture(0, nullptr);
  m_node->setText(L"abc");
  EXPECT_EQ(m_node->Mesh()->getMeshBuffer(0)->getVertexCount(), 0u);
  Layout();
  EXPECT_EQ(m_node->getNbLines(), 1);
}

TEST_F(TextNodeTest, OnlyBitmapFontsAreTaken) {
  struct Vector : irr::gui::IGUIFont {
    void draw(const irr::core::stringw&, const irr::core::rect<irr::s32>&, irr::video::SColor, bool, bool,
              const irr::core::rect<irr::s32>*) override {}
    irr::core::dimension2d<irr::u32> getDimension(const wchar_t*) const override { return {}; }
    irr::s32 getCharacterFromPos(const wchar_t*, irr::s32) const override { return -1; }
    irr::gui::EGUI_FONT_TYPE getType() const override { return irr::gui::EGFT_VECTOR; }
    void setKerningWidth(irr::s32) override {}
    void setKerningHeight(irr::s32) override {}
    irr::s32 getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
    irr::s32 getKerningHeight() const override { return 0; }
    void setInvisibleCharacters(const wchar_t*) override {}
  } vector;
  m_log.Clear();
  m_node->setFont(&vector);
  EXPECT_EQ(m_node->getFont(), m_store);
  EXPECT_TRUE(m_log.Contains("Sorry, CBillboardTextSceneNode does not support this font type\n"));
}

}  // namespace
