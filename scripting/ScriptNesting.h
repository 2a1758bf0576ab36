#pragma once
// How deeply a script's text nests, measured before the engine parses it: the engine's parser and compiler
// recurse for every bracket, condition, nested statement and chained assignment, and a deep enough text
// would overflow the stack of the thread that compiles it. The scan knows comments, string literals and
// the statement boundaries that end a chain; everything else is counted conservatively.

#include <cstddef>
#include <cstdint>

namespace Tarsk::AngelScriptEngine
{

// The deepest text accepted, in units of about a quarter of a parenthesis level of the engine's parser:
// 128 parentheses, 170 chained conditions, 256 "else if" or 512 nested blocks.
constexpr int32_t kMaxScriptNesting = 512;

// True when code (of the given length) stays within limit; otherwise line receives the line (from 1) where
// it went deeper.
bool CheckScriptNesting(const char* code, size_t length, int32_t limit, int32_t& line);

}  // namespace Tarsk::AngelScriptEngine
