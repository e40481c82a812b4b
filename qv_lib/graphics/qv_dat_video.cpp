/*
 * Ties the shared "video" texture to this object's life: the constructor grabs it and formats it
 * at 32 bits, the destructor drops it, and the remaining methods give fixed answers.
 */
#include "graphics/qv_dat_video.h"

#include "data/qv_data.h"
#include "graphics/qv_dat_texture.h"

qv_dat_video::qv_dat_video(qv_pro_graphics* graphics, irr::video::IVideoDriver* driver, int width,
                           int height)
    : qv_dat_file(nullptr), m_texture(qv::data.Textures().Grab(qv_string("video"), this)),
      m_driver(driver), m_graphics(graphics), m_width(width), m_height(height) {
  m_texture->Format(width, height, 32);
}

qv_dat_video::~qv_dat_video() { qv::data.Textures().Drop(qv_string("video"), this); }

int qv_dat_video::File(qv_string&) { return 1; }

int qv_dat_video::refresh() { return 1; }
