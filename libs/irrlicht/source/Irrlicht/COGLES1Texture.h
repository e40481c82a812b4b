#pragma once
// The engine's texture upload: one texture of the GL driver, filled by the engine's own GL
// calls from an attached image exactly as its pixels lie in memory (16-bit RGBA 5551, 32-bit
// RGBA bytes, or 8-bit alpha, whose colour reads as white so that vertex colours show). The
// driver makes the texture through its public interface, so its materials accept it; the upload
// puts back the texture binding it found, because the driver caches what is bound. It owns that
// driver texture and the image while attached. GL calls need the render context current on the
// calling thread; on a driver other than OpenGL nothing reaches GL.

#include <irrlicht.h>

#include "CImage.h"

namespace qvirr {

class COGLES1Texture {
public:
  // Size 0 x 0, no image, no GL texture yet, RGBA bytes, mip-maps on. Messages go to the logger.
  COGLES1Texture(const irr::io::path& name, irr::video::IVideoDriver* driver, irr::ILogger* logger);
  // Gives the driver texture back to the driver (with it its GL texture) and the attached image.
  ~COGLES1Texture();
  COGLES1Texture(COGLES1Texture const&) = delete;
  COGLES1Texture& operator=(COGLES1Texture const&) = delete;

  void setImageSize(const irr::core::dimension2d<irr::u32>& size) { m_imageSize = size; }
  const irr::core::dimension2d<irr::u32>& getSize() const { return m_imageSize; }
  // The texture takes the image over; detaching hands it back without deleting it.
  void attachImage(CImage* image);
  CImage* detachImage();
  CImage* getImage() const { return m_image; }
  void setMipMaps(bool on) { m_hasMipMaps = on; }

  // Makes the driver's texture of the image size and takes its GL name: the engine's
  // glGenTextures. False when the driver makes none.
  bool generateTextureName();
  // What materials take: the driver's texture, null before generateTextureName.
  irr::video::ITexture* getDriverTexture() const { return m_texture; }

  // Uploads the attached image whole: a new texture gets its storage, parameters and pixels
  // (no pixels when the image has no memory), an old one new pixels.
  void copyTexture(bool newTexture);
  // The mip-maps the GL does not generate by itself, from level 0; nothing without mip-maps.
  void regenerateMipMapLevels();

  // The attached image's pixels; null without an image.
  void* lock() { return m_image ? m_image->lock() : nullptr; }

private:
  void log(const char* text);

  irr::io::path m_name;
  irr::video::IVideoDriver* m_driver;
  irr::ILogger* m_logger;
  irr::video::ITexture* m_texture = nullptr;
  irr::core::dimension2d<irr::u32> m_imageSize;
  CImage* m_image = nullptr;
  irr::u32 m_textureName = 0;
  irr::u32 m_internalFormat;
  irr::u32 m_pixelFormat;
  irr::u32 m_pixelType;
  bool m_hasMipMaps = true;
  bool m_automaticMipMapUpdate = false;
};

}  // namespace qvirr
