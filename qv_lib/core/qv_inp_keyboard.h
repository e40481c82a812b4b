#pragma once
// The keyboard: 256 key buttons (nothing presses them) and the phrase that the shell copies
// from its text field on the main thread while record phrase is 1. The input step on the
// engine update thread runs the phrase function once after the phrase changed. The phrase
// and its changed flag are taken under the input's lock.

#include <atomic>

#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "core/qv_inp_button.h"

namespace irr { struct SEvent; }

class qv_inp_keyboard : public qv_scr_object {
public:
  static const int typeID = 42;
  static const int kKeys = 256;
  enum PhraseType { kText = 0, kNumber = 1, kEmail = 2 };

  qv_inp_keyboard();

  int Create(qv_scr_object* owner);
  void Phrase(char const* text);
  qv_string Phrase() const;
  int PhraseInt() const;
  bool PhraseValid() const;
  void Update();
  void OnEvent(irr::SEvent const& event);
  void Delete();
  int TypeID() override;

  // Null outside 0 to 255.
  qv_inp_button* Key(int code);
  int RecordPhrase() const { return m_recordPhrase.load(); }
  void RecordPhrase(int on) { m_recordPhrase.store(on); }
  int PhraseType() const { return m_phraseType.load(); }
  void PhraseType(int type) { m_phraseType.store(type); }
  void PhraseChangedScript(qv_string const& name) { m_phraseFunction = name; }
  qv_string const& PhraseChangedScript() const { return m_phraseFunction; }

private:
  qv_input* Input() const;

  qv_inp_button m_keys[kKeys];
  qv_scr_object* m_owner = nullptr;
  qv_string m_phrase;
  std::atomic<int> m_recordPhrase{0};
  std::atomic<int> m_phraseType{kText};
  qv_string m_phraseFunction;
  bool m_phraseChanged = false;
};
