/*
 * Passes typed text from the shell to scripts. Phrase stores the text and raises a flag under the
 * input's lock; Update, on the other thread, takes the flag and calls the project's phrase
 * function by name. Several changes between two updates therefore give one call, which sees the
 * latest text.
 */
#include "core/qv_inp_keyboard.h"

#include <cstdlib>
#include <string>

#include "core/qv_input.h"
#include "data/qv_dat_log.h"

qv_inp_keyboard::qv_inp_keyboard() {}

int qv_inp_keyboard::Create(qv_scr_object* owner) {
  for (int i = 0; i < kKeys; ++i) m_keys[i].Create(owner);
  m_owner = owner;
  m_phrase = qv_string("");
  m_recordPhrase.store(0);
  m_phraseType.store(kText);
  m_phraseFunction = qv_string("");
  m_phraseChanged = false;
  return 1;
}

qv_input* qv_inp_keyboard::Input() const { return static_cast<qv_input*>(m_owner); }

void qv_inp_keyboard::Phrase(char const* text) {
  qv_string phrase(text ? text : "");
  std::lock_guard<std::mutex> lock(Input()->Lock());
  // Sending the same text again raises no flag, so the shell may copy its field repeatedly without
  // extra script calls.
  if (phrase != m_phrase) {
    m_phrase = phrase;
    m_phraseChanged = true;
  }
}

qv_string qv_inp_keyboard::Phrase() const {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  return m_phrase;
}

int qv_inp_keyboard::PhraseInt() const {
  qv_string phrase = Phrase();
  char const* text = phrase;
  // Text that doesn't start with a number gives 0, as does an empty phrase.
  return atoi(text ? text : "");
}

// An e-mail address needs a character before the '@', one between it and the last '.', and
// one after that '.'.
bool qv_inp_keyboard::PhraseValid() const {
  qv_string phrase = Phrase();
  char const* text = phrase;
  std::string s(text ? text : "");
  if (s.empty()) return false;
  if (PhraseType() != kEmail) return true;
  size_t at = s.find('@');
  size_t dot = s.rfind('.');
  if (at == std::string::npos || dot == std::string::npos) return false;
  long a = static_cast<long>(at), d = static_cast<long>(dot), length = static_cast<long>(s.size());
  return a >= 1 && d <= length - 2 && a <= d - 2;
}

void qv_inp_keyboard::Update() {
  bool changed;
  {
    // The flag is read and cleared in one locked step, so a change that arrives later waits for
    // the next update. It is cleared even when no function is set, and that change is then never
    // reported.
    std::lock_guard<std::mutex> lock(Input()->Lock());
    changed = m_phraseChanged;
    m_phraseChanged = false;
  }
  if (!changed || m_phraseFunction.Size() == 0) return;
  qv_scr_object* project = Input()->Project();
  char const* name = m_phraseFunction;
  if (!project || !project->CallFunction(name, nullptr, nullptr, false))
    qv::LogWrite(qv_string("couldn't call function ") + m_phraseFunction + "\n");
}

void qv_inp_keyboard::OnEvent(irr::SEvent const&) {}

qv_inp_button* qv_inp_keyboard::Key(int code) { return code >= 0 && code < kKeys ? &m_keys[code] : nullptr; }

void qv_inp_keyboard::Delete() {
  for (int i = 0; i < kKeys; ++i) m_keys[i].Delete();
  qv_scr_object::Delete();
}

int qv_inp_keyboard::TypeID() { return typeID; }
