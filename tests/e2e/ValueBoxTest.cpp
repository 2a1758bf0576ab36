// The value box: a knob's small window for typing its value. What is typed is read as the knob shows
// values; the window and the editor can go in any order without harm to the host.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

#include <algorithm>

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
    // The host restores a state that names the factory skin's file: the editor waits for a box the user
    // left open, the host does not.
    kHostSwitchesSkin,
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
        {EOpenBy::kKey, 0, EThen::kHostSwitchesSkin},
    };
    const std::string module = ModulePath(Variant());
    const std::string factorySkin = module.substr(0, module.rfind(".so")) + " data/Skins/default.xml";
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
            if (c.then == EThen::kSwitchSkin)
                ASSERT_TRUE(ChooseMainMenuItem({"Preset Skin", "Default"}));
            else
            {
                // The global skin becomes the skin the state names, or the other way round: either way the
                // skin is made again.
                std::string state = Host().GetChunk();
                const std::string global = "useDefault=\"1\"", named = "useDefault=\"0\"";
                if (const size_t at = state.find(global); at != std::string::npos)
                    state.replace(at, global.size(), named + " skinFile=\"" + factorySkin + "\"");
                else if (const size_t at = state.find(named); at != std::string::npos)
                    state.replace(at, named.size(), global);
                else
                    FAIL() << "no skin in the state: " << state.substr(0, 400);
                ASSERT_TRUE(Host().SetChunk(state));
            }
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
    // What the host shows: the number as display, the multiplier and the unit as label.
    auto shown = [&] { return Host().GetParameterShown(frequency); };
    ASSERT_EQ(shown(), "1.00 kHz");
    struct
    {
        const char* typed;
        const char* shown;  // what the host shows afterwards; null: unchanged
    } cases[] = {
        {"2k", "2.00 kHz"}, {"2kHz", "2.00 kHz"}, {"2 k Hz", "2.00 kHz"}, {"2.00 k", "2.00 kHz"},
        {"2000", "2.00 kHz"}, {"440", "440 Hz"}, {"2x", nullptr}, {"abc", nullptr}, {"2 kk", nullptr},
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
        if (c.shown)
        {
            EXPECT_TRUE(WaitForNoWindow(ValueBoxOf(name))) << "a value read closes the box";
            EXPECT_TRUE(WaitUntil([&] { return shown() == c.shown; })) << shown();
            continue;
        }
        // Refused: the box stays for another try; Escape leaves the value as it was.
        ASSERT_TRUE(WaitSettled());
        EXPECT_FALSE(WaitForNoWindow(ValueBoxOf(name), 500)) << "a text that cannot be read leaves the box open";
        EXPECT_FLOAT_EQ(HostValue(frequency), initial) << "refused text keeps the value";
        Screen().TapKey(XK_Escape);
        ASSERT_TRUE(WaitForNoWindow(ValueBoxOf(name)));
    }
}

// While the value box is up, the editor waits for it: a click elsewhere writes what was typed (or, when it
// cannot be read, nothing) and turns nothing else, and the wheel turns no other knob. A text that cannot be
// read leaves the box open, the text selected and marked, for another try.
TEST_P(EditorE2E, TheValueBoxKeepsTheEditorWaitingUntilItIsAnswered)
{
    const int32_t frequency = ParameterIndex("Pre P3 Frequency");
    const int32_t gain = Param::kInGain;
    const std::string name = Layout().ParameterName(frequency);
    const float initial = HostValue(frequency);
    const float gainBefore = HostValue(gain);
    const auto openAndType = [&](const std::string& text, SWindowInfo& box)
    {
        Screen().DoubleClick(At(frequency));
        return WaitForWindow(ValueBoxOf(name), box) && WaitForKeys(box.window) && (Screen().Type(text), true);
    };
    const auto reddish = [](uint32_t p) { return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 120 && (p & 0xFF) < 120; };
    const auto marked = [&](const SWindowInfo& box)
    {
        const std::vector<uint32_t> pixels = Screen().Grab(box.window, SRect{0, 0, box.rect.width, box.rect.height});
        return std::count_if(pixels.begin(), pixels.end(), reddish) > 20;
    };

    struct
    {
        const char* typed;
        const char* shown;  // what the host shows once the click has answered the box; null: unchanged
    } clicks[] = {{"2k", "2.00 kHz"}, {"abc", nullptr}};
    for (const auto& c : clicks)
    {
        SCOPED_TRACE(c.typed);
        Host().SetParameter(frequency, initial);
        ASSERT_TRUE(WaitSettled());
        SWindowInfo box;
        ASSERT_TRUE(openAndType(c.typed, box)) << "the value box opens";
        // The wheel over another knob goes nowhere.
        Host().ClearCalls();
        Screen().Wheel(At(gain), 3);
        ASSERT_TRUE(GUIResponds(5000));
        // A click on another knob answers the box.
        Screen().Click(At(gain));
        EXPECT_TRUE(WaitForNoWindow(ValueBoxOf(name))) << "the click closes the box";
        ASSERT_TRUE(WaitSettled());
        EXPECT_TRUE(Host().CallsOf(audioMasterBeginEdit, gain).empty()) << "no gesture on the other knob";
        EXPECT_FLOAT_EQ(HostValue(gain), gainBefore) << "the other knob stays";
        if (c.shown)
            EXPECT_EQ(Host().GetParameterShown(frequency), c.shown) << "the click writes what was typed";
        else
            EXPECT_FLOAT_EQ(HostValue(frequency), initial) << "a text that cannot be read writes nothing";
        const std::vector<SHostCall> ends = Host().CallsOf(audioMasterEndEdit, frequency);
        EXPECT_EQ(ends.size(), 1u) << "the box's gesture ends";
    }

    // Return on a text that cannot be read: the box stays, marked, the text selected: what is typed next
    // replaces it.
    Host().SetParameter(frequency, initial);
    ASSERT_TRUE(WaitSettled());
    SWindowInfo box;
    ASSERT_TRUE(openAndType("abc", box));
    Host().ClearCalls();
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return marked(box); }, 5000)) << "the box shows the text was not read";
    EXPECT_FALSE(WaitForNoWindow(ValueBoxOf(name), 500)) << "the box stays open";
    EXPECT_TRUE(Host().CallsOf(audioMasterEndEdit, frequency).empty()) << "the box's gesture goes on";
    WaitSettled();
    SavePicture(box.window, "value-box-refused");
    Screen().SaveScreenPng(std::string("screen-value-box-refused-") + VariantName(Variant()));
    EXPECT_FLOAT_EQ(HostValue(frequency), initial);
    Screen().Type("3k");
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitForNoWindow(ValueBoxOf(name)));
    EXPECT_TRUE(WaitUntil([&] { return Host().GetParameterShown(frequency) == "3.00 kHz"; }))
        << Host().GetParameterShown(frequency);
}

}  // namespace
}  // namespace E2E
