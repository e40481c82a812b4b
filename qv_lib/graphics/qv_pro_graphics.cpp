/*
 * Sets up the log route, the window and the driver settings in that order, since the window's
 * device supplies the driver that the later steps need. A log event from Irrlicht passes through
 * the event route to the logger, whose overloads narrow and join their text and end in the one
 * that filters by level and writes the line. An update runs the video, then the scenes, then the
 * window. Deletion gives back what depends on the driver before the device goes, and the requested
 * video name is exchanged under a mutex.
 */
#include "graphics/qv_pro_graphics.h"

#include "core/qv_project.h"
#include "data/qv_data.h"
#include "graphics/qv_dat_texture.h"
#include "graphics/qv_dat_video.h"
#include "os.h"

void qv_gra_logger::log(const irr::c8* text, irr::ELOG_LEVEL level) {
  if (level < m_level) return;
  qv::LogLine(qv_string(text ? text : ""));
}

// The separator is added even when the hint is null, so "Loaded" without a hint is logged as
// "Loaded: ".
void qv_gra_logger::log(const irr::c8* text, const irr::c8* hint, irr::ELOG_LEVEL level) {
  qv_string line = qv_string(text ? text : "") + ": " + (hint ? hint : "");
  log(static_cast<char const*>(line), level);
}

void qv_gra_logger::log(const irr::c8* text, const wchar_t* hint, irr::ELOG_LEVEL level) {
  irr::core::stringc narrow(hint ? hint : L"");
  log(text, narrow.c_str(), level);
}

// Only the text is narrowed here; the hint goes on wide to the overload above, which narrows it in
// turn.
void qv_gra_logger::log(const wchar_t* text, const wchar_t* hint, irr::ELOG_LEVEL level) {
  irr::core::stringc narrow(text ? text : L"");
  log(narrow.c_str(), hint, level);
}

void qv_gra_logger::log(const wchar_t* text, irr::ELOG_LEVEL level) {
  irr::core::stringc narrow(text ? text : L"");
  log(narrow.c_str(), level);
}

bool qv_gra_event_route::OnEvent(irr::SEvent const& event) {
  if (event.EventType == irr::EET_LOG_TEXT_EVENT) {
    // The event counts as handled even without a logger, as happens once Delete has cleared the
    // pointer.
    if (m_logger) m_logger->log(event.LogEvent.Text, event.LogEvent.Level);
    return true;
  }
  return m_input ? m_input->OnEvent(event) : false;
}

qv_pro_graphics::qv_pro_graphics() {}

// Cleans up when Delete was not called; after Delete both pointers are null and nothing happens
// here. The printer lets go of the logger before the reference is dropped, so it keeps no pointer
// to a freed object.
qv_pro_graphics::~qv_pro_graphics() {
  delete m_video;
  if (m_logger && qvirr::Printer::getLogger() == m_logger) qvirr::Printer::setLogger(nullptr);
  if (m_logger) m_logger->drop();
}

int qv_pro_graphics::Create(qv_scr_object* owner) {
  qv_pro_object::Create(owner);
  qv_project* project = static_cast<qv_project*>(owner);
  m_logger = new qv_gra_logger(&project->Input().Receiver());
  // The engine's own Irrlicht classes write through the same logger.
  qvirr::Printer::setLogger(m_logger);
  m_logger->m_owner = this;
  m_route.m_logger = m_logger;
  m_route.m_input = &project->Input().Receiver();
  m_sceneGraphics.Create(this);
  // A failure here leaves the driver and the video null, which Delete and the destructor both
  // allow for.
  if (!m_window.Create(this)) return 0;
  m_driver = m_window.Device()->getVideoDriver();
  // Creation flags affect only textures made afterwards, so they are set before the waiting
  // textures are uploaded below.
  m_driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, false);
  m_driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
  // Irrlicht keeps meshes with fewer vertices than this out of hardware buffers; 1 lets even the
  // smallest qualify.
  m_driver->setMinHardwareBufferVertexCount(1);
  // Textures that a description listed before the device existed go up now.
  qv_dat_folder<qv_dat_texture>& textures = qv::data.Textures();
  for (unsigned int i = 0; i < textures.Count(); ++i) textures.Get(i)->DeviceOpened();
  HardwareVideo(qv_string(""));
  m_video = new qv_dat_video(this, m_driver, qv::data.VideoSize(), qv::data.VideoSize());
  return 1;
}

void qv_pro_graphics::Update() {
  if (m_video && !m_video->refresh()) {
    qv_project* project = static_cast<qv_project*>(Project());
    gmVariable result;
    if (project) project->CallFunction("VideoEnd", result, User(), false);
  }
  // Runs from the last scene to the first and skips null entries; the window comes after, so it
  // shows this frame's state.
  for (unsigned int i = m_sceneGraphics.Count(); i-- > 0;)
    if (qv_sce_graphics* scene = m_sceneGraphics.Get(i)) scene->Update();
  m_window.Update();
}

void qv_pro_graphics::Delete() {
  // The video was made with the driver, so it goes while the driver still exists.
  delete m_video;
  m_video = nullptr;
  m_sceneGraphics.Delete();
  // Fonts hold the device's driver and their page textures: they give them back first, then
  // the texture files give theirs back, since the device takes its textures with it.
  qv_dat_folder<qv_dat_font>& fonts = qv::data.Fonts();
  for (unsigned int i = 0; i < fonts.Count(); ++i) fonts.Get(i)->DeviceClosing();
  if (m_driver) {
    qv_dat_folder<qv_dat_texture>& textures = qv::data.Textures();
    for (unsigned int i = 0; i < textures.Count(); ++i) textures.Get(i)->DeviceClosing();
  }
  // Closing the device can still raise log events; with the pointer cleared first, the route
  // swallows them instead of calling a dropped logger.
  m_route.m_logger = nullptr;
  if (qvirr::Printer::getLogger() == m_logger) qvirr::Printer::setLogger(nullptr);
  if (m_logger) m_logger->drop();
  m_logger = nullptr;
  m_window.Delete();
  m_driver = nullptr;
  qv_scr_object::Delete();
}

int qv_pro_graphics::TypeID() { return typeID; }

// The shell reads the request on the main thread; it is handed over under the data root's mutex.
void qv_pro_graphics::HardwareVideo(qv_string const& name) {
  // An empty name clears the request instead of naming the folder; "intro.mp4" becomes the data
  // path followed by "videos/intro.mp4".
  qv_string request = name.Size() > 0 ? qv::data.DataPath() + "videos/" + name : qv_string("");
  pthread_mutex_lock(&qv::data.PauseMutex());
  m_hardwareVideo = request;
  pthread_mutex_unlock(&qv::data.PauseMutex());
}

qv_string qv_pro_graphics::HardwareVideo() const {
  pthread_mutex_lock(&qv::data.PauseMutex());
  qv_string request = m_hardwareVideo;
  pthread_mutex_unlock(&qv::data.PauseMutex());
  return request;
}
