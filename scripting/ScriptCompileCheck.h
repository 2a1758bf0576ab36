#pragma once
// A skin's scripts compiled by the script checker before the engine compiles them on the host's thread.
// What the compiler takes depends on the shape of the text (declarations referring to each other, class
// hierarchies, overloads against calls, lists, labels, ...) in ways no measure of the text foresees; the
// checker finds out in a process of its own that ends at a limit of processor time. Only what it compiled
// within the limit is compiled here, so the host's thread spends at most about that limit on it; what it
// refused is refused here with the compiler's own messages, or with one message naming the script that took
// too long.
//
// Verdicts are kept for the process, keyed by a SHA-256 of the exact texts and the engine's configuration:
// an unchanged skin opened again is not checked again, and what was refused is refused at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scripting/ScriptCheckProtocol.h"

namespace Tarsk::AngelScriptEngine
{

class CScriptChecker;
class CScriptCompileContext;

// A function's whole text, as the engine compiles it against its module.
struct SCheckedBody
{
    std::string section;
    std::string text;
    int32_t lineOffset = 0;
    // How a message names it: "skin.xml(12)", the script of "canvas", ...
    std::string name;
};

struct SCheckVerdict
{
    enum EKind
    {
        kAccepted,
        kRefused,    // the compiler's messages say why
        kOutOfTime,  // the checker ran out of its processor time on it
        kFailed,     // the checker could not say (not started, ended on the text, no answer)
    };
    EKind kind = kFailed;
    std::vector<SCompilerMessage> messages;
    // The checker's processor time on it; for kOutOfTime the limit it passed.
    uint64_t cpuNs = 0;
    std::string detail;  // what failed
    bool keep = false;   // a verdict of the text, kept for it; not one of the moment (a missing program)
};

class CScriptCompileCheck
{
public:
    // Processor time the checker may take to set up its engine (the limits of compiling are the skin's:
    // CScriptBudget::kCompileCreditMs and kRunCompileMs).
    static constexpr uint32_t kConfigureLimitMs = 1000;
    static constexpr const char* kProgramName = "tarsk-script-check";

    // The checker program: by default kProgramName in the factory data folder of the module that holds this
    // code ("<module without extension> data" beside it); programs that are no plug-in module set theirs.
    static void SetProgram(const std::string& path);
    static std::string GetProgram();
    // Checkers started in this process, for tests that show a verdict was kept.
    static int64_t GetStartCount();

    // The context must outlive the check.
    explicit CScriptCompileCheck(const CScriptCompileContext& context);
    ~CScriptCompileCheck();
    CScriptCompileCheck(const CScriptCompileCheck&) = delete;
    CScriptCompileCheck& operator=(const CScriptCompileCheck&) = delete;

    // The module of the context, then the bodies, within limitNs together. One verdict per body checked, in
    // order; the list ends after one that ran out of time or failed. The checker ends with it.
    void CheckLoad(const std::vector<SCheckedBody>& bodies, uint64_t limitNs, SCheckVerdict& module,
                   std::vector<SCheckVerdict>& verdicts);
    // One body, within limitNs, against the module of the context as it is now. The checker (started again
    // when needed, its module built within the skin's limit) stays for the next.
    SCheckVerdict CheckLater(const SCheckedBody& body, uint64_t limitNs);

private:
    typedef std::string TKey;

    TKey ModuleKey();
    static TKey BodyKey(const TKey& module, const SCheckedBody& body);
    // The verdict kept for key, as it stands for a limit of limitNs; false when none is kept or a new check
    // is needed (one that ran out of a smaller limit).
    static bool Kept(const TKey& key, uint64_t limitNs, SCheckVerdict& verdict);
    static void Keep(const TKey& key, const SCheckVerdict& verdict);

    // A running checker that has the whole context and, with module, its module built; false with the
    // failure in verdict.
    bool Prepare(bool module, SCheckVerdict& verdict);
    SCheckVerdict Request(const std::string& request, uint32_t limitMs);
    void CheckModuleAndBodies(const std::vector<SCheckedBody>& bodies, uint64_t limitNs,
                              SCheckVerdict& module, std::vector<SCheckVerdict>& verdicts);
    SCheckVerdict RequestBody(const SCheckedBody& body, uint64_t limitNs);

    const CScriptCompileContext& m_context;
    std::unique_ptr<CScriptChecker> m_checker;
    size_t m_sent = 0;                // bytes of the context the checker has
    bool m_moduleBuilt = false;       // in the checker
    size_t m_keyedSize = size_t(-1);  // the context's size when m_moduleKey was made
    TKey m_moduleKey;
};

}  // namespace Tarsk::AngelScriptEngine
