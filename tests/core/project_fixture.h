#pragma once
// Shared set-up of the project, scene, clock and input tests: a fresh data folder per test, the
// virtual clock, the null render driver (no display needed), OpenAL's null backend, a log
// capture, the call recorder, and helpers that run script code on an engine object and give
// scripts two natives: Note(text) records a text, MakeEntity(name) creates an entity of that
// name (and description) in the scene that is `this`, so that creation can nest, MakeScene(name)
// a scene in that scene's project, SetUpdate(name) names the update function of `this`, and
// DeleteMe() marks `this` for deletion.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmMachine.h>
#include <gmStreamBuffer.h>
#include <gmThread.h>

#include <desktop/settings.h>

#include "core/qv_project.h"
#include "core/qv_recorder.h"
#include "core/qv_time.h"
#include "data/qv_data.h"
#include "graphics/qv_gra_window.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace proj_test {

inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

inline void Record(char const* call) { Calls().push_back(call); }

// The recorded calls that start with prefix, in order.
inline std::vector<std::string> CallsStarting(std::string const& prefix) {
  std::vector<std::string> out;
  for (std::string const& c : Calls())
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

inline int NoteNative(gmThread* thread) {
  char const* text = thread->ParamString(0, "");
  Calls().push_back(std::string("note ") + text);
  return GM_OK;
}

inline int MakeEntityNative(gmThread* thread) {
  char const* name = thread->ParamString(0, "");
  gmUserObject* self = thread->GetThis()->GetUserObjectSafe(qv_scene::typeID);
  if (self && self->m_user) {
    qv_string data(name);
    static_cast<qv_scene*>(self->m_user)->Entities().Create(qv_string(name), &data);
  }
  return GM_OK;
}

inline int MakeSceneNative(gmThread* thread) {
  char const* name = thread->ParamString(0, "");
  gmUserObject* self = thread->GetThis()->GetUserObjectSafe(qv_scene::typeID);
  if (self && self->m_user) {
    qv_string data(name);
    qv_project* project = static_cast<qv_project*>(static_cast<qv_scene*>(self->m_user)->Project());
    project->Scenes().Create(qv_string(name), &data);
  }
  return GM_OK;
}

inline int SetUpdateNative(gmThread* thread) {
  gmUserObject* self = thread->GetThis()->GetUserObjectSafe();
  if (self && self->m_user && thread->ParamStringObject(0))
    static_cast<qv_scr_object*>(self->m_user)->UpdateFunc(thread->ParamStringObject(0));
  return GM_OK;
}

inline int DeleteMeNative(gmThread* thread) {
  gmUserObject* self = thread->GetThis()->GetUserObjectSafe();
  if (self && self->m_user) static_cast<qv_scr_object*>(self->m_user)->m_deletePending = true;
  return GM_OK;
}

class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 1);
    qv::UseVirtualClock(1000.0);
    m_root = qv_test::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (char const* kind : {"projects", "scenes", "entities", "scripts"})
      std::filesystem::create_directories(m_root + "data/" + kind);
    desktop::SetSetting("bundle", m_root.substr(0, m_root.size() - 1));
    desktop::SetSetting("documents", m_root + "Documents/");
    qv::data.ApplyPlatform();
    qv::data.LandscapeSign(0);
    qv::data.PixelSize(320, 480);
    qv::data.VideoSize(256);
    qv::data.GLLayer(nullptr);
    Calls().clear();
    qv::recorder = Record;
  }

  void TearDown() override {
    qv::projects->DeleteAllElements();
    for (int round = 0; round < 8; ++round) {
      qv::data.Projects().Purge();
      qv::data.Scenes().Purge();
      qv::data.Entities().Purge();
    }
    qv::recorder = nullptr;
    qv::UseRealClock();
    desktop::ResetSettings();
  }

  // Writes a description file of the kind ("projects", "scenes", "entities").
  void Describe(std::string const& kind, std::string const& name, std::string const& xml) {
    std::ofstream out(m_root + "data/" + kind + "/" + name, std::ios::binary | std::ios::trunc);
    out << xml;
  }

  // A scene or entity description whose code block is the given script.
  void DescribeCode(std::string const& kind, std::string const& name, std::string const& code) {
    std::string tag = kind == "scenes" ? "scene" : "entity";
    Describe(kind, name,
             "<?xml version=\"1.0\"?>\n<" + tag + "><code><![CDATA[" + code + "]]></code></" + tag + ">\n");
  }

  qv_project* MakeProject(char const* description = nullptr) {
    qv_string data(description ? description : "");
    m_project = qv::projects->Create(qv_string("quorvane"), description ? &data : nullptr);
    if (m_project && m_project->Script().Machine()) {
      static gmFunctionEntry const natives[] = {{"Note", NoteNative, nullptr},
                                                {"MakeEntity", MakeEntityNative, nullptr},
                                                {"MakeScene", MakeSceneNative, nullptr},
                                                {"SetUpdate", SetUpdateNative, nullptr},
                                                {"DeleteMe", DeleteMeNative, nullptr}};
      m_project->Script().Machine()->RegisterLibrary(natives, 5);
    }
    return m_project;
  }

  // Compiles and runs the source at once with `this` bound to the object.
  bool Run(qv_scr_object* object, char const* source) {
    gmMachine* machine = m_project->Script().Machine();
    gmStreamBufferDynamic code;
    if (machine->CompileStringToLib(source, code) != 0) {
      m_project->Script().HandleErrors();
      return false;
    }
    gmVariable self(object->User());
    int state = machine->ExecuteLib(code, nullptr, true, "test", &self);
    m_project->Script().HandleErrors();
    return state != -1;
  }

  qv_scene* MakeScene(char const* name) {
    qv_string data(name);
    return m_project->Scenes().Create(qv_string(name), &data);
  }

  // Runs passes until one runs a frame (the virtual clock moves on by each pacing sleep).
  void Frame() {
    for (int i = 0; i < 1000; ++i)
      if (m_project->Update()) return;
    FAIL() << "no frame ran";
  }

  std::string m_root;
  qv_test::LogCapture m_log;
  qv_project* m_project = nullptr;
};

}  // namespace proj_test
