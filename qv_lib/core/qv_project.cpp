/*
 * Brings the project's parts up, runs them once a frame and takes them down, with m_stage
 * recording how far creation got. Data() comes before Create(), which applies the grabbed
 * description only once every part exists. Each Update() pass is gated by the clock, then goes
 * from input through physics, scripts and scenes to graphics, audio and network. Delete() reads
 * the stage to skip later parts that were never made.
 */
#include "core/qv_project.h"

#include "core/qv_recorder.h"
#include "data/qv_dat_project.h"
#include "data/qv_data.h"

qv_project::qv_project() {}

qv_project::~qv_project() {}

void qv_project::Data(char const* name) {
  m_description = qv::data.Projects().Grab(qv_string(name), this);
}

int qv_project::Create(qv_scr_object* owner) {
  qv_scr_object::Create(owner);
  qv::Record("project.Create script");
  m_script.Create(this);
  m_stage = kScriptCreated;
  qv::Record("project.Create network");
  m_network.Create(this);
  m_stage = kNetworkCreated;
  qv::Record("project.Create clock");
  m_clock.Create(this);
  m_stage = kClockCreated;
  qv::Record("project.Create physics");
  m_physics.Create(this);
  m_stage = kPhysicsCreated;
  qv::Record("project.Create graphics");
  // Set before the attempt, so that after a failure Update() still runs clock, physics, script and
  // network, and Delete() still releases the graphics.
  m_stage = kGraphicsTried;
  if (!m_graphics.Create(this)) return 0;
  m_stage = kGraphicsCreated;
  qv::Record("project.Create input");
  m_input.Create(this);
  m_stage = kInputCreated;
  qv::Record("project.Create audio");
  m_audio.Create(this);
  m_stage = kAudioCreated;
  qv::Record("project.Create scenes");
  m_scenes.Create(this);
  m_stage = kCreated;
  if (m_description) {
    qv::Record("project.Create description");
    m_description->Setup(this);
    qv_string const& languages = m_description->Languages();
    if (languages.Size() > 0) {
      qv::Record("project.Create languages");
      qv::data.Languages().Load(languages);
    }
  }
  return 1;
}

int qv_project::Update() {
  if (m_stage < kClockCreated) return 0;
  qv::Record("project.Update clock");
  // A pass that comes too early ends here with no other part run, the network included: at MaxFPS
  // 60, one 10 ms after the last frame sleeps about 6.7 ms and returns 0.
  if (!m_clock.Update()) return 0;
  if (m_stage >= kInputCreated) {
    qv::Record("project.Update input");
    m_input.Update();
  }
  qv::Record("project.Update physics");
  m_physics.Update();
  qv::Record("project.Update script");
  m_script.Update();
  if (m_stage >= kCreated) {
    qv::Record("project.Update scenes");
    m_scenes.Update();
  }
  if (m_stage >= kGraphicsCreated) {
    qv::Record("project.Update graphics");
    m_graphics.Update();
  }
  if (m_stage >= kAudioCreated) {
    qv::Record("project.Update audio");
    m_audio.Update();
  }
  qv::Record("project.Update network");
  m_network.Update();
  return 1;
}

void qv_project::Delete() {
  // The stage is reset first, so that an Update() from here on returns at once and a second
  // Delete() skips the staged parts.
  Stage stage = m_stage;
  m_stage = kConstructed;
  if (stage >= kNetworkCreated) {
    qv::Record("project.Delete network");
    m_network.Delete();
  }
  if (stage >= kCreated) {
    qv::Record("project.Delete scenes");
    // The scenes go before the project clock, because each scene's clock takes itself out of that
    // clock's list.
    m_scenes.DeleteAllElements();
    m_scenes.Delete();
  }
  if (stage >= kInputCreated) {
    qv::Record("project.Delete input");
    m_input.Delete();
  }
  if (stage >= kClockCreated) {
    qv::Record("project.Delete clock");
    m_clock.Delete();
  }
  // A graphics part whose device failed still holds its logger and lists.
  if (stage >= kGraphicsTried) {
    qv::Record("project.Delete graphics");
    m_graphics.Delete();
  }
  if (stage >= kAudioCreated) {
    qv::Record("project.Delete audio");
    m_audio.Delete();
  }
  if (stage >= kPhysicsCreated) {
    qv::Record("project.Delete physics");
    m_physics.Delete();
  }
  qv_scr_object::Delete();
  if (m_description) {
    qv::Record("project.Delete description");
    qv::data.Projects().Drop(m_description->Name(), this);
    m_description = nullptr;
  }
  // Last, so that every part above could still release its script objects.
  qv::Record("project.Delete script");
  m_script.Delete();
}

void qv_project::LiveUpdate(qv_dat_code* code) { LoadCodeData(code); }

int qv_project::TypeID() { return typeID; }

char const* qv_project::Version() { return "KQ1.4"; }
