#include "graphics/qv_dat_font.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CGUIFont.h"
#include "core/qv_filebuffer.h"
#include "core/qv_project.h"
#include "core/utf8.h"
#include "data/qv_data.h"
#include "graphics/qv_dat_texture.h"

namespace {

// A cooked glyph record: four 32-bit rectangle sides, the code, underhang, overhang, page.
unsigned int const kRecordSize = 4 * 4 + 2 + 1 + 1 + 1;

// The GUI environment of the first project's render device; null while there is none.
irr::gui::IGUIEnvironment* Environment() {
  qv_project* project = qv::projects ? qv::projects->Get(0) : nullptr;
  irr::IrrlichtDevice* device = project ? project->Graphics().Window().Device() : nullptr;
  return device ? device->getGUIEnvironment() : nullptr;
}

irr::core::stringw Wide(qv_string const& text) {
  char const* bytes = text;
  return irr::core::stringw(bytes ? bytes : "");
}

// The sprite of one glyph: one frame, its rectangle on its page.
void AddSprite(irr::gui::IGUISpriteBank* bank, irr::u32 rect, irr::u32 page) {
  irr::gui::SGUISprite sprite;
  irr::gui::SGUISpriteFrame frame;
  frame.rectNumber = rect;
  frame.textureNumber = page;
  sprite.Frames.push_back(frame);
  bank->getSprites().push_back(sprite);
}

// "left,top,right,bottom"; missing numbers read 0.
irr::core::rect<irr::s32> ParseRect(char const* text) {
  int sides[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && text && *text; ++i) {
    sides[i] = std::atoi(text);
    text = std::strchr(text, ',');
    if (text) ++text;
  }
  return irr::core::rect<irr::s32>(sides[0], sides[1], sides[2], sides[3]);
}

// A page is at most 65,535 pixels a side (its size is kept in 16 bits): a rectangle that does
// not lie within that cannot be on one, and would make line heights and pens overflow.
bool OnAPage(int left, int top, int right, int bottom) {
  for (int side : {left, top, right, bottom})
    if (side < 0 || side > 0xFFFF) return false;
  return true;
}

// The first character of a UTF-8 text as a code point (0 for an empty or broken text).
unsigned long FirstCharacter(char const* text) {
  if (!text || !*text) return 0;
  wchar_t codes[8] = {};
  unsigned long length = std::strlen(text);
  if (length > 4) length = 4;
  // Only whole characters convert: drop trailing bytes until the first one does.
  while (length > 0 && qv::utf8_to_wchar(text, length, codes, 8, 0) == 0) --length;
  return length > 0 ? static_cast<unsigned long>(static_cast<unsigned int>(codes[0])) : 0;
}

irr::video::ITexture* PageImage(qv_dat_texture* texture) { return texture ? texture->Texture() : nullptr; }

}  // namespace

qv_dat_font::qv_dat_font(qv_scr_object* owner)
    : qv_dat_xml(owner), m_font(nullptr), m_pageTextures(nullptr), m_pageNames(nullptr),
      m_pageCount(0), m_spriteCount(0), m_scale(0), m_zOffset(0), m_waitsForDevice(false) {}

qv_dat_font::~qv_dat_font() {
  qv_scr_object::Delete();
  Release();
}

void qv_dat_font::Release() {
  // The bank holds its own references to the pages: they go first, then the folder's grabs.
  if (m_font && m_font->getSpriteBank()) m_font->getSpriteBank()->clear();
  for (unsigned char k = 0; k < m_pageCount; ++k)
    if (m_pageTextures[k]) qv::data.Textures().Drop(m_pageTextures[k]->Name(), this);
  delete[] m_pageTextures;
  delete[] m_pageNames;
  m_pageTextures = nullptr;
  m_pageNames = nullptr;
  m_pageCount = 0;
  m_spriteCount = 0;
  if (m_font) m_font->drop();
  m_font = nullptr;
}

void qv_dat_font::MakePages(unsigned char count) {
  m_pageCount = count;
  m_pageTextures = new qv_dat_texture*[count]();
  m_pageNames = new qv_string[count];
}

void qv_dat_font::Load(qv_string const& path) {
  if (!qv_dat_xml::Load(path)) return;
  Release();
  m_importPath = "";
  m_waitsForDevice = false;
  if (CookedBuffer())
    LoadCooked();
  else
    LoadXml();
  DeleteCookedBuffer();
}

qvirr::CGUIFont* qv_dat_font::Font() {
  if (!m_font && m_waitsForDevice && Environment()) {
    qv_string path = Path();
    Load(path);
  }
  return m_font;
}

void qv_dat_font::DeviceClosing() {
  if (!m_font) return;
  Release();
  m_waitsForDevice = true;
}

// Every count is checked against the bytes left (the NUL the file buffer adds after the file is
// never part of a field), so a damaged file makes no font instead of a read past its end; a
// record whose page is not one of the font's pages, whose rectangle lies off every page or whose
// code has no entry takes no sprite.
void qv_dat_font::LoadCooked() {
  irr::gui::IGUIEnvironment* environment = Environment();
  if (!environment) {
    m_waitsForDevice = true;
    return;
  }
  qv_filebuffer& in = *CookedBuffer();
  unsigned char pages = 0;
  in.Unpack(m_scale).Unpack(m_zOffset).Unpack(pages);
  if (in.IsEndOfData() || in.Left() < 1 || pages > in.Left()) return;
  MakePages(pages);
  for (unsigned char k = 0; k < pages; ++k) {
    in.Unpack(m_pageNames[k]);
    if (in.IsEndOfData() || in.Left() < 1) return Release();
  }
  unsigned short sprites = 0;
  in.Unpack(sprites);
  if (in.IsEndOfData() || in.Left() < 1 || (in.Left() - 1) / kRecordSize < sprites)
    return Release();

  m_font = new qvirr::CGUIFont(environment, Wide(Name()));
  irr::gui::IGUISpriteBank* bank = m_font->getSpriteBank();
  if (!bank) return Release();
  for (unsigned char k = 0; k < pages; ++k) bank->addTexture(nullptr);
  irr::core::array<irr::core::rect<irr::s32>>& rects = bank->getPositions();
  rects.reallocate(sprites);
  bank->getSprites().reallocate(sprites);
  for (unsigned short i = 0; i < sprites; ++i) {
    int left, top, right, bottom;
    unsigned short code;
    signed char underhang, overhang;
    unsigned char page;
    in.Unpack(left).Unpack(top).Unpack(right).Unpack(bottom);
    in.Unpack(code).Unpack(underhang).Unpack(overhang).Unpack(page);
    if (page >= pages || code >= qvirr::CGUIFont::kGlyphCount || !OnAPage(left, top, right, bottom))
      continue;
    qvirr::SFontGlyph& glyph = m_font->Glyph(code);
    glyph.underhang = underhang;
    glyph.overhang = overhang;
    glyph.sprite = irr::u16(rects.size());
    glyph.width = irr::u8(right - left);
    AddSprite(bank, rects.size(), page);
    rects.push_back(irr::core::rect<irr::s32>(left, top, right, bottom));
  }
  m_spriteCount = irr::u16(rects.size());
  m_font->FallbackToSpace();
  m_font->setMaxHeight();
}

void qv_dat_font::LoadXml() {
  qv_xml_node root(Root());
  if (!root.Exist()) return;
  char const* import = root.GetPropChar("import");
  m_importPath = import ? import : "";
  m_scale = root.GetPropFloat("scale");
  m_zOffset = root.GetPropFloat("zoffset");
  if (m_scale == 0) m_scale = 1;

  irr::gui::IGUIEnvironment* environment = Environment();
  if (!environment) {
    m_waitsForDevice = true;
    return;
  }
  qv_string importFile = qv_dat_folder_base::IsAbsolute(m_importPath)
                             ? m_importPath
                             : qv::data.Fonts().Path() + m_importPath;
  qv_dat_xml imported(nullptr);
  if (!imported.Load(importFile)) return;
  // A changed import makes the font newer than its cooked form, as a changed description does.
  if (imported.ModificationTime() > m_modificationTime) {
    m_modificationTime = imported.ModificationTime();
    m_loadTime = int(m_modificationTime);
  }
  qv_xml_node font(imported.Root());
  if (!font.Exist()) return;
  int pages = font.ChildCount("Texture");
  if (pages <= 0) return;
  if (pages > 255) pages = 255;
  int colors = root.GetPropInt("colors");
  if (colors == 0) colors = 8;

  m_font = new qvirr::CGUIFont(environment, Wide(m_importPath));
  irr::gui::IGUISpriteBank* bank = m_font->getSpriteBank();
  if (!bank) return Release();
  MakePages(static_cast<unsigned char>(pages));

  // Pages are named in the textures folder after the description's place in the fonts folder:
  // the font "caption" has its pages under "caption/".
  qv_string base = Path();
  qv_string folder = qv::data.Fonts().Path();
  char const* full = base;
  char const* prefix = folder;
  if (full && prefix && std::strncmp(full, prefix, std::strlen(prefix)) == 0)
    base = qv_string(full + std::strlen(prefix));
  else
    base = base.Rsplit('/');
  qv_string importDir = m_importPath;
  int slash = importDir.ReverseFind(qv_string("/"));
  importDir = slash >= 0 ? importDir.Substr(0, unsigned(slash) + 1) : qv_string("");

  int k = 0;
  for (qv_xml_node page = font.FirstChild("Texture"); page.Exist() && k < pages;
       page = font.NextChild("Texture"), ++k) {
    char const* file = page.GetPropChar("filename");
    qv_string filename(file ? file : "");
    m_pageNames[k] = base + "/" + filename;
    qv_dat_texture* texture = qv::data.Textures().Grab(m_pageNames[k], this);
    m_pageTextures[k] = texture;
    texture->Depth(colors);
    texture->CustomAlphaColor(true);
    qv_string source = importDir + filename;
    texture->Import(source, 1.0f);
    bank->addTexture(PageImage(texture));
  }

  irr::core::array<irr::core::rect<irr::s32>>& rects = bank->getPositions();
  for (qv_xml_node c = font.FirstChild("c"); c.Exist(); c = font.NextChild("c")) {
    int page = c.GetPropInt("i");
    irr::core::rect<irr::s32> rect = ParseRect(c.GetPropChar("r"));
    if (page < 0 || page >= pages ||
        !OnAPage(rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X, rect.LowerRightCorner.Y))
      continue;
    unsigned long code = FirstCharacter(c.GetPropChar("c"));
    if (code < qvirr::CGUIFont::kGlyphCount) {
      qvirr::SFontGlyph& glyph = m_font->Glyph(irr::u32(code));
      glyph.underhang = irr::s8(c.GetPropInt("u"));
      glyph.overhang = irr::s8(c.GetPropInt("o"));
      glyph.sprite = irr::u16(rects.size());
      glyph.width = irr::u8(rect.LowerRightCorner.X - rect.UpperLeftCorner.X);
    }
    AddSprite(bank, rects.size(), irr::u32(page));
    rects.push_back(rect);
  }
  m_spriteCount = irr::u16(rects.size());
  m_font->FallbackToSpace();
  m_font->setMaxHeight();
}

void qv_dat_font::LoadTexture(int page) {
  if (page < 0 || page >= m_pageCount || m_pageTextures[page] || !m_font) return;
  m_pageTextures[page] = qv::data.Textures().Grab(m_pageNames[page], this);
  if (irr::gui::IGUISpriteBank* bank = m_font->getSpriteBank())
    bank->setTexture(irr::u32(page), PageImage(m_pageTextures[page]));
}

// One record per code with a glyph, in ascending code order, each with its own sprite's
// rectangle and page, and the count of exactly those records: what the cooked loader reads back
// glyph for glyph, whatever order an XML description gave its characters in.
void qv_dat_font::Save(qv_string const& cookPath) {
  if (unsigned(m_loadTime) != ModificationTime()) {
    m_modificationTime = 0;
    qv_string current = Path();
    Load(current);
  }
  if (m_font && m_font->getSpriteBank() && IsPosterior(cookPath)) {
    qv::LogWrite(qv_string("Cooking Font ") + cookPath + "\n");
    irr::gui::IGUISpriteBank* bank = m_font->getSpriteBank();
    irr::core::array<irr::core::rect<irr::s32>>& rects = bank->getPositions();
    irr::core::array<irr::gui::SGUISprite>& sprites = bank->getSprites();
    struct Record {
      irr::u16 code;
      irr::u32 sprite;
    };
    std::vector<Record> records;
    for (irr::u32 code = 0; code < qvirr::CGUIFont::kGlyphCount; ++code) {
      qvirr::SFontGlyph const& glyph = m_font->Glyph(code);
      if (glyph.width == 0 || glyph.sprite >= sprites.size()) continue;
      irr::gui::SGUISprite const& sprite = sprites[glyph.sprite];
      if (sprite.Frames.empty() || sprite.Frames[0].rectNumber >= rects.size() ||
          sprite.Frames[0].textureNumber >= m_pageCount)
        continue;
      records.push_back({irr::u16(code), glyph.sprite});
    }
    Path(cookPath);
    qv_filebuffer out(this, true);
    out.Pack(m_scale).Pack(m_zOffset).Pack(m_pageCount);
    for (unsigned char k = 0; k < m_pageCount; ++k)
      out.Pack(m_pageTextures[k] ? m_pageTextures[k]->Name() : m_pageNames[k]);
    out.Pack(static_cast<unsigned short>(records.size()));
    for (Record const& record : records) {
      qvirr::SFontGlyph const& glyph = m_font->Glyph(record.code);
      irr::gui::SGUISpriteFrame const& frame = sprites[record.sprite].Frames[0];
      irr::core::rect<irr::s32> const& rect = rects[frame.rectNumber];
      out.Pack(int(rect.UpperLeftCorner.X)).Pack(int(rect.UpperLeftCorner.Y));
      out.Pack(int(rect.LowerRightCorner.X)).Pack(int(rect.LowerRightCorner.Y));
      out.Pack(static_cast<unsigned short>(record.code));
      out.Pack(static_cast<signed char>(glyph.underhang)).Pack(static_cast<signed char>(glyph.overhang));
      out.Pack(static_cast<unsigned char>(frame.textureNumber));
    }
  }
  for (unsigned char k = 0; k < m_pageCount; ++k) {
    if (!m_pageTextures[k]) continue;
    qv_string name = m_pageTextures[k]->Name();
    qv::data.Textures().Cook(name);
  }
}
