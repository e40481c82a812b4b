#pragma once
// The name resolver: walks each function of a parsed tree in textual order and records
// on every name where it lives (local register, global or member of this), and on each
// function how many registers its parameters and locals take. Locals get the lowest
// registers in order of first binding, so the code generator's temporaries sit above
// them and a local that was never written still reads null. One compile, one thread.

#include "gmAst.h"

#include <string>
#include <unordered_map>

class gmResolver
{
public:
    // Resolves the root function and every function literal in it. Returns false with
    // a message and its line on the first error.
    bool Resolve(gmAstNode* function);

    const std::string& Error() const { return m_error; }
    int ErrorLine() const { return m_errorLine; }

private:
    struct Scope
    {
        std::unordered_map<std::string, gmNameRes> m_bindings;
        std::unordered_map<std::string, int> m_localRegs;   // a name keeps its register once it has one
        int m_count = 0;
        int m_loops = 0;
    };

    bool Function(gmAstNode* fn);
    bool Statement(gmAstNode* s);
    bool Expr(gmAstNode* e);
    gmNameRes Read(const std::string& name) const;
    bool BindLocal(gmAstNode* name);
    bool BindWrite(gmAstNode* name);
    bool Fail(const gmAstNode* at, const char* message);

    Scope* m_scope = nullptr;
    std::string m_error;
    int m_errorLine = 0;
};
