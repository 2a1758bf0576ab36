#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/EventProvider.h"
#include "datamodel/ProductInfo.h"
#include "gui/GUIUtils.h"
#include "hosting/PluginEditorWindow.h"
#include "tests/hosting/FakeEditor.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/XvfbServer.h"

namespace
{

using namespace Tarsk;
using Audio::PluginHost::CPluginEditorWindow;
using HostingTest::CFakeEditor;

// Title: prefix followed by the product's name, "Plug-In" without product information, the name alone
// without a prefix; the same prefix twice sets the title once.
TEST(PluginEditorWindowTest, TitleIsThePrefixFollowedByThePluginName)
{
    TARSK_REQUIRE_XVFB();
    DataModel::Objects::CProductInfo product("Maker", "Echo Box");
    struct Case
    {
        const char* prefix;
        const DataModel::Objects::IConstProductInfo* info;
        const char* title;
    };
    for (const Case& c : {Case{"Slot 1 - ", &product, "Slot 1 - Echo Box"}, Case{"Slot 1 - ", nullptr, "Slot 1 - Plug-In"},
                          Case{"", &product, "Echo Box"}})
    {
        CFakeEditor editor(400, 300);
        CPluginEditorWindow window;
        window.SetTitlePrefix(c.prefix);
        ASSERT_TRUE(window.SetEditor(&editor, c.info, nullptr));
        EXPECT_STREQ(window.GetTitle(), c.title);
        EXPECT_TRUE(editor.open);
    }

    CFakeEditor editor(400, 300);
    CPluginEditorWindow window;
    ASSERT_TRUE(window.SetEditor(&editor, &product, nullptr));
    int titleChanges = 0;
    std::string last = window.GetTitle();
    auto watch = [&] {
        if (last != window.GetTitle())
            ++titleChanges;
        last = window.GetTitle();
    };
    window.SetTitlePrefix("A / ");
    watch();
    window.SetTitlePrefix("A / ");
    watch();
    EXPECT_EQ(titleChanges, 1);
    EXPECT_STREQ(window.GetTitle(), "A / Echo Box");
}

// The editor opens in the window's native window; the content follows the editor's size; the idle call
// runs while the window is open and stops when it closes; another editor then gets a new window.
TEST(PluginEditorWindowTest, ContentFollowsTheEditorAndIdleStopsWhenClosed)
{
    TARSK_REQUIRE_XVFB();
    CFakeEditor editor(400, 300), second(200, 100);
    CPluginEditorWindow window;
    window.SetTitlePrefix("Size - ");
    ASSERT_TRUE(window.SetEditor(&editor, nullptr, nullptr));
    ASSERT_TRUE(editor.open);
    EXPECT_NE(editor.parent, nullptr);
    ASSERT_NE(window.GetContentWidgetOfEditor(), nullptr);
    EXPECT_EQ(window.GetContentWidgetOfEditor()->GetSize(), Core::C2DSize(400, 300));
    EXPECT_EQ(window.GetClientSize(), Core::C2DSize(400, 300));

    editor.Resize(600, 300);
    EXPECT_EQ(window.GetContentWidgetOfEditor()->GetSize(), Core::C2DSize(600, 300));
    EXPECT_EQ(window.GetClientSize(), Core::C2DSize(600, 300));
    PluginUITest::Pump(20);
    PluginUITest::SaveScreen("plugin_editor_window", 0, 0, 700, 400);

    ASSERT_TRUE(PluginUITest::PumpUntil([&] { return editor.idles >= 2; }));
    EXPECT_TRUE(window.IsIdleRegistered());

    window.Destroy();
    EXPECT_FALSE(editor.open) << "closing the window closes the editor";
    EXPECT_FALSE(window.IsIdleRegistered());
    const int idles = editor.idles;
    PluginUITest::Pump(60);  // longer than two idle periods
    EXPECT_EQ(editor.idles, idles);

    ASSERT_TRUE(window.SetEditor(&second, nullptr, nullptr));
    EXPECT_TRUE(second.open);
    EXPECT_EQ(window.GetClientSize(), Core::C2DSize(200, 100));
    EXPECT_TRUE(PluginUITest::PumpUntil([&] { return second.idles >= 1; }));
    EXPECT_EQ(editor.idles, idles);
}

// Attaching another editor closes the first; no editor leaves no window.
TEST(PluginEditorWindowTest, ReplacingOrRemovingTheEditorClosesTheOldOne)
{
    TARSK_REQUIRE_XVFB();
    CFakeEditor first(300, 200), second(320, 240);
    CPluginEditorWindow window;
    ASSERT_TRUE(window.SetEditor(&first, nullptr, nullptr));
    ASSERT_TRUE(window.SetEditor(&second, nullptr, nullptr));
    EXPECT_FALSE(first.open);
    EXPECT_EQ(first.closes, 1);
    EXPECT_TRUE(second.open);
    first.Resize(500, 500);
    EXPECT_EQ(window.GetClientSize(), Core::C2DSize(320, 240)) << "the old editor's size no longer counts";

    EXPECT_FALSE(window.SetEditor(nullptr, nullptr, nullptr));
    EXPECT_FALSE(second.open);
    EXPECT_FALSE(window.IsCreated());
    EXPECT_FALSE(window.IsIdleRegistered());
}

// An editor that cannot open leaves the window at its size, with the idle call registered until it closes.
TEST(PluginEditorWindowTest, AnEditorThatFailsToOpenKeepsTheWindow)
{
    TARSK_REQUIRE_XVFB();
    CFakeEditor editor(250, 150);
    editor.failOpen = true;
    {
        CPluginEditorWindow window;
        ASSERT_TRUE(window.SetEditor(&editor, nullptr, nullptr));
        EXPECT_FALSE(window.IsEditorOpen());
        EXPECT_TRUE(window.IsCreated());
        EXPECT_TRUE(window.IsIdleRegistered());
    }
    EXPECT_EQ(editor.closes, 0) << "an editor that never opened is not closed";
}

}  // namespace
