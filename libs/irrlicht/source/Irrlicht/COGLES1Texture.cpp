/*
 * Uploads an image's pixels into a texture object that the Irrlicht driver made, using direct
 * OpenGL calls. The order is attachImage, generateTextureName, then copyTexture: the name step has
 * the driver create the texture and reads its GL name from the current binding, and the copy step
 * needs both that name and an image. copyTexture picks the GL formats from the image's colour
 * format, converts 24-bit pixels through a temporary image, and puts back the texture binding and
 * unpack alignment it found. Without an OpenGL driver the name stays 0 and the copy returns before
 * any GL call.
 */
#include "COGLES1Texture.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace qvirr {

namespace {

// A 24-bit image goes up as R, G, B: the first and third byte of every pixel change places.
void SwapRedBlue24(const irr::u8* in, irr::u8* out, irr::u32 pixels) {
  // Needs two separate buffers of 3 * pixels bytes: with in == out the first write would destroy
  // the byte the third one reads. A 4 x 2 image is 8 pixels, so 24 bytes.
  for (irr::u32 i = 0; i < pixels; ++i, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// Alpha-only images have no case and get a 32-bit driver texture; copyTexture later redefines
// level 0 under the same GL name as GL_ALPHA.
irr::video::ECOLOR_FORMAT DriverFormat(ECOLOR_FORMAT format) {
  switch (format) {
    case ECF_A1R5G5B5: return irr::video::ECF_A1R5G5B5;
    case ECF_R5G6B5: return irr::video::ECF_R5G6B5;
    case ECF_R8G8B8: return irr::video::ECF_R8G8B8;
    default: return irr::video::ECF_A8R8G8B8;
  }
}

// Errors left by earlier calls are not this upload's.
void ClearGLErrors() {
  // The bound of 16 ends the loop even where glGetError keeps reporting an error, as it can
  // without a current context.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

// Driver and logger are kept without taking a reference, so both must outlive this object; the
// destructor still calls the driver.
COGLES1Texture::COGLES1Texture(const irr::io::path& name, irr::video::IVideoDriver* driver,
                               irr::ILogger* logger)
    : m_name(name), m_driver(driver), m_logger(logger), m_imageSize(0, 0), m_internalFormat(GL_RGBA),
      m_pixelFormat(GL_RGBA), m_pixelType(GL_UNSIGNED_BYTE) {}

COGLES1Texture::~COGLES1Texture() {
  if (m_texture && m_driver) m_driver->removeTexture(m_texture);
  delete m_image;
}

void COGLES1Texture::attachImage(CImage* image) {
  // Attaching the image already held must not delete it. Attaching null deletes the held one and
  // leaves none.
  if (m_image != image) delete m_image;
  m_image = image;
}

CImage* COGLES1Texture::detachImage() {
  CImage* image = m_image;
  m_image = nullptr;
  return image;
}

void COGLES1Texture::log(const char* text) {
  if (m_logger) m_logger->log(text, irr::ELL_ERROR);
}

bool COGLES1Texture::generateTextureName() {
  // A second call keeps the existing texture and reports true; without a driver the result is
  // false.
  if (!m_driver || m_texture) return m_texture != nullptr;
  ECOLOR_FORMAT format = m_image ? m_image->getColorFormat() : ECF_A8R8G8B8;
  m_texture = m_driver->addTexture(m_imageSize, m_name, DriverFormat(format));
  if (!m_texture) return false;
  // The driver has just uploaded its own texture, which leaves it bound on the active unit.
  if (m_driver->getDriverType() == irr::video::EDT_OPENGL) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    m_textureName = irr::u32(bound);
  }
  return true;
}

void COGLES1Texture::regenerateMipMapLevels() {
  // Works on whatever texture is bound to GL_TEXTURE_2D, so copyTexture calls it before restoring
  // the previous binding.
  if (m_hasMipMaps && !m_automaticMipMapUpdate) glGenerateMipmap(GL_TEXTURE_2D);
}

void COGLES1Texture::copyTexture(bool newTexture) {
  if (!m_image) {
    log("No image for OGLES1 texture to upload");
    return;
  }
  if (!m_driver || m_driver->getDriverType() != irr::video::EDT_OPENGL || m_textureName == 0) return;

  bool swap24 = false;
  switch (m_image->getColorFormat()) {
    case ECF_A1R5G5B5:
      m_internalFormat = GL_RGBA;
      m_pixelFormat = GL_RGBA;
      m_pixelType = GL_UNSIGNED_SHORT_5_5_5_1;
      break;
    case ECF_R5G6B5:
      m_internalFormat = GL_RGB;
      m_pixelFormat = GL_RGB;
      m_pixelType = GL_UNSIGNED_SHORT_5_6_5;
      break;
    case ECF_R8G8B8:
      m_internalFormat = GL_RGB;
      m_pixelFormat = GL_RGB;
      m_pixelType = GL_UNSIGNED_BYTE;
      swap24 = true;
      break;
    case ECF_A8R8G8B8:
      m_internalFormat = GL_RGBA;
      m_pixelFormat = GL_RGBA;
      m_pixelType = GL_UNSIGNED_BYTE;
      break;
    case ECF_ALPHA8:
      m_internalFormat = GL_ALPHA;
      m_pixelFormat = GL_ALPHA;
      m_pixelType = GL_UNSIGNED_BYTE;
      break;
    default:
      log("Unsupported texture format");
      break;
  }

  GLint previous = 0, alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  ClearGLErrors();
  glBindTexture(GL_TEXTURE_2D, m_textureName);
  if (glGetError() != GL_NO_ERROR) log("Could not bind Texture");

  if (newTexture) {
    // GL_GENERATE_MIPMAP has to be set before the pixels arrive, since the upload of level 0 is
    // what triggers the generation. Without the driver feature, regenerateMipMapLevels does the
    // work after the upload.
    if (m_hasMipMaps && m_driver->queryFeature(irr::video::EVDF_MIP_MAP_AUTO_UPDATE)) {
      glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
      m_automaticMipMapUpdate = true;
    } else {
      m_automaticMipMapUpdate = false;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_hasMipMaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Alpha-only texels read (1, 1, 1, a) instead of black, so the vertex colour shows through.
    bool const alpha = m_pixelFormat == GL_ALPHA;
    // The other formats set the plain swizzle explicitly, because the same GL texture may have
    // held an alpha-only image before.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, alpha ? GL_ONE : GL_RED);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, alpha ? GL_ONE : GL_GREEN);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, alpha ? GL_ONE : GL_BLUE);
  }

  const irr::core::dimension2d<irr::u32>& size = m_image->getDimension();
  const irr::u8* pixels = static_cast<const irr::u8*>(m_image->lock());
  CImage* converted = nullptr;
  // An image without memory gives null pixels: nothing is converted, and glTexImage2D then only
  // reserves storage.
  if (swap24 && pixels) {
    converted = new CImage(m_image->getColorFormat(), size);
    SwapRedBlue24(pixels, static_cast<irr::u8*>(converted->lock()), size.Width * size.Height);
    m_image->unlock();
    pixels = static_cast<const irr::u8*>(converted->lock());
  }

  // Rows are stored without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // glTexSubImage2D needs storage of at least this size from an earlier call with newTexture true.
  if (newTexture)
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(m_internalFormat), GLsizei(size.Width), GLsizei(size.Height), 0,
                 m_pixelFormat, m_pixelType, pixels);
  else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(size.Width), GLsizei(size.Height), m_pixelFormat,
                    m_pixelType, pixels);
  if (newTexture) regenerateMipMapLevels();

  // The source image was already unlocked after the conversion, so each path releases just the
  // lock it still holds.
  if (converted) {
    converted->unlock();
    delete converted;
  } else {
    m_image->unlock();
  }
  // Also reports errors of the parameter calls made since the bind check, not just those of the
  // upload.
  if (glGetError() != GL_NO_ERROR) log("Could not glTexImage2D");
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

}  // namespace qvirr
