#pragma once
// The register code generator: turns a resolved tree into a gmLibImage (the root
// function first, then each function literal in order of appearance). It owns the
// per-function state while it runs; the image is the caller's. One compile, one thread.
// Registers: R[0 .. locals-1] are the function's locals, temporaries are taken and given
// back above them in stack order; a call's window always starts at the temporary top.

#include "gmAst.h"
#include "gmLibImage.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class gmCodeGen
{
public:
    // Fills image from the resolved root function. Returns false with a message and
    // its line on the first error (a limit of the format or the VM).
    bool Generate(gmAstNode* root, bool debug, gmLibImage& image);

    const std::string& Error() const { return m_error; }
    int ErrorLine() const { return m_errorLine; }

private:
    struct LoopJumps
    {
        std::vector<size_t> m_breaks;
        std::vector<size_t> m_continues;
    };
    struct Func
    {
        gmLibFunction m_fn;
        std::unordered_map<uint64_t, int> m_constIndex;   // (tag << 32 | value) -> index
        std::vector<LoopJumps> m_loops;
        int m_locals = 0;
        int m_free = 0;    // first free register
        int m_max = 0;     // registers used so far
    };

    bool Fail(const char* message);
    int Function(gmAstNode* fn);
    void Statement(gmAstNode* s);
    void Assign(gmAstNode* s);
    void Loop(gmAstNode* s);
    void CountedLoop(size_t step, size_t test, size_t entry, size_t top);
    void Foreach(gmAstNode* s);

    void ExprTo(gmAstNode* e, int target);
    int AnyReg(gmAstNode* e);
    int Operand(gmAstNode* e, int target);
    void Call(gmAstNode* e, int target);
    void TableTo(gmAstNode* e, int target);
    void BinaryTo(int op, int target, int left, gmAstNode* right);
    void ReadName(const gmNameRes& res, const std::string& name, int target);
    void WriteName(const gmNameRes& res, const std::string& name, int source);
    void GetDot(int target, int object, const std::string& name);
    void SetDot(int object, const std::string& name, int value);
    void LoadInt(int target, int32_t value);
    std::vector<size_t> CondJump(gmAstNode* e, bool jumpIf);

    int Alloc();
    void FreeTo(int reg) { m_f->m_free = reg; }
    int String(const std::string& text);
    int Constant(uint8_t tag, uint32_t value);
    int StringConstant(const std::string& text) { return Constant(3, uint32_t(String(text))); }
    void Emit(uint32_t ins);
    size_t EmitJump(int op, int a);
    void PatchTo(size_t at, size_t target);
    void PatchHere(const std::vector<size_t>& jumps);
    void At(const gmAstNode* n) { m_line = n->m_line; }
    size_t Pc() const { return m_f->m_fn.m_code.size(); }
    bool IsLocal(int reg) const { return reg < m_f->m_locals; }

    gmLibImage* m_image = nullptr;
    bool m_debug = false;
    Func* m_f = nullptr;
    std::unordered_map<std::string, int> m_stringIndex;
    int m_line = 0;
    bool m_failed = false;
    std::string m_error;
    int m_errorLine = 0;
};
