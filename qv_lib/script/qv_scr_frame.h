#pragma once
// The frame every engine script type's handlers stand on: a member read or write of one object
// (keys matched by their precomputed hash, values converted by kind, refusals logged in the
// script machine's log and never raised), the standard keys "Name" and "Update" with the
// fallback to the object's script table, and the checks of script methods (each refusal logged
// and raised). The standard keys need nothing but the script object, so handlers cast it to its
// engine class only for the type's own properties. Nothing here is kept between calls; used on
// the thread that runs the machine.

#include <gmMachine.h>

#include "core/qv_string.h"

class qv_scr_object;
class qv_vector;

namespace qv {

// The engine object behind a value of exactly that user type; null when the value is of another
// type or its engine object was deleted.
qv_scr_object* ObjectOf(gmVariable const& value, int type);

// A new collector-owned vector wrapped in its one user object (not held by the engine).
gmUserObject* NewVector(qv_vector const& value);
gmUserObject* NewVector(float x, float y, float z, float w);

// A member read, operands[0] the object and operands[1] the key; the result replaces
// operands[0]. A deleted object logs "Pointer is NULL" and reads null.
class member_read {
public:
    member_read(gmThread* thread, gmVariable* operands);

    qv_scr_object* Object() const { return m_object; }
    // The object as its engine class, for the type's own properties.
    template <class T> T* As() const { return static_cast<T*>(m_object); }
    unsigned int Key() const { return m_hash; }
    gmMachine* Machine() const { return m_machine; }

    void Null() { m_operands[0].Nullify(); }
    void Int(int value) { m_operands[0].SetInt(value); }
    void Float(float value) { m_operands[0].SetFloat(value); }
    // A new string; an empty or missing text reads as "" (only "Name" reads empty as null).
    void String(char const* text);
    void String(qv_string const& text);
    // The object's one user object; null when there is no object.
    void Object(qv_scr_object* object);
    void Vector(qv_vector const& value);
    // Takes a vector that the engine made for this read: it becomes the script's.
    void Vector(qv_vector* owned);
    void Table(gmTableObject* table);
    void Function(gmFunctionObject* function);

    // "Name", "Update", then the object's script table (the machine then tries the methods).
    void Standard();

private:
    gmMachine* m_machine;
    gmVariable* m_operands;
    qv_scr_object* m_object;
    unsigned int m_hash;
};

// A member write, operands[0] the object, operands[1] the value, operands[2] the key. Each
// typed taker returns true with the converted value, or false after logging the refusal
// ("Bad parameter for <property> on <type> <object name>" unless said otherwise).
class member_write {
public:
    member_write(gmThread* thread, gmVariable* operands);

    qv_scr_object* Object() const { return m_object; }
    template <class T> T* As() const { return static_cast<T*>(m_object); }
    unsigned int Key() const { return m_hash; }
    gmVariable const& Value() const { return m_operands[1]; }
    gmMachine* Machine() const { return m_machine; }

    // An int; null counts as 0; a float is refused.
    bool Int(char const* property, int& out);
    // A float, or an int converted.
    bool Float(char const* property, float& out);
    bool String(char const* property, qv_string& out);
    // A user object of exactly that type whose engine object exists.
    bool Object(char const* property, int type, qv_scr_object*& out);
    // A qv_vector (x, y, z; w 0), or a table of exactly three entries at keys 0 to 2; a table
    // of another count logs "wrong number of value(s)", any other kind is ignored silently.
    bool Vector(qv_vector& out);
    // The same with four entries, into red, green, blue, alpha.
    bool Colour(qv_vector& out);
    // A table of exactly count numbers at keys 0 to count-1 (non-numbers read 0).
    bool Numbers(int count, float* out);
    // A qv_vector only: any other kind logs the Bad-parameter message.
    bool VectorOnly(char const* property, qv_vector& out);

    void NotSettable();
    void BadParameter(char const* property);
    // "Name" (renaming through `rename` when given), "Update", then the object's script table.
    void Standard(int (*rename)(gmMachine* machine, qv_scr_object* object,
                                qv_string const& name) = nullptr);

private:
    gmMachine* m_machine;
    gmVariable* m_operands;
    qv_scr_object* m_object;
    unsigned int m_hash;
};

// The checks of script methods, in their order: the object `this` is (exactly `type`, with an
// engine object, else "Pointer is NULL"), the parameter count ("expecting %d param(s)"), then
// each parameter's kind ("expecting param %d as ..."). Each failing check logs its message;
// the method then returns GM_EXCEPTION.
qv_scr_object* Self(gmThread* thread, int type);
template <class T> T* Self(gmThread* thread) {
    return static_cast<T*>(Self(thread, T::typeID));
}
bool NeedParams(gmThread* thread, int count);
bool IntParam(gmThread* thread, int index, int& out);
bool FloatParam(gmThread* thread, int index, float& out);
bool NumberParam(gmThread* thread, int index, float& out);
// The count needed, then parameters 0 to count-1, each a float or an int.
bool NumberParams(gmThread* thread, int count, float* out);
bool StringParam(gmThread* thread, int index, gmStringObject*& out);
bool TableParam(gmThread* thread, int index, gmTableObject*& out);
bool FunctionParam(gmThread* thread, int index, gmFunctionObject*& out);
bool UserParam(gmThread* thread, int index, int type, qv_scr_object*& out);

// The text of a string object as an engine string.
qv_string Text(gmStringObject* text);

// Standard registration of an engine-owned type: its user type under the class name, get-dot
// and set-dot, the method table when given, and the hooks that trace and destroy nothing
// (an engine-owned object's table is held by the engine, and the engine deletes its objects).
// Returns the number the machine assigned, which the caller compares with the fixed one.
int RegisterType(gmMachine* machine, char const* name, int number, gmOperatorFunction getDot,
                 gmOperatorFunction setDot, gmFunctionEntry const* functions, int count);

}  // namespace qv
