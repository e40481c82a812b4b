#pragma once
// qv_dat_video: the project graphics' video surface, a data file with no owner holding the
// 32-bit texture "video" of the texture folder, which any mesh or billboard asking for that name
// shares, with the controls of a video player. Nothing decodes into it: the controls keep their
// settings and each frame playback goes on. Made after the render device exists, on the main
// thread at start-up; used on the update thread.

#include "data/qv_dat_file.h"

class qv_pro_graphics;
class qv_dat_texture;
namespace irr {
namespace video {
class IVideoDriver;
}
}  // namespace irr

class qv_dat_video : public qv_dat_file {
public:
  static constexpr int typeID = 68;

  // Grabs "video" from the texture folder and gives it a width x height 32-bit texture.
  qv_dat_video(qv_pro_graphics* graphics, irr::video::IVideoDriver* driver, int width, int height);
  // Drops "video" again.
  ~qv_dat_video() override;

  int TypeID() override { return typeID; }

  // The surface is made in memory: its path stays empty, and a file handed to it is not kept.
  qv_string& File() { return Path(); }
  int File(qv_string& name);
  int SyncWithMusic() const { return m_syncWithMusic; }
  void SyncWithMusic(int value) { m_syncWithMusic = value; }
  void Play() { m_playing = true; }
  void Stop() { m_playing = false; }
  int Playing() const { return m_playing ? 1 : 0; }
  // Once per frame before anything is drawn; 0 would mean the movie ended ("VideoEnd").
  int refresh();

  qv_dat_texture* Texture() const { return m_texture; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

private:
  qv_dat_texture* m_texture;
  irr::video::IVideoDriver* m_driver;
  qv_pro_graphics* m_graphics;
  int m_width;
  int m_height;
  bool m_playing = false;
  int m_syncWithMusic = 0;
};
