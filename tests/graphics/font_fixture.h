#pragma once
// Shared set-up of the font, text and billboard tests: a project on the null render driver (so
// fonts have a GUI environment to make their glyph stores with) and a builder of cooked font
// files, record by record, in the engine's encoding.

#include <algorithm>
#include <string>
#include <vector>

#include "../core/project_fixture.h"
#include "core/qv_buffer.h"
#include "data/qv_data.h"
#include "file_text.h"

namespace font_test {

struct Record {
  int left, top, right, bottom;
  unsigned short code;
  signed char underhang, overhang;
  unsigned char page;
};

// A cooked font: scale, z offset, page names, then the records; `count` (when not -1) is the
// sprite count written in place of the number of records.
struct CookedFont {
  float scale = 1;
  float zOffset = 0;
  std::vector<std::string> pages{"fixture/page0"};
  std::vector<Record> records;
  int count = -1;

  std::string Bytes() const {
    qv_buffer out;
    out.Pack("QV", 2).Pack(scale).Pack(zOffset).Pack(static_cast<unsigned char>(pages.size()));
    for (std::string const& page : pages) out.Pack(page.c_str());
    out.Pack(static_cast<unsigned short>(count >= 0 ? count : int(records.size())));
    for (Record const& r : records)
      out.Pack(r.left).Pack(r.top).Pack(r.right).Pack(r.bottom).Pack(r.code).Pack(r.underhang)
          .Pack(r.overhang).Pack(r.page);
    return std::string(reinterpret_cast<char const*>(out.GetData()), out.GetSize());
  }

  // Every code of the text gets a cell of the given width, one line high, side by side on page 0.
  static CookedFont Uniform(std::wstring const& codes, int width, int height) {
    CookedFont font;
    std::wstring sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    int x = 0;
    for (wchar_t c : sorted) {
      font.records.push_back({x, 0, x + width, height, static_cast<unsigned short>(c), 0, 0, 0});
      x += width;
    }
    return font;
  }
};

class FontTest : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_NE(MakeProject(), nullptr);
  }

  void TearDown() override {
    for (int round = 0; round < 4; ++round) {
      qv::data.Fonts().Purge();
      qv::data.Textures().Purge();
    }
    ProjectTest::TearDown();
  }

  std::string FontPath(std::string const& name) { return m_root + "data/fonts/" + name; }

  void WriteFont(std::string const& name, CookedFont const& font) {
    qv_test::WriteFile(FontPath(name), font.Bytes());
  }

  qv_dat_font* Load(std::string const& name) { return qv::data.Fonts().Load(qv_string(name.c_str())); }
};

}  // namespace font_test

namespace font_test {

// A page of a given size for tests that lay glyphs out without a GL texture behind them.
class SizedPage : public irr::video::ITexture {
public:
  SizedPage(irr::u32 width, irr::u32 height) : ITexture("sized page"), m_size(width, height) {}
  void* lock(irr::video::E_TEXTURE_LOCK_MODE = irr::video::ETLM_READ_WRITE, irr::u32 = 0) override { return nullptr; }
  void unlock() override {}
  const irr::core::dimension2d<irr::u32>& getOriginalSize() const override { return m_size; }
  const irr::core::dimension2d<irr::u32>& getSize() const override { return m_size; }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_NULL; }
  irr::video::ECOLOR_FORMAT getColorFormat() const override { return irr::video::ECF_A8R8G8B8; }
  irr::u32 getPitch() const override { return m_size.Width * 4; }
  void regenerateMipMapLevels(void* = 0) override {}

private:
  irr::core::dimension2d<irr::u32> m_size;
};

}  // namespace font_test
