// Scripts whose compile time follows their shape, loaded through the editor as a host opens it: every shape
// passes the bounds on what a script may say, and each compiled for seconds to a minute on the host's thread
// before the script checker compiled them first. Now each is refused by name or compiled, holding the host's
// thread under a second's work (the benchmark measures it; here a generous guard), and an unchanged skin
// opened again is not checked again.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EditorInHostWindowFixture.h"
#include "OnScreenSupport.h"
#include "StereoCoreFixture.h"
#include "datamodel/CaptureInterfaces.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "scripting/ScriptCompileCheck.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/ProcessMeasures.h"
#include "tests/support/ScriptShapes.h"
#include "tests/support/XvfbServer.h"

namespace ScriptCompileBoundsTest
{
namespace
{

using PluginUITest::Pump;
using Tarsk::AngelScriptEngine::CScriptCompileCheck;

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class ScriptCompileBounds : public PublicationTest::CEditorInHostWindow
{
protected:
    void ConnectEditor() override
    {
        m_stereo = std::make_unique<PublicationTest::SStereoCore>();
        m_gui.Connect(&m_stereo->core->GetGUIConnections());
    }

    // Writes the shape's skin into a folder of its own; answers the skin's path.
    std::string WriteShape(int index, const TarskTest::SScriptShape& shape)
    {
        const std::string folder = m_stereo->root + "/shape" + std::to_string(index);
        std::filesystem::create_directories(folder);
        WriteText(folder + "/shape.as", shape.file);
        WriteText(folder + "/skin.xml", TarskTest::ScriptShapeSkin(shape));
        return folder + "/skin.xml";
    }

    // Loads the skin as the editor does, then lets it run for a while; the thread's time for the load.
    bool Load(const std::string& path, double& threadSeconds)
    {
        if (!m_opened)
        {
            m_opened = m_gui.Open(reinterpret_cast<void*>(m_host));
            m_gui.SetVisible(true);
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpu = TarskTest::ThreadSeconds();
        const bool loaded = m_gui.BuildModelAndLoadSkin(path);
        threadSeconds = TarskTest::ThreadSeconds() - cpu;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A hang guard only: a loaded machine stretches the wait for the checker, never the thread's own
        // work.
        EXPECT_LT(wall, 60.0) << path;
        std::printf("[ compile  ] %s: %s, thread %.2f s, %.2f s\n", path.c_str(),
                    loaded ? "loaded" : "refused", threadSeconds, wall);
        return loaded;
    }

    bool m_opened = false;
};

TEST_F(ScriptCompileBounds, ShapesAreRefusedByNameOrCompiledWithinTheirTime)
{
    const std::vector<TarskTest::SScriptShape> shapes = TarskTest::ScriptShapes();
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        const TarskTest::SScriptShape& shape = shapes[i];
        SCOPED_TRACE(shape.name);
        const std::string path = WriteShape(int(i), shape);
        const std::string folder = path.substr(0, path.rfind('/'));
        // Either the script file or the action (by the skin's line where the parser read it) is named.
        const std::string refused =
            "Script refused: compiling " + folder + "/shape.as takes longer than the 400 ms";
        const std::string refusedAction = "Script refused: compiling " + path + "(";
        const std::string stopped =
            "takes longer than the 25 ms a text compiled while scripts run may take; the skin's scripts "
            "compile nothing more";
        bool firstLoaded = false;
        for (int open = 0; open < 2; ++open)
        {
            SCOPED_TRACE(open == 0 ? "first open" : "opened again");
            const int64_t starts = CScriptCompileCheck::GetStartCount();
            double thread = 0;
            const bool loaded = Load(path, thread);
            if (loaded && !shape.action.empty())
                Pump(30);
            // The host's thread waits for the checker, and compiles only what took it less than its limit.
            EXPECT_LT(thread, 5.0);
            if (open == 0)
                firstLoaded = loaded;
            else
            {
                EXPECT_EQ(loaded, firstLoaded);
                EXPECT_EQ(CScriptCompileCheck::GetStartCount(), starts) << "checked again";
            }
            if (!loaded)
            {
                EXPECT_EQ(Count(refused) + Count(refusedAction), 1) << Messages();
                EXPECT_EQ(Count("Script refused: "), 1) << Messages();
                EXPECT_EQ(Count(") takes longer than the 400 ms"), shape.action.empty() ? 0 : 1)
                    << Messages();
            }
            else if (shape.item)
            {
                EXPECT_EQ(Count(refusedAction) + Count(" takes longer than the 25 ms"), 1) << Messages();
            }
            else if (shape.action == "exec(slow);")
            {
                EXPECT_EQ(Count(stopped), 1) << Messages();
            }
        }
    }
}

// Sixteen sub-skins whose scripts each compile in a fraction of the limits share the skin's: each takes some
// tens of milliseconds and declares some 200 names, so together they pass the time or, on a machine that
// compiles them faster, the declarations of the skin, whichever comes first. The skin's scripts are refused
// then, and the host's thread never compiles sixteen times its share.
TEST_F(ScriptCompileBounds, SubSkinsShareTheTimeAndDeclarationsOfTheirSkin)
{
    const std::string folder = m_stereo->root + "/subskins";
    std::filesystem::create_directories(folder);
    // A chain of 100 classes of a method each: some tens of milliseconds of compiling.
    WriteText(folder + "/chain.as", "class C0 { void m0() {} }\n" +
                                        TarskTest::NumberedScript("class C@ : C# { void m@() {} }\n", 99));
    WriteText(folder + "/chain.xml",
              "<SKIN width=\"10\" height=\"10\"><MODEL><SCRIPT src=\"chain.as\"/></MODEL></SKIN>");
    WriteText(folder + "/skin.xml",
              "<SKIN width=\"200\" height=\"100\"><REPEAT count=\"16\"><ORVEL_WIDGET "
              "src=\"chain.xml\" width=\"10\" height=\"10\"/></REPEAT></SKIN>");
    double thread = 0;
    Load(folder + "/skin.xml", thread);
    EXPECT_GE(Count("Script refused: compiling " + folder + "/chain.as takes longer than the 400 ms") +
                  Count("Script too large: the skin's scripts have more than 2048 declarations outside functions "
                        "in " +
                        folder + "/chain.as"),
              1)
        << Messages();
    EXPECT_LT(thread, 5.0);
}

// The factory skin has no scripts: it starts no checker, and opens as it did.
TEST_F(ScriptCompileBounds, TheFactorySkinStartsNoChecker)
{
    const int64_t starts = CScriptCompileCheck::GetStartCount();
    double thread = 0;
    EXPECT_TRUE(Load(TARSK_FACTORY_SKINS_DIR "/default.xml", thread)) << Messages();
    EXPECT_EQ(CScriptCompileCheck::GetStartCount(), starts);
}

// An honest scripted skin loads, runs its scripts, and opens again without a new check.
TEST_F(ScriptCompileBounds, HonestScriptsCompileAndRunOnce)
{
    const std::string folder = m_stereo->root + "/honest";
    std::filesystem::create_directories(folder);
    WriteText(folder + "/honest.as", "int Twice(int x) { return 2 * x; }\n");
    WriteText(
        folder + "/skin.xml",
        "<SKIN width=\"120\" height=\"60\"><MODEL><PARAM id=\"result\" max=\"100\"/><SCRIPT "
        "src=\"honest.as\"/>"
        "<TIMER id=\"tick\" refresh_time_ms=\"20\"/><ACTION type=\"Script\" id=\"run\" requires=\"result\" "
        "script=\"result = Twice(21) + (exec(&quot;int x = 1;&quot;) ? 0 : 1);\"/>"
        "<ACTION_TRIGGER action_id=\"run\" event_id=\"tick.elapsed\"/></MODEL>"
        "<TEXT text=\"honest\" width=\"100\" height=\"20\"/></SKIN>");
    for (int open = 0; open < 2; ++open)
    {
        SCOPED_TRACE(open);
        const int64_t starts = CScriptCompileCheck::GetStartCount();
        double thread = 0;
        ASSERT_TRUE(Load(folder + "/skin.xml", thread)) << Messages();
        auto* skin = m_gui.GetSkinWidget();
        ASSERT_NE(skin, nullptr);
        auto* result = Tarsk::Runtime::QueryInterface<Tarsk::DataModel::IConstCaptureParam>(
            skin->GetModel().GetObjects().Find("result"));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(PluginUITest::PumpUntil([&] { return result->GetValue() == 42.0; })) << Messages();
        if (open == 1)
        {
            EXPECT_EQ(CScriptCompileCheck::GetStartCount(), starts) << "checked again";
        }
    }
}

}  // namespace
}  // namespace ScriptCompileBoundsTest
