#pragma once
// The script type "string" with the script interface of AngelScript's standard string add-on (its methods,
// the format and parse functions, split and join), over std::string as the add-on and the other add-ons
// expect it, with every text a script makes charged to the engine's memory budget: a string that would pass
// it is not made, and the script gets the exception "Out of memory".

#include <cstddef>
#include <memory>
#include <string>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

class CScriptMemoryBudget;

class CScriptStrings
{
public:
    explicit CScriptStrings(CScriptMemoryBudget& budget);
    ~CScriptStrings();
    CScriptStrings(const CScriptStrings&) = delete;
    CScriptStrings& operator=(const CScriptStrings&) = delete;

    // Registers the type and its functions; the array type must be registered before. This object must
    // outlive the engine. False when a registration failed.
    bool Register(AngelScript::asIScriptEngine* engine);

private:
    class CConstants;
    CScriptMemoryBudget& m_budget;
    std::unique_ptr<CConstants> m_constants;
};

// Sets a string that a script will own (a return value made by another registration) to size bytes of
// data, charged to the budget of the running script. Past the budget the string is left empty, the script
// gets the exception "Out of memory" and the answer is false.
bool SetChargedString(std::string& target, const char* data, size_t size);

}  // namespace Tarsk::AngelScriptEngine
