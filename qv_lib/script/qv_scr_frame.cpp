/*
 * Turns script member accesses and method calls into typed work on engine objects. An operator
 * handler builds a member_read or member_write over the machine's operands, which finds the object
 * and the key's hash; the handler answers its own keys and leaves the rest to Standard, which ends
 * in the object's script table. Script methods instead pass through Self, NeedParams and the
 * parameter checks before they touch the engine. Both paths find their object through ObjectOf and
 * write their messages to the machine's log. RegisterType ties a type's handlers and methods to
 * its number.
 */
#include "script/qv_scr_frame.h"

#include "core/qv_scr_object.h"
#include "core/qv_vector.h"
#include "script/qv_scr_types.h"

namespace qv {

namespace {

// Gives the log's %s a real string even when the object or its name is missing.
char const* NameText(qv_scr_object* object) {
    if (!object) return "";
    char const* name = object->Name();
    return name ? name : "";
}

// Every member read and write starts here, so the value is read in place rather than through
// the machine's out-of-line accessors.
unsigned int KeyOf(gmVariable const& key) {
    // A key that is not a string, as in object[3], gets hash 0; the key itself stays in the
    // operands, so Standard can still use it on the script table.
    return key.m_type == GM_STRING ? static_cast<gmStringObject*>(key.m_value.m_ref)->GetHash() : 0;
}

// A table entry as a number: floats as they are, ints converted, anything else 0.
float Entry(gmTableObject* table, int key) {
    gmVariable value = table->Get(key);
    return value.IsNumber() ? value.GetFloatSafe() : 0.0f;
}

// A table of exactly `count` entries at keys 0 to count-1; another count logs and fails.
bool TableNumbers(gmMachine* machine, gmTableObject* table, int count, float* out) {
    // Only the number of entries is tested, not their keys: values 5, 6, 7 at keys 1 to 3 pass the
    // count but read as 0, 5, 6, because key 0 is missing. On a wrong count `out` is left
    // untouched.
    if (table->Count() != count) {
        machine->GetLog().LogEntry("wrong number of value(s)");
        return false;
    }
    for (int i = 0; i < count; ++i) out[i] = Entry(table, i);
    return true;
}

}  // namespace

qv_scr_object* ObjectOf(gmVariable const& value, int type) {
    // The member constructors pass the value's own type, so the second test cannot fail for them;
    // the first one is what keeps an int or a table from being read as a user object.
    if (type < GM_USER || value.m_type != type) return nullptr;
    return static_cast<qv_scr_object*>(static_cast<gmUserObject*>(value.m_value.m_ref)->m_user);
}

gmUserObject* NewVector(qv_vector const& value) { return (new qv_vector(value))->User(); }

gmUserObject* NewVector(float x, float y, float z, float w) {
    return (new qv_vector(x, y, z, w))->User();
}

qv_string Text(gmStringObject* text) {
    // The length is passed along, so the text is not cut at a zero character inside it.
    return text ? qv_string(text->GetString(), text->GetLength()) : qv_string("");
}

// ---- reads ----

member_read::member_read(gmThread* thread, gmVariable* operands)
    : m_machine(thread->GetMachine()), m_operands(operands),
      m_object(ObjectOf(operands[0], operands[0].m_type)), m_hash(KeyOf(operands[1])) {
    // The result shares its slot with the object, so without the Nullify a failed read would give
    // the script the object itself.
    if (!m_object) {
        m_machine->GetLog().LogEntry("Pointer is NULL");
        operands[0].Nullify();
    }
}

void member_read::String(char const* text) {
    m_operands[0].SetString(m_machine->AllocStringObject(text ? text : ""));
}

void member_read::String(qv_string const& text) {
    m_operands[0].SetString(m_machine->AllocStringObject(
        text.Size() > 0 ? (char const*)text : "", int(text.Size())));
}

void member_read::Object(qv_scr_object* object) {
    if (object)
        m_operands[0].SetUser(object->User());
    else
        m_operands[0].Nullify();
}

// The script gets a copy, so changing it does not change the engine's vector.
void member_read::Vector(qv_vector const& value) { m_operands[0].SetUser(NewVector(value)); }

void member_read::Vector(qv_vector* owned) {
    if (owned)
        m_operands[0].SetUser(owned->User());
    else
        m_operands[0].Nullify();
}

void member_read::Table(gmTableObject* table) { m_operands[0].SetTable(table); }

void member_read::Function(gmFunctionObject* function) { m_operands[0].SetFunction(function); }

void member_read::Standard() {
    switch (m_hash) {
    case KeyHash("Name"):
        // An unnamed object reads null here, where String would have given "".
        if (m_object->Name().Size() > 0)
            String(m_object->Name());
        else
            Null();
        return;
    case KeyHash("Update"):
        Function(m_object->UpdateFunction());
        return;
    default:
        // The script table is read with the original key, not its hash, so keys of other kinds
        // work too. A field stored under a method's name is found first and hides the method.
        m_operands[0] = m_object->GetVariable(m_operands[1]);
        return;
    }
}

// ---- writes ----

member_write::member_write(gmThread* thread, gmVariable* operands)
    : m_machine(thread->GetMachine()), m_operands(operands),
      m_object(ObjectOf(operands[0], operands[0].m_type)), m_hash(KeyOf(operands[2])) {
    // Unlike a read, a write has no result to clear. Its key sits in operands[2], as operands[1]
    // holds the value.
    if (!m_object) m_machine->GetLog().LogEntry("Pointer is NULL");
}

void member_write::BadParameter(char const* property) {
    m_machine->GetLog().LogEntry("Bad parameter for %s on %s %s", property,
                                 m_machine->GetTypeName(m_operands[0].m_type),
                                 NameText(m_object));
}

void member_write::NotSettable() { m_machine->GetLog().LogEntry("Property not settable"); }

bool member_write::Int(char const* property, int& out) {
    gmVariable const& value = Value();
    // 3 gives 3, null gives 0, and 2.5 is refused with `out` unchanged.
    if (value.IsInt() || value.IsNull()) {
        out = value.GetIntSafe();
        return true;
    }
    BadParameter(property);
    return false;
}

bool member_write::Float(char const* property, float& out) {
    // Null is no number, so it is refused here although Int takes it as 0.
    if (Value().IsNumber()) {
        out = Value().GetFloatSafe();
        return true;
    }
    BadParameter(property);
    return false;
}

bool member_write::String(char const* property, qv_string& out) {
    // An empty string is still a string object, so it passes and gives an empty text.
    if (gmStringObject* text = Value().GetStringObjectSafe()) {
        out = Text(text);
        return true;
    }
    BadParameter(property);
    return false;
}

bool member_write::Object(char const* property, int type, qv_scr_object*& out) {
    // On a refusal `out` is null, where the number and text takers leave it unchanged.
    out = ObjectOf(Value(), type);
    if (out) return true;
    BadParameter(property);
    return false;
}

bool member_write::Vector(qv_vector& out) {
    if (qv_vector* vector = static_cast<qv_vector*>(ObjectOf(Value(), qv_vector::typeID))) {
        // The fourth component is dropped: a vector of (1, 2, 3, 1) arrives as (1, 2, 3, 0).
        out.Set(vector->x(), vector->y(), vector->z(), 0);
        return true;
    }
    // The entries are gathered here first, so a table of the wrong size leaves `out` unchanged.
    float v[3];
    if (gmTableObject* table = Value().GetTableObjectSafe()) {
        if (!TableNumbers(m_machine, table, 3, v)) return false;
        out.Set(v[0], v[1], v[2], 0);
        return true;
    }
    return false;
}

bool member_write::Colour(qv_vector& out) {
    if (qv_vector* vector = static_cast<qv_vector*>(ObjectOf(Value(), qv_vector::typeID))) {
        // All four components are copied, so the vector's w becomes the alpha. A table needs its
        // fourth entry too: three entries are refused, not completed.
        out.Set(*vector);
        return true;
    }
    float v[4];
    if (gmTableObject* table = Value().GetTableObjectSafe()) {
        if (!TableNumbers(m_machine, table, 4, v)) return false;
        out.Set(v[0], v[1], v[2], v[3]);
        return true;
    }
    return false;
}

bool member_write::Numbers(int count, float* out) {
    gmTableObject* table = Value().GetTableObjectSafe();
    return table && TableNumbers(m_machine, table, count, out);
}

bool member_write::VectorOnly(char const* property, qv_vector& out) {
    if (qv_vector* vector = static_cast<qv_vector*>(ObjectOf(Value(), qv_vector::typeID))) {
        out.Set(*vector);
        return true;
    }
    BadParameter(property);
    return false;
}

void member_write::Standard(int (*rename)(gmMachine* machine, qv_scr_object* object,
                                          qv_string const& name)) {
    gmVariable const& value = Value();
    switch (m_hash) {
    case KeyHash("Name"):
        if (gmStringObject* text = value.GetStringObjectSafe()) {
            // The result of `rename` is not used, so a renaming that fails has to report it by
            // itself.
            if (rename)
                rename(m_machine, m_object, Text(text));
            else
                m_object->Name(Text(text));
        } else {
            m_machine->GetLog().LogEntry("Name require a string");
        }
        return;
    case KeyHash("Update"):
        // The order decides the meaning: a function is taken directly, a string as a function's
        // name, and null or an int of whatever value clears the update. Anything else is logged
        // and the present one stays. The cast in the clearing branch chooses between the two
        // UpdateFunc overloads, which a bare nullptr would leave ambiguous.
        if (gmFunctionObject* function = value.GetFunctionObjectSafe())
            m_object->UpdateFunc(function);
        else if (gmStringObject* name = value.GetStringObjectSafe())
            m_object->UpdateFunc(name);
        else if (value.IsNull() || value.IsInt())
            m_object->UpdateFunc(static_cast<gmFunctionObject*>(nullptr));
        else
            m_machine->GetLog().LogEntry("Update require a function");
        return;
    default:
        // SetVariable takes the key first and the value second, the reverse of their order in the
        // operands.
        m_object->SetVariable(m_operands[2], m_operands[1]);
        return;
    }
}

// ---- methods ----

// A method value called on another type (kept in a variable, say) finds no object of its own.
qv_scr_object* Self(gmThread* thread, int type) {
    qv_scr_object* object = ObjectOf(*thread->GetThis(), type);
    if (!object) thread->GetMachine()->GetLog().LogEntry("Pointer is NULL");
    return object;
}

bool NeedParams(gmThread* thread, int count) {
    // Only too few parameters fail; surplus ones are accepted and ignored.
    if (thread->GetNumParams() >= count) return true;
    thread->GetMachine()->GetLog().LogEntry("expecting %d param(s)", count);
    return false;
}

namespace {

// Returns false so that a check can log and fail in one expression. The index counts from 0, so
// "param 0" is the first argument.
bool Refuse(gmThread* thread, int index, char const* kind) {
    thread->GetMachine()->GetLog().LogEntry("expecting param %d as %s", index, kind);
    return false;
}

}  // namespace

bool IntParam(gmThread* thread, int index, int& out) {
    // Stricter than a member write: null is refused here, not taken as 0.
    if (thread->ParamType(index) != GM_INT) return Refuse(thread, index, "int");
    out = thread->ParamInt(index);
    return true;
}

bool FloatParam(gmThread* thread, int index, float& out) {
    if (thread->ParamType(index) != GM_FLOAT) return Refuse(thread, index, "float");
    out = thread->ParamFloat(index);
    return true;
}

bool NumberParam(gmThread* thread, int index, float& out) {
    if (!thread->Param(index).IsNumber()) return Refuse(thread, index, "float or int");
    out = thread->ParamFloat(index);
    return true;
}

bool NumberParams(gmThread* thread, int count, float* out) {
    if (!NeedParams(thread, count)) return false;
    // Stops at the first bad parameter with the earlier ones already written: (1, "a", 3) sets
    // out[0] only, so `out` is usable only after true.
    for (int i = 0; i < count; ++i)
        if (!NumberParam(thread, i, out[i])) return false;
    return true;
}

bool StringParam(gmThread* thread, int index, gmStringObject*& out) {
    out = thread->ParamStringObject(index);
    // The pointer itself is the test, so an empty string passes, and `out` is null after a
    // refusal.
    return out || Refuse(thread, index, "string");
}

bool TableParam(gmThread* thread, int index, gmTableObject*& out) {
    out = thread->ParamTable(index);
    return out || Refuse(thread, index, "table");
}

bool FunctionParam(gmThread* thread, int index, gmFunctionObject*& out) {
    out = thread->ParamFunction(index);
    return out || Refuse(thread, index, "function");
}

bool UserParam(gmThread* thread, int index, int type, qv_scr_object*& out) {
    // Two failures are kept apart: a value of another type is reported by its type number, while
    // one of the right type whose engine object is gone logs "Pointer is NULL".
    if (thread->ParamType(index) != type) {
        thread->GetMachine()->GetLog().LogEntry("expecting param %d as user type %d", index,
                                                type);
        return false;
    }
    out = ObjectOf(thread->Param(index), type);
    if (!out) thread->GetMachine()->GetLog().LogEntry("Pointer is NULL");
    return out != nullptr;
}

// ---- registration ----

int RegisterType(gmMachine* machine, char const* name, int number, gmOperatorFunction getDot,
                 gmOperatorFunction setDot, gmFunctionEntry const* functions, int count) {
    // The new type's number is only returned; the calls below use the fixed `number`. If the two
    // differ, the handlers end up on another type, so the caller has to compare them.
    int assigned = machine->CreateUserType(name);
    machine->RegisterTypeOperator(number, O_GETDOT, nullptr, getDot);
    machine->RegisterTypeOperator(number, O_SETDOT, nullptr, setDot);
    if (functions && count > 0) machine->RegisterTypeLibrary(number, functions, count);
    machine->RegisterUserCallbacks(number, TraceNothing, DestructNothing);
    return assigned;
}

}  // namespace qv
