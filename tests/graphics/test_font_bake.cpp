// The sample's font as the baking tool makes it: baking DejaVu Sans again gives the committed
// files byte for byte, and the engine loads them as a font whose pages are cooked textures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CGUIFont.h"
#include "file_text.h"
#include "font_fixture.h"
#include "graphics/qv_dat_font.h"
#include "temp_folder.h"

namespace {

std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// QV_SOURCE_DIR must be set in the environment, since a std::string cannot be built from the null
// that getenv returns otherwise.
std::string Source(std::string const& path) { return std::string(std::getenv("QV_SOURCE_DIR")) + "/" + path; }

TEST(FontBake, BakingTheSampleFontAgainGivesTheCommittedFiles) {
  std::string out = qv_test::FreshFolder("bake");
  // The output folder goes in as it stands and is later joined to relative paths with no
  // separator, so it has to end in a slash.
  std::string command = std::string(QV_QVFONT) + " " + kDejaVu + " caption " + out + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // One font file plus two pages with four suffixes each: 1 + 2 * 4 = 9 paths, the same below the
  // output folder and below data/.
  std::vector<std::string> files = {"fonts/caption"};
  for (char const* page : {"page0", "page1"})
    for (char const* suffix : {"", ".1", ".2", ".4"})
      files.push_back(std::string("textures/caption/") + page + suffix);
  for (std::string const& file : files) {
    std::string baked = qv_test::ReadFile(out + file);
    // Two empty strings would compare equal, so an empty bake has to fail before the comparison.
    ASSERT_FALSE(baked.empty()) << file;
    // EXPECT_TRUE on the comparison keeps the binary contents out of the failure message.
    EXPECT_TRUE(baked == qv_test::ReadFile(Source("data/" + file))) << file << " differs from the committed one";
  }
  // Catches files baked beyond the list; directories are not counted.
  int count = 0;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(out))
    count += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(count, int(files.size()));
}

TEST(FontBake, TheToolRefusesWhatItCannotBake) {
  std::string out = qv_test::FreshFolder("refused");
  // In turn: a font file that does not exist, a name with a slash, a range that runs backwards,
  // and no output folder.
  for (std::string const& arguments : {std::string("/nonexistent.ttf caption ") + out, kDejaVu + " a/b " + out,
                                       kDejaVu + " caption " + out + " --ranges 90-80", kDejaVu + " caption"}) {
    std::string command = std::string(QV_QVFONT) + " " + arguments + " > /dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0) << arguments;
  }
}

class SampleFont : public font_test::FontTest {};

// The glyphs measure as FreeType advances them: "ll" is twice as wide as "l".
TEST_F(SampleFont, TheCommittedFontLoadsWithTwoPagesOfItsLetters) {
  // Load finds fonts in the fixture's own folder, so the committed file is copied there first.
  std::string font = qv_test::ReadFile(Source("data/fonts/caption"));
  qv_test::WriteFile(FontPath("caption"), font);
  qv_dat_font* file = Load("caption");
  ASSERT_NE(file->Font(), nullptr);
  EXPECT_EQ(file->PageCount(), 2);
  EXPECT_STREQ(static_cast<char const*>(file->PageName(1)), "caption/page1");
  EXPECT_EQ(file->SpriteCount(), 191);
  qvirr::CGUIFont* glyphs = file->Font();
  EXPECT_EQ(glyphs->LineHeight(), 29);
  EXPECT_EQ(glyphs->getDimension(L"ll").Width, 2 * glyphs->getDimension(L"l").Width);
  EXPECT_GT(glyphs->getDimension(L"W").Width, glyphs->getDimension(L"i").Width);
  EXPECT_EQ(glyphs->Fallback(), 0x20);
  // A code without a glyph has width 0, so this shows that the font reaches past ASCII.
  EXPECT_NE(glyphs->Glyph(0xE9).width, 0);
}

}  // namespace
