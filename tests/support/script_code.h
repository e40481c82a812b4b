#pragma once
// Running script source on an engine object and reading its script fields, for tests that need
// the current script host (`_qv_script`) and nothing else of a project.

#include <gmVariable.h>

class qv_scr_object;

namespace qv_test {

// Compiles the source as a description's "code" block and runs it with `this` bound to the
// object; false when the source does not compile.
bool RunCode(qv_scr_object& object, char const* source);
// The value stored under the name in the object's script table (null when absent).
gmVariable Field(qv_scr_object& object, char const* name);

}  // namespace qv_test
