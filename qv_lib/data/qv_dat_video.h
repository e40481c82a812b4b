#pragma once
// qv_dat_video: the video surface's data file, made by the project graphics with no owner; the
// videos folder only keeps the path of the video directory. This holds what the data root needs
// of the kind; the video surface itself (texture, playing state) comes with the graphics.
// Used on the update thread.

#include "data/qv_dat_file.h"

class qv_pro_graphics;
namespace irr {
namespace video {
class IVideoDriver;
}
}  // namespace irr

class qv_dat_video : public qv_dat_file {
public:
    static constexpr int typeID = 68;

    qv_dat_video(qv_pro_graphics* graphics, irr::video::IVideoDriver* driver, int width, int height)
        : qv_dat_file(nullptr), m_graphics(graphics), m_driver(driver), m_width(width),
          m_height(height) {}

    int TypeID() override { return typeID; }

    // The surface decodes nothing: a file name handed to it is not kept, and the playing flag
    // and the music sync value are only stored.
    qv_string File() const { return qv_string(""); }
    void File(qv_string&) {}
    int SyncWithMusic() const { return m_syncWithMusic; }
    void SyncWithMusic(int value) { m_syncWithMusic = value; }
    void Play() { m_playing = 1; }
    void Stop() { m_playing = 0; }
    int Playing() const { return m_playing; }

protected:
    qv_pro_graphics* m_graphics;
    irr::video::IVideoDriver* m_driver;
    int m_width;
    int m_height;
    int m_syncWithMusic = 0;
    int m_playing = 0;
};
