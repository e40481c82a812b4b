// Script types of the project's input: the input container, its buttons, the keyboard with the
// typed phrase, the pointer and the accelerometer stick. Buttons and keys are reached by index
// through methods (an index outside the device's range reads null); the functions a button
// calls are stored by name and looked up in the project when the button calls them.
#include "script/qv_scr_types.h"

#include "core/qv_entity.h"
#include "core/qv_input.h"
#include "core/qv_vector.h"
#include "os.h"

namespace {

// A button or key index: an int as it is, a float truncated.
bool IndexParam(gmThread* thread, int& index) {
    // Reads parameter 0 without checking that it exists, so callers run NeedParams(thread, 1)
    // first. The index is not compared with any range here; that is left to the device's lookup.
    float number;
    if (!qv::NumberParam(thread, 0, number)) return false;
    // An int is fetched again as an int because a float holds whole numbers exactly only up to
    // 16777216: 16777217 would come back one too small. A float such as 2.9 gives index 2.
    index = thread->ParamType(0) == GM_INT ? thread->ParamInt(0) : qvirr::toS32(number);
    return true;
}

// Pushes exactly one value. The null test has to come before User(), which needs an object; it
// turns a lookup that found nothing into a script null instead of an error.
void PushObject(gmThread* thread, qv_scr_object* object) {
    if (object)
        thread->PushUser(object->User());
    else
        thread->PushNull();
}

// The four script names of a button share their checks: the button, one string.
int ButtonScript(gmThread* thread, void (qv_inp_button::*store)(qv_string const&)) {
    // The caller chooses the slot through the member pointer, whose type also fixes which overload
    // is meant when a method has a getter of the same name. The name is converted to the engine's
    // string and stored without being looked up, so a misspelt one is not reported by this call.
    qv_inp_button* button = qv::Self<qv_inp_button>(thread);
    gmStringObject* name;
    if (!button || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, name))
        return GM_EXCEPTION;
    (button->*store)(qv::Text(name));
    return GM_OK;
}

// Unlike ButtonScript, this takes a function object and not a name. A string therefore fails
// FunctionParam and the call ends in GM_EXCEPTION, with the handler stored before left in place.
int WheelScript(gmThread* thread, void (qv_inp_mouse::*store)(gmFunctionObject*)) {
    qv_inp_mouse* mouse = qv::Self<qv_inp_mouse>(thread);
    gmFunctionObject* function;
    if (!mouse || !qv::NeedParams(thread, 1) || !qv::FunctionParam(thread, 0, function))
        return GM_EXCEPTION;
    (mouse->*store)(function);
    return GM_OK;
}

}  // namespace

// ---- qv_input ----

gmFunctionEntry const type_qv_input::_functions[1] = {
    {"Vibrate", type_qv_input::Vibrate, nullptr},
};

// The single method, Vibrate, is in the table; the devices are reached as properties through
// OpGetDot.
int type_qv_input::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_input", typeNumber, OpGetDot, OpSetDot, _functions, 1);
}

// The three devices are passed on by address, so repeated reads lead to the same engine objects
// held by the input container.
void type_qv_input::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Keyboard"): return read.Object(&read.As<qv_input>()->Keyboard());
    case qv::KeyHash("Mouse"): return read.Object(&read.As<qv_input>()->Mouse());
    case qv::KeyHash("Stick"): return read.Object(&read.As<qv_input>()->Stick());
    default: return read.Standard();
    }
}

// The container has no writable property of its own. The device names are refused by name, and
// other names go to Standard().
void type_qv_input::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    switch (write.Key()) {
    case qv::KeyHash("Keyboard"):
    case qv::KeyHash("Mouse"):
    case qv::KeyHash("Stick"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// Takes no parameters and does not look at any, so extra ones do not make the call fail. The
// object is the one thing checked.
int type_qv_input::Vibrate(gmThread* thread) {
    qv_input* input = qv::Self<qv_input>(thread);
    if (!input) return GM_EXCEPTION;
    input->Vibrate();
    return GM_OK;
}

// ---- qv_inp_button ----

gmFunctionEntry const type_qv_inp_button::_functions[4] = {
    {"DownScript", type_qv_inp_button::DownScript, nullptr},
    {"UpScript", type_qv_inp_button::UpScript, nullptr},
    {"OnScript", type_qv_inp_button::OnScript, nullptr},
    {"OffScript", type_qv_inp_button::OffScript, nullptr},
};

// Uses the general member handlers, since the button has no named properties of its own here, only
// the four methods in the table.
int type_qv_inp_button::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_inp_button", typeNumber, qv::GetMember, qv::SetMember,
                            _functions, 4);
}

// The four button methods differ only in the member pointer they pass on. DownScript("Jump") ends
// as a call of the button's DownScript with that text, and a missing or non-string parameter gives
// GM_EXCEPTION from ButtonScript.
int type_qv_inp_button::DownScript(gmThread* thread) {
    return ButtonScript(thread, &qv_inp_button::DownScript);
}

int type_qv_inp_button::UpScript(gmThread* thread) {
    return ButtonScript(thread, &qv_inp_button::UpScript);
}

int type_qv_inp_button::OnScript(gmThread* thread) {
    return ButtonScript(thread, &qv_inp_button::OnScript);
}

int type_qv_inp_button::OffScript(gmThread* thread) {
    return ButtonScript(thread, &qv_inp_button::OffScript);
}

// ---- qv_inp_keyboard ----

gmFunctionEntry const type_qv_inp_keyboard::_functions[2] = {
    {"Key", type_qv_inp_keyboard::Key, nullptr},
    {"PhraseChangedScript", type_qv_inp_keyboard::PhraseChangedScript, nullptr},
};

int type_qv_inp_keyboard::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_inp_keyboard", typeNumber, OpGetDot, OpSetDot,
                            _functions, 2);
}

// The validity flag is turned into 1 or 0, so scripts test it as an integer. PhraseValid and
// PhraseInt are separate reads: fetching the number does not tell the script whether the phrase
// was valid.
void type_qv_inp_keyboard::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Phrase"): return read.String(read.As<qv_inp_keyboard>()->Phrase());
    case qv::KeyHash("PhraseType"): return read.Int(read.As<qv_inp_keyboard>()->PhraseType());
    case qv::KeyHash("RecordPhrase"): return read.Int(read.As<qv_inp_keyboard>()->RecordPhrase());
    case qv::KeyHash("PhraseValid"):
        return read.Int(read.As<qv_inp_keyboard>()->PhraseValid() ? 1 : 0);
    case qv::KeyHash("PhraseInt"): return read.Int(read.As<qv_inp_keyboard>()->PhraseInt());
    default: return read.Standard();
    }
}

// Three of the five names that can be read can also be written; PhraseValid and PhraseInt are
// refused.
void type_qv_inp_keyboard::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_string phrase;
    int value;
    switch (write.Key()) {
    case qv::KeyHash("Phrase"):
        if (write.String("Phrase", phrase)) {
            char const* text = phrase;
            // The string may convert to a null pointer. The replacement makes sure that the
            // keyboard gets a pointer to real text from here, and such a write clears the phrase.
            write.As<qv_inp_keyboard>()->Phrase(text ? text : "");
        }
        return;
    case qv::KeyHash("PhraseType"):
        if (write.Int("PhraseType", value)) write.As<qv_inp_keyboard>()->PhraseType(value);
        return;
    case qv::KeyHash("RecordPhrase"):
        if (write.Int("RecordPhrase", value)) write.As<qv_inp_keyboard>()->RecordPhrase(value);
        return;
    case qv::KeyHash("PhraseValid"):
    case qv::KeyHash("PhraseInt"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// Two kinds of failure look different to a script: a missing or non-numeric index raises an
// exception, while an index for which the keyboard has no key is a normal call that returns null.
// Scripts should test the result before using it.
int type_qv_inp_keyboard::Key(gmThread* thread) {
    qv_inp_keyboard* keyboard = qv::Self<qv_inp_keyboard>(thread);
    int index;
    if (!keyboard || !qv::NeedParams(thread, 1) || !IndexParam(thread, index))
        return GM_EXCEPTION;
    PushObject(thread, keyboard->Key(index));
    return GM_OK;
}

// Stores the name of a script function, as the button methods do, so it expects a string and not a
// function object.
int type_qv_inp_keyboard::PhraseChangedScript(gmThread* thread) {
    qv_inp_keyboard* keyboard = qv::Self<qv_inp_keyboard>(thread);
    gmStringObject* name;
    if (!keyboard || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, name))
        return GM_EXCEPTION;
    keyboard->PhraseChangedScript(qv::Text(name));
    return GM_OK;
}

// ---- qv_inp_mouse ----

gmFunctionEntry const type_qv_inp_mouse::_functions[4] = {
    {"Button", type_qv_inp_mouse::Button, nullptr},
    {"NearestPointFromEntity", type_qv_inp_mouse::NearestPointFromEntity, nullptr},
    {"WheelUpScript", type_qv_inp_mouse::WheelUpScript, nullptr},
    {"WheelDownScript", type_qv_inp_mouse::WheelDownScript, nullptr},
};

// The count 4 covers the button lookup, the nearest point and the two wheel handlers, and must
// follow the table.
int type_qv_inp_mouse::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_inp_mouse", typeNumber, OpGetDot, OpSetDot,
                            _functions, 4);
}

void type_qv_inp_mouse::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Position"): return read.Vector(read.As<qv_inp_mouse>()->Position());
    case qv::KeyHash("Velocity"): return read.Vector(read.As<qv_inp_mouse>()->Velocity());
    case qv::KeyHash("Visible"): return read.Int(read.As<qv_inp_mouse>()->Visible() ? 1 : 0);
    case qv::KeyHash("TargetCamera"): return read.Object(read.As<qv_inp_mouse>()->TargetCamera());
    // The script name differs from the engine's here: PointerTarget is answered by TargetObject().
    // Search for both when changing either.
    case qv::KeyHash("PointerTarget"): return read.Object(read.As<qv_inp_mouse>()->TargetObject());
    default: return read.Standard();
    }
}

// Visible is the one writable name. Any non-zero integer counts as true, so 5 shows the pointer
// just as 1 does, and OpGetDot reports the state as 1 or 0.
void type_qv_inp_mouse::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    int visible;
    switch (write.Key()) {
    case qv::KeyHash("Visible"):
        if (write.Int("Visible", visible)) write.As<qv_inp_mouse>()->Visible(visible != 0);
        return;
    case qv::KeyHash("Position"):
    case qv::KeyHash("Velocity"):
    case qv::KeyHash("TargetCamera"):
    case qv::KeyHash("PointerTarget"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// Follows the same path as the keyboard's Key: IndexParam reads the index, the device looks it up,
// and PushObject turns a missing button into null.
int type_qv_inp_mouse::Button(gmThread* thread) {
    qv_inp_mouse* mouse = qv::Self<qv_inp_mouse>(thread);
    int index;
    if (!mouse || !qv::NeedParams(thread, 1) || !IndexParam(thread, index)) return GM_EXCEPTION;
    PushObject(thread, mouse->Button(index));
    return GM_OK;
}

int type_qv_inp_mouse::NearestPointFromEntity(gmThread* thread) {
    qv_inp_mouse* mouse = qv::Self<qv_inp_mouse>(thread);
    qv_scr_object* entity;
    // UserParam compares the type before it hands out the object. That check is what makes the
    // static_cast to qv_entity below valid, so the two must name the same type.
    if (!mouse || !qv::NeedParams(thread, 1) ||
        !qv::UserParam(thread, 0, qv_entity::typeID, entity))
        return GM_EXCEPTION;
    thread->PushUser(mouse->NearestPointFromEntity(static_cast<qv_entity*>(entity))->User());
    return GM_OK;
}

// Despite its name, it wants the function itself, which goes to WheelUpFunction; the button
// methods take a function's name instead.
int type_qv_inp_mouse::WheelUpScript(gmThread* thread) {
    return WheelScript(thread, &qv_inp_mouse::WheelUpFunction);
}

// The counterpart for the other direction. The two handlers are stored by separate calls, so
// setting one does not touch the other.
int type_qv_inp_mouse::WheelDownScript(gmThread* thread) {
    return WheelScript(thread, &qv_inp_mouse::WheelDownFunction);
}

// ---- qv_inp_stick ----

int type_qv_inp_stick::Init(gmMachine* machine) {
    // The stick has no methods, hence the null table with count 0; everything goes through
    // Position.
    return qv::RegisterType(machine, "qv_inp_stick", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_inp_stick::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    // A plain comparison is enough for the single property; other names go to Standard().
    if (read.Key() == qv::KeyHash("Position"))
        read.Vector(read.As<qv_inp_stick>()->Position());
    else
        read.Standard();
}

// Only a vector: it is filtered like an accelerometer reading.
void type_qv_inp_stick::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    if (write.Key() == qv::KeyHash("Position")) {
        // Filled by VectorOnly and passed on only when that succeeds, so a table of numbers does
        // not reach the stick. As the stick filters what it is given, a read after a write need
        // not return the same vector.
        qv_vector raw;
        if (write.VectorOnly("Position", raw)) write.As<qv_inp_stick>()->Position(raw);
    } else {
        write.Standard();
    }
}
