// A skin's boxes in the editor as a host opens it, answered by the user's keys on the real boxes: what a
// click runs after a box follows the user's answer (the box holds no host call meanwhile), in order, and
// goes with the editor when it closes first; a load the skin may not make shows its error box.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EditorInHostWindowFixture.h"
#include "OnScreenSupport.h"
#include "datamodel/CaptureInterfaces.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XTestInput.h"

#include <X11/keysym.h>

namespace PublicationTest
{
namespace
{

using PluginUITest::Pump;
using PluginUITest::PumpUntil;

class SkinAnswerOrder : public CEditorInHostWindow
{
protected:
    void ConnectEditor() override
    {
        m_stereo = std::make_unique<SStereoCore>();
        m_gui.Connect(&m_stereo->core->GetGUIConnections());
    }

    // Installs the honest fixture in the user skins folder and loads it through the editor.
    bool LoadFixture()
    {
        const std::string folder = m_stereo->root + "/user/Skins/answer-order";
        std::filesystem::create_directories(m_stereo->root + "/user/Skins");
        std::filesystem::copy(std::string(TARSK_TEST_DATA_DIR) + "/honest-skins/answer-order", folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        return Open() && m_gui.BuildModelAndLoadSkin(folder + "/skin.xml");
    }
    bool Open()
    {
        if (!m_opened)
        {
            m_opened = m_gui.Open(reinterpret_cast<void*>(m_host));
            m_gui.SetVisible(true);
            Pump(5);
        }
        return m_opened;
    }

    double Value(const char* id)
    {
        Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        auto* param = skin ? Tarsk::Runtime::QueryInterface<Tarsk::DataModel::IConstCaptureParam>(
                                 skin->GetModel().GetObjects().Find(id))
                           : nullptr;
        return param ? param->GetValue() : -100;
    }
    // Waits for the box of that title to show and to have the keys; 0 when it never does.
    Window WaitForBox(const std::string& title)
    {
        Window box = 0;
        if (!PumpUntil([&] { return (box = TarskTest::FindTopLevel(m_display, title)) != 0; }))
            return 0;
        const bool focused = PumpUntil([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            return focus == box;
        });
        return focused ? box : 0;
    }
    // Answers the box that has the keys with the keys given, and waits until it has gone.
    void Answer(const std::string& title, std::initializer_list<unsigned long> keys)
    {
        for (const unsigned long key : keys)
        {
            m_input.TapKey(key);
            m_input.Sync();
            Pump(2);
        }
        ASSERT_TRUE(PumpUntil([&] { return TarskTest::FindTopLevel(m_display, title) == 0; })) << title;
        Pump(5);
    }

    bool m_opened = false;
};

// Return answers the first button ("Yes", 0), Tab and space the second ("No", 1); a box that closes by
// itself after its second answers -1 (it names no close button). The report the click's next trigger
// makes has not run while the box is up, and reads the answer once it is given.
TEST_F(SkinAnswerOrder, TheReportAfterABoxReadsTheUsersAnswer)
{
    ASSERT_TRUE(LoadFixture()) << Messages();
    const struct
    {
        int x;
        const char* title;
        std::initializer_list<unsigned long> keys;
        double answer;
    } cases[] = {{50, "Question", {XK_Return}, 0}, {50, "Question", {XK_Tab, XK_space}, 1}, {250, "Quick Question", {}, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        ASSERT_NE(skin, nullptr);
        Tarsk::Runtime::QueryInterface<Tarsk::DataModel::ICaptureParam>(skin->GetModel().GetObjects().Find("seen"))
            ->SetValue(-2);
        ClickAt(c.x, 30);
        ASSERT_NE(WaitForBox(c.title), 0u);
        Pump(10);
        EXPECT_EQ(Value("seen"), -2) << "the report ran before the answer";
        Answer(c.title, c.keys);
        EXPECT_EQ(Value("answer"), c.answer);
        EXPECT_EQ(Value("seen"), c.answer);
    }
}

// Two boxes in a row: the second shows only once the first is answered, the report once both are.
TEST_F(SkinAnswerOrder, TwoBoxesOfOneClickAreAnsweredInOrder)
{
    ASSERT_TRUE(LoadFixture()) << Messages();
    ClickAt(150, 30);
    ASSERT_NE(WaitForBox("Question"), 0u);
    Pump(10);
    EXPECT_EQ(TarskTest::FindTopLevel(m_display, "Second Question"), 0u);
    Answer("Question", {XK_Tab, XK_space});
    ASSERT_NE(WaitForBox("Second Question"), 0u);
    EXPECT_EQ(Value("answer"), 1);
    EXPECT_EQ(Value("seen"), -2);
    Answer("Second Question", {XK_Return});
    EXPECT_EQ(Value("other"), 0);
    EXPECT_EQ(Value("seen"), 1);
    EXPECT_EQ(Value("seen_other"), 0);
}

// The host closes the editor while the box is up: the box goes unanswered, and nothing of the click runs
// afterwards, in this editor or the next one the host opens.
TEST_F(SkinAnswerOrder, ClosingTheEditorDropsWhatFollowsTheBox)
{
    ASSERT_TRUE(LoadFixture()) << Messages();
    ClickAt(50, 30);
    ASSERT_NE(WaitForBox("Question"), 0u);
    Pump(10);
    EXPECT_EQ(Value("seen"), -2) << "the report ran before the answer";
    m_gui.Close();
    m_opened = false;
    ASSERT_TRUE(PumpUntil([&] { return TarskTest::FindTopLevel(m_display, "Question") == 0; }));
    Pump(20);
    ASSERT_TRUE(LoadFixture());
    Pump(20);
    EXPECT_EQ(Value("answer"), 3);
    EXPECT_EQ(Value("seen"), -2);
}

// A load from a file the skin may not read, clicked by the user: the error box of a failed load, and the
// log says why.
TEST_F(SkinAnswerOrder, ALoadTheSkinMayNotMakeShowsTheLoadErrorBox)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin(
        R"(<MODEL><PARAM id="level" min="0" max="1" default="0.5"/>)"
        R"(<ACTION type="LoadObject" id="peek" object_id="level" file_path="/etc/passwd"/></MODEL>)"
        R"(<INVISIBLE_ACTION_BUTTON action_id="peek" width="120" height="60"/>)")))
        << Messages();
    ClickAt(60, 30);
    ASSERT_NE(WaitForBox("Load File Error"), 0u) << Messages();
    EXPECT_EQ(Count("LoadObject: /etc/passwd: file is outside the folders a skin may read"), 1) << Messages();
    Answer("Load File Error", {XK_Return});
    EXPECT_EQ(Value("level"), 0.5);
}

}  // namespace
}  // namespace PublicationTest
