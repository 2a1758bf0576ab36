// A skin the user chooses replaces the one that shows only once it has loaded: a broken one leaves the
// current skin showing and is told in one box that names the file and the skin's first error. Closing the
// editor while the box is up leaves nothing behind: the next open shows the current skin, without a box.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace E2E
{
namespace SkinChoice
{

std::function<bool(const SWindowInfo&)> Titled(const std::string& title)
{
    return [title](const SWindowInfo& w) { return !w.overrideRedirect && w.title == title; };
}

// Whether the editor shows the same skin as in the picture: the meters and the analysers move, the rest
// stays.
bool SameSkin(const std::vector<uint32_t>& now, const std::vector<uint32_t>& before)
{
    if (now.size() != before.size() || now.empty())
        return false;
    size_t same = 0;
    for (size_t i = 0; i < now.size(); ++i)
        same += now[i] == before[i];
    return same * 10 >= now.size() * 9;
}

int CountDialogs(const std::vector<SWindowInfo>& windows)
{
    int count = 0;
    for (const SWindowInfo& w : windows)
        count += !w.overrideRedirect;
    return count;
}

TEST_P(EditorE2E, ABrokenSkinChosenLeavesTheCurrentSkinShowingAndTellsWhy)
{
    const std::string broken = std::string(std::getenv("HOME")) + "/broken-" + VariantName(Variant()) + ".xml";
    std::ofstream(broken) << "<SKIN>\n  <WIDGET\n";
    ASSERT_TRUE(WaitSettled());
    const SRect all{0, 0, Layout().GetWidth(), Layout().GetHeight()};

    const auto chooseBroken = [&]
    {
        SWindowInfo dialog;
        if (!ChooseMainMenuItem({"Preset Skin", "Load..."}) ||
            !WaitForWindow(Titled("Choose skin for current preset"), dialog) || !WaitForKeys(dialog.window))
            return false;
        Screen().Type(broken);
        Screen().TapKey(XK_Return);
        return true;
    };

    for (const bool closeDuringBox : {false, true})
    {
        SCOPED_TRACE(closeDuringBox ? "the editor closed during the box" : "the box answered");
        const std::vector<uint32_t> shown = Screen().GrabEditor(all);
        ASSERT_TRUE(chooseBroken());
        SWindowInfo error;
        ASSERT_TRUE(WaitForWindow(Titled("Error"), error)) << "one box tells why";
        WaitSettled();
        EXPECT_EQ(CountDialogs(Screen().PluginWindows()), 1) << "only the box";
        // The box covers the middle of the editor: its top bar is compared.
        const SRect top{0, 0, Layout().GetWidth(), 60};
        EXPECT_TRUE(SameSkin(Screen().GrabEditor(top), std::vector<uint32_t>(shown.begin(), shown.begin() + 60 * Layout().GetWidth())))
            << "the current skin still shows";
        SavePicture(error.window, "broken-skin-box");
        Screen().SaveScreenPng(std::string("screen-broken-skin-box-") + VariantName(Variant()));
        if (closeDuringBox)
        {
            CloseEditor();
            EXPECT_TRUE(WaitForNoWindow([](const SWindowInfo&) { return true; })) << "the box goes with the editor";
            ASSERT_TRUE(OpenEditor()) << "the editor opens again, painted";
            ASSERT_TRUE(WaitSettled());
            EXPECT_TRUE(WaitForNoWindow([](const SWindowInfo&) { return true; }, 3000)) << "without a box";
        }
        else
        {
            ASSERT_TRUE(WaitForKeys(error.window));
            Screen().TapKey(XK_Return);
            // Back in the dialog, for another choice: cancelled.
            SWindowInfo dialog;
            ASSERT_TRUE(WaitForWindow(Titled("Choose skin for current preset"), dialog)) << "back in the dialog";
            ASSERT_TRUE(WaitForKeys(dialog.window));
            Screen().TapKey(XK_Escape);
            EXPECT_TRUE(WaitForNoWindow([](const SWindowInfo&) { return true; }));
            ASSERT_TRUE(WaitSettled());
        }
        EXPECT_TRUE(SameSkin(Screen().GrabEditor(all), shown)) << "the same skin shows";
        EXPECT_EQ(Host().GetChunk().find("broken-"), std::string::npos) << "the state names no broken skin";
    }
    std::remove(broken.c_str());
}

}  // namespace SkinChoice
}  // namespace E2E
