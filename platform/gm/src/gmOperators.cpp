/*
 * Turns an operator number into its lower-case name by table index, with "?" for a number outside
 * the table.
 */
#include "gmOperators.h"

const char* gmGetOperatorName(int op)
{
  static const char* const kNames[O_MAXOPERATORS] = {
      "getdot", "setdot", "getind", "setind", "add", "sub", "mul", "div", "rem", "bitor", "bitxor", "bitand",
      "shiftleft", "shiftright", "bitinv", "lt", "gt", "lte", "gte", "eq", "neq", "neg", "pos", "not",
  };
  return (op >= 0 && op < O_MAXOPERATORS) ? kNames[op] : "?";
}
