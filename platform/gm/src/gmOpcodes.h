#pragma once
// The instruction set of the script VM: opcodes, their encoding and the one table
// (name, format, operand kinds) that drives the code generator, the library validator
// and the disassembler. Pure data, shared read-only by every machine and thread.
//
// Encoding (one little-endian 32-bit word, op in the low byte):
//   ABC   op 8 | A 8 | B 8 | C 8        word = op | A<<8 | B<<16 | C<<24
//   ABx   op 8 | A 8 | Bx 16            Bx unsigned, word = op | A<<8 | Bx<<16
//   AsBx  op 8 | A 8 | sBx 16           sBx two's complement in the Bx bits
//   sAx   op 8 | sAx 24                 sAx two's complement in the upper 24 bits
// A jump offset is relative to the next instruction: target = pc + 1 + offset.
//
// R[n] is register n of the current frame, K[n] constant n of the current function,
// "this" the frame's this-value. Constants are int, float, string or function (the
// loader turns a function constant into that function's object).
//
// What the VM may assume of a library that gmReadLibrary accepted:
//   - every operand of kind REG is below the function's register count;
//   - a call window A .. A+1+B (CALL, THISCALL) lies inside the frame;
//   - FOREACH_PREP/FOREACH_NEXT's A .. A+4 lie inside the frame;
//   - FORLTK and FORLTKI are followed by a JMP (so it is never last and its jump is checked like any);
//   - every constant operand indexes the function's constants and the constant has a
//     tag the operand kind allows (so GETG/SETG/GETDOT/SETDOT/THISCALL keys are strings);
//   - every jump target lies in [0, instruction count);
//   - the last instruction is RET, RETNULL or JMP, so pc never runs off the end;
//   - operands the table marks NONE are zero; every opcode is below GM_OP_COUNT;
//   - params <= registers <= 250; function constants index the library's functions
//     (a function may name itself or the root: the loader makes all objects first).
// What it may NOT assume: anything about the values held in registers. A crafted
// library can put any value anywhere (e.g. an int into a foreach state register, a
// non-string into GETDOTR's key), so every instruction checks the values it reads.
//
// Frames: on entry a callee's R[0 .. params-1] hold the arguments (missing ones null)
// and R[params .. registers-1] hold null (extra arguments are not visible there).
// Call convention: R[A] = this, R[A+1] = the function, R[A+2 .. A+1+B] = the B
// arguments; the callee frame starts at A+2; the result replaces R[A]. Registers of
// the caller above A are free after the call (the code generator keeps nothing live
// there). The stack may have to grow for the callee: base is reloaded after a call.
//
// Numbering is fixed once published: new opcodes (fused forms) are appended before
// GM_OP_COUNT, and no existing opcode changes meaning.

#include <cstdint>

enum gmOpcode : uint8_t
{
    // --- moves and constants
    GM_OP_MOVE,         // ABC  R[A] = R[B]
    GM_OP_LOADNULL,     // A    R[A] = null
    GM_OP_LOADINT,      // AsBx R[A] = int sBx
    GM_OP_LOADK,        // ABx  R[A] = K[Bx] (int, float, string or function object)
    GM_OP_GETTHIS,      // A    R[A] = this

    // --- globals, by name constant (K[Bx] is a string)
    GM_OP_GETG,         // ABx  R[A] = globals[K[Bx]] (null when missing)
    GM_OP_SETG,         // ABx  globals[K[Bx]] = R[A] (null removes the key)

    // --- members (get-dot/set-dot dispatch: the type's getdot operator, then its
    //     method library; on null "getdot failed."; set on a type without setdot
    //     or on null "setdot failed.")
    GM_OP_GETDOT,       // ABC  R[A] = getdot(R[B], key K[C])      K[C] string
    GM_OP_SETDOT,       // ABC  setdot(R[A], key K[B], value R[C]) K[B] string
    GM_OP_GETDOTR,      // ABC  R[A] = getdot(R[B], key R[C]); a non-string key: "getdot failed."
    GM_OP_SETDOTR,      // ABC  setdot(R[A], key R[B], value R[C]); a non-string key: "setdot failed."
                        //      (the R forms serve keys whose constant index exceeds 255)

    // --- index (dispatch on the container's type)
    GM_OP_GETIND,       // ABC  R[A] = R[B][R[C]]
    GM_OP_SETIND,       // ABC  R[A][R[B]] = R[C]

    // --- table constructor: a new table, then ordinary SETIND/SETDOT fill it
    GM_OP_NEWTABLE,     // ABC  R[A] = new table; B = array part size hint, C = hash
                        //      part size hint (hints only, any value is valid)

    // --- binary operators R[A] = R[B] op R[C]: int/float fast paths, then the
    //     larger-type operator rule; ADD also joins a string with a built-in value.
    //     Comparisons and equality give int 1/0 (or what a user operator leaves).
    GM_OP_ADD,          // ABC  add (numbers, concatenation)
    GM_OP_SUB,          // ABC  sub
    GM_OP_MUL,          // ABC  mul
    GM_OP_DIV,          // ABC  div (int: toward zero, by zero raises "divide by zero")
    GM_OP_REM,          // ABC  rem (int: dividend's sign; float: fmodf)
    GM_OP_BITOR,        // ABC  bitor (ints only)
    GM_OP_BITXOR,       // ABC  bitxor
    GM_OP_BITAND,       // ABC  bitand
    GM_OP_SHL,          // ABC  shiftleft (count mod 32)
    GM_OP_SHR,          // ABC  shiftright (arithmetic, count mod 32)
    GM_OP_LT,           // ABC  lt  (numbers, two strings)
    GM_OP_LE,           // ABC  lte
    GM_OP_GT,           // ABC  gt
    GM_OP_GE,           // ABC  gte
    GM_OP_EQ,           // ABC  eq  (never raises; user "eq" when registered)
    GM_OP_NE,           // ABC  neq (never raises; user "neq" when registered)

    // --- the same with a constant right operand: R[A] = R[B] op K[C], C <= 255.
    //     K[C] is the operator's operand [1] exactly as a register would be.
    GM_OP_ADDK,         // ABC  K[C] int, float or string
    GM_OP_SUBK,         // ABC  K[C] int or float
    GM_OP_MULK,         // ABC  K[C] int or float
    GM_OP_DIVK,         // ABC  K[C] int or float
    GM_OP_REMK,         // ABC  K[C] int or float
    GM_OP_BITORK,       // ABC  K[C] int or float
    GM_OP_BITXORK,      // ABC  K[C] int or float
    GM_OP_BITANDK,      // ABC  K[C] int or float
    GM_OP_SHLK,         // ABC  K[C] int or float
    GM_OP_SHRK,         // ABC  K[C] int or float
    GM_OP_LTK,          // ABC  K[C] int, float or string
    GM_OP_LEK,          // ABC  K[C] int, float or string
    GM_OP_GTK,          // ABC  K[C] int, float or string
    GM_OP_GEK,          // ABC  K[C] int, float or string
    GM_OP_EQK,          // ABC  K[C] any constant
    GM_OP_NEK,          // ABC  K[C] any constant

    // --- unary operators R[A] = op R[B]
    GM_OP_NEG,          // ABC  neg (numbers, else the operand type's "neg")
    GM_OP_POS,          // ABC  pos (numbers unchanged, else "pos")
    GM_OP_BITINV,       // ABC  bitinv (ints, else "bitinv")
    GM_OP_NOT,          // ABC  int 1 when R[B] is false, else 0; a user type's "not" when registered

    // --- jumps
    GM_OP_JMP,          // sAx  pc += sAx
    GM_OP_JMPT,         // AsBx if R[A] is true: pc += sBx
    GM_OP_JMPF,         // AsBx if R[A] is false: pc += sBx
                        //      (false: null, int 0, float +-0.0; everything else true)

    // --- foreach: R[A] the table, R[A+1], R[A+2] the VM's iterator state,
    //     R[A+3] the key, R[A+4] the value.
    GM_OP_FOREACH_PREP, // AsBx R[A] not a table: raise "foreach over a value of type %s".
                        //      Else start an iterator in R[A+1], R[A+2] and pc += sBx
                        //      (to the loop's FOREACH_NEXT).
    GM_OP_FOREACH_NEXT, // AsBx Advance the iterator; on an entry R[A+3] = key, R[A+4] = value,
                        //      pc += sBx (back to the body); at the end fall through.
                        //      State registers holding anything the VM did not put there
                        //      end the loop (a crafted library may overwrite them).

    // --- calls (see the convention above)
    GM_OP_CALL,         // ABC  call R[A+1] with this R[A] and B arguments; R[A] = result.
                        //      A non-function raises "cannot call a value of type %s".
    GM_OP_THISCALL,     // ABC  R[A+1] = getdot(R[A], key K[C]), then as CALL A B:
                        //      t.f(x) with this = t in one instruction

    // --- returns
    GM_OP_RET,          // A    return R[A]
    GM_OP_RETNULL,      //      return null

    // --- counted loops (appended: numbering is fixed)
    GM_OP_FORLTK,       // ABC  R[A] = R[A] + K[B] (as ADDK), then when R[A] < K[C] is true (as LTK)
                        //      take the JMP that must follow, else step over it. K[B] int or
                        //      float, K[C] int, float or string. The back jump of a for loop
                        //      whose test is "counter < constant" and whose step adds a constant.
    GM_OP_FORLTKI,      // ABC  FORLTK with an int step K[B] and an int limit K[C], the common loop:
                        //      only the counter's type is left to test.

    GM_OP_COUNT
};

enum gmOpFormat : uint8_t
{
    GM_FMT_ABC,
    GM_FMT_ABX,
    GM_FMT_ASBX,
    GM_FMT_SAX,
};

// What an operand field holds; the validator checks each field by its kind.
enum gmOperandKind : uint8_t
{
    GM_OPND_NONE,     // unused, must be 0
    GM_OPND_REG,      // a register below the frame size
    GM_OPND_COUNT,    // an argument count (with A it forms the call window)
    GM_OPND_HINT,     // any 8-bit value
    GM_OPND_INT,      // a signed immediate (sBx)
    GM_OPND_JUMP,     // a signed offset to a target inside the function
    GM_OPND_KANY,     // a constant of any tag
    GM_OPND_KNUM,     // an int or float constant
    GM_OPND_KNUMSTR,  // an int, float or string constant
    GM_OPND_KSTR,     // a string constant
    GM_OPND_KINT,     // an int constant
};

// Constant tags of the library format.
enum gmConstantTag : uint8_t
{
    GM_CONST_INT = 1,
    GM_CONST_FLOAT = 2,
    GM_CONST_STRING = 3,
    GM_CONST_FUNCTION = 5,
};

struct gmOpInfo
{
    const char* m_name;    // for the disassembler
    gmOpFormat m_format;
    gmOperandKind m_a;     // field A (or sAx for GM_FMT_SAX)
    gmOperandKind m_b;     // field B (or Bx/sBx)
    gmOperandKind m_c;     // field C (GM_FMT_ABC only)
    uint8_t m_span;        // registers A .. A+m_span-1 must lie in the frame (0: only A's own kind)
    bool m_callWindow;     // A .. A+1+B must lie in the frame
};

extern const gmOpInfo gmOpTable[GM_OP_COUNT];

// Largest values the code generator may put into a field.
const int kGmMaxRegisters = 250;
const int kGmMaxParams = 200;
const int kGmMaxKIndex8 = 255;      // constant index in a B or C field
const int kGmMaxKIndex16 = 65535;   // constant index in Bx
const int kGmMaxSBx = 32767;
const int kGmMinSBx = -32768;
const int kGmMaxSAx = (1 << 23) - 1;
const int kGmMinSAx = -(1 << 23);

inline uint32_t gmEncodeABC(int op, int a, int b, int c)
{
    return uint32_t(op & 0xFF) | (uint32_t(a & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16) | (uint32_t(c & 0xFF) << 24);
}
inline uint32_t gmEncodeABx(int op, int a, int bx)
{
    return uint32_t(op & 0xFF) | (uint32_t(a & 0xFF) << 8) | (uint32_t(bx & 0xFFFF) << 16);
}
inline uint32_t gmEncodeAsBx(int op, int a, int sbx)
{
    return gmEncodeABx(op, a, int(uint32_t(sbx) & 0xFFFF));
}
inline uint32_t gmEncodeSAx(int op, int sax)
{
    return uint32_t(op & 0xFF) | ((uint32_t(sax) & 0xFFFFFF) << 8);
}

inline int gmInsOp(uint32_t i) { return int(i & 0xFF); }
inline int gmInsA(uint32_t i) { return int((i >> 8) & 0xFF); }
inline int gmInsB(uint32_t i) { return int((i >> 16) & 0xFF); }
inline int gmInsC(uint32_t i) { return int(i >> 24); }
inline int gmInsBx(uint32_t i) { return int(i >> 16); }
inline int gmInsSBx(uint32_t i) { return int(int16_t(uint16_t(i >> 16))); }
// The field fills the word's top 24 bits, so a signed shift sign-extends it in one instruction.
inline int gmInsSAx(uint32_t i) { return int32_t(i) >> 8; }
