/*
 * Turns a resolved syntax tree into a library image: a code array, constant pool and optional
 * debug data per function, with string texts shared by the whole image. Generate compiles the root
 * into slot 0, and Function, Statement and ExprTo recurse through the tree, nested function
 * literals included. Parameters and locals hold the lowest registers; temporaries are taken and
 * given back like a stack above them. Forward jumps are emitted with offset 0 and patched once
 * their target is known. The first failure is recorded and stops further emission.
 */
#include "gmCodeGen.h"

#include "gmOpcodes.h"

#include <cstring>

namespace {

// Works because the register forms and the constant forms stand in the same order in the opcode
// list: the opcode two after GM_OP_ADD maps to the one two after GM_OP_ADDK. Reordering either
// group alone would emit wrong operations.
int KForm(int op) { return op - GM_OP_ADD + GM_OP_ADDK; }

// Whether a literal may stand as the constant operand of op's K form.
bool KOperand(int op, const gmAstNode* e)
{
    if (e->m_kind == GM_AST_INT || e->m_kind == GM_AST_FLOAT)
        return true;
    if (e->m_kind != GM_AST_STRING)
        return false;
    return op == GM_OP_ADD || (op >= GM_OP_LT && op <= GM_OP_NE);
}

// Decides a condition at compile time where it can. The results must agree with
// gmVariable::IsTrue: 0, 0.0 and null are false, and a string is true whatever its text. When it
// returns false, truth is left unset.
bool Literal(const gmAstNode* e, bool& truth)
{
    switch (e->m_kind)
    {
    case GM_AST_INT: truth = e->m_int != 0; return true;
    case GM_AST_FLOAT: truth = e->m_float != 0.0f; return true;
    case GM_AST_STRING: truth = true; return true;
    case GM_AST_NULL: truth = false; return true;
    default: return false;
    }
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

// Keeps only the first message and its line. Emit and PatchTo do nothing from then on, so the
// placeholder numbers returned by failing helpers never reach the code.
bool gmCodeGen::Fail(const char* message)
{
    if (!m_failed)
    {
        m_failed = true;
        m_error = message;
        m_errorLine = m_line;
    }
    return false;
}

bool gmCodeGen::Generate(gmAstNode* root, bool debug, gmLibImage& image)
{
    m_image = &image;
    m_debug = debug;
    image = gmLibImage();
    image.m_debug = debug;
    image.m_root = 0;
    Function(root);
    return !m_failed;
}

int gmCodeGen::String(const std::string& text)
{
    auto it = m_stringIndex.find(text);
    if (it != m_stringIndex.end())
        return it->second;
    int index = int(m_image->m_strings.size());
    m_image->m_strings.push_back(text);
    m_stringIndex.emplace(text, index);
    return index;
}

int gmCodeGen::Constant(uint8_t tag, uint32_t value)
{
    // The tag sits above the 32 value bits, so int 1065353216 and float 1.0, which share the same
    // bits, get separate entries.
    uint64_t key = (uint64_t(tag) << 32) | value;
    auto it = m_f->m_constIndex.find(key);
    if (it != m_f->m_constIndex.end())
        return it->second;
    int index = int(m_f->m_fn.m_constants.size());
    if (index >= int(kGmLibMaxConstants))
    {
        Fail("too many constants in one function");
        return 0;
    }
    m_f->m_fn.m_constants.push_back({ tag, value });
    m_f->m_constIndex.emplace(key, index);
    return index;
}

// Registers are handed out in rising order without gaps, which Call and Foreach rely on for their
// consecutive slots. The highest count reached, m_max, becomes the function's register count. When
// none are left the last valid number is returned, so callers can go on encoding after the
// failure.
int gmCodeGen::Alloc()
{
    int r = m_f->m_free;
    if (r >= kGmMaxRegisters)
    {
        Fail("expression too complex: out of registers");
        return kGmMaxRegisters - 1;
    }
    ++m_f->m_free;
    if (m_f->m_free > m_f->m_max)
        m_f->m_max = m_f->m_free;
    return r;
}

void gmCodeGen::Emit(uint32_t ins)
{
    if (m_failed)
        return;
    m_f->m_fn.m_code.push_back(ins);
    if (m_debug)
        m_f->m_fn.m_lines.push_back(uint32_t(m_line < 0 ? 0 : m_line));
}

size_t gmCodeGen::EmitJump(int op, int a)
{
    size_t at = Pc();
    Emit(op == GM_OP_JMP ? gmEncodeSAx(op, 0) : gmEncodeAsBx(op, a, 0));
    return at;
}

void gmCodeGen::PatchTo(size_t at, size_t target)
{
    if (m_failed)
        return;
    uint32_t& ins = m_f->m_fn.m_code[at];
    // Offsets count from the instruction after the jump: a jump at 10 to target 15 stores 4, and
    // one at 20 back to 12 stores -9.
    long long offset = (long long)target - (long long)at - 1;
    int op = gmInsOp(ins);
    if (gmOpTable[op].m_format == GM_FMT_SAX)
    {
        if (offset < kGmMinSAx || offset > kGmMaxSAx)
            Fail("function too large");
        else
            ins = gmEncodeSAx(op, int(offset));
    }
    else if (offset < kGmMinSBx || offset > kGmMaxSBx)
        Fail("block too large to jump over");
    else
        ins = gmEncodeAsBx(op, gmInsA(ins), int(offset));
}

void gmCodeGen::PatchHere(const std::vector<size_t>& jumps)
{
    for (size_t j : jumps)
        PatchTo(j, Pc());
}

// Compiles one function literal into its own image slot; returns that slot's index.
int gmCodeGen::Function(gmAstNode* fn)
{
    int index = int(m_image->m_functions.size());
    if (index >= int(kGmLibMaxFunctions))
    {
        Fail("too many functions");
        return 0;
    }
    // The slot is reserved before the body is compiled, so the root gets 0 and nested literals get
    // later numbers. The finished function is moved in by index at the end, because nested
    // literals may have grown the vector and moved its elements.
    m_image->m_functions.emplace_back();
    Func state;
    Func* outer = m_f;
    int outerLine = m_line;
    m_f = &state;
    m_line = fn->m_line;
    state.m_locals = fn->m_locals;
    state.m_free = state.m_max = fn->m_locals;
    // On a function node m_int carries the number of parameters.
    state.m_fn.m_params = uint16_t(fn->m_int);
    if (m_debug && fn->m_text)
        state.m_fn.m_name = uint32_t(String(*fn->m_text));
    if (m_debug)
        for (gmAstNode* p = fn->m_a; p; p = p->m_next)
            state.m_fn.m_locals.push_back({ uint32_t(String(*p->m_text)), p->m_res.m_reg, 0, 0 });

    Statement(fn->m_b);
    // The end of a body returns null; a body ending in its own return gets one more, never reached.
    Emit(gmEncodeABC(GM_OP_RETNULL, 0, 0, 0));
    state.m_fn.m_registers = uint16_t(state.m_max);
    for (gmLibLocal& l : state.m_fn.m_locals)
        l.m_endPc = uint32_t(state.m_fn.m_code.size());
    if (!m_failed)
        m_image->m_functions[size_t(index)] = std::move(state.m_fn);
    m_f = outer;
    m_line = outerLine;
    return index;
}

void gmCodeGen::LoadInt(int target, int32_t value)
{
    if (value >= kGmMinSBx && value <= kGmMaxSBx)
        Emit(gmEncodeAsBx(GM_OP_LOADINT, target, value));
    else
        Emit(gmEncodeABx(GM_OP_LOADK, target, Constant(GM_CONST_INT, uint32_t(value))));
}

// The instruction has room only for a small constant index. A higher one is first loaded into a
// temporary register and the register form is used, so functions with many constants still
// compile.
void gmCodeGen::GetDot(int target, int object, const std::string& name)
{
    int k = StringConstant(name);
    if (k <= kGmMaxKIndex8)
        Emit(gmEncodeABC(GM_OP_GETDOT, target, object, k));
    else
    {
        int save = m_f->m_free;
        int key = Alloc();
        Emit(gmEncodeABx(GM_OP_LOADK, key, k));
        Emit(gmEncodeABC(GM_OP_GETDOTR, target, object, key));
        FreeTo(save);
    }
}

void gmCodeGen::SetDot(int object, const std::string& name, int value)
{
    int k = StringConstant(name);
    if (k <= kGmMaxKIndex8)
        Emit(gmEncodeABC(GM_OP_SETDOT, object, k, value));
    else
    {
        int save = m_f->m_free;
        int key = Alloc();
        Emit(gmEncodeABx(GM_OP_LOADK, key, k));
        Emit(gmEncodeABC(GM_OP_SETDOTR, object, key, value));
        FreeTo(save);
    }
}

void gmCodeGen::ReadName(const gmNameRes& res, const std::string& name, int target)
{
    switch (res.m_kind)
    {
    case gmNameRes::LOCAL:
        if (res.m_reg != target)
            Emit(gmEncodeABC(GM_OP_MOVE, target, res.m_reg, 0));
        break;
    case gmNameRes::GLOBAL:
        Emit(gmEncodeABx(GM_OP_GETG, target, StringConstant(name)));
        break;
    case gmNameRes::MEMBER:
    {
        int save = m_f->m_free;
        int self = IsLocal(target) ? Alloc() : target;
        Emit(gmEncodeABC(GM_OP_GETTHIS, self, 0, 0));
        GetDot(target, self, name);
        FreeTo(save);
        break;
    }
    }
}

void gmCodeGen::WriteName(const gmNameRes& res, const std::string& name, int source)
{
    switch (res.m_kind)
    {
    case gmNameRes::LOCAL:
        if (res.m_reg != source)
            Emit(gmEncodeABC(GM_OP_MOVE, res.m_reg, source, 0));
        break;
    case gmNameRes::GLOBAL:
        Emit(gmEncodeABx(GM_OP_SETG, source, StringConstant(name)));
        break;
    case gmNameRes::MEMBER:
    {
        int save = m_f->m_free;
        int self = Alloc();
        Emit(gmEncodeABC(GM_OP_GETTHIS, self, 0, 0));
        SetDot(self, name, source);
        FreeTo(save);
        break;
    }
    }
}

// A local is returned in place, without a copy, so callers must not use the result as scratch
// space. This works because assignments are statements in this tree: a local cannot change while
// an expression that reads it is being computed. Other expressions take a temporary, which the
// caller frees.
int gmCodeGen::AnyReg(gmAstNode* e)
{
    if (e->m_kind == GM_AST_NAME && e->m_res.m_kind == gmNameRes::LOCAL)
        return e->m_res.m_reg;
    int r = Alloc();
    ExprTo(e, r);
    return r;
}

// The register holding the first operand of an operation into target: a local stays
// where it is; anything else is computed into target itself when target is a temporary
// (nothing else reads it before the operation writes it), so a long chain such as
// "a + b + c + ..." or "t.a.b.c" needs no register per level.
int gmCodeGen::Operand(gmAstNode* e, int target)
{
    // With x a local, "x = t.a + x" must not compute t.a into x, because the right operand still
    // needs the old x; AnyReg then uses a temporary.
    if (IsLocal(target) || (e->m_kind == GM_AST_NAME && e->m_res.m_kind == gmNameRes::LOCAL))
        return AnyReg(e);
    ExprTo(e, target);
    return target;
}

// target = left op right, with the constant form when right is a fitting literal.
void gmCodeGen::BinaryTo(int op, int target, int left, gmAstNode* right)
{
    if (KOperand(op, right))
    {
        int k;
        if (right->m_kind == GM_AST_INT)
            k = Constant(GM_CONST_INT, uint32_t(right->m_int));
        else if (right->m_kind == GM_AST_FLOAT)
            k = Constant(GM_CONST_FLOAT, FloatBits(right->m_float));
        else
            k = StringConstant(*right->m_text);
        if (k <= kGmMaxKIndex8)
        {
            Emit(gmEncodeABC(KForm(op), target, left, k));
            return;
        }
    }
    int save = m_f->m_free;
    int r = AnyReg(right);
    Emit(gmEncodeABC(op, target, left, r));
    FreeTo(save);
}

void gmCodeGen::ExprTo(gmAstNode* e, int target)
{
    if (m_failed)
        return;
    int save = m_f->m_free;
    At(e);
    switch (e->m_kind)
    {
    case GM_AST_INT: LoadInt(target, e->m_int); break;
    case GM_AST_FLOAT: Emit(gmEncodeABx(GM_OP_LOADK, target, Constant(GM_CONST_FLOAT, FloatBits(e->m_float)))); break;
    case GM_AST_STRING: Emit(gmEncodeABx(GM_OP_LOADK, target, StringConstant(*e->m_text))); break;
    case GM_AST_NULL: Emit(gmEncodeABC(GM_OP_LOADNULL, target, 0, 0)); break;
    case GM_AST_THIS: Emit(gmEncodeABC(GM_OP_GETTHIS, target, 0, 0)); break;
    case GM_AST_NAME: ReadName(e->m_res, *e->m_text, target); break;
    case GM_AST_FUNCTION:
    {
        int index = Function(e);
        At(e);
        Emit(gmEncodeABx(GM_OP_LOADK, target, Constant(GM_CONST_FUNCTION, uint32_t(index))));
        break;
    }
    case GM_AST_TABLE:
        // A table is made before its items are computed, so it must not land in a
        // local that an item still reads.
        if (IsLocal(target))
        {
            int t = Alloc();
            TableTo(e, t);
            Emit(gmEncodeABC(GM_OP_MOVE, target, t, 0));
        }
        else
            TableTo(e, target);
        break;
    case GM_AST_DOT:
    {
        int object = Operand(e->m_a, target);
        At(e);
        GetDot(target, object, *e->m_text);
        break;
    }
    case GM_AST_INDEX:
    {
        int object = Operand(e->m_a, target);
        int key = AnyReg(e->m_b);
        At(e);
        Emit(gmEncodeABC(GM_OP_GETIND, target, object, key));
        break;
    }
    case GM_AST_CALL:
    case GM_AST_METHOD:
        Call(e, target);
        break;
    case GM_AST_UNARY:
    {
        gmAstNode* a = e->m_a;
        // A negated literal is folded into one load. The subtraction is unsigned so that the
        // lowest int wraps to itself instead of overflowing: 0 - 2147483648 gives the bits of
        // -2147483648.
        if (e->m_op == GM_OP_NEG && a->m_kind == GM_AST_INT)
            LoadInt(target, int32_t(0u - uint32_t(a->m_int)));
        else if (e->m_op == GM_OP_NEG && a->m_kind == GM_AST_FLOAT)
            Emit(gmEncodeABx(GM_OP_LOADK, target, Constant(GM_CONST_FLOAT, FloatBits(-a->m_float))));
        else
        {
            int r = Operand(a, target);
            At(e);
            Emit(gmEncodeABC(e->m_op, target, r, 0));
        }
        break;
    }
    case GM_AST_BINARY:
    {
        int left = Operand(e->m_a, target);
        At(e);
        BinaryTo(e->m_op, target, left, e->m_b);
        break;
    }
    case GM_AST_ANDAND:
    case GM_AST_OROR:
    {
        // The result is int 1 or 0, not an operand's value. "a && b" becomes: jump to L if a is
        // false, jump to L if b is false, load 1, jump past the end, L: load 0. The target is
        // written only after both tests, so "x = x && y" reads the old x.
        std::vector<size_t> whenFalse = CondJump(e, false);
        At(e);
        LoadInt(target, 1);
        size_t over = EmitJump(GM_OP_JMP, 0);
        PatchHere(whenFalse);
        LoadInt(target, 0);
        PatchTo(over, Pc());
        break;
    }
    default:
        Fail("bad expression");
        break;
    }
    FreeTo(save);
}

void gmCodeGen::TableTo(gmAstNode* e, int target)
{
    int positional = 0, named = 0;
    for (gmAstNode* item = e->m_a; item; item = item->m_next)
        ++(item->m_text ? named : positional);
    // The counts are capped at 255 to fit their operands; a list of 300 values passes 255 and
    // still stores every item below.
    Emit(gmEncodeABC(GM_OP_NEWTABLE, target, positional > 255 ? 255 : positional, named > 255 ? 255 : named));
    int index = 0;
    for (gmAstNode* item = e->m_a; item && !m_failed; item = item->m_next)
    {
        int save = m_f->m_free;
        if (item->m_text)
        {
            int value = AnyReg(item->m_a);
            At(item);
            SetDot(target, *item->m_text, value);
        }
        else
        {
            int key = Alloc();
            LoadInt(key, index++);
            int value = AnyReg(item->m_a);
            At(item);
            Emit(gmEncodeABC(GM_OP_SETIND, target, key, value));
        }
        FreeTo(save);
    }
}

// R[base] = this, R[base+1] = function, arguments above; the result lands in R[base].
void gmCodeGen::Call(gmAstNode* e, int target)
{
    int save = m_f->m_free;
    // The call needs consecutive registers at the top of the stack. If target is the topmost
    // temporary it serves as base: target 4 with m_free 5 puts the function in 5 and arguments
    // from 6. For a local target 1 with m_free 5, base is 5 and the result is moved to 1
    // afterwards.
    int base = (target == save - 1 && !IsLocal(target)) ? target : Alloc();
    int function = Alloc();
    int thisCallKey = -1;
    gmAstNode* callee = e->m_a;
    gmAstNode* args;
    if (e->m_kind == GM_AST_METHOD)
    {
        // The object becomes this, while the function is read as an ordinary name and not looked
        // up in the object.
        ExprTo(e->m_a, base);
        ExprTo(e->m_b, function);
        args = e->m_c;
    }
    else
    {
        args = e->m_b;
        if (callee->m_kind == GM_AST_DOT)
        {
            ExprTo(callee->m_a, base);
            int k = StringConstant(*callee->m_text);
            // With a small enough index the lookup is left to THISCALL, which carries the member's
            // constant; the function register stays reserved but is not loaded here.
            if (k <= kGmMaxKIndex8)
                thisCallKey = k;
            else
            {
                At(callee);
                GetDot(function, base, *callee->m_text);
            }
        }
        else if (callee->m_kind == GM_AST_INDEX)
        {
            ExprTo(callee->m_a, base);
            int key = AnyReg(callee->m_b);
            At(callee);
            Emit(gmEncodeABC(GM_OP_GETIND, function, base, key));
            // The key's temporary is released so that the first argument lands directly above the
            // function.
            FreeTo(function + 1);
        }
        else
        {
            At(e);
            Emit(gmEncodeABC(GM_OP_GETTHIS, base, 0, 0));
            ExprTo(callee, function);
        }
    }
    int count = 0;
    for (gmAstNode* a = args; a && !m_failed; a = a->m_next)
    {
        int r = Alloc();
        ExprTo(a, r);
        ++count;
    }
    At(e);
    if (thisCallKey >= 0)
        Emit(gmEncodeABC(GM_OP_THISCALL, base, count, thisCallKey));
    else
        Emit(gmEncodeABC(GM_OP_CALL, base, count, 0));
    if (base != target)
        Emit(gmEncodeABC(GM_OP_MOVE, target, base, 0));
    FreeTo(save);
}

// Emits jumps taken when e's truth equals jumpIf; falls through otherwise.
std::vector<size_t> gmCodeGen::CondJump(gmAstNode* e, bool jumpIf)
{
    std::vector<size_t> jumps;
    if (m_failed)
        return jumps;
    bool truth;
    if (e->m_kind == GM_AST_ANDAND || e->m_kind == GM_AST_OROR)
    {
        // "a && b" is false when either is; "a || b" is true when either is.
        bool shortValue = e->m_kind == GM_AST_OROR;
        // When one operand alone can settle the jump, both tests lead to the same place: for "a &&
        // b" with jumpIf false, either false operand jumps.
        if (jumpIf == shortValue)
        {
            jumps = CondJump(e->m_a, jumpIf);
            std::vector<size_t> more = CondJump(e->m_b, jumpIf);
            jumps.insert(jumps.end(), more.begin(), more.end());
        }
        else
        {
            // Otherwise the first operand can only rule the jump out. For "a && b" with jumpIf
            // true, a being false skips b's test and falls through; if a is true, b decides.
            std::vector<size_t> skip = CondJump(e->m_a, shortValue);
            jumps = CondJump(e->m_b, jumpIf);
            PatchHere(skip);
        }
        return jumps;
    }
    if (Literal(e, truth))
    {
        // A literal condition needs no test: "while (1)" gets an unconditional jump back, and a
        // literal that differs from jumpIf emits nothing.
        if (truth == jumpIf)
        {
            At(e);
            jumps.push_back(EmitJump(GM_OP_JMP, 0));
        }
        return jumps;
    }
    int save = m_f->m_free;
    int r = AnyReg(e);
    At(e);
    jumps.push_back(EmitJump(jumpIf ? GM_OP_JMPT : GM_OP_JMPF, r));
    FreeTo(save);
    return jumps;
}

void gmCodeGen::Statement(gmAstNode* s)
{
    if (!s || m_failed)
        return;
    int save = m_f->m_free;
    At(s);
    switch (s->m_kind)
    {
    case GM_AST_BLOCK:
        for (gmAstNode* c = s->m_a; c && !m_failed; c = c->m_next)
            Statement(c);
        break;
    case GM_AST_EMPTY:
        break;
    case GM_AST_EXPR:
        ExprTo(s->m_a, Alloc());
        break;
    case GM_AST_ASSIGN:
        Assign(s);
        break;
    case GM_AST_DECL:
    {
        gmAstNode* name = s->m_a;
        if (s->m_b)
        {
            if (s->m_declKind == GM_DECL_LOCAL)
                ExprTo(s->m_b, name->m_res.m_reg);
            else
            {
                int value = AnyReg(s->m_b);
                At(s);
                WriteName(name->m_res, *name->m_text, value);
            }
        }
        // The range begins after the initialiser's code; its end is filled in by Function.
        if (m_debug && name->m_res.m_newLocal)
            m_f->m_fn.m_locals.push_back({ uint32_t(String(*name->m_text)), name->m_res.m_reg, uint32_t(Pc()), 0 });
        break;
    }
    case GM_AST_IF:
    {
        std::vector<size_t> whenFalse = CondJump(s->m_a, false);
        Statement(s->m_b);
        if (s->m_c)
        {
            At(s);
            size_t over = EmitJump(GM_OP_JMP, 0);
            PatchHere(whenFalse);
            Statement(s->m_c);
            PatchTo(over, Pc());
        }
        else
            PatchHere(whenFalse);
        break;
    }
    case GM_AST_WHILE:
    case GM_AST_DO:
    case GM_AST_FOR:
        Loop(s);
        break;
    case GM_AST_FOREACH:
        Foreach(s);
        break;
    case GM_AST_BREAK:
        // break and continue need an open loop in m_loops. The jump's position is noted there and
        // patched by Loop or Foreach when the exit and the continue point are known.
        m_f->m_loops.back().m_breaks.push_back(EmitJump(GM_OP_JMP, 0));
        break;
    case GM_AST_CONTINUE:
        m_f->m_loops.back().m_continues.push_back(EmitJump(GM_OP_JMP, 0));
        break;
    case GM_AST_RETURN:
        if (s->m_a)
        {
            int r = AnyReg(s->m_a);
            At(s);
            Emit(gmEncodeABC(GM_OP_RET, r, 0, 0));
        }
        else
            Emit(gmEncodeABC(GM_OP_RETNULL, 0, 0, 0));
        break;
    default:
        Fail("bad statement");
        break;
    }
    FreeTo(save);
}

void gmCodeGen::Assign(gmAstNode* s)
{
    gmAstNode* target = s->m_a;
    gmAstNode* value = s->m_b;
    int op = s->m_op;
    if (target->m_kind == GM_AST_NAME)
    {
        const gmNameRes& write = target->m_res;
        if (op < 0)
        {
            if (write.m_kind == gmNameRes::LOCAL)
                ExprTo(value, write.m_reg);
            else
            {
                int r = AnyReg(value);
                At(s);
                WriteName(write, *target->m_text, r);
            }
        }
        else
        {
            // Read, operate, write: the read and the write may live in different places
            // ("x += 1" on an unbound x reads the global and makes a local).
            bool inPlace = write.m_kind == gmNameRes::LOCAL && s->m_res.m_kind == gmNameRes::LOCAL &&
                           s->m_res.m_reg == write.m_reg;
            // With x in register 2, "x += 1" becomes a single ADDK 2 2 k and WriteName emits
            // nothing. Otherwise the work happens in a temporary, which is then written to its
            // place.
            int v = inPlace ? write.m_reg : Alloc();
            if (!inPlace)
                ReadName(s->m_res, *target->m_text, v);
            At(s);
            BinaryTo(op, v, v, value);
            At(s);
            WriteName(write, *target->m_text, v);
        }
    }
    else
    {
        // The container and key are computed once and kept in registers for both the read and the
        // write, so "t[f()] += 1" calls f once.
        int object = AnyReg(target->m_a);
        int key = target->m_kind == GM_AST_INDEX ? AnyReg(target->m_b) : -1;
        int v;
        if (op < 0)
            v = AnyReg(value);
        else
        {
            v = Alloc();
            At(target);
            if (key >= 0)
                Emit(gmEncodeABC(GM_OP_GETIND, v, object, key));
            else
                GetDot(v, object, *target->m_text);
            At(s);
            BinaryTo(op, v, v, value);
        }
        At(s);
        if (key >= 0)
            Emit(gmEncodeABC(GM_OP_SETIND, object, key, v));
        else
            SetDot(object, *target->m_text, v);
    }
    if (m_debug && target->m_kind == GM_AST_NAME && target->m_res.m_newLocal)
        m_f->m_fn.m_locals.push_back({ uint32_t(String(*target->m_text)), target->m_res.m_reg, uint32_t(Pc()), 0 });
}

// while, do and for test at the bottom, so an iteration runs one conditional jump and no
// other; while and for enter with a jump to the test. continue goes to the step or test.
void gmCodeGen::Loop(gmAstNode* s)
{
    if (s->m_kind == GM_AST_FOR)
        Statement(s->m_a);
    gmAstNode* cond = s->m_kind == GM_AST_FOR ? s->m_b : s->m_a;
    At(s);
    // A do loop runs its body before the first test, and a for without a condition has no test to
    // enter by, so neither needs the jump.
    bool entryJump = s->m_kind != GM_AST_DO && cond;
    size_t entry = entryJump ? EmitJump(GM_OP_JMP, 0) : 0;
    size_t top = Pc();
    m_f->m_loops.emplace_back();
    Statement(s->m_kind == GM_AST_FOR ? s->m_d : s->m_b);
    std::vector<size_t> continues = m_f->m_loops.back().m_continues;
    std::vector<size_t> breaks = m_f->m_loops.back().m_breaks;
    m_f->m_loops.pop_back();
    PatchHere(continues);
    size_t step = Pc();
    if (s->m_kind == GM_AST_FOR)
        Statement(s->m_c);
    size_t test = Pc();
    if (entryJump)
        PatchTo(entry, test);
    At(s);
    if (cond)
    {
        for (size_t j : CondJump(cond, true))
            PatchTo(j, top);
    }
    else
        PatchTo(EmitJump(GM_OP_JMP, 0), top);
    if (s->m_kind == GM_AST_FOR && entryJump)
        CountedLoop(step, test, entry, top);
    // Exits are patched last because CountedLoop may lengthen the loop by one instruction, which
    // moves the end.
    PatchHere(breaks);
}

// "for (...; r < k2; r += k)" ends in ADDK r r k; LTK c r k2; JMPT c top. The back edge becomes
// FORLTK r k k2 (FORLTKI when both are ints); JMP top, and the entry test (LTK; JMPT) stays after it for the first pass.
void gmCodeGen::CountedLoop(size_t step, size_t test, size_t entry, size_t top)
{
    std::vector<uint32_t>& code = m_f->m_fn.m_code;
    // The rewrite applies only when the step is exactly one instruction and the test exactly two;
    // otherwise the general loop stands.
    if (m_failed || test != step + 1 || code.size() != test + 2)
        return;
    const uint32_t add = code[step], lt = code[test], jump = code[test + 1];
    // Step, test and jump must work on the same counter and condition register, and the jump must
    // lead to top. With test 8 and top 3 the jump sits at 9 with offset -7, and 8 + 2 - 7 gives 3.
    if (gmInsOp(add) != GM_OP_ADDK || gmInsA(add) != gmInsB(add) || gmInsOp(lt) != GM_OP_LTK ||
        gmInsB(lt) != gmInsA(add) || gmInsOp(jump) != GM_OP_JMPT || gmInsA(jump) != gmInsA(lt) ||
        (long long)test + 2 + gmInsSBx(jump) != (long long)top)
        return;
    // ADDK also takes text, so a loop that appends a string as its step is left alone.
    const uint8_t stepTag = m_f->m_fn.m_constants[(size_t)gmInsC(add)].m_tag;
    if (stepTag != GM_CONST_INT && stepTag != GM_CONST_FLOAT)
        return;
    std::vector<uint32_t> lines;
    if (m_debug)
        lines.assign(m_f->m_fn.m_lines.begin() + (long)step, m_f->m_fn.m_lines.end());
    // The three instructions become four. With step 7 they are the combined step at 7, the jump to
    // top at 8, and the copied test at 9 and 10; the entry jump, first aimed at 8, is aimed again
    // at 9. Jumps made by continue already lead to 7 and remain right.
    code.resize(step);
    if (m_debug)
        m_f->m_fn.m_lines.resize(step);
    const int savedLine = m_line;
    // The saved entries belong to the old step, compare and jump, in that order, so the new
    // instructions keep their source lines.
    m_line = m_debug ? int(lines[0]) : m_line;
    const bool ints = stepTag == GM_CONST_INT && m_f->m_fn.m_constants[(size_t)gmInsC(lt)].m_tag == GM_CONST_INT;
    Emit(gmEncodeABC(ints ? GM_OP_FORLTKI : GM_OP_FORLTK, gmInsA(add), gmInsC(add), gmInsC(lt)));
    PatchTo(EmitJump(GM_OP_JMP, 0), top);
    PatchTo(entry, Pc());
    m_line = m_debug ? int(lines[1]) : m_line;
    Emit(lt);
    m_line = m_debug ? int(lines[2]) : m_line;
    PatchTo(EmitJump(GM_OP_JMPT, gmInsA(jump)), top);
    m_line = savedLine;
}

void gmCodeGen::Foreach(gmAstNode* s)
{
    // Five consecutive registers are held for the whole loop: base takes the value being iterated,
    // base + 3 and base + 4 deliver the key and value, and the two between are kept clear of the
    // body's temporaries. Statement releases them afterwards.
    int base = Alloc();
    for (int i = 1; i < 5; ++i)
        Alloc();
    ExprTo(s->m_c, base);
    At(s);
    size_t prep = EmitJump(GM_OP_FOREACH_PREP, base);
    size_t body = Pc();
    if (s->m_a)
        WriteName(s->m_a->m_res, *s->m_a->m_text, base + 3);
    WriteName(s->m_b->m_res, *s->m_b->m_text, base + 4);
    for (gmAstNode* name : { s->m_a, s->m_b })
        if (m_debug && name && name->m_res.m_newLocal)
            m_f->m_fn.m_locals.push_back({ uint32_t(String(*name->m_text)), name->m_res.m_reg, uint32_t(body), 0 });
    m_f->m_loops.emplace_back();
    Statement(s->m_d);
    std::vector<size_t> continues = m_f->m_loops.back().m_continues;
    std::vector<size_t> breaks = m_f->m_loops.back().m_breaks;
    m_f->m_loops.pop_back();
    PatchHere(continues);
    // The prepare jump and each continue lead to FOREACH_NEXT, so the first pass goes through the
    // same instruction as the rest. It jumps back to body, and falling through it is the loop's
    // exit.
    PatchTo(prep, Pc());
    At(s);
    size_t next = EmitJump(GM_OP_FOREACH_NEXT, base);
    PatchTo(next, body);
    PatchHere(breaks);
}
