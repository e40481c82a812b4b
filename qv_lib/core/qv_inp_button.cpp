#include "core/qv_inp_button.h"

#include "core/qv_input.h"
#include "data/qv_dat_log.h"

qv_inp_button::qv_inp_button() {}

int qv_inp_button::Create(qv_scr_object* owner) {
  m_owner = owner;
  m_held = 0;
  for (int i = 0; i < kRecordedPresses; ++i) m_pressX[i] = m_pressY[i] = 0;
  m_off = m_on = m_up = m_down = qv_string("");
  m_pendingPresses = 0;
  m_pendingReleases = 0;
  return 1;
}

qv_input* qv_inp_button::Input() const { return static_cast<qv_input*>(m_owner); }

void qv_inp_button::On() {
  qv_input* input = Input();
  std::lock_guard<std::mutex> lock(input->Lock());
  if (m_pendingPresses < kRecordedPresses) {
    m_pressX[m_pendingPresses] = input->Mouse().m_x;
    m_pressY[m_pendingPresses] = input->Mouse().m_y;
  }
  ++m_pendingPresses;
}

void qv_inp_button::Off() {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  ++m_pendingReleases;
}

void qv_inp_button::ReleasePress() {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  // A press still pending has not reached a frame: releasing it now would run its Down and Up
  // in the same frame.
  if (m_held - m_pendingReleases > 0) ++m_pendingReleases;
}

int qv_inp_button::Held() const {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  return m_held;
}

// The counts are taken under the lock and the script functions run after it is released, so a
// slow script never stalls the shell. Presses beyond the fourth replay the fourth position.
void qv_inp_button::Update() {
  qv_input* input = Input();
  int presses, releases;
  float x[kRecordedPresses], y[kRecordedPresses];
  {
    std::lock_guard<std::mutex> lock(input->Lock());
    presses = m_pendingPresses;
    releases = m_pendingReleases;
    for (int i = 0; i < kRecordedPresses; ++i) {
      x[i] = m_pressX[i];
      y[i] = m_pressY[i];
    }
    m_pendingPresses = 0;
    m_pendingReleases = 0;
  }
  if (presses >= 1) {
    for (int i = 0; i < presses; ++i) {
      int slot = i < kRecordedPresses ? i : kRecordedPresses - 1;
      input->Mouse().MoveTo(x[slot], y[slot]);
      Call(m_down);
    }
  }
  int held;
  {
    std::lock_guard<std::mutex> lock(input->Lock());
    m_held += presses;
    m_held -= releases;
    held = m_held;
  }
  if (releases >= 1) Call(m_up);
  Call(held < 1 ? m_off : m_on);
}

void qv_inp_button::Call(qv_string const& name) {
  if (name.Size() == 0) return;
  qv_scr_object* project = Input()->Project();
  char const* text = name;
  if (!project || !project->CallFunction(text, nullptr, nullptr, false))
    qv::LogWrite(qv_string("couldn't call function ") + name + "\n");
}

void qv_inp_button::Delete() { qv_scr_object::Delete(); }

int qv_inp_button::TypeID() { return typeID; }
