// The operator slots of a type record. The numbers are fixed: hosts register handlers by them.
#pragma once

enum gmOperator
{
  O_GETDOT = 0,
  O_SETDOT = 1,
  O_GETIND = 2,
  O_SETIND = 3,
  O_ADD = 4,
  O_SUB = 5,
  O_MUL = 6,
  O_DIV = 7,
  O_REM = 8,
  O_BIT_OR = 9,
  O_BIT_XOR = 10,
  O_BIT_AND = 11,
  O_BIT_SHIFTLEFT = 12,
  O_BIT_SHIFTRIGHT = 13,
  O_BIT_INV = 14,
  O_LT = 15,
  O_GT = 16,
  O_LTE = 17,
  O_GTE = 18,
  O_EQ = 19,
  O_NEQ = 20,
  O_NEG = 21,
  O_POS = 22,
  O_NOT = 23,
  O_MAXOPERATORS = 24,
};

// Lower-case name used in messages ("getdot", "add", "shiftleft", ...); "?" out of range.
const char* gmGetOperatorName(int op);
