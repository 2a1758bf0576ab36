/*
 * Exercises the AngelScript engine wrapper from the outside: snippets, evaluated expressions,
 * module sections and files, the message log, file access, nesting depth, and the time and memory
 * bounds. Most tests run on a fixture that creates an engine with an in-memory log, feed it script
 * text, and judge the outcome by the returned flag and the records in that log. Code meant for the
 * module is added as sections, then built, and can then be called from snippets. Scripts handed
 * out by the create calls belong to the test, which deletes them or passes them to an owner. File
 * tests add a temporary folder tree with a read root, a write root and a folder outside both.
 */
#include <gtest/gtest.h>

#include <angelscript.h>
#include <scriptany.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <functional>
#include <string>

#include "core/HostClock.h"
#include "core/MemMessageLog.h"
#include "scripting/ASEngine.h"
#include "scripting/OpenGLLibrary.h"

using namespace Tarsk;
using namespace Tarsk::AngelScriptEngine;
using namespace AngelScript;
using Tarsk::CoreUtilities::CMemMessageLog;

namespace
{

// Copies the text into a std::string, so the result stays valid after the log is cleared. The
// index is not checked here: callers loop up to GetSize() or assert the count first.
std::string MessageText(const CMemMessageLog& log, int32_t index)
{
    return log.GetRecords()[index].text.GetCString();
}

// In the tests below, kind 0 carries compile errors, script exceptions and timeouts, and kind 2
// carries information, including what a script prints.
int32_t MessageKind(const CMemMessageLog& log, int32_t index)
{
    return log.GetRecords()[index].kind;
}

// Compares the whole text, not a part of it, so callers must spell out prefixes and places such as
// "Error: ... in s(3:5)". An empty log gives false.
bool HasKindMessage(const CMemMessageLog& log, int32_t kind, const std::string& text)
{
    for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
        if (MessageKind(log, i) == kind && MessageText(log, i) == text)
            return true;
    return false;
}

// Joins the log into one line per record, such as "2: hello". It serves as failure output and for
// substring searches where the exact text or the kind of a message does not matter.
std::string AllMessages(const CMemMessageLog& log)
{
    std::string all;
    for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
        all += std::to_string(MessageKind(log, i)) + ": " + MessageText(log, i) + "\n";
    return all;
}

// Collects what a piece of code writes to standard output through a pipe.
std::string CaptureStdout(const std::function<void()>& run)
{
    // Text already buffered must reach the real output now, or it would be flushed into the pipe
    // and counted as captured.
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return "<pipe failed>";
    // Keeps a second descriptor to the real output, because the dup2 that follows closes the first
    // one.
    const int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    // Standard output is now the one remaining write end. A spare one left open would keep the
    // read loop below from seeing the end of the data.
    close(fds[1]);
    // Nothing reads the pipe until run returns, so what it writes must fit in the pipe's buffer;
    // the tests write a few bytes.
    run();
    // Has to happen while standard output still is the pipe; text left in the buffer would
    // otherwise appear on the real output and be missing from the result.
    std::fflush(stdout);
    // Restores the real output and in the same step closes the last write end of the pipe, so that
    // read returns 0 once the data is drained.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string captured;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        captured.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    return captured;
}

// A clock that moves one millisecond every time it is read, so that a loop times out without real waiting.
class CSteppingClock : public virtual System::IHostClock
{
public:
    // The timebase of 1/1 makes a tick a nanosecond, so adding 1000000 moves the clock by 1 ms per
    // read. A bound of 50 ms is therefore used up after about 50 reads, however fast the machine
    // is.
    uint64_t GetTicks() const override { return m_ticks += 1000000; }
    void GetTimebase(uint32_t& numerator, uint32_t& denominator) const override
    {
        numerator = 1;
        denominator = 1;
    }

private:
    // Mutable because GetTicks is const in the interface and yet has to advance the time.
    mutable uint64_t m_ticks = 0;
};

// Gives each test its own engine and log, so that sections, globals and messages of one test do
// not reach the next. Tests that need a second clean state within their body call CreateEngine
// again.
class ASEngineTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the bodies can rely on a working
    // engine.
    void SetUp() override { ASSERT_TRUE(engine.CreateEngine(&log)); }

    // Runs code as a void snippet with the test's log.
    bool Run(const std::string& code, const char* section = "test")
    {
        // A null script means the text did not compile. The result is false both for that and for
        // a run that failed, so a test that needs to tell them apart reads the log.
        IASScript* script = engine.CreateScript(code.c_str(), &log, section, 0);
        if (!script)
            return false;
        const bool result = script->Execute(&log);
        delete script;
        return result;
    }

    // Evaluates an int expression through a snippet that returns it.
    bool EvalInt(const std::string& expression, int& value)
    {
        // Turns "twice(21)" into "return twice(21);". If the text does not compile, value is left
        // as the caller set it.
        IASScript* script =
            engine.CreateEvalScript(("return " + expression + ";").c_str(), asTYPEID_INT32, &log);
        if (!script)
            return false;
        const bool result = script->Evaluate(&value, asTYPEID_INT32, &log);
        delete script;
        return result;
    }

    // Declared before the engine and so destroyed after it: the engine was given a pointer to this
    // log.
    CMemMessageLog log;
    CASEngine engine;
};

}  // namespace

// ---- eval, exec, compile

TEST_F(ASEngineTest, EvalWrapsTextAndDropsOneTrailingSemicolon)
{
    struct SCase
    {
        const char* text;
        bool givesThree;
    };
    // "1+2;" loses its semicolon and becomes "return any(1+2);", which gives 3. With "1+2;;" one
    // semicolon remains, and "any(1+2;)" does not compile.
    const SCase cases[] = {
        {"1+2", true},
        {"1+2;", true},
        {"1+2;;", false},                         // one ';' stays inside the parentheses: a compile error
        {"int a = 1; return any(a + 2);", true},  // contains return: runs unchanged
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The returned any carries a reference that the caller has to give back, hence the Release
        // at the end of the loop.
        CScriptAny* any = engine.Eval(c.text);
        if (!c.givesThree)
        {
            EXPECT_EQ(any, nullptr);
            continue;
        }
        ASSERT_NE(any, nullptr);
        // The any holds the int result as a 64-bit integer, so it is read back through the 64-bit
        // overload.
        asINT64 value = 0;
        EXPECT_TRUE(any->Retrieve(value));
        EXPECT_EQ(value, 3);
        any->Release();
    }
    // The wrapping checked as plain text, without compiling. "returned" comes back unchanged
    // because it contains the letters "return": the check looks for the text, not for the keyword.
    EXPECT_EQ(CASEngine::WrapEvalText("x;"), "return any(x);");
    EXPECT_EQ(CASEngine::WrapEvalText("x;;"), "return any(x;);");
    EXPECT_EQ(CASEngine::WrapEvalText("returned"), "returned");
}

TEST_F(ASEngineTest, ScriptsUseTheEngineApi)
{
    // Bodies of int functions; AsInt reads an any that holds an integer.
    const std::string asInt = "int64 v = -1; any@ a = ";
    struct SCase
    {
        std::string body;
        int expected;
    };
    // The asInt prefix ends in an open assignment that each row completes, and its v of -1 would
    // show a retrieve that stored nothing. In the nested row the inner eval yields 2, w becomes 2,
    // and the outer any holds 3.
    const SCase cases[] = {
        {R"as(return exec("int z = 4;") ? 1 : 0;)as", 1},
        {R"as(return exec("int z = ;") ? 1 : 0;)as", 0},
        {R"as(return exec(compile("int z = 4;")) ? 1 : 0;)as", 1},
        {R"as(return compile("int z = ;") is null ? 1 : 0;)as", 1},
        {R"as(return eval(compile("int z = 4;")) is null ? 1 : 0;)as", 1},  // void: nothing to evaluate
        {asInt + R"as(eval("40 + 2"); a.retrieve(v); return int(v);)as", 42},
        {asInt + R"as(eval(compileEval("6 * 7;")); a.retrieve(v); return int(v);)as", 42},
        {R"as(return compileEval("6 *") is null ? 1 : 0;)as", 1},
        {R"as(return (rand() >= 0 && rand() <= 1 && rand(5, 5) == 5) ? 1 : 0;)as", 1},
        // Nested evaluation on the running context.
        {asInt +
             R"as(eval("int64 w = 0; eval(\"2\").retrieve(w); return any(w + 1);"); a.retrieve(v); return int(v);)as",
         3},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        log.Clear();
        // No row expects -100, so a value that was not written cannot pass for a result.
        int value = -100;
        IASScript* script = engine.CreateEvalScript(c.body.c_str(), asTYPEID_INT32, &log);
        ASSERT_NE(script, nullptr) << AllMessages(log);
        EXPECT_TRUE(script->Evaluate(&value, asTYPEID_INT32, &log)) << AllMessages(log);
        EXPECT_EQ(value, c.expected);
        delete script;
    }
}

// Both ends of the range count as inside. Only the bounds are checked, not how the values spread.
TEST_F(ASEngineTest, RandStaysInsideItsRange)
{
    for (int i = 0; i < 200; ++i)
    {
        const double value = engine.Rand(-2.0, 3.0);
        EXPECT_GE(value, -2.0);
        EXPECT_LE(value, 3.0);
    }
}

TEST_F(ASEngineTest, EvaluateCopiesOnlyAMatchingReturnType)
{
    // 1.5 + 1 is exactly 2.5 in binary floating point, which is why the result can be compared
    // with EXPECT_EQ.
    IASScript* script = engine.CreateEvalScript("return 1.5 + 1;", asTYPEID_DOUBLE, &log);
    ASSERT_NE(script, nullptr) << AllMessages(log);
    double value = 0;
    EXPECT_TRUE(script->Evaluate(&value, asTYPEID_DOUBLE, &log));
    EXPECT_EQ(value, 2.5);
    value = 0;
    // The snippet returns a double, so asking for a float must fail and leave the 0 in place
    // instead of converting or copying raw bytes.
    EXPECT_FALSE(script->Evaluate(&value, asTYPEID_FLOAT, &log));
    EXPECT_EQ(value, 0);
    // Execute drops the return value, and the same compiled script can run again after a mismatch.
    EXPECT_TRUE(script->Execute(&log));
    delete script;
}

TEST_F(ASEngineTest, ModuleSectionsBuildAndSnippetsSeeThem)
{
    // A section's functions become callable once Build succeeds; the snippet in EvalInt then finds
    // twice by name and gets 2 * 21 = 42.
    ASSERT_TRUE(engine.AddScriptSection("lib", "int twice(int x) { return 2 * x; }", &log));
    ASSERT_TRUE(engine.Build(&log)) << AllMessages(log);
    int value = 0;
    ASSERT_TRUE(EvalInt("twice(21)", value));
    EXPECT_EQ(value, 42);
}

// ---- print

TEST_F(ASEngineTest, PrintWritesToStandardOutputWithoutALog)
{
    // A separate engine with no log at all, since the fixture's engine has one and would turn the
    // print into a message.
    CASEngine quiet;
    ASSERT_TRUE(quiet.CreateEngine(nullptr));
    struct SCase
    {
        const char* code;
        const char* output;
    };
    const SCase cases[] = {
        {R"as(print("hello");)as", "hello"},
        {R"as(print("");)as", ""},
        {R"as(print("a\nb");)as", "a\nb"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        IASScript* script = quiet.CreateScript(c.code, nullptr, nullptr, 0);
        ASSERT_NE(script, nullptr);
        bool ok = false;
        // The whole output is compared, so print must not add a line end. The outcome is kept in
        // ok and checked after the capture, because a failure reported inside it would be written
        // into the pipe.
        EXPECT_EQ(CaptureStdout([&] { ok = script->Execute(nullptr); }), c.output);
        EXPECT_TRUE(ok);
        delete script;
    }
}

TEST_F(ASEngineTest, PrintWithALogAddsOneInformationMessage)
{
    ASSERT_TRUE(Run(R"as(print("hello");)as"));
    // Exactly one record also means that compiling and running the snippet log nothing of their
    // own.
    ASSERT_EQ(log.GetCount(), 1);
    EXPECT_EQ(MessageKind(log, 0), 2);
    EXPECT_EQ(MessageText(log, 0), "hello");
}

// ---- libraries

TEST_F(ASEngineTest, ImportLibraryRegistersOncePerEngine)
{
    // The engine has registrations of its own, so the counts are taken before the import and only
    // the differences are compared.
    asIScriptEngine* e = engine.GetEngine();
    const asUINT functions = e->GetGlobalFunctionCount();
    const asUINT properties = e->GetGlobalPropertyCount();
    const asUINT typedefs = e->GetTypedefCount();

    EXPECT_TRUE(engine.ImportLibrary("OpenGL"));
    EXPECT_EQ(e->GetGlobalFunctionCount() - functions, static_cast<asUINT>(kOpenGLFunctionCount));
    EXPECT_EQ(e->GetGlobalPropertyCount() - properties, 572u);
    EXPECT_EQ(e->GetTypedefCount() - typedefs, static_cast<asUINT>(kOpenGLTypedefCount));
    EXPECT_EQ(log.GetCount(), 0) << AllMessages(log);

    // A repeated import reports success but must register nothing more, so the difference stays
    // the same.
    EXPECT_TRUE(engine.ImportLibrary("OpenGL"));
    EXPECT_EQ(e->GetGlobalFunctionCount() - functions, static_cast<asUINT>(kOpenGLFunctionCount));

    // Names are matched exactly, including their case; an empty or null name is refused like an
    // unknown one.
    for (const char* name : {"opengl", "Ts::graphics", "", "Graphics"})
        EXPECT_FALSE(engine.ImportLibrary(name)) << name;
    EXPECT_FALSE(engine.ImportLibrary(nullptr));

    // A new engine starts without the library, and the import has to work again for it. The
    // pointer e must be fetched anew, as the old one belongs to the engine that was replaced.
    ASSERT_TRUE(engine.CreateEngine(&log));
    e = engine.GetEngine();
    const asUINT fresh = e->GetGlobalFunctionCount();
    EXPECT_TRUE(engine.ImportLibrary("OpenGL"));
    EXPECT_EQ(e->GetGlobalFunctionCount() - fresh, static_cast<asUINT>(kOpenGLFunctionCount));
    EXPECT_EQ(log.GetCount(), 0) << AllMessages(log);
}

TEST_F(ASEngineTest, OpenGLConstantsReadTheirValues)
{
    ASSERT_TRUE(engine.ImportLibrary("OpenGL"));
    struct SCase
    {
        const char* name;
        int expected;
    };
    // GL_CLIENT_ALL_ATTRIB_BITS has all 32 bits set, which int() reads as -1.
    const SCase cases[] = {
        {"GL_POINTS", 0},
        {"GL_ZERO", 0},
        {"GL_FALSE", 0},
        {"GL_NONE", 0},
        {"GL_NO_ERROR", 0},
        {"GL_ALL_ATTRIB_BITS", 0xFFFFF},
        {"GL_VERSION_1_1", 1},
        {"GL_LINES", 1},
        {"GL_LOGIC_OP", 0x0BF1},
        {"GL_TEXTURE_COMPONENTS", 0x1003},
        {"GL_BGRA_EXT", 0x80E1},
        {"GL_CLIENT_ALL_ATTRIB_BITS", -1},
        {"GL_SCISSOR_BIT", 0x80000},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts at -2 because the table expects both 0 and -1; a value left unwritten would still
        // be noticed.
        int value = -2;
        ASSERT_TRUE(EvalInt(std::string("int(") + c.name + ")", value)) << AllMessages(log);
        EXPECT_EQ(value, c.expected);
    }
    // Constants are read-only in scripts.
    log.Clear();
    EXPECT_FALSE(Run("GL_LINES = 5;"));
    // The assignment must be refused by the compiler with a single error, not fail while running.
    EXPECT_EQ(log.GetCountOfKind(0), 1) << AllMessages(log);
}

// ---- messages

TEST_F(ASEngineTest, CompileErrorsNameTheirSectionRowAndColumn)
{
    // The unknown x stands in the third row behind four spaces, which gives the place s(3:5).
    ASSERT_TRUE(engine.AddScriptSection("s", "void f()\n{\n    x = 1;\n}\n", &log));
    EXPECT_FALSE(engine.Build(&log));
    ASSERT_TRUE(HasKindMessage(log, 0, "Error: No matching symbol 'x' in s(3:5)")) << AllMessages(log);
    // Information carries no prefix.
    EXPECT_TRUE(HasKindMessage(log, 2, "Compiling void f() in s(1:1)")) << AllMessages(log);
}

TEST_F(ASEngineTest, SnippetLinesCountFromTheGivenLine)
{
    // The line given is an offset added to the row within the text: 10 plus row 1 is reported as
    // 11. As the script is null, there is nothing to delete.
    CASEngine::CASScript* script = engine.CreateScript("x = 1;", &log, "s", 10);
    EXPECT_EQ(script, nullptr);
    EXPECT_TRUE(HasKindMessage(log, 0, "Error: No matching symbol 'x' in s(11:1)")) << AllMessages(log);
}

TEST_F(ASEngineTest, ScriptExceptionsAreLoggedWithTheirPlace)
{
    // The handle a is null, so the text compiles and the run fails at store. The single record is
    // that exception.
    EXPECT_FALSE(Run("any@ a;\na.store(1);", "s"));
    ASSERT_EQ(log.GetCount(), 1) << AllMessages(log);
    EXPECT_EQ(MessageKind(log, 0), 0);
    const std::string text = MessageText(log, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The row
    // and column are left open; the closing parenthesis shows that a place was written.
    EXPECT_EQ(text.rfind("Exception: Null pointer access in s(", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')');
}

TEST_F(ASEngineTest, ALogIsTheDefaultOnlyForItsCall)
{
    CMemMessageLog other;
    // Makes other the default log. The first call below brings its own log, so the errors must
    // land there and other must stay empty; the second passes null and falls back to other.
    engine.SetMessageLog(&other);
    EXPECT_EQ(engine.CreateScript("int x = ;", &log, "s", 0), nullptr);
    EXPECT_GT(log.GetCountOfKind(0), 0);
    EXPECT_EQ(other.GetCount(), 0);
    // The log passed to a single call must not remain behind as the default.
    EXPECT_EQ(engine.GetMessageLog(), &other);
    EXPECT_EQ(engine.CreateScript("int x = ;", nullptr, "s", 0), nullptr);
    EXPECT_GT(other.GetCountOfKind(0), 0);
}

TEST(ASEngineLifecycle, OperationsFailWithoutAnEngine)
{
    CASEngine engine;
    EXPECT_EQ(engine.GetEngine(), nullptr);
    EXPECT_EQ(engine.CreateScript("int x = 1;", nullptr, nullptr, 0), nullptr);
    EXPECT_FALSE(engine.AddScriptSection("s", "int x;", nullptr));
    EXPECT_FALSE(engine.Build(nullptr));
    // Neither call has an engine to work on here; both must simply return.
    engine.CollectGarbageFull();
    engine.CollectGarbageStep();
    ASSERT_TRUE(engine.CreateEngine(nullptr));
    // Releasing must bring back the state from before CreateEngine: no engine pointer, and create
    // calls that return null.
    engine.ReleaseEngine();
    EXPECT_EQ(engine.GetEngine(), nullptr);
    EXPECT_EQ(engine.CreateEvalScript("return 1;", asTYPEID_INT32, nullptr), nullptr);
}

// ---- commands

namespace
{

// Stands in for a compiled script. It counts its runs in itself but its deletions in an int
// outside, which can still be read after the object is gone.
class CCountingScript : public virtual IASScript
{
public:
    explicit CCountingScript(int& deletions) : m_deletions(deletions) {}
    ~CCountingScript() override { ++m_deletions; }
    bool Execute(Core::IMessageLog* log) override
    {
        ++executions;
        lastLog = log;
        return true;
    }
    bool Evaluate(void*, int32_t, Core::IMessageLog*) override { return false; }

    int executions = 0;
    Core::IMessageLog* lastLog = nullptr;

private:
    // The int referred to must outlive the script. In the test it is declared before the scripts
    // that use it.
    int& m_deletions;
};

}  // namespace

TEST(ASCommand, RunsItsScriptAndOwnsItOnlyWhenTold)
{
    CASCommand empty;
    empty.Execute();  // nothing held, nothing happens

    int deletions = 0;
    CMemMessageLog log;
    // This pointer may be followed only inside the block below; when the command ends it deletes
    // the script, and after that only the counter is read.
    CCountingScript* owned = new CCountingScript(deletions);
    {
        CASCommand command(owned, true, &log);
        command.Execute();
        EXPECT_EQ(owned->executions, 1);
        EXPECT_EQ(owned->lastLog, &log);
    }
    EXPECT_EQ(deletions, 1);

    // Lives on the stack, so the command must not delete it. The counter staying at 1 after the
    // block shows that it did not.
    CCountingScript borrowed(deletions);
    {
        CASCommand command;
        command.GetScript().Set(&borrowed, false);
        command.Execute();
    }
    EXPECT_EQ(borrowed.executions, 1);
    EXPECT_EQ(deletions, 1);
}

TEST_F(ASEngineTest, CommandRunsACompiledSnippet)
{
    ASSERT_TRUE(engine.AddScriptSection("g", "int counter = 0;", &log));
    ASSERT_TRUE(engine.Build(&log));
    // The command takes over the snippet, so there is no delete here. Being local to the test, it
    // and its script also go before the fixture's engine.
    CASCommand command(engine.CreateScript("counter += 2;", &log, "cmd", 0), true, &log);
    ASSERT_TRUE(command.GetScript().IsSet());
    command.Execute();
    command.Execute();
    int value = 0;
    ASSERT_TRUE(EvalInt("counter", value));
    // The global lives in the module and keeps its value between runs: 0 + 2 + 2 = 4.
    EXPECT_EQ(value, 4);
}

// ---- safety

class ASEngineFileTest : public ASEngineTest
{
protected:
    void SetUp() override
    {
        ASEngineTest::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this has to be an array of its
        // own and not a pointer to a literal.
        char pattern[] = "/tmp/tarsk_script_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "read");
        std::filesystem::create_directories(root / "write");
        std::filesystem::create_directories(root / "outside");
        std::ofstream(root / "read" / "data.txt") << "skin data\n";
        std::ofstream(root / "outside" / "secret.txt") << "secret\n";
        // The link lies inside the write root but leads outside it, so judging a path by its own
        // place alone would give the wrong answer.
        std::filesystem::create_symlink(root / "outside" / "secret.txt", root / "write" / "link.txt");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Passes the read roots, the write roots and the base folder against which relative paths are
    // resolved. SetUp leaves this out so that a test can first look at an engine without roots.
    void AllowRoots()
    {
        engine.SetFileAccessRoots({(root / "read").string()}, {(root / "write").string()},
                                  (root / "read").string().c_str());
    }

    // Returns what the script's open gave, where a negative number is a refusal. The path goes
    // into the script text unescaped, so it must not contain quotes or backslashes.
    int OpenResult(const std::string& path, const char* mode)
    {
        const std::string code = "file f; return f.open(\"" + path + "\", \"" + mode + "\");";
        IASScript* script = engine.CreateEvalScript(code.c_str(), asTYPEID_INT32, &log);
        // 1000 marks a script that did not compile or run, so that this is not mistaken for a
        // refusal, which is negative.
        int value = 1000;
        if (!script || !script->Evaluate(&value, asTYPEID_INT32, &log))
            value = 1000;
        // Also reached with a null script, for which delete does nothing.
        delete script;
        return value;
    }

    std::filesystem::path root;
};

TEST_F(ASEngineFileTest, FilesOpenOnlyUnderTheAllowedRoots)
{
    const std::string read = (root / "read").string();
    const std::string write = (root / "write").string();
    const std::string outside = (root / "outside").string();

    // No roots: nothing opens.
    EXPECT_LT(OpenResult(read + "/data.txt", "r"), 0);

    AllowRoots();
    struct SCase
    {
        std::string path;
        const char* mode;
        bool opens;
    };
    // Paths such as read + "/../outside/secret.txt" begin with the text of an allowed root, so
    // comparing the unresolved prefix would let them through. "r+" is refused in the read root
    // because it also allows writing.
    const SCase cases[] = {
        {read + "/data.txt", "r", true},        {"data.txt", "r", true},  // relative to the base folder
        {outside + "/secret.txt", "r", false},  {read + "/../outside/secret.txt", "r", false},
        {"../outside/secret.txt", "r", false},  {"/etc/passwd", "r", false},
        {write + "/new.txt", "w", true},        {write + "/appended.txt", "a", true},
        {read + "/created.txt", "w", false},  // read roots do not allow writing
        {outside + "/created.txt", "w", false}, {write + "/../outside/created.txt", "w", false},
        {read + "/data.txt", "r+", false},
        {write + "/link.txt", "w", false},  // a link in the write root is not written through
        {write + "/link.txt", "r", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path + " " + c.mode);
        if (c.opens)
            EXPECT_GE(OpenResult(c.path, c.mode), 0) << AllMessages(log);
        else
            EXPECT_LT(OpenResult(c.path, c.mode), 0);
    }
    // Looks at the disk as well as the return codes, since a refused open could still have created
    // or emptied a file.
    EXPECT_FALSE(std::filesystem::exists(root / "outside" / "created.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "read" / "created.txt"));
    EXPECT_TRUE(std::filesystem::exists(root / "write" / "new.txt"));
    // Opening link.txt with "w" would have emptied this file had the link been followed.
    std::ifstream secret(root / "outside" / "secret.txt");
    std::string kept;
    std::getline(secret, kept);
    EXPECT_EQ(kept, "secret");
}

// A file a script writes replaces the old one whole, once the script closes it or lets go of it: until then
// a reader sees the old content.
TEST_F(ASEngineFileTest, WrittenFilesReplaceTheOldOneWhenClosed)
{
    AllowRoots();
    const std::string file = (root / "write" / "kept.txt").string();
    // The temporary stream is closed at the end of this statement, so "old" is on disk before the
    // script starts.
    std::ofstream(file) << "old\n";
    // While f is open with "new" written, g must still read "old"; after f.close() it reads "new".
    // The last handle h appends "more" and is left open on purpose, so that the end of the script
    // has to finish the file.
    const std::string code =
        "file f;\n"
        "f.open(\"" + file + "\", \"w\");\n"
        "f.writeString(\"new\\n\");\n"
        "file g; g.open(\"" + file + "\", \"r\"); print(\"before:\" + g.readLine()); g.close();\n"
        "f.close();\n"
        "g.open(\"" + file + "\", \"r\"); print(\"after:\" + g.readLine()); g.close();\n"
        "file h; h.open(\"" + file + "\", \"a\"); h.writeString(\"more\\n\");\n";
    ASSERT_TRUE(Run(code)) << AllMessages(log);
    // The expected text ends in a line end because readLine returns it along with the line and
    // print passes it on.
    EXPECT_TRUE(HasKindMessage(log, 2, "before:old\n")) << AllMessages(log);
    EXPECT_TRUE(HasKindMessage(log, 2, "after:new\n")) << AllMessages(log);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "new\nmore\n") << "the file let go of unclosed keeps what was written";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / "write"))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. The link.txt in the expected list comes from SetUp.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "link.txt"})) << "no temporary file is left";
}

TEST_F(ASEngineFileTest, AllowedFilesReadAndWrite)
{
    AllowRoots();
    const std::string write = (root / "write").string();
    const std::string code =
        "file f;\n"
        "if (f.open(\"" +
        write +
        "/out.txt\", \"w\") < 0) return;\n"
        "f.writeString(\"hello\");\n"
        "f.close();\n"
        "file g;\n"
        "if (g.open(\"data.txt\", \"r\") < 0) return;\n"
        "print(g.readLine());\n";
    ASSERT_TRUE(Run(code)) << AllMessages(log);
    // The script returns early when an open fails, and Run still reports true then. This message
    // proves that both opens worked and that "data.txt" was found in the base folder.
    EXPECT_TRUE(HasKindMessage(log, 2, "skin data\n")) << AllMessages(log);
    std::ifstream in(root / "write" / "out.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "hello");
}

TEST_F(ASEngineTest, GarbageIsCollectedOnlyWhenAsked)
{
    ASSERT_TRUE(engine.AddScriptSection("m", "class Node { Node@ next; }", &log));
    ASSERT_TRUE(engine.Build(&log)) << AllMessages(log);
    // Each Node holds a handle to itself, so its reference count does not reach zero when n goes
    // out of scope. Only the collector can free such a cycle, which leaves 10 objects alive.
    ASSERT_TRUE(Run("for (int i = 0; i < 10; ++i) { Node n; @n.next = n; }"));
    asUINT alive = 0;
    engine.GetEngine()->GetGCStatistics(&alive);
    EXPECT_EQ(alive, 10u);  // no automatic collection
    engine.CollectGarbageStep();
    engine.CollectGarbageFull();
    engine.GetEngine()->GetGCStatistics(&alive);
    EXPECT_EQ(alive, 0u);
}

TEST_F(ASEngineTest, ASectionNameTakenTwiceStillCountsAsAdded)
{
    EXPECT_TRUE(engine.AddScriptSection("m", "int first() { return 1; }", &log));
    // The second text is not taken although the call reports success: after the build first() can
    // be called, while a snippet with second() does not compile.
    EXPECT_TRUE(engine.AddScriptSection("m", "int second() { return 2; }", &log));
    ASSERT_TRUE(engine.Build(&log)) << AllMessages(log);
    int value = 0;
    EXPECT_TRUE(EvalInt("first()", value));
    EXPECT_FALSE(EvalInt("second()", value));
}

TEST_F(ASEngineFileTest, IncludesFollowTheReadRoots)
{
    std::ofstream(root / "read" / "lib.as") << "int libValue() { return 7; }\n";
    std::ofstream(root / "outside" / "evil.as") << "int evilValue() { return 9; }\n";
    // Both main.as and the section "memory" below include lib.as. The build must still succeed, so
    // libValue may be defined only once.
    std::ofstream(root / "read" / "main.as") << "#include \"lib.as\"\n";
    std::ofstream(root / "read" / "bad.as") << "#include \"../outside/evil.as\"\n";

    AllowRoots();
    ASSERT_TRUE(engine.AddScriptFile((root / "read" / "main.as").string().c_str(), &log)) << AllMessages(log);
    // A section from memory includes from the base folder.
    ASSERT_TRUE(engine.AddScriptSection("memory",
                                        "#include \"lib.as\"\nint twice() { return 2 * libValue(); }", &log))
        << AllMessages(log);
    // The include climbs out of the read root, so the whole file is refused at this point and not
    // at Build.
    EXPECT_FALSE(engine.AddScriptFile((root / "read" / "bad.as").string().c_str(), &log));
    EXPECT_GT(log.GetCountOfKind(0), 0);
    log.Clear();
    // A refused file must leave nothing in the module that breaks the build; evilValue() stays
    // unknown further down.
    ASSERT_TRUE(engine.Build(&log)) << AllMessages(log);
    int value = 0;
    ASSERT_TRUE(EvalInt("libValue()", value));
    EXPECT_EQ(value, 7);
    ASSERT_TRUE(EvalInt("twice()", value));
    EXPECT_EQ(value, 14);
    EXPECT_FALSE(EvalInt("evilValue()", value));
}

TEST_F(ASEngineTest, RunawayRecursionEndsInAScriptException)
{
    struct SCase
    {
        const char* name;
        const char* module;
        const char* snippet;
    };
    // The first row recurses inside one script. In the other two each level goes from script
    // through the host's exec or eval back into script, so these nested runs must be bounded too.
    const SCase cases[] = {
        {"script recursion", "int deep(int n) { return deep(n + 1) + 1; }", "deep(0);"},
        {"recursion through exec", R"as(void viaExec() { exec("viaExec();"); })as", "viaExec();"},
        {"recursion through eval",
         R"as(int viaEval() { any@ a = eval("viaEval()"); return a is null ? 0 : 1; })as", "viaEval();"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row reuses the section name "m", and a name already taken would keep the earlier
        // text, so every row gets a new engine.
        ASSERT_TRUE(engine.CreateEngine(&log));
        log.Clear();
        ASSERT_TRUE(engine.AddScriptSection("m", c.module, &log));
        ASSERT_TRUE(engine.Build(&log)) << AllMessages(log);
        log.Clear();
        Run(c.snippet);  // a caller of exec or eval may go on after the nested run failed
        bool overflow = false;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            overflow = overflow || MessageText(log, i).rfind("Exception: Stack overflow", 0) == 0;
        EXPECT_TRUE(overflow) << AllMessages(log);
    }
}

TEST_F(ASEngineTest, EndlessLoopsTimeOut)
{
    CSteppingClock clock;
    engine.SetClock(&clock);
    EXPECT_EQ(engine.GetScriptTimeout(), CASEngine::kDefaultTimeoutMs);
    // In the third row the loop inside exec uses up the time, and the outer loop must not get a
    // fresh bound or report again. In the fourth an eval that ended normally comes first, and the
    // timeout inside exec must still fail the outer run.
    const char* cases[] = {
        "while (true) {}",
        "for (;;) { int x = 1; }",
        R"as(exec("while (true) {}"); while (true) {})as",
        R"as(eval("0"); exec("while (true) {}");)as",
    };
    for (const char* code : cases)
    {
        SCOPED_TRACE(code);
        log.Clear();
        EXPECT_FALSE(Run(code));
        int timeouts = 0;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (MessageKind(log, i) == 0 && MessageText(log, i) == "Script timeout")
                ++timeouts;
        // One message for the whole run, however many nested runs the timeout ends.
        EXPECT_EQ(timeouts, 1) << AllMessages(log);
    }
    // A run after a timeout starts with a fresh bound.
    log.Clear();
    // The clock is far ahead by now, so this passes only if the bound is counted from the start of
    // each run.
    EXPECT_TRUE(Run("int x = 0; for (int i = 0; i < 10; ++i) x += i;"));
    EXPECT_EQ(log.GetCount(), 0) << AllMessages(log);
}

// Text that nests deeper than the engine's recursive parser can take is refused before the parser sees
// it, wherever it comes from: a snippet, exec, eval, a section or a script file; ordinary nesting and long
// flat chains compile.
TEST_F(ASEngineTest, DeepNestingIsRefusedBeforeParsing)
{
    auto repeat = [](const std::string& text, int count) {
        std::string all;
        for (int i = 0; i < count; ++i)
            all += text;
        return all;
    };
    struct SCase
    {
        const char* name;
        std::string code;
        bool accepted;
    };
    // The refused rows nest 6000 levels, each through a different construct, as brackets are not
    // the only way to make a parser recurse. The accepted rows show the other side: repetition
    // without depth, and brackets inside strings and comments, must not count as nesting.
    const SCase cases[] = {
        {"parentheses", "int x = " + repeat("(", 6000) + "1" + repeat(")", 6000) + ";", false},
        {"brackets", "array<int> a = {0}; int x = " + repeat("a[", 6000) + "0" + repeat("]", 6000) + ";", false},
        {"conditions", "int a = 1; int x = " + repeat("a == 1 ? 1 : ", 6000) + "0;", false},
        {"else if", "int a = 1; if (a == 0) {}" + repeat(" else if (a == 1) {}", 6000), false},
        {"nested if", "int a = 1; " + repeat("if (a == 1) ", 6000) + "a = 2;", false},
        {"assignments", "int a = 1; a" + repeat(" = a", 6000) + ";", false},
        {"blocks", repeat("{", 6000) + repeat("}", 6000), false},
        {"ordinary", "int a = 1; if (a == 1) { a = (a + 1) * (a - 1); } else if (a == 2) { a = a > 1 ? 1 : 0; }",
         true},
        {"long flat chain", "int x = 1" + repeat(" + 1", 250) + "; bool b = true" + repeat(" && !false", 160) + ";",
         true},
        {"many statements", repeat("{ int a = 1; if (a == 1) a = 2; else a = 3; }\n", 500), true},
        {"nesting in strings and comments",
         "string s = \"" + repeat("(", 6000) + "\"; // " + repeat("{", 6000) + "\n/* " + repeat("[", 6000) + " */",
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_EQ(Run(c.code), c.accepted) << AllMessages(log);
        // A refused row has to fail for the right reason, with an error that names the nesting,
        // and an accepted row must not bring up that message.
        EXPECT_EQ(log.GetCountOfKind(0) > 0 &&
                      AllMessages(log).find("Script nests too deeply") != std::string::npos,
                  !c.accepted)
            << AllMessages(log);
        if (c.accepted)
            continue;
        // The same text as a section of the module.
        log.Clear();
        // The refusal comes when the section is added, before any Build. The name "deep" is used
        // again for each row, and the call must still return false.
        EXPECT_FALSE(engine.AddScriptSection("deep", c.code.c_str(), &log));
        EXPECT_NE(AllMessages(log).find("Script nests too deeply"), std::string::npos);
    }
    // exec and eval of a deep text built at run time.
    log.Clear();
    // The outer script itself is flat and must finish: exec gives false and eval gives null, so
    // neither print is reached and "ran" does not turn up in the log.
    EXPECT_TRUE(Run(R"as(string deep; for (int i = 0; i < 6000; ++i) deep += "("; deep += "1";
                           for (int i = 0; i < 6000; ++i) deep += ")";
                           if (exec("int x = " + deep + ";")) print("ran"); any@ a = eval(deep);
                           if (a !is null) print("ran");)as"));
    EXPECT_NE(AllMessages(log).find("Script nests too deeply"), std::string::npos) << AllMessages(log);
    EXPECT_EQ(AllMessages(log).find("ran"), std::string::npos);
}

// Global variables are set up under the run's time bound: an endless initialiser ends the build instead
// of holding the thread.
TEST_F(ASEngineTest, GlobalInitialisersRunUnderTheTimeBound)
{
    CSteppingClock clock;
    engine.SetClock(&clock);
    // g is initialised by a call into the endless loop, and that call is made during Build,
    // outside any snippet.
    ASSERT_TRUE(engine.AddScriptSection("m", "int forever() { while (true) {} return 0; } int g = forever();", &log));
    EXPECT_FALSE(engine.Build(&log));
    EXPECT_TRUE(HasKindMessage(log, 0, "Script timeout")) << AllMessages(log);

    // Starts again with an empty module, so the name "m" is free, and shows that an initialiser
    // that ends is let through.
    ASSERT_TRUE(engine.CreateEngine(&log));
    ASSERT_TRUE(engine.AddScriptSection("m", "int seven() { return 7; } int g = seven();", &log));
    ASSERT_TRUE(engine.Build(&log)) << AllMessages(log);
    int value = 0;
    ASSERT_TRUE(EvalInt("g", value));
    EXPECT_EQ(value, 7);
}

// With an overrun limit, runs that keep ending at the time bound stop the engine's scripts with one
// message; a run within the bound between them starts the count again.
TEST_F(ASEngineTest, RepeatedOverrunsStopTheScripts)
{
    CSteppingClock clock;
    engine.SetClock(&clock);
    engine.SetScriptTimeout(50);
    // Three runs in a row have to overrun before the engine stops.
    engine.SetOverrunLimit(3);
    std::unique_ptr<IASScript> endless(engine.CreateScript("while (true) {}", &log, "timer", 0));
    std::unique_ptr<IASScript> quick(engine.CreateScript("int x = 1;", &log, "quick", 0));
    ASSERT_TRUE(endless && quick);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(endless->Execute(&log));
    // Sets the count back to 0. The loops around it make four overruns in total but no more than
    // two in a row, so the engine must still be running.
    EXPECT_TRUE(quick->Execute(&log));
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(endless->Execute(&log));
    EXPECT_FALSE(engine.IsStopped());
    log.Clear();
    // The count stands at 2, so the first of these five runs is the third in a row and stops the
    // engine. The other four fail because it is stopped, and must not log the stop message again.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(endless->Execute(&log));
    EXPECT_TRUE(engine.IsStopped());
    // Once stopped, the engine also refuses a script that would end within its time.
    EXPECT_FALSE(quick->Execute(&log));
    int stops = 0;
    // The comparison adds 1 for each record that starts with the stop message.
    for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
        stops += MessageText(log, i).rfind("Scripts stopped: 3 runs in a row took longer than 50 ms", 0) == 0;
    EXPECT_EQ(stops, 1) << AllMessages(log);
    // A new engine runs again.
    ASSERT_TRUE(engine.CreateEngine(&log));
    EXPECT_FALSE(engine.IsStopped());
    EXPECT_TRUE(Run("int y = 2;"));
}

// Script files are read only when they are regular files: a pipe named as a script or an include neither
// blocks nor loads.
TEST_F(ASEngineFileTest, ScriptFilesMustBeRegularFiles)
{
    // Opening a pipe for reading waits until somebody writes to it. Nobody does here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo((root / "read" / "pipe.as").c_str(), 0600), 0);
    std::ofstream(root / "read" / "includesPipe.as") << "#include \"pipe.as\"\n";
    AllowRoots();
    EXPECT_FALSE(engine.AddScriptFile((root / "read" / "pipe.as").string().c_str(), &log));
    EXPECT_NE(AllMessages(log).find("pipe.as: not a regular file"), std::string::npos) << AllMessages(log);
    log.Clear();
    EXPECT_FALSE(engine.AddScriptFile((root / "read" / "includesPipe.as").string().c_str(), &log));
    // The message names the pipe and not the file that includes it.
    EXPECT_NE(AllMessages(log).find("pipe.as: not a regular file"), std::string::npos) << AllMessages(log);
}

// ---- memory

// Scripts that ask for huge arrays or strings at once, or grow them step by step, end with "Out of memory"
// at the budget; the engine's memory stays near it and the next script runs.
TEST_F(ASEngineTest, HugeArraysAndStringsStopAtTheMemoryBudget)
{
    // 16 MiB, or 16777216 bytes.
    constexpr size_t kLimit = size_t(16) << 20;
    engine.GetMemoryBudget().SetLimit(kLimit);
    // The budget must end each case, not the clock: a loaded machine may take seconds to fill it.
    engine.SetScriptTimeout(120000);
    // The first rows ask for far too much at once: 500000000 doubles are 4 GB. The doubling rows
    // start from 10 characters and pass the budget at the 21st doubling, with 20971520 bytes. In
    // the array<string> row s has 10485760 bytes and fits, but its first copy does not. The
    // dictionary row uses keys of over 640 characters with tiny values, so it ends early only if
    // the keys are counted.
    const char* cases[] = {
        "array<double> a(500000000);",
        "array<int> a; a.resize(400000000);",
        "string s; s.resize(400000000);",
        "string s = \"0123456789\"; while (true) s += s;",
        "string s = \"0123456789\"; while (true) s = s + s;",
        "string s = \"0123456789\"; while (true) s.insert(0, s);",
        "string s = formatInt(1, \"\", 400000000);",
        "string s = formatFloat(1, \"\", 1000, 400000000);",
        "array<string> a; string s = \"0123456789\"; for (int i = 0; i < 20; ++i) s += s; while (true) a.insertLast(s);",
        "array<array<double>@> a; while (true) a.insertLast(array<double>(100000));",
        ("dictionary d; string k = \"0123456789\"; for (int i = 0; i < 6; ++i) k += k; "
         "for (uint i = 0; ; ++i) d.set(k + i, i);"),
    };
    for (const char* code : cases)
    {
        SCOPED_TRACE(code);
        log.Clear();
        const size_t before = engine.GetMemoryBudget().GetUsed();
        EXPECT_FALSE(Run(code));
        const std::string all = AllMessages(log);
        // Either message is accepted, for a request that is refused or for a total that is
        // exceeded.
        EXPECT_TRUE(all.find("Out of memory") != std::string::npos ||
                    all.find("Script memory exceeded") != std::string::npos)
            << all;
        // Makes sure that the budget ended the script, not the long timeout set above.
        EXPECT_EQ(all.find("Script timeout"), std::string::npos) << all;
        // What the script held is given back when it ends.
        engine.CollectGarbageFull();
        // The 1 MiB leaves room for what the engine itself may keep; the megabytes a case had
        // filled must be gone.
        EXPECT_LE(engine.GetMemoryBudget().GetUsed(), before + (size_t(1) << 20));
    }
    log.Clear();
    EXPECT_TRUE(Run("string s = \"fine\"; array<int> a(1000);")) << AllMessages(log);
}

// Memory a script keeps between runs counts too: a global that grows at every run ends in "Script memory
// exceeded" once it holds the budget, and the engine's own memory is all given back when it goes.
TEST_F(ASEngineTest, MemoryKeptBetweenRunsCountsAgainstTheBudget)
{
    constexpr size_t kLimit = size_t(16) << 20;
    engine.GetMemoryBudget().SetLimit(kLimit);
    engine.SetScriptTimeout(120000);  // the budget ends the runs, not the clock
    ASSERT_TRUE(engine.AddScriptSection("m", "array<array<double>@> kept; dictionary names;", &log));
    ASSERT_TRUE(engine.Build(&log)) << AllMessages(log);
    // 131072 doubles of 8 bytes make exactly 1 MiB per run, so about 16 runs fit into the budget.
    // The checks below accept 10 to 19.
    std::unique_ptr<IASScript> grow(engine.CreateScript("kept.insertLast(array<double>(131072));", &log, "grow", 0));
    // Each run adds 2000 keys padded with zeros to 200 characters, about 400000 bytes. The number
    // in a key is the current size of the dictionary, which keeps the keys distinct. The budget is
    // reached after roughly 42 runs.
    std::unique_ptr<IASScript> name(engine.CreateScript(
        "for (int i = 0; i < 2000; ++i) names.set(formatInt(names.getSize(), \"0\", 200), i);", &log, "name", 0));
    ASSERT_TRUE(grow && name);
    int runs = 0;
    // The cap of 100 ends the loop should the budget not take effect, so that the test fails
    // instead of running on.
    while (runs < 100 && grow->Execute(&log))
        ++runs;
    EXPECT_GE(runs, 10);
    EXPECT_LT(runs, 20);
    EXPECT_LE(engine.GetMemoryBudget().GetUsed(), kLimit + (size_t(2) << 20));
    // Emptying the array has to work although the last run was ended by the budget, and makes room
    // for the dictionary part.
    ASSERT_TRUE(Run("kept.resize(0);")) << AllMessages(log);
    engine.CollectGarbageFull();
    runs = 0;
    while (runs < 100 && name->Execute(&log))
        ++runs;
    EXPECT_LT(runs, 100) << "dictionary keys count as well";
    EXPECT_NE(AllMessages(log).find("Script memory exceeded"), std::string::npos) << AllMessages(log);
    // The scripts go before the engine, so that nothing they hold is still counted when the total
    // is expected to be exactly 0.
    grow.reset();
    name.reset();
    engine.ReleaseEngine();
    EXPECT_EQ(engine.GetMemoryBudget().GetUsed(), 0u);
}

// The string type keeps the interface of the standard string add-on that skins are written against.
TEST_F(ASEngineTest, StringsBehaveAsTheStandardStringType)
{
    struct SCase
    {
        const char* expression;
        const char* expected;
    };
    // Some edge cases: substr past the end gives an empty string, split keeps the empty piece
    // between two commas, and splitting by an empty delimiter gives the whole text as one piece.
    // parseInt stops at the first character that is not a digit, so "-12x" gives -12.
    const SCase cases[] = {
        {"\"ab\" + \"cd\"", "abcd"},
        {"\"x\" + 1.5", "x1.5"},
        {"2 + \"x\"", "2x"},
        {"\"x\" + true", "xtrue"},
        {"\"abcdef\".substr(2, 3)", "cde"},
        {"\"abcdef\".substr(4)", "ef"},
        {"\"abcdef\".substr(9)", ""},
        {"formatInt(\"abcabc\".findFirst(\"c\"))", "2"},
        {"formatInt(\"abcabc\".findLast(\"c\"))", "5"},
        {"formatInt(\"abcabc\".findFirst(\"z\"))", "-1"},
        {"formatInt(\"abcabc\".findFirstOf(\"cb\"))", "1"},
        {"formatInt(\"abcabc\".findLastNotOf(\"c\"))", "4"},
        {"formatInt(42, \"0\", 5)", "00042"},
        {"formatInt(255, \"H\")", "FF"},
        {"formatInt(-7, \"l\", 4) + \"|\"", "-7  |"},
        {"formatUInt(7, \"+\")", "7"},
        {"formatFloat(3.14159, \"\", 0, 2)", "3.14"},
        {"formatFloat(1500, \"e\", 0, 1)", "1.5e+03"},
        {"formatInt(parseInt(\"-12x\"))", "-12"},
        {"formatInt(parseInt(\"ff\", 16))", "255"},
        {"formatFloat(parseFloat(\"2.5\"), \"\", 0, 1)", "2.5"},
        {"join(\"a,b,,c\".split(\",\"), \"-\")", "a-b--c"},
        {"join(\"abc\".split(\"\"), \"-\")", "abc"},
        {"formatInt(\"abc\".length())", "3"},
        {"formatInt(\"b\".opCmp(\"a\"))", "1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.expression);
        // The string type is registered by the host and has no fixed id like asTYPEID_INT32, so
        // its id is looked up by name in this engine.
        IASScript* script = engine.CreateEvalScript((std::string("return ") + c.expression + ";").c_str(),
                                                    engine.GetEngine()->GetTypeIdByDecl("string"), &log);
        ASSERT_NE(script, nullptr) << AllMessages(log);
        std::string value;
        EXPECT_TRUE(script->Evaluate(&value, engine.GetEngine()->GetTypeIdByDecl("string"), &log)) << AllMessages(log);
        EXPECT_EQ(value, c.expected);
        delete script;
    }
    // Changes in place, and indexes outside the text.
    ASSERT_TRUE(Run(R"as(string s = "hello"; s.insert(0, "[["); s.erase(1, 1); s += "]"; s[0] = 60; s.resize(3);
                         if (s != "<he") print("wrong: " + s);
                         string t = "x"; t += t; t += t; if (t != "xxxx") print("wrong: " + t);
                         t = 1.5; if (t != "1.5") print("wrong: " + t);
                         if (!("" ).isEmpty()) print("wrong: empty");)as"))
        << AllMessages(log);
    // The script prints "wrong" for each mismatch it finds. By steps, "hello" becomes "[[hello",
    // "[hello", "[hello]", then "<hello]" as 60 is the code of '<', and finally "<he".
    EXPECT_EQ(AllMessages(log).find("wrong"), std::string::npos) << AllMessages(log);
    // Index 5 lies outside the two characters, so the run must end in an exception instead of
    // reading past the text.
    EXPECT_FALSE(Run("string s = \"ab\"; uint8 c = s[5];"));
    EXPECT_NE(AllMessages(log).find("Out of range"), std::string::npos) << AllMessages(log);
}
