// Skins' engines compile their scripts in the script checker first: what the checker refuses is refused with
// the compiler's own messages, what takes it too long with one message naming the script, and verdicts are
// kept for the exact texts and configuration. The checker's engine is configured exactly as the skin's.

#include <gtest/gtest.h>

#include <angelscript.h>
#include <scripthelper.h>

#include <sstream>
#include <string>
#include <vector>

#include "scripting/ScriptCheckServer.h"
#include "scripting/ScriptCompileCheck.h"
#include "tests/scripting/AppScriptTestSupport.h"
#include "tests/support/ScriptShapes.h"

using namespace Tarsk;
using namespace Tarsk::AppScriptTests;
using Tarsk::AngelScriptEngine::CScriptCompileCheck;
using Tarsk::CoreUtilities::CMemMessageLog;

namespace
{

// Texts no other test (of any program run before, in this process) compiled: verdicts are kept by text.
std::string Unique(const std::string& text)
{
    static int counter = 0;
    return text + "\n// " + std::to_string(++counter) + " " +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string Lines(const CMemMessageLog& log)
{
    std::string all;
    for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
        all += std::string(log.GetRecords()[i].text.GetCString()) + "\n";
    return all;
}

// A model with a parameter "result", its engine checked or not, that compiles a section and a command.
struct SCompiled
{
    explicit SCompiled(bool checked) : model(&log)
    {
        EXPECT_TRUE(model.engine.Init());
        model.engine.GetEngine().SetCompileChecked(checked);
        result = model.AddParam("result");
        EXPECT_TRUE(model.Build());
    }

    bool Compile(const std::string& section, const std::string& code)
    {
        if (!section.empty() && !model.engine.AddScriptSection("module.as", section.c_str(), nullptr))
            return false;
        command.reset(model.engine.CreateCommand(code.c_str(), "", "skin.xml", 12));
        return model.engine.Compile(nullptr);
    }

    CMemMessageLog log;
    CTestModel model;
    DataModel::Objects::CCaptureParam* result = nullptr;
    std::unique_ptr<Core::ICommand> command;
};

// The compiler's verdicts and messages reach the log as they would without the checker.
TEST(ScriptCompileCheck, CheckedEnginesSayWhatUncheckedOnesSay)
{
    const struct
    {
        const char* name;
        const char* section;
        const char* command;
        bool compiles;
        double result;
    } cases[] = {
        {"accepted", "int twice(int x) { return 2 * x; }", "result = twice(21);", true, 42.0},
        {"module refused", "void f( {", "result = 1;", false, 0.0},
        {"command refused", "int one() { return 1; }", "result = undefined_name;", false, 0.0},
        {"warning", "int one() { return 1; }", "int x = 1.5; result = x + one();", true, 2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string section = Unique(c.section);
        SCompiled plain(false);
        SCompiled checked(true);
        EXPECT_EQ(plain.Compile(section, c.command), c.compiles) << Lines(plain.log);
        EXPECT_EQ(checked.Compile(section, c.command), c.compiles) << Lines(checked.log);
        EXPECT_EQ(Lines(checked.log), Lines(plain.log));
        if (plain.command && checked.command)
        {
            plain.command->Execute();
            checked.command->Execute();
        }
        EXPECT_DOUBLE_EQ(checked.result->GetValue(), c.result);
        EXPECT_DOUBLE_EQ(plain.result->GetValue(), c.result);
    }
}

// A skin opened again with the same texts gets the verdicts kept for them: no checker starts, and what was
// refused is refused with the same messages.
TEST(ScriptCompileCheck, VerdictsAreKeptForTheExactTexts)
{
    for (const char* section : {"int seven() { return 7; }", "int seven() { return 7 }"})
    {
        SCOPED_TRACE(section);
        const std::string text = Unique(section);
        std::string first;
        bool compiled = false;
        {
            SCompiled engine(true);
            compiled = engine.Compile(text, "result = seven();");
            first = Lines(engine.log);
        }
        const int64_t starts = CScriptCompileCheck::GetStartCount();
        SCompiled again(true);
        EXPECT_EQ(again.Compile(text, "result = seven();"), compiled);
        EXPECT_EQ(Lines(again.log), first);
        EXPECT_EQ(CScriptCompileCheck::GetStartCount(), starts) << "checked again";
        // A changed text is a new one.
        SCompiled changed(true);
        changed.Compile(text + " ", "result = seven();");
        EXPECT_EQ(CScriptCompileCheck::GetStartCount(), starts + 1);
    }
}

// A module whose compile time follows its shape is refused once the checker has spent its time on it, with
// one message naming the script; the host's thread waits, it does not compile.
TEST(ScriptCompileCheck, AModuleTooSlowToCompileIsRefusedByName)
{
    // A base of 500 methods and 1000 classes deriving from it: seconds of compiling, in a few hundred tokens.
    const std::string shape = Unique("class Base {\n" + TarskTest::NumberedScript("void m#() {}\n", 500) +
                                     "}\n" + TarskTest::NumberedScript("class D# : Base {}\n", 1000));
    for (int open = 0; open < 2; ++open)
    {
        SCOPED_TRACE(open == 0 ? "first open" : "opened again");
        SCompiled engine(true);
        const int64_t starts = CScriptCompileCheck::GetStartCount();
        EXPECT_FALSE(engine.Compile(shape, "result = 1;"));
        EXPECT_EQ(Lines(engine.log),
                  "Script refused: compiling module.as takes longer than the 400 ms the skin's scripts may "
                  "take to compile\n");
        if (open == 1)
        {
            EXPECT_EQ(CScriptCompileCheck::GetStartCount(), starts) << "the refusal was kept";
        }
    }
}

// A text compiled while scripts run that takes the checker more than its share is refused, and the skin's
// scripts compile nothing more; they still run.
TEST(ScriptCompileCheck, ATextCompiledWhileScriptsRunIsBoundedToo)
{
    SCompiled engine(true);
    // Each call of f is matched against 300 overloads: 1500 calls (in blocks of 500, as the shape bounds
    // allow) take the compiler a long while.
    const std::string calls = "{" + TarskTest::NumberedScript("f(a);", 500) + "}";
    const std::string module = Unique(TarskTest::NumberedScript("class A# {}\n", 300) +
                                      TarskTest::NumberedScript("void f(A# a) {}\n", 300) +
                                      "string slow = \"A7 a;\\n" + calls + calls + calls + "\";\n");
    ASSERT_TRUE(
        engine.Compile(module, "result = exec(slow) ? 1 : 2; result += exec(\"int x = 1;\") ? 10 : 20;"))
        << Lines(engine.log);
    // The first run waits for the checker to give up on the text: that may take the run past its own bound on
    // a loaded machine. The next run compiles nothing, at once.
    engine.command->Execute();
    engine.command->Execute();
    EXPECT_DOUBLE_EQ(engine.result->GetValue(), 22.0) << Lines(engine.log);
    const std::string log = Lines(engine.log);
    const std::string refused = "Script refused: compiling the text compiled at skin.xml(";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    EXPECT_EQ(log.find(refused), log.rfind(refused)) << "said once";
    EXPECT_NE(log.find(") takes longer than the 25 ms a text compiled while scripts run may take; the skin's "
                       "scripts compile nothing more until the skin is loaded "
                       "again\n"),
              std::string::npos);
}

// The checker's engine, set up from a skin engine's record, has the same configuration: every type, member,
// function and global the skin's scripts see, the libraries imported included.
TEST(ScriptCompileCheck, TheCheckersEngineIsConfiguredAsTheSkinsEngine)
{
    CMemMessageLog log;
    CTestModel model(&log);
    ASSERT_TRUE(model.engine.Init());
    CTestCollection items;
    DataModel::Objects::CAction action;
    model.AddParam("dsp.gain");
    model.AddString("dsp.name", "x");
    model.AddBorrowed<DataModel::IConstCollection>("items", &items);
    model.AddParam("items[0].level");
    model.AddBorrowed<DataModel::Objects::IConstAction>("go", &action);
    ASSERT_TRUE(model.engine.ImportLibrary("Ts::Graphics"));
    ASSERT_TRUE(model.engine.ImportLibrary("OpenGL"));
    ASSERT_TRUE(model.Build());
    ASSERT_TRUE(
        model.engine.AddScriptSection("a.as", "double g() { return dsp.gain + items[0].level; }", nullptr));

    AngelScriptEngine::CScriptCheckEngine checker;
    ASSERT_TRUE(checker.Init());
    const std::string& events = model.engine.GetEngine().GetCompileContext().GetEvents();
    ASSERT_TRUE(checker.Apply(events.data(), events.size()));
    const auto configuration = [](AngelScript::asIScriptEngine* engine)
    {
        std::stringstream text;
        AngelScript::WriteConfigToStream(engine, text);
        return text.str();
    };
    EXPECT_EQ(configuration(checker.GetEngine()), configuration(model.engine.GetEngine().GetEngine()));
    EXPECT_TRUE(checker.BuildModule());
    EXPECT_TRUE(checker.CompileBody("b", "void b() { dsp.name = \"y\"; go(); g(); }", 0));
    EXPECT_TRUE(checker.TakeMessages().empty());
    model.engine.Disconnect();
}

// Without a checker to compile in, a skin's scripts are refused, with a message that says why.
TEST(ScriptCompileCheck, WithoutAWorkingCheckerScriptsAreRefused)
{
    const std::string program = CScriptCompileCheck::GetProgram();
    const struct
    {
        const char* program;
        const char* says;
    } cases[] = {
        {"/nonexistent/tarsk-script-check",
         "it cannot be started: /nonexistent/tarsk-script-check: No such file"},
        {"/bin/true", "it ended with status 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        CScriptCompileCheck::SetProgram(c.program);
        SCompiled engine(true);
        EXPECT_FALSE(engine.Compile(Unique("int one() { return 1; }"), "result = 1;"));
        EXPECT_NE(Lines(engine.log).find("Script refused: the script checker could not compile module.as ("),
                  std::string::npos)
            << Lines(engine.log);
        EXPECT_NE(Lines(engine.log).find(c.says), std::string::npos) << Lines(engine.log);
    }
    CScriptCompileCheck::SetProgram(program);
}

}  // namespace
