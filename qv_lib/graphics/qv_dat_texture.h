#pragma once
// qv_dat_texture: one texture of the data root's texture folder. Its cooked form (a 4-byte
// description and a pixel file named by the texture variant) holds the pixels already in GL
// order, so loading is one read and one upload without conversion; the XML description only
// names a source image, which this system does not import. It owns the uploaded texture (and
// the ones a reload replaced, which materials may still use). A texture loaded before the
// render device exists keeps its pixels until the device opens and then goes up once; when the
// device closes, its textures go with it. Used on the thread that loads data (main thread at
// start-up, then the update thread), with the render context current there.

#include <vector>

#include "core/qv_string.h"
#include "data/qv_dat_xml.h"

namespace irr {
namespace video {
class ITexture;
}  // namespace video
}  // namespace irr
namespace qvirr {
class COGLES1Texture;
}

class qv_dat_texture : public qv_dat_xml {
public:
  static constexpr int typeID = 58;

  explicit qv_dat_texture(qv_scr_object* owner);
  ~qv_dat_texture() override;

  int TypeID() override { return typeID; }

  // The cooked description and its pixel file, or the XML description. A missing or refused
  // pixel file (short, without its magic, or of a depth other than 16, 32 and 8) makes no
  // texture and leaves the one held before.
  void Load(qv_string const& path);
  // Writes the cooked description and the pixel file of the current variant when the source is
  // newer than either; only a texture with pixels in memory has anything to write.
  void Save(qv_string& cookPath);
  // An empty texture of that size (16, 32 or 8 bits): its storage exists, its pixels are
  // undefined, its pixel-less image stays attached.
  void Format(int width, int height, int colors);
  // Source images are not imported: nothing happens and the texture held is returned.
  irr::video::ITexture* Import(qv_string& path, float scale);

  // What materials take: the driver's texture, null when none was made.
  irr::video::ITexture* Texture() const;
  qvirr::COGLES1Texture* Uploaded() const { return m_texture; }
  qv_string const& ImportPath() const { return m_importPath; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Depth() const { return m_depth; }
  int MipMap() const { return m_mipmap; }
  bool CustomAlphaColor() const { return m_customAlphaColor; }
  // What a font's XML form gives its pages: their colour depth and the custom-alpha flag.
  void Depth(int depth) { m_depth = static_cast<unsigned char>(depth); }
  void CustomAlphaColor(bool on) { m_customAlphaColor = on; }

  // The render device's life: pending pixels go up once it is open; before it closes, every
  // texture made with its driver is given back.
  bool Pending() const { return !m_pending.empty(); }
  void DeviceOpened();
  void DeviceClosing();

  // The variant numbers of the pixel files: truncated on load, rounded up from .1 on save.
  static int LoadVariant(float variant);
  static int SaveVariant(float variant);
  // Pixels from the order the colour formats name to GL order: a 16-bit word turns left by one
  // bit (alpha from bit 15 to bit 0), a 32-bit word swaps its red and blue bytes, alpha-only
  // stays. Little-endian words, as in memory.
  static void ToGLOrder(int depth, unsigned char const* in, unsigned char* out, unsigned int pixels);

private:
  void LoadPixels(qv_string const& path);
  // A texture of the fields' size, depth and mip-map flag from those pixels (GL order) on the
  // running project's driver; the pixels are kept for later while there is none.
  void Upload(unsigned char const* pixels);
  void ReleaseTextures();

  qv_string m_importPath;
  qvirr::COGLES1Texture* m_texture = nullptr;
  unsigned short m_height = 0;
  unsigned short m_width = 0;
  unsigned char m_depth = 16;
  unsigned char m_mipmap = 0;
  bool m_customAlphaColor = false;
  std::vector<qvirr::COGLES1Texture*> m_replaced;
  std::vector<unsigned char> m_pending;
};
