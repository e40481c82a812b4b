#pragma once
// The project's audio: the process's one OpenAL device and context (run on without when none
// opens), the music stream, the input switch, the listener (an entity's body) and the entity
// audio components, which it refers to and does not own. Shutdown releases every OpenAL object
// and nulls the device, Restart rebuilds them, so nothing closes twice. Main thread at start-up,
// then the engine update thread.

#include <AL/al.h>
#include <AL/alc.h>

#include "audio/qv_aud_input.h"
#include "audio/qv_aud_stream.h"
#include "audio/qv_ent_audio.h"
#include "core/qv_list.h"
#include "core/qv_pro_object.h"

class qv_entity;
class qv_ent_physics;

namespace qv {
// The seam through which a test opens the device itself (a loopback device that renders an exact
// number of samples): it returns the device, or null, and sets the attributes its context needs.
// Null in the player: the default device, with a context of no attributes.
using audio_device_opener = ALCdevice* (*)(ALCint const** attributes);
extern audio_device_opener openAudioDevice;
}  // namespace qv

class qv_audio : public qv_pro_object {
public:
  static const int typeID = 15;

  qv_audio();

  int Create(qv_scr_object* project);
  // The frame's audio step: components and listener while a device is open, then the music.
  void Update();
  void Delete();
  void Shutdown();
  // Rebuilds what Shutdown released: the device, every sound's buffer, the stream's source, then
  // every component's sources (which take the new buffers). Does nothing unless shut down.
  void Restart();
  int TypeID() override;

  // The listener is the entity's body; the entity is found again through it.
  void Listener(qv_entity& entity);
  // Any int clears the listener.
  void Listener(int);
  qv_entity* Listener();

  qv_aud_stream& Stream() { return m_stream; }
  qv_aud_input& Input() { return m_input; }
  qv_list<qv_ent_audio>& Components() { return m_components; }
  bool HasDevice() const { return m_device != nullptr; }
  ALCdevice* Device() const { return m_device; }

private:
  void Open();
  void Close();
  void PlaceListener();

  ALCcontext* m_context = nullptr;
  ALCdevice* m_device = nullptr;
  qv_aud_stream m_stream;
  qv_aud_input m_input;
  qv_ent_physics* m_listener = nullptr;
  qv_list<qv_ent_audio> m_components;
  bool m_shutDown = false;
};
