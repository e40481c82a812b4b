#pragma once
// The engine's image: pixels of one of the texture formats, in rows without padding, either
// its own memory or memory it was handed (a file buffer's bytes, used in place). Besides
// Irrlicht's 16-, 24- and 32-bit formats it knows one 8-bit alpha value per pixel. The GL driver
// never sees it: textures are filled from it by the engine's own upload. One thread at a time.

#include <irrlicht.h>

namespace qvirr {

// Values 0 to 3 as Irrlicht's; alpha-only has its own type, so it never meets Irrlicht's 4.
enum ECOLOR_FORMAT {
  ECF_A1R5G5B5 = 0,
  ECF_R5G6B5 = 1,
  ECF_R8G8B8 = 2,
  ECF_A8R8G8B8 = 3,
  ECF_ALPHA8 = 4,
};

class CImage {
public:
  // Own memory of width x height pixels, zeroed.
  CImage(ECOLOR_FORMAT format, const irr::core::dimension2d<irr::u32>& size);
  // Over caller memory: with ownForeignMemory the pointer is the pixel data, even when it is
  // null, and is freed (delete[]) only with deleteMemory; otherwise the pixels are copied.
  CImage(ECOLOR_FORMAT format, const irr::core::dimension2d<irr::u32>& size, void* data,
         bool ownForeignMemory, bool deleteMemory);
  ~CImage();
  CImage(CImage const&) = delete;
  CImage& operator=(CImage const&) = delete;

  void* lock() { return m_data; }
  void unlock() {}
  const irr::core::dimension2d<irr::u32>& getDimension() const { return m_size; }
  ECOLOR_FORMAT getColorFormat() const { return m_format; }
  irr::u32 getBitsPerPixel() const { return m_bitsPerPixel; }
  irr::u32 getBytesPerPixel() const { return m_bytesPerPixel; }
  irr::u32 getPitch() const { return m_pitch; }
  irr::u32 getImageDataSizeInBytes() const { return m_pitch * m_size.Height; }
  irr::u32 getRedMask() const { return m_redMask; }
  irr::u32 getGreenMask() const { return m_greenMask; }
  irr::u32 getBlueMask() const { return m_blueMask; }
  irr::u32 getAlphaMask() const { return m_alphaMask; }

  // Bits per pixel of a format (16, 16, 24, 32, 8; 0 for any other value).
  static irr::u32 getBitsPerPixelFromFormat(ECOLOR_FORMAT format);

private:
  // Sizes from the format; allocates height x pitch bytes only when there is no pixel data yet.
  void initData();
  void setBitMasks();

  irr::u8* m_data = nullptr;
  irr::core::dimension2d<irr::u32> m_size;
  irr::u32 m_bitsPerPixel = 0;
  irr::u32 m_bytesPerPixel = 0;
  irr::u32 m_pitch = 0;
  ECOLOR_FORMAT m_format;
  bool m_deleteMemory = true;
  irr::u32 m_redMask = 0;
  irr::u32 m_greenMask = 0;
  irr::u32 m_blueMask = 0;
  irr::u32 m_alphaMask = 0;
};

}  // namespace qvirr
