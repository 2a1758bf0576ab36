#pragma once
// What a script's text asks of the compiler, measured before the engine sees it. The engine's compiler takes
// time that grows with the square of several counts: functions and other declarations in a module, members
// of one class, variables of one block, terms of one expression. A text of a few hundred kilobytes shaped to
// hit one of them compiles for minutes, so each is bounded: the words and signs (tokens) of a statement,
// the statements of a block, the declarations outside functions, and the tokens in all.
//
// The scan knows comments, string literals, the script builder's preprocessor lines, and which braces open
// a function's body, a declaration scope (class, interface, namespace, enumeration) or an initialisation
// list; everything else is counted conservatively.

#include <cstddef>
#include <cstdint>

namespace Tarsk::AngelScriptEngine
{

struct SScriptShapeLimits
{
    // One statement, or one element of an initialisation list or enumeration.
    int32_t statementTokens = 2048;
    // Statements ended by ';' (each declarator of a declaration apart) directly inside one block of code.
    int32_t blockStatements = 1024;
    // Declarations directly inside one class, interface, namespace or enumeration (a section's top level is
    // bounded by the declarations in all).
    int32_t scopeDeclarations = 1024;
    // The whole text.
    int64_t tokens = 0;        // 0: unbounded
    int32_t declarations = 0;  // 0: unbounded
};

struct SScriptMeasure
{
    int64_t tokens = 0;
    // Declarations outside function bodies: functions, methods, variables, types, enumeration values.
    int32_t declarations = 0;
};

enum class EScriptShape
{
    kWithin,
    kStatementTokens,
    kBlockStatements,
    kScopeDeclarations,
    kTokens,
    kDeclarations
};

// Measures code (of the given length) taken as a section (declarations) or, with functionBody set, as the
// body of one function. Gives the first limit passed, with line (from 1) where, or kWithin.
EScriptShape MeasureScript(const char* code, size_t length, bool functionBody, const SScriptShapeLimits& limits,
                           SScriptMeasure& measure, int32_t& line);

}  // namespace Tarsk::AngelScriptEngine
