/*
 * Derives masks, pixel size and pitch from the colour format, then works on pixel memory that is
 * allocated, copied into or adopted. Both constructors go through initData, which must run before
 * the byte count is used, because that is pitch times height.
 */
#include "CImage.h"

#include <cstring>

namespace qvirr {

CImage::CImage(ECOLOR_FORMAT format, const irr::core::dimension2d<irr::u32>& size)
    : m_size(size), m_format(format) {
  initData();
  if (m_data) std::memset(m_data, 0, getImageDataSizeInBytes());
}

CImage::CImage(ECOLOR_FORMAT format, const irr::core::dimension2d<irr::u32>& size, void* data,
               bool ownForeignMemory, bool deleteMemory)
    : m_size(size), m_format(format), m_deleteMemory(deleteMemory) {
  if (ownForeignMemory) {
    // A stand-in pointer keeps initData from allocating; the caller's pointer then takes over.
    m_data = reinterpret_cast<irr::u8*>(this);
    initData();
    m_data = static_cast<irr::u8*>(data);
  } else {
    // The copy is this object's own, so it is freed whatever the caller passed for deleteMemory.
    m_deleteMemory = true;
    initData();
    if (m_data && data) std::memcpy(m_data, data, getImageDataSizeInBytes());
  }
}

CImage::~CImage() {
  if (m_deleteMemory) delete[] m_data;
}

irr::u32 CImage::getBitsPerPixelFromFormat(ECOLOR_FORMAT format) {
  switch (format) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5: return 16;
    case ECF_R8G8B8: return 24;
    case ECF_A8R8G8B8: return 32;
    case ECF_ALPHA8: return 8;
  }
  // A value outside the enum gives 0 bits, hence a pitch and data size of 0.
  return 0;
}

void CImage::initData() {
  setBitMasks();
  m_bitsPerPixel = getBitsPerPixelFromFormat(m_format);
  m_bytesPerPixel = m_bitsPerPixel / 8;
  // Rows are packed: 5 pixels of ECF_R5G6B5 take 10 bytes, with no rounding up.
  m_pitch = m_bytesPerPixel * m_size.Width;
  if (!m_data) m_data = new irr::u8[m_size.Height * m_pitch];
}

// Masks apply to a pixel read as one integer: opaque red in ECF_A1R5G5B5 is 0x8000 | 0x7C00 =
// 0xFC00. An alpha mask of 0 means the format has no alpha.
void CImage::setBitMasks() {
  switch (m_format) {
    case ECF_A1R5G5B5:
      m_alphaMask = 0x8000;
      m_redMask = 0x7C00;
      m_greenMask = 0x03E0;
      m_blueMask = 0x001F;
      break;
    case ECF_R5G6B5:
      m_alphaMask = 0;
      m_redMask = 0xF800;
      m_greenMask = 0x07E0;
      m_blueMask = 0x001F;
      break;
    case ECF_R8G8B8:
      m_alphaMask = 0;
      m_redMask = 0xFF0000;
      m_greenMask = 0xFF00;
      m_blueMask = 0xFF;
      break;
    case ECF_A8R8G8B8:
      m_alphaMask = 0xFF000000;
      m_redMask = 0xFF0000;
      m_greenMask = 0xFF00;
      m_blueMask = 0xFF;
      break;
    case ECF_ALPHA8:
      m_alphaMask = 0xFF;
      m_redMask = m_greenMask = m_blueMask = 0;
      break;
  }
}

}  // namespace qvirr
