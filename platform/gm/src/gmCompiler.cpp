/*
 * Runs source text through parser, resolver, code generator, per-function validation and library
 * writer, each stage starting only if the one before it succeeded. Failures leave through one
 * helper that formats the message and line. A second entry point wraps this for C strings, sending
 * the bytes to a stream and errors to a log.
 */
#include "gmCompiler.h"

#include "gmCompile.h"
#include "gmLog.h"
#include "gmStream.h"

#include "gmAst.h"
#include "gmCodeGen.h"
#include "gmLibImage.h"
#include "gmParser.h"
#include "gmResolver.h"

#include <cstdio>
#include <cstring>

namespace {

int Report(const std::string& message, int line, std::string& error, int& errorLine)
{
    if (line < 1)
        line = 1;
    char prefix[32];
    // The longest prefix, with a ten-digit line, takes 18 bytes including the terminator.
    std::snprintf(prefix, sizeof prefix, "line %d: ", line);
    error = prefix + message;
    errorLine = line;
    return 1;
}

}  // namespace

int gmCompileSource(const char* source, size_t length, bool debug, std::vector<unsigned char>& library,
                    std::string& error, int& errorLine)
{
    error.clear();
    errorLine = 0;
    // Declared here so that it outlives the resolver and generator, which still walk the parsed
    // tree.
    gmAstArena arena;
    gmParser parser(source, length, arena);
    gmAstNode* root = parser.ParseProgram();
    if (!root)
        return Report(parser.Error(), parser.ErrorLine(), error, errorLine);
    gmResolver resolver;
    if (!resolver.Resolve(root))
        return Report(resolver.Error(), resolver.ErrorLine(), error, errorLine);
    gmLibImage image;
    gmCodeGen codegen;
    if (!codegen.Generate(root, debug, image))
        return Report(codegen.Error(), codegen.ErrorLine(), error, errorLine);
    // The generator's output goes through the same validation as any loaded library, so
    // a generator fault shows up here as a compile error rather than as a VM fault.
    for (size_t i = 0; i < image.m_functions.size(); ++i)
    {
        std::string reason;
        if (!gmValidateFunction(image, i, reason))
            return Report("internal error: " + reason, 1, error, errorLine);
    }
    // Written to a local buffer first, so a failed write leaves the caller's library untouched.
    std::vector<unsigned char> bytes;
    if (!gmWriteLibrary(image, bytes))
        return Report("compiled library too large", 1, error, errorLine);
    library.insert(library.end(), bytes.begin(), bytes.end());
    return 0;
}

int gmCompileStringToLib(const char* source, gmStream& out, bool debug, gmLog& log, int& line)
{
    std::vector<unsigned char> library;
    std::string error;
    // A null source compiles as empty text.
    const char* text = source ? source : "";
    int errors = gmCompileSource(text, strlen(text), debug, library, error, line);
    if (errors)
    {
        // The message goes through "%s" because a percent sign in it would otherwise be read as a
        // format.
        log.LogEntry("%s", error.c_str());
        return errors;
    }
    if (!library.empty()) out.Write(library.data(), (gmuint32)library.size());
    return 0;
}
