#pragma once
// The running game's root: holds every project-level part by value, creates them, runs one
// engine frame through them and deletes them, each in a fixed order, and owns the scenes.
// Created on the main thread at start-up, then updated only by the engine update thread.
// A project whose graphics failed stays half created: only the parts made so far run.

#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "core/qv_list.h"
#include "core/qv_script.h"
#include "core/qv_pro_clock.h"
#include "core/qv_input.h"
#include "core/qv_scene.h"
#include "graphics/qv_pro_graphics.h"
#include "physics/qv_physics.h"
#include "network/qv_network.h"
#include "audio/qv_audio.h"

class qv_dat_project;
class qv_dat_code;

// The settings record; only the window mode and full-screen flag have a reader.
struct qv_config {
  qv_string script_path{"../../code/scripts/"};
  qv_string script_path2{"../scripts/"};
  qv_string data_path{"../data/"};
  qv_string profiles_path{"../profiles/"};
  qv_string resources_path{"../../ressources/"};
  qv_string text1;
  qv_string text2;
  qv_string engine_code_path{"../../code/quorvane/"};
  int window_mode = 1;
  bool full_screen = false;
  bool flag1 = false;
  bool flag2 = false;
  int number1 = 102;
  int number2 = 76;
  int colour_bits = 16;
  int number3 = 0;
  int number4 = 0;
  bool flag3 = true;
  int port = 8123;
  bool flag4 = false;
};

class qv_project : public qv_scr_object {
public:
  static const int typeID = 10;

  qv_project();
  ~qv_project();

  void Data(char const* name);
  int Create(qv_scr_object* owner);
  int Update();
  void Delete();
  void LiveUpdate(qv_dat_code* code) override;
  int TypeID() override;
  static char const* Version();

  qv_config& Config() { return m_config; }
  qv_pro_graphics& Graphics() { return m_graphics; }
  qv_pro_clock& Clock() { return m_clock; }
  qv_list<qv_scene>& Scenes() { return m_scenes; }
  qv_script& Script() { return m_script; }
  qv_input& Input() { return m_input; }
  qv_physics& Physics() { return m_physics; }
  qv_network& Network() { return m_network; }
  qv_audio& Audio() { return m_audio; }
  qv_dat_project* Description() const { return m_description; }
  qv_string& Id() { return m_id; }
  void Id(qv_string const& id) { m_id = id; }

  // How far Create got, so that Update and Delete touch only the parts that were made.
  enum Stage { kConstructed, kScriptCreated, kNetworkCreated, kClockCreated, kPhysicsCreated,
               kGraphicsTried, kGraphicsCreated, kInputCreated, kAudioCreated, kCreated };
  Stage CreatedStage() const { return m_stage; }

private:
  qv_config m_config;
  qv_pro_graphics m_graphics;
  qv_pro_clock m_clock;
  qv_list<qv_scene> m_scenes;
  qv_script m_script;
  qv_input m_input;
  qv_physics m_physics;
  qv_network m_network;
  qv_audio m_audio;
  qv_dat_project* m_description = nullptr;
  qv_string m_id;
  Stage m_stage = kConstructed;
};
