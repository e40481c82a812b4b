#pragma once
// The project's audio: the OpenAL device and context (the engine runs on without them when no
// device opens), the listener entity and the list of every entity audio component. Opened on
// the main thread at start-up, updated, shut down and restarted on the engine update thread.

#include <AL/al.h>
#include <AL/alc.h>

#include "core/qv_pro_object.h"
#include "core/qv_list.h"
#include "audio/qv_ent_audio.h"

class qv_entity;

class qv_audio : public qv_pro_object {
public:
  static const int typeID = 15;

  qv_audio();

  int Create(qv_scr_object* project);
  void Update();
  void Delete();
  void Shutdown();
  void Restart();
  int TypeID() override;

  qv_entity* Listener() const { return m_listener; }
  void Listener(qv_entity* entity) { m_listener = entity; }
  void Listener(int none) { if (!none) m_listener = nullptr; }
  bool HasDevice() const { return m_device != nullptr; }
  qv_list<qv_ent_audio>& Components() { return m_components; }

private:
  void Open();
  void Close();
  void PlaceListener();

  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  qv_entity* m_listener = nullptr;
  qv_list<qv_ent_audio> m_components;
};
