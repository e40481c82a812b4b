// Script types of vectors and matrices, the two kinds that scripts own: every vector a script
// sees is a new one from the vector pool, wrapped in a user object nobody holds, and the
// collector's destruct gives it back to the pool (a matrix is deleted). Their trace marks the
// script table, which no engine hold keeps for them. The global "Vector" makes vectors, and the
// four arithmetic operators compute with them.
#include "script/qv_scr_types.h"

#include "core/qv_vector.h"
#include "script/qv_matrix.h"

namespace {

// Null means the value is not a vector, which is how Compute tells its operands apart.
qv_vector* VectorOf(gmVariable const& value) {
    return static_cast<qv_vector*>(qv::ObjectOf(value, qv_vector::typeID));
}

// Marks what only the object's user object keeps alive: its script table.
bool TraceTable(gmUserObject* user, gmGarbageCollector* gc, int& workDone) {
    // A user object without a script object has nothing to mark, but the work is counted all the
    // same.
    if (qv_scr_object* object = qv::ScriptObject(user)) gc->Mark(object->ExistingTable());
    workDone += 2;
    return true;
}

// The values index kUndefined, so both lists must keep the same order, and a new operation needs
// an entry in each.
enum class arithmetic { kAdd, kSub, kMul, kDiv };

char const* const kUndefined[] = {
    "operator add undefined for type qv_vector and %s",
    "operator sub undefined for type qv_vector and %s",
    "operator mul undefined for type qv_vector and %s",
    "operator div undefined for type qv_vector and %s",
};

// V is the first operand when it is a vector, otherwise the second; O is the other one. An
// operation that does not apply logs its message and leaves operand 0 as the result.
void Compute(gmThread* thread, gmVariable* operands, arithmetic op) {
    // With two vectors the first one is v. For 2 * vector, operand 0 is a number, so v comes from
    // operand 1 and other is the 2.
    bool vectorFirst = VectorOf(operands[0]) != nullptr;
    qv_vector* v = VectorOf(operands[vectorFirst ? 0 : 1]);
    gmVariable const& other = operands[vectorFirst ? 1 : 0];
    qv_vector* o = VectorOf(other);
    bool number = other.IsNumber();
    // Read before the type is known, so s counts only where number is true.
    float s = other.GetFloatSafe();
    gmUserObject* result = nullptr;
    if (v) {
        switch (op) {
        case arithmetic::kAdd:
            // Both operands must be vectors. In vector + 1, o is null, and in 1 + vector the
            // vector is not first, so both end in the log message below.
            if (vectorFirst && o) result = qv::NewVector(*v + *o);
            break;
        case arithmetic::kSub:
            if (vectorFirst && o) result = qv::NewVector(*v - *o);
            break;
        case arithmetic::kMul:
            // A number scales the vector from either side, because v and other are already sorted
            // out. Two vectors go through the product of their Bullet() values instead.
            if (number)
                result = qv::NewVector(*v * s);
            else if (o)
                result = qv::NewVector(qv_vector(v->Bullet() * o->Bullet()));
            break;
        case arithmetic::kDiv:
            if (number) result = qv::NewVector(*v / s);
            break;
        }
    }
    // Operand 0 is an input as well as the place of the result, so it is replaced only after the
    // switch has read both operands.
    if (result) {
        operands[0].SetUser(result);
        return;
    }
    gmMachine* machine = thread->GetMachine();
    // The placeholder gets the type name of the other operand: for vector + 1 that is the
    // number's. When neither operand is a vector, other is operand 0, so its type is the one
    // named.
    machine->GetLog().LogEntry(kUndefined[int(op)], machine->GetTypeName(other.m_type));
}

}  // namespace

// ---- qv_vector ----

gmFunctionEntry const type_qv_vector::_functions[1] = {
    {"Dot", type_qv_vector::Dot, nullptr},
};

gmFunctionEntry const type_qv_vector::_constructorFunction[1] = {
    {"Vector", type_qv_vector::Constructor, nullptr},
};

// The type is created first, because the operators, the Dot function and the collector callbacks
// are attached to it. The constructor is registered apart from the type, as a global function.
int type_qv_vector::Init(gmMachine* machine) {
    int number = machine->CreateUserType("qv_vector");
    machine->RegisterTypeOperator(typeNumber, O_GETDOT, nullptr, OpGetDot);
    machine->RegisterTypeOperator(typeNumber, O_SETDOT, nullptr, OpSetDot);
    machine->RegisterTypeOperator(typeNumber, O_ADD, nullptr, OpAdd);
    machine->RegisterTypeOperator(typeNumber, O_SUB, nullptr, OpSub);
    machine->RegisterTypeOperator(typeNumber, O_MUL, nullptr, OpMul);
    machine->RegisterTypeOperator(typeNumber, O_DIV, nullptr, OpDiv);
    machine->RegisterTypeLibrary(typeNumber, _functions, 1);
    machine->RegisterLibrary(_constructorFunction, 1);
    // These callbacks tie the vector's life to its user object: the trace keeps the script table
    // reachable while the object is, and the destruct frees the vector once it is not.
    machine->RegisterUserCallbacks(typeNumber, GCTrace, GCDestruct);
    machine->SetUserTypeExternalSize(typeNumber, int(qv_vector::pool.BlockSize()));
    return number;
}

// Every vector is one the bindings made, so the object is always a qv_vector.
void type_qv_vector::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    // A null here ends the read before any member is looked up, so the cases below can use v
    // freely.
    qv_vector* v = read.As<qv_vector>();
    if (!v) return;
    // Members are matched by a hash worked out at compile time, as case labels require. Two names
    // with the same hash would not compile.
    switch (read.Key()) {
    case qv::KeyHash("X"): return read.Float(v->x());
    case qv::KeyHash("Y"): return read.Float(v->y());
    case qv::KeyHash("Z"): return read.Float(v->z());
    case qv::KeyHash("W"): return read.Float(v->w());
    case qv::KeyHash("Length"): return read.Float(v->Length());
    default: return read.Standard();
    }
}

void type_qv_vector::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    qv_vector* v = write.As<qv_vector>();
    if (!v) return;
    // Has no value until write.Float returns true, so each case reads it only inside its if. When
    // the call returns false the vector stays as it was.
    float f;
    switch (write.Key()) {
    case qv::KeyHash("X"):
        // Set takes all four components at once, so the three that do not change are passed back
        // as they are.
        if (write.Float("X", f)) v->Set(f, v->y(), v->z(), v->w());
        return;
    case qv::KeyHash("Y"):
        if (write.Float("Y", f)) v->Set(v->x(), f, v->z(), v->w());
        return;
    case qv::KeyHash("Z"):
        if (write.Float("Z", f)) v->Set(v->x(), v->y(), f, v->w());
        return;
    case qv::KeyHash("W"):
        if (write.Float("W", f)) v->Set(v->x(), v->y(), v->z(), f);
        return;
    case qv::KeyHash("Length"):
        if (write.Float("Length", f)) v->Length(f);
        return;
    default: return write.Standard();
    }
}

void type_qv_vector::OpAdd(gmThread* thread, gmVariable* operands) {
    Compute(thread, operands, arithmetic::kAdd);
}

void type_qv_vector::OpSub(gmThread* thread, gmVariable* operands) {
    Compute(thread, operands, arithmetic::kSub);
}

void type_qv_vector::OpMul(gmThread* thread, gmVariable* operands) {
    Compute(thread, operands, arithmetic::kMul);
}

void type_qv_vector::OpDiv(gmThread* thread, gmVariable* operands) {
    Compute(thread, operands, arithmetic::kDiv);
}

// Vector() gives (0, 0, 0, 0), Vector(1, 2, 3) gives (1, 2, 3, 0) and Vector(v) copies v. Two
// parameters, or more than four, are logged and raise a script exception.
int type_qv_vector::Constructor(gmThread* thread) {
    int count = thread->GetNumParams();
    float c[4] = {0, 0, 0, 0};
    switch (count) {
    case 0:
        break;
    case 1: {
        qv_scr_object* from;
        // The parameter is checked against the vector type first; the static_cast below relies on
        // that.
        if (!qv::UserParam(thread, 0, typeNumber, from)) return GM_EXCEPTION;
        thread->PushUser(qv::NewVector(*static_cast<qv_vector*>(from)));
        return GM_OK;
    }
    case 3:
    case 4:
        for (int i = 0; i < count; ++i)
            if (!qv::NumberParam(thread, i, c[i])) return GM_EXCEPTION;
        break;
    default:
        thread->GetMachine()->GetLog().LogEntry("no constructor with %d parameter(s)", count);
        return GM_EXCEPTION;
    }
    thread->PushUser(qv::NewVector(c[0], c[1], c[2], c[3]));
    return GM_OK;
}

int type_qv_vector::Dot(gmThread* thread) {
    qv_vector* v = qv::Self<qv_vector>(thread);
    qv_scr_object* other;
    // The checks stop at the first failure, so other is read only after UserParam has set it and
    // confirmed its type.
    if (!v || !qv::NeedParams(thread, 1) || !qv::UserParam(thread, 0, typeNumber, other))
        return GM_EXCEPTION;
    thread->PushFloat(v->Dot(*static_cast<qv_vector*>(other)));
    return GM_OK;
}

bool type_qv_vector::GCTrace(gmMachine*, gmUserObject* user, gmGarbageCollector* gc, int,
                             int& workDone) {
    return TraceTable(user, gc, workDone);
}

void type_qv_vector::GCDestruct(gmMachine*, gmUserObject* user) {
    // The pointer is fetched before m_user is cleared, and m_user is cleared before the delete, so
    // the user object is not left pointing at freed memory.
    qv_vector* vector = static_cast<qv_vector*>(qv::ScriptObject(user));
    user->m_user = nullptr;
    delete vector;
}

// ---- qv_matrix ----

int type_qv_matrix::Init(gmMachine* machine) {
    // Unlike the vector type, this one registers no arithmetic, no functions and no constructor,
    // just member access and the collector callbacks.
    int number = machine->CreateUserType("qv_matrix");
    machine->RegisterTypeOperator(typeNumber, O_GETDOT, nullptr, OpGetDot);
    machine->RegisterTypeOperator(typeNumber, O_SETDOT, nullptr, OpSetDot);
    machine->RegisterUserCallbacks(typeNumber, GCTrace, GCDestruct);
    return number;
}

void type_qv_matrix::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    // No member name is handled here, so every key goes to the standard lookup, provided there is
    // an object.
    if (read.Object()) read.Standard();
}

void type_qv_matrix::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (write.Object()) write.Standard();
}

bool type_qv_matrix::GCTrace(gmMachine*, gmUserObject* user, gmGarbageCollector* gc, int,
                             int& workDone) {
    return TraceTable(user, gc, workDone);
}

void type_qv_matrix::GCDestruct(gmMachine*, gmUserObject* user) {
    // Same order as for a vector: fetch the pointer, clear the user object, then delete.
    qv_matrix* matrix = static_cast<qv_matrix*>(qv::ScriptObject(user));
    user->m_user = nullptr;
    delete matrix;
}
