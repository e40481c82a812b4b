// The bitmap font's glyph lookup and the text billboard's rebuild. The engine's glyph store
// finds a character's metrics with one index into its flat table; Irrlicht's own bitmap font
// (its built-in GUI font) searches a map per character. Both measure the same text; the ratio
// of their times is the figure. The rebuild keeps the node's storage between texts.

#include <benchmark/benchmark.h>

#include <irrlicht.h>

#include <string>

#include "CBillboardTextSceneNode.h"
#include "CGUIFont.h"

namespace {

struct Device {
  Device() {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(parameters);
    env = device->getGUIEnvironment();
    font = new qvirr::CGUIFont(env, L"bench");
    irr::gui::IGUISpriteBank* bank = font->getSpriteBank();
    bank->addTexture(nullptr);
    for (irr::u32 code = 32; code < 256; ++code) {
      qvirr::SFontGlyph& glyph = font->Glyph(code);
      glyph.width = irr::u8(6 + code % 7);
      glyph.sprite = irr::u16(bank->getPositions().size());
      irr::gui::SGUISprite sprite;
      sprite.Frames.push_back({0, bank->getPositions().size()});
      bank->getSprites().push_back(sprite);
      bank->getPositions().push_back(irr::core::rect<irr::s32>(0, 0, glyph.width, 20));
    }
    font->FallbackToSpace();
    font->setMaxHeight();
  }

  irr::IrrlichtDevice* device;
  irr::gui::IGUIEnvironment* env;
  qvirr::CGUIFont* font;
};

Device& Shared() {
  static Device* device = new Device();
  return *device;
}

// 1,000 characters of printable ASCII in lines of 50.
std::wstring Text() {
  std::wstring text;
  for (int i = 0; i < 1000; ++i) text += (i % 50 == 49) ? L'\n' : wchar_t(32 + (i * 7) % 95);
  return text;
}

void FlatTableDimension(benchmark::State& state) {
  std::wstring text = Text();
  qvirr::CGUIFont* font = Shared().font;
  for (auto _ : state) benchmark::DoNotOptimize(font->getDimension(text.c_str()));
  state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(FlatTableDimension);

void LibraryFontDimension(benchmark::State& state) {
  std::wstring text = Text();
  irr::gui::IGUIFont* font = Shared().env->getBuiltInFont();
  for (auto _ : state) benchmark::DoNotOptimize(font->getDimension(text.c_str()));
  state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(LibraryFontDimension);

// A caption rebuilt with a new text each frame: quads' texture coordinates and colours.
void TextRebuild(benchmark::State& state) {
  Device& shared = Shared();
  irr::scene::ISceneManager* manager = shared.device->getSceneManager();
  qvirr::CBillboardTextSceneNode* node = new qvirr::CBillboardTextSceneNode(
      manager->getRootSceneNode(), manager, -1, shared.font, L"", irr::core::vector3df(0, 0, 0),
      irr::core::dimension2d<irr::f32>(10, 1), irr::video::SColor(0xFFFFFFFF), irr::video::SColor(0xFFFFFFFF));
  std::wstring a = Text().substr(0, 200), b = Text().substr(300, 200);
  bool flip = false;
  for (auto _ : state) {
    node->setText((flip ? a : b).c_str());
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * 200);
  node->remove();
  node->drop();
}
BENCHMARK(TextRebuild);

}  // namespace

BENCHMARK_MAIN();
