#include "graphics/qv_ent_gra_text.h"

#include <cmath>
#include <string>

#include "CGUIFont.h"
#include "data/qv_data.h"
#include "graphics/qv_CBillboardTextSceneNode.h"
#include "graphics/qv_dat_font.h"
#include "graphics/qv_ent_gra_component.h"
#include "graphics/qv_ent_graphics.h"

namespace {

// A float truncated toward zero into a range that every sum of the wrap keeps exact; NaN is 0.
long long Truncate(double value) {
  if (!(value == value)) return 0;
  if (value > 1e15) return 1000000000000000LL;
  if (value < -1e15) return -1000000000000000LL;
  return static_cast<long long>(value);
}

}  // namespace

qv_ent_gra_text::qv_ent_gra_text()
    : m_caption(L""), m_color(0, 0, 0, 0), m_position(0, 0, 0, 0) {}

int qv_ent_gra_text::Create(qv_scr_object* owner) {
  m_owner = static_cast<qv_ent_graphics*>(owner);
  irr::scene::ISceneNode* root = m_owner ? m_owner->Root() : nullptr;
  if (root) {
    // No font of Irrlicht's: its built-in font would draw nothing this text can lay out.
    m_node = new qv_CBillboardTextSceneNode(root, root->getSceneManager(), -1, nullptr, L"",
                                            irr::core::vector3df(0, 0, 0),
                                            irr::core::dimension2d<irr::f32>(20, 20),
                                            irr::video::SColor(255, 255, 255, 255),
                                            irr::video::SColor(255, 255, 255, 255));
    m_node->drop();
  }
  m_size = 17;
  m_wordWrap = 0;
  m_color.Set(1, 1, 1, 1);
  return 1;
}

int qv_ent_gra_text::Delete() {
  if (m_font) qv::data.Fonts().Drop(m_font->Name(), this);
  if (m_nodeFont) qv::data.Fonts().Drop(m_nodeFont->Name(), this);
  m_font = nullptr;
  m_nodeFont = nullptr;
  if (m_node) m_node->remove();
  m_node = nullptr;
  qv_scr_object::Delete();
  return 1;
}

void qv_ent_gra_text::Caption(qv_string const& text) {
  if (!(text != m_caption)) return;
  m_caption = text;
  if (m_node) m_node->setText(m_caption);
  Size(m_size);
}

void qv_ent_gra_text::Caption(int) {
  if (m_caption.Size() == 0) return;
  m_caption = qv_string(L"");
  if (m_node) m_node->setText(m_caption);
  Size(m_size);
}

void qv_ent_gra_text::WordWrap(float width) {
  m_wordWrap = width;
  if (m_node) m_node->setText(m_caption);
  Size(m_size);
}

void qv_ent_gra_text::Size(float size) {
  m_size = size;
  if (!m_node || !m_node->getFont()) return;
  if (m_wordWrap > 0) breakText();
  irr::core::dimension2d<irr::u32> d = m_node->getFont()->getDimension(m_node->getText());
  float line = m_font ? m_size * m_font->Scale() : m_size;
  if (!(float(d.Height) > 0))
    m_node->setSize(irr::core::dimension2d<irr::f32>(0, 0));
  else
    m_node->setSize(irr::core::dimension2d<irr::f32>(
        line * float(m_node->getNbLines()) * m_node->getTextWidth() / float(d.Height), line));
  _RefreshMaterial();
}

float qv_ent_gra_text::Width() const { return m_node ? m_node->getSize().Width : 0; }

float qv_ent_gra_text::Height() const { return m_node ? m_node->getSize().Height : 0; }

int qv_ent_gra_text::NbLines() const { return m_node ? m_node->getNbLines() : 1; }

// Each round shortens the caption by one character, so the loop ends with the dots alone at the
// latest, whatever the width (a negative one included).
void qv_ent_gra_text::TruncateStart(float width) {
  while (Width() > width && m_caption.Size() > 3) {
    m_caption.Erase(0, 1);
    m_caption.Replace(0, qv_string(L"..."));
    if (m_node) m_node->setText(m_caption);
    Size(m_size);
  }
}

// The new file is taken before the held one is given back, and the node keeps drawing with the
// file it has until a file with a glyph store replaces it: a font that fails to load never
// leaves the node with a glyph store whose file was deleted.
void qv_ent_gra_text::Font(char const* name) {
  if (m_font) qv::data.Fonts().Drop(m_font->Name(), this);
  m_font = qv::data.Fonts().Grab(qv_string(name ? name : ""), this);
  qvirr::CGUIFont* store = m_font->Font();
  if (!store || !m_node) return;
  qv::data.Fonts().Grab(m_font->Name(), this);
  if (m_nodeFont) qv::data.Fonts().Drop(m_nodeFont->Name(), this);
  m_nodeFont = m_font;
  m_node->FontFile(m_font);
  m_node->setFont(store);
  Size(m_size);
  Position(m_position.x(), m_position.y(), m_position.z());
}

qv_string& qv_ent_gra_text::Font() { return m_font ? m_font->Name() : qv::NULLstring; }

void qv_ent_gra_text::Color(float r, float g, float b, float a) {
  m_color.Set(r, g, b, a);
  if (m_node) m_node->setTextColor(m_color.IrrlichtColor());
}

void qv_ent_gra_text::Position(float x, float y, float z) {
  m_position.Set(x, y, z, m_position.w());
  float lift = m_font ? m_font->ZOffset() * m_font->Scale() * m_size : 0.0f;
  if (m_node) m_node->setPosition(irr::core::vector3df(x, y, z + lift));
}

void qv_ent_gra_text::Up(float x, float y, float z) {
  if (m_node) qv::UpOnly(m_node->RelativeTransformation, qv_vector(x, y, z, 0));
}

qv_vector qv_ent_gra_text::Up() const {
  return m_node ? qv::Row(m_node->RelativeTransformation, qv::kUp) : qv_vector(0, 0, 0, 0);
}

void qv_ent_gra_text::Visible(int on) {
  if (m_node) m_node->setVisible(on != 0);
}

int qv_ent_gra_text::Visible() const { return m_node && m_node->isVisible() ? 1 : 0; }

void qv_ent_gra_text::_RefreshMaterial() {
  if (!m_node) return;
  irr::u32 count = m_node->getMaterialCount();
  for (irr::u32 i = 0; i < count; ++i) {
    irr::video::SMaterial& material = m_node->getMaterial(i);
    material.setFlag(irr::video::EMF_BILINEAR_FILTER, true);
    material.setFlag(irr::video::EMF_TRILINEAR_FILTER, false);
    material.setFlag(irr::video::EMF_ANISOTROPIC_FILTER, false);
    material.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    material.MaterialTypeParam = 1.0f / 255.0f;
  }
  // Past the buffers the node answers with its own material, the model of the next font's.
  irr::video::SMaterial& own = m_node->getMaterial(count);
  own.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
  own.MaterialTypeParam = 1.0f / 255.0f;
  m_node->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  m_node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
}

// A break whose place the next character moves into leaves that character unexamined, so of
// two breaks in a row the second stays.
void qv_ent_gra_text::RemoveBreaks() {
  unsigned int n = m_caption.Size();
  for (unsigned int i = 0; i < n; ++i) {
    wchar_t c = m_caption[i];
    if (c == 13) {
      if (i + 1 < n && m_caption[i + 1] == 10) {
        m_caption.Erase(i + 1, 1);
        --n;
      }
      m_caption.Erase(i, 1);
      --n;
    } else if (c == 10) {
      m_caption.Erase(i, 1);
      --n;
    }
  }
}

void qv_ent_gra_text::breakText() {
  RemoveBreaks();
  m_lines.clear();
  irr::gui::IGUIFont* font = m_node->getFont();
  float size = m_size;
  // The width of t in scene units at line height `size`.
  auto measure = [font, size](std::wstring const& t) -> long long {
    if (t.empty()) return 0;
    irr::core::dimension2d<irr::u32> d = font->getDimension(t.c_str());
    if (d.Height == 0) return 0;
    return Truncate(double(float(d.Width) * size / float(d.Height)));
  };
  double wrap = std::floor(double(m_wordWrap));
  if (wrap > 4294967295.0) wrap = 4294967295.0;
  long long limit = Truncate(wrap - double(size));
  if (limit < 0) limit = 0;

  wchar_t const* codes = m_caption;
  std::wstring text(codes ? codes : L"", m_caption.Size());
  std::wstring line, word, gap;
  long long lineWidth = 0;
  std::vector<std::wstring> lines;
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = text[i];
    bool forced = false;
    if (c == 13) {
      if (i + 1 < n && text[i + 1] == 10) {
        text.erase(i + 1, 1);
        --n;
      }
      forced = true;
    } else if (c == 10) {
      forced = true;
    } else if (c != 0 && c != 32 && i != n - 1) {
      if (!word.empty() && measure(gap) + measure(word) + lineWidth + 8 > limit) {
        if (!gap.empty() && lineWidth > measure(word)) {
          lines.push_back(line + gap);
          line.clear();
          gap.clear();
        } else {
          // A word too long for a line is cut here.
          lines.push_back(line + gap + word);
          line.clear();
          word.clear();
          gap.clear();
        }
        lineWidth = 0;
      }
      word += c;
      continue;
    }
    if (!word.empty()) {
      long long ws = measure(gap);
      long long ww = measure(word);
      if (ws + ww + lineWidth + 8 <= limit) {
        line += gap + word;
        lineWidth += ws + ww;
      } else if (lineWidth > ww) {
        lines.push_back(line + gap);
        line = word;
        lineWidth = ww;
      } else {
        lines.push_back(line + gap + word);
        line.clear();
        lineWidth = 0;
      }
      word.clear();
      gap.clear();
    }
    if (forced) {
      lines.push_back(line + gap + word);
      line.clear();
      word.clear();
      gap.clear();
      lineWidth = 0;
    } else {
      gap += c;
    }
  }
  lines.push_back(line + gap + word);

  std::wstring joined;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) joined += L'\n';
    joined += lines[k];
    qv_string piece(L"");
    piece.Set(lines[k].data(), unsigned(lines[k].size()));
    m_lines.push_back(piece);
  }
  m_caption.Set(joined.data(), unsigned(joined.size()));
  m_node->setText(m_caption);
}
