// Fuzz target: bytes read as a bitmap font. The first byte chooses what the rest is: the font
// file itself (its cooked form, or an XML description importing the fixed Irrlicht font XML
// beside it) or, with its low bit set, the imported Irrlicht font XML under a fixed description.
// The font is measured, its pages are asked for, a text billboard lays a text out with it, and
// it is cooked: no read may leave the file, and nothing may index outside the glyph table, the
// sprite bank or the mesh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <desktop/settings.h>

#include "CGUIFont.h"
#include "core/qv_project.h"
#include "data/qv_data.h"
#include "file_text.h"
#include "graphics/qv_CBillboardTextSceneNode.h"
#include "graphics/qv_dat_font.h"
#include "graphics/qv_gra_window.h"
#include "temp_folder.h"

namespace {

// One project on the null render driver serves every input: its GUI environment makes the
// glyph stores, its scene manager holds the text node.
struct World {
  World() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string root = qv_test::FreshFolder("fuzz_font");
    std::filesystem::create_directories(root + "data/fonts");
    desktop::SetSetting("bundle", root.substr(0, root.size() - 1));
    desktop::SetSetting("documents", root + "Documents/");
    qv::data.ApplyPlatform();
    qv::data.PixelSize(320, 480);
    qv::data.VideoSize(256);
    qv::projects->Create(qv_string("quorvane"), nullptr);
    fonts = root + "data/fonts/";
    cooked = root + "cooked/";
    qv::data.CookPath(qv_string(cooked.c_str()));
    qv_test::WriteFile(fonts + "imports", "<font import=\"imported.xml\" scale=\"2\"/>");
    qv_test::WriteFile(fonts + "imported.xml",
                       "<font><Texture filename=\"a.png\"/><c c=\"a\" r=\"0,0,9,20\" u=\"-1\" o=\"2\"/>"
                       "<c c=\" \" r=\"9,0,14,20\"/></font>");
    irr::scene::ISceneManager* manager = qv::projects->Get(0)->Graphics().Window().Device()->getSceneManager();
    manager->addCameraSceneNode(nullptr, irr::core::vector3df(0, -50, 0), irr::core::vector3df(0, 0, 0));
    node = new qv_CBillboardTextSceneNode(manager->getRootSceneNode(), manager, -1, nullptr, L"",
                                          irr::core::vector3df(0, 0, 0), irr::core::dimension2d<irr::f32>(40, 20),
                                          irr::video::SColor(0xFFFFFFFF), irr::video::SColor(0xFFFFFFFF));
  }

  std::string fonts, cooked;
  qv_CBillboardTextSceneNode* node;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<char const*>(data + 1), size - 1);
  bool imported = data[0] & 1;
  qv_test::WriteFile(world->fonts + (imported ? "imported.xml" : "input"), bytes);
  std::filesystem::remove(world->cooked + "iphone/fonts/input");

  qv_dat_font* font = new qv_dat_font(&qv::data.Fonts());
  font->Load(qv_string((world->fonts + (imported ? "imports" : "input")).c_str()));
  if (qvirr::CGUIFont* glyphs = font->Font()) {
    static wchar_t const text[] = {L'a', L' ', L'\n', 0x41, L'\r', 0xFFFF, wchar_t(-7), 0x10020, L'\r', L'\n', 0};
    glyphs->getDimension(text);
    glyphs->getCharacterFromPos(text, 30);
    glyphs->draw(text, irr::core::rect<irr::s32>(0, 0, 50, 50), irr::video::SColor(0xFFFFFFFF), true, true);
    world->node->FontFile(font);
    world->node->setFont(glyphs);
    world->node->setText(text);
    world->node->updateAbsolutePosition();
    world->node->OnRegisterSceneNode();
    for (int page = -1; page <= font->PageCount(); ++page) font->LoadTexture(page);
    world->node->setText(L"");
    world->node->FontFile(nullptr);
  }
  font->Save(qv_string((world->cooked + "iphone/fonts/input").c_str()));
  delete font;
  qv::data.Textures().Purge();
  return 0;
}
