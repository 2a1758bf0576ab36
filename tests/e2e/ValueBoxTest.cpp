// The value box: a knob's small window for typing its value. What is typed is read as the knob shows
// values; the window and the editor can go in any order without harm to the host.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

namespace E2E
{
namespace
{

// A value box is a small window of the plug-in titled with its parameter's name.
std::function<bool(const SWindowInfo&)> ValueBoxOf(const std::string& name)
{
    return [name](const SWindowInfo& w) { return !w.overrideRedirect && w.title == name; };
}

enum class EOpenBy
{
    kDoubleClick,
    kKey,  // a click on the knob, then "e"
};

enum class EThen
{
    kCloseEditor,
    kSwitchSkin,  // main menu, Preset Skin, the factory skin
};

TEST_P(EditorE2E, TypingAValueThenClosingTheEditorOrSwitchingTheSkinIsSafe)
{
    const int32_t gain = Param::kInGain;
    const std::string name = Layout().ParameterName(gain);
    struct
    {
        EOpenBy open;
        unsigned long endKey;  // 0: the box is left open
        EThen then;
    } cases[] = {
        {EOpenBy::kDoubleClick, XK_Return, EThen::kCloseEditor},
        {EOpenBy::kKey, XK_Escape, EThen::kSwitchSkin},
        {EOpenBy::kDoubleClick, 0, EThen::kCloseEditor},
        {EOpenBy::kDoubleClick, XK_Return, EThen::kSwitchSkin},
        {EOpenBy::kKey, 0, EThen::kSwitchSkin},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(row++);
        if (c.open == EOpenBy::kDoubleClick)
            Screen().DoubleClick(At(gain));
        else
        {
            ASSERT_TRUE(ClickForKeys(gain));
            Screen().TapKey(XK_e);
        }
        SWindowInfo box;
        ASSERT_TRUE(WaitForWindow(ValueBoxOf(name), box)) << "the value box opens";
        ASSERT_TRUE(WaitForKeys(box.window));
        Screen().Type("3");
        if (c.endKey)
        {
            Screen().TapKey(c.endKey);
            EXPECT_TRUE(WaitForNoWindow(ValueBoxOf(name))) << "the value box closes";
        }
        if (c.then == EThen::kCloseEditor)
        {
            CloseEditor();
            EXPECT_TRUE(WaitForNoWindow(ValueBoxOf(name))) << "no value box outlives its editor";
            ASSERT_TRUE(OpenEditor()) << "the editor opens again";
        }
        else
        {
            ASSERT_TRUE(ChooseMainMenuItem({"Preset Skin", "Default"}));
            EXPECT_TRUE(WaitForNoWindow(ValueBoxOf(name))) << "no value box outlives its skin";
            EXPECT_TRUE(WaitPainted());
        }
        if (!WaitUntil([&] { return GUIResponds(); }))
        {
            Screen().SaveScreenPng(std::string("value-box-stuck-") + VariantName(Variant()));
            ADD_FAILURE() << "the host's GUI thread is free again";
        }
    }
}

TEST_P(EditorE2E, TheValueBoxReadsWhatTheKnobShowsAndRefusesWhatItCannotRead)
{
    const int32_t frequency = ParameterIndex("Pre P3 Frequency");
    const std::string name = Layout().ParameterName(frequency);
    const float initial = HostValue(frequency);
    // The host shows the number and the multiplier; the unit is its label.
    auto shown = [&]
    {
        std::string text = Host().GetParameterDisplay(frequency);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    };
    ASSERT_EQ(shown(), "1.00 k");
    struct
    {
        const char* typed;
        const char* shown;  // the host's display afterwards; null: unchanged
    } cases[] = {
        {"2k", "2.00 k"}, {"2kHz", "2.00 k"}, {"2 k Hz", "2.00 k"}, {"2.00 k", "2.00 k"}, {"2000", "2.00 k"},
        {"440", "440"},   {"2x", nullptr},    {"abc", nullptr},     {"2 kk", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Host().SetParameter(frequency, initial);
        ASSERT_TRUE(WaitSettled());
        Screen().DoubleClick(At(frequency));
        SWindowInfo box;
        ASSERT_TRUE(WaitForWindow(ValueBoxOf(name), box)) << "the value box opens";
        ASSERT_TRUE(WaitForKeys(box.window));
        Screen().Type(c.typed);
        Screen().TapKey(XK_Return);
        // Closed, or left open with the typed text refused: either way the value is read now.
        WaitForNoWindow(ValueBoxOf(name), 3000);
        if (c.shown)
            EXPECT_TRUE(WaitUntil([&] { return shown() == c.shown; })) << shown();
        else
        {
            ASSERT_TRUE(WaitSettled());
            EXPECT_FLOAT_EQ(HostValue(frequency), initial) << "refused text keeps the value";
        }
        Screen().TapKey(XK_Escape);
        ASSERT_TRUE(WaitForNoWindow(ValueBoxOf(name)));
    }
}

}  // namespace
}  // namespace E2E
