/*
 * Turns a cooked texture description and its pixel file into a GL texture, and writes both files
 * back from a texture that still has pixels. Load fills the depth and mip-map fields first, then
 * LoadPixels checks the pixel file and hands Upload a pointer into its buffer. Upload works from
 * those fields; without a driver it parks a copy in m_pending, which DeviceOpened sends through
 * Upload again. Format makes storage without pixels. Either way the new texture takes over
 * m_texture and the old one moves to m_replaced, until ReleaseTextures frees them all.
 */
#include "graphics/qv_dat_texture.h"

#include <cstdint>
#include <cstring>

#include "COGLES1Texture.h"
#include "core/qv_filebuffer.h"
#include "core/qv_project.h"
#include "data/qv_data.h"

namespace {

// Irrlicht's textures are found by name and a reload makes a second one while the first stays
// in use, so each gets a name of its own; a hash-only name has no text to add.
irr::io::path UniqueName(qv_string const& name) {
  // One counter for all texture objects, so the name differs even when the same file is loaded
  // twice.
  static unsigned int made = 0;
  irr::core::stringc text("qv_texture_");
  text += ++made;
  char const* own = name;
  if (own && *own) {
    text += ":";
    text += own;
  }
  return text;
}

bool KnownDepth(int depth) { return depth == 16 || depth == 32 || depth == 8; }

qvirr::ECOLOR_FORMAT FormatOf(int depth) {
  // Any depth but 16 and 32 ends up as alpha here, so KnownDepth has to be asked first.
  return depth == 16 ? qvirr::ECF_A1R5G5B5 : depth == 32 ? qvirr::ECF_A8R8G8B8 : qvirr::ECF_ALPHA8;
}

// The running project's render driver and Irrlicht's logger; null while its device is not open.
irr::video::IVideoDriver* RunningDriver(irr::ILogger*& logger) {
  logger = nullptr;
  qv_project* project = qv::projects ? qv::projects->Get(0u) : nullptr;
  if (!project) return nullptr;
  qv_pro_graphics& graphics = project->Graphics();
  if (irr::IrrlichtDevice* device = graphics.Window().Device()) logger = device->getLogger();
  return graphics.Driver();
}

}  // namespace

qv_dat_texture::qv_dat_texture(qv_scr_object* owner) : qv_dat_xml(owner) {}

qv_dat_texture::~qv_dat_texture() { ReleaseTextures(); }

void qv_dat_texture::ReleaseTextures() {
  for (qvirr::COGLES1Texture* texture : m_replaced) delete texture;
  // Cleared along with the pointer below, so the destructor finds nothing left to free after
  // DeviceClosing. Pending pixels are not touched.
  m_replaced.clear();
  delete m_texture;
  m_texture = nullptr;
}

int qv_dat_texture::LoadVariant(float variant) { return int(variant); }

// For 1.5 this gives int(2.4) = 2 where LoadVariant gives 1; whole variants give the same number
// in both.
int qv_dat_texture::SaveVariant(float variant) { return int(double(variant) + 0.9); }

irr::video::ITexture* qv_dat_texture::Texture() const {
  return m_texture ? m_texture->getDriverTexture() : nullptr;
}

irr::video::ITexture* qv_dat_texture::Import(qv_string&, float) { return Texture(); }

void qv_dat_texture::Load(qv_string const& path) {
  if (!qv_dat_xml::Load(path)) return;
  if (qv_filebuffer* cooked = CookedBuffer()) {
    unsigned char depth = 0, mipmap = 0;
    cooked->Unpack(depth).Unpack(mipmap);
    // The file buffer's own NUL follows the last byte: a read that took it ran past the file.
    bool const whole = !cooked->IsEndOfData() && cooked->Left() >= 1;
    // The checks on the buffer are done by now, as it is gone after this call.
    DeleteCookedBuffer();
    if (!whole) return;
    m_depth = depth;
    m_mipmap = mipmap;
    qv_string pixels = path + ".";
    pixels += LoadVariant(qv::data.TextureVariant());
    LoadPixels(pixels);
    return;
  }
  TiXmlElement* root = Root();
  if (!root) return;
  qv_xml_node node(root);
  if (char const* import = node.GetPropChar("import")) m_importPath = qv_string(import);
  int colors = node.GetPropInt("colors");
  m_depth = (unsigned char)(colors == 0 ? 16 : colors);
  m_mipmap = (unsigned char)node.GetPropInt("mipmap");
  m_customAlphaColor = node.GetPropInt("customalphacolor") != 0;
}

// The pixels are used in place in the file buffer and live only until the upload.
void qv_dat_texture::LoadPixels(qv_string const& path) {
  qv_dat_file file(nullptr);
  file.Open(path);
  qv_filebuffer in(&file, false);
  // The size counts the closing NUL, which is taken off; testing for zero first keeps the unsigned
  // subtraction from wrapping.
  unsigned int const bytes = in.GetSize() ? in.GetSize() - 1 : 0;
  unsigned char const* data = in.GetData();
  if (bytes < 2 || data[0] != 'Q' || data[1] != 'V') return;
  unsigned char magic;
  unsigned short width = 0, height = 0;
  // The magic was compared above; it is unpacked only to step over it to the width.
  in.Unpack(magic).Unpack(magic).Unpack(width).Unpack(height);
  if (in.IsEndOfData() || in.Left() < 1) return;
  m_width = width;
  m_height = height;
  if (!KnownDepth(m_depth)) return;
  // Worked out in 64 bits because 65535 x 65535 at 32 bits does not fit in 32. A 256 x 128 picture
  // at 16 bits needs 65536 bytes.
  std::uint64_t const size = std::uint64_t(width) * height * m_depth / 8;
  // Left still counts the NUL and is at least 1 here, so the subtraction cannot wrap. Surplus
  // bytes are accepted.
  if (size > in.Left() - 1) return;
  Upload(data + in.Tell());
}

void qv_dat_texture::Upload(unsigned char const* pixels) {
  std::size_t const size = std::size_t(m_width) * m_height * m_depth / 8;
  irr::ILogger* logger;
  irr::video::IVideoDriver* driver = RunningDriver(logger);
  if (!driver) {
    // The caller's pixels vanish with its file buffer, so a copy has to wait for the device. A
    // later load replaces it.
    m_pending.assign(pixels, pixels + size);
    return;
  }
  m_pending.clear();
  // The image borrows the caller's memory: the first flag has it use the pointer in place, the
  // second keeps it from freeing it.
  qvirr::CImage* image = new qvirr::CImage(FormatOf(m_depth), irr::core::dimension2d<irr::u32>(m_width, m_height),
                                           const_cast<unsigned char*>(pixels), true, false);
  qvirr::COGLES1Texture* texture = new qvirr::COGLES1Texture(UniqueName(Name()), driver, logger);
  texture->setImageSize(image->getDimension());
  texture->attachImage(image);
  texture->setMipMaps(m_mipmap != 0);
  if (!texture->generateTextureName()) {
    delete texture;
    return;
  }
  texture->copyTexture(true);
  // The borrowed pixels end with the caller, so the image pointing at them must not stay attached.
  delete texture->detachImage();
  if (m_texture) m_replaced.push_back(m_texture);
  m_texture = texture;
}

void qv_dat_texture::DeviceOpened() {
  if (m_pending.empty()) return;
  std::vector<unsigned char> pixels;
  // Swapped out first because Upload changes m_pending itself, clearing it or assigning to it, and
  // must not read its pixels from there.
  pixels.swap(m_pending);
  Upload(pixels.data());
}

void qv_dat_texture::DeviceClosing() { ReleaseTextures(); }

void qv_dat_texture::Format(int width, int height, int colors) {
  m_width = (unsigned short)width;
  m_height = (unsigned short)height;
  m_depth = (unsigned char)colors;
  // Tests colors and not m_depth, as the narrowing cast would let 272 pass as 16.
  if (!KnownDepth(colors)) return;
  irr::ILogger* logger;
  irr::video::IVideoDriver* driver = RunningDriver(logger);
  // Nothing is left pending here, so a call made before the device opens only sets the fields.
  if (!driver) return;
  qvirr::CImage* image = new qvirr::CImage(FormatOf(colors), irr::core::dimension2d<irr::u32>(m_width, m_height),
                                           nullptr, true, false);
  qvirr::COGLES1Texture* texture = new qvirr::COGLES1Texture(UniqueName(Name()), driver, logger);
  texture->setMipMaps(m_mipmap != 0);
  texture->setImageSize(image->getDimension());
  texture->attachImage(image);
  if (!texture->generateTextureName()) {
    delete texture;
    return;
  }
  texture->copyTexture(true);
  if (m_texture) m_replaced.push_back(m_texture);
  m_texture = texture;
}

void qv_dat_texture::ToGLOrder(int depth, unsigned char const* in, unsigned char* out, unsigned int pixels) {
  switch (depth) {
    case 16:
      for (unsigned int i = 0; i < pixels; ++i, in += 2, out += 2) {
        unsigned int word = unsigned(in[0]) | unsigned(in[1]) << 8;
        // 0xFC00, opaque full red, becomes 0xF801: red moves to the top five bits and alpha wraps
        // round to bit 0.
        word = ((word << 1) | (word >> 15)) & 0xFFFF;
        out[0] = (unsigned char)word;
        out[1] = (unsigned char)(word >> 8);
      }
      break;
    case 32:
      for (unsigned int i = 0; i < pixels; ++i, in += 4, out += 4) {
        // Bytes 10 20 30 FF become 30 20 10 FF. The buffers must be separate: in place, in[0]
        // would be overwritten before it is read.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
      }
      break;
    default:
      std::memcpy(out, in, pixels);
      break;
  }
}

void qv_dat_texture::Save(qv_string& cookPath) {
  qv_string pixelPath = cookPath + ".";
  pixelPath += SaveVariant(qv::data.TextureVariant());
  // One outdated file is enough to have both written again.
  if (!IsPosterior(cookPath) && !IsPosterior(pixelPath)) return;
  qv::LogWrite(qv_string("Cooking Texture ") + cookPath + "\n");
  if ((unsigned int)m_loadTime != ModificationTime()) {
    m_modificationTime = 0;
    qv_string current = Path();
    Load(current);
  }
  if (!m_texture) return;
  // Cooked and formatted textures keep no pixels in memory: there is nothing to write.
  qvirr::CImage* image = m_texture->getImage();
  unsigned char const* pixels = static_cast<unsigned char const*>(m_texture->lock());
  // The image is first used below this test, so a texture without pixels never reaches it.
  if (!pixels) return;
  qvirr::ECOLOR_FORMAT const format = image->getColorFormat();
  int const depth = format == qvirr::ECF_A8R8G8B8 ? 32 : format == qvirr::ECF_ALPHA8 ? 8 : 16;
  // The pixels are the image's: its size is what there is to read.
  irr::core::dimension2d<irr::u32> const size = image->getDimension();
  unsigned int const count = size.Width * size.Height;
  unsigned int const bytes = count * (unsigned int)depth / 8;
  Path(cookPath);
  {
    // Both buffers write through this object, so the block ends the first one before Path moves on
    // to the pixel file.
    qv_filebuffer out(this, true);
    out.Pack((unsigned char)depth).Pack(m_mipmap);
    out.Flush();
  }
  // Converted into a copy, so the texture's own pixels stay as they are for another save.
  std::vector<unsigned char> converted(bytes);
  ToGLOrder(depth, pixels, converted.data(), count);
  Path(pixelPath);
  qv_filebuffer out(this, true);
  out.Pack((unsigned short)size.Width).Pack((unsigned short)size.Height);
  out.Pack(reinterpret_cast<char const*>(converted.data()), int(bytes));
}
