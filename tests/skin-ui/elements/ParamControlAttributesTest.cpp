/*
 * Checks how skin attributes set up a parameter control, which of its settings become parameters
 * of the skin, and how fonts and tooltips are read. ReadParamControlAttributes gets a handler, a
 * control and the attributes; what it exposes is then looked up under a name made of the id, an
 * optional prefix and the setting. The skin data goes on referring to the controls, so a control
 * must outlive the data or be taken out of it first. The font cases load whole skins through a
 * factory. One temporary home folder serves the entire program.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "skin-ui/elements/TextElements.h"
#include "core/Command.h"
#include "core/MemMessageLog.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ParamControl.h"
#include "gui/Tooltip.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::NamedAttributes;
using ElementsTest::Texts;

namespace
{

// Font registration and fontconfig's caches stay out of the real home folder.
struct CHomeFolder
{
    CHomeFolder()
    {
        char folder[] = "/tmp/tarsk-elements-home-XXXXXX";
        // mkdtemp fills in the six X in place and creates the folder. On failure it returns null;
        // the environment then stays as it was and the path stays empty.
        if (mkdtemp(folder))
        {
            path = folder;
            setenv("HOME", folder, 1);
            // setenv copies the text, so the temporary strings may go at the end of the line.
            setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (path + "/cache").c_str(), 1);
        }
    }
    ~CHomeFolder()
    {
        // The overload with an error code reports failure without throwing, which matters in a
        // destructor.
        std::error_code ignored;
        // An empty path means that no folder was made, so there is nothing to remove.
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};
// A static object, so the folder and the variables are in place before main starts a test, and the
// folder goes after the last one.
CHomeFolder s_home;

// Outlive the skin data, which follows the controls' gestures.
struct SControlledParam
{
    DataModel::Objects::CCaptureParam m_param;
    // Built from the address of the parameter, which therefore has to stay declared first.
    DataModel::Controls::CParamControl m_control{&m_param};
};

// Bases are built in order and destroyed in reverse. With SControlledParam first, the parameter
// and its control are still alive while the skin data of the other base is torn down; swapping the
// two would undo that.
class ParamControlAttributes : protected SControlledParam, public ElementsTest::SkinOffScreen
{
};

TEST_F(ParamControlAttributes, ViewerSettings)
{
    struct SCase
    {
        const char* name;
        Containers::CNamedAttributes attributes;
        std::function<bool(DataModel::Controls::CParamControl&)> check;
    };
    using CControl = DataModel::Controls::CParamControl;
    // Words are matched by case: "LOG" does not switch the scale and "False" leaves the curve on.
    // Numbers are read up to the first other character, so "4x" gives 4. Zoom and fine ratio do
    // not go below 1: 0.5, 0 and -3 all end there.
    const SCase cases[] = {
        {"count absent keeps it", NamedAttributes({}), [](CControl& c) { return c.GetPositionsCount() == 4; }},
        {"count 5", NamedAttributes({{"positions_count", "5"}}), [](CControl& c) { return c.GetPositionsCount() == 5; }},
        {"zoom 0.5 is 1", NamedAttributes({{"zoom", "0.5"}}), [](CControl& c) { return c.GetZoom() == 1.0; }},
        {"zoom 3", NamedAttributes({{"zoom", "3"}}), [](CControl& c) { return c.GetZoom() == 3.0; }},
        {"scale LOG", NamedAttributes({{"scale", "LOG"}}), [](CControl& c) { return !c.IsLogScale(); }},
        {"scale log", NamedAttributes({{"scale", "log"}}), [](CControl& c) { return c.IsLogScale(); }},
        {"curve absent", NamedAttributes({}), [](CControl& c) { return c.IsUsingParameterCurve(); }},
        {"curve False", NamedAttributes({{"use_parameter_curve", "False"}}),
         [](CControl& c) { return c.IsUsingParameterCurve(); }},
        {"curve false", NamedAttributes({{"use_parameter_curve", "false"}}),
         [](CControl& c) { return !c.IsUsingParameterCurve(); }},
        {"reverse", NamedAttributes({{"reverse", "true"}}), [](CControl& c) { return c.IsReverse(); }},
        {"fine absent", NamedAttributes({}), [](CControl& c) { return c.GetFineRatio() == 10; }},
        {"fine 0", NamedAttributes({{"fine_ratio", "0"}}), [](CControl& c) { return c.GetFineRatio() == 1; }},
        {"fine -3", NamedAttributes({{"fine_ratio", "-3"}}), [](CControl& c) { return c.GetFineRatio() == 1; }},
        {"fine 4x", NamedAttributes({{"fine_ratio", "4x"}}), [](CControl& c) { return c.GetFineRatio() == 4; }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DataModel::Objects::CCaptureParam param;
        CControl control(&param);
        // Set beforehand, so that an absent count, which must leave 4, can be told from one that
        // was reset.
        control.SetPositionsCount(4);
        EXPECT_TRUE(ReadParamControlAttributes(Handler(), control, c.attributes));
        EXPECT_TRUE(c.check(control));
        // The control is a local of this pass, so the skin data has to let go of it before it is
        // destroyed.
        m_skin.skinData.RemoveCaptureSource(&control);
    }
}

TEST_F(ParamControlAttributes, ExposuresCarryTheirNamesRangesAndPrefix)
{
    // Names have to be referenced before the attributes are read, because an exposure is made only
    // for a referenced name.
    Reference({"knob.zoom", "knob.offset", "knob.positions_count", "knob.value", "pad.x_zoom", "pad.x_value",
               "pad.x_reverse"});
    EXPECT_TRUE(ReadParamControlAttributes(Handler(), m_control,
                                           NamedAttributes({{"id", "knob"}, {"max_zoom", "4"}, {"zoom", "2"}})));
    auto* zoom = Find("knob.zoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_STREQ(zoom->GetInfo().GetName(), "knob.zoom");
    // The range runs from 1, the lowest zoom, to the "max_zoom" attribute, and the value starts at
    // the "zoom" attribute.
    EXPECT_EQ(zoom->GetInfo().GetMin(), 1.0);
    EXPECT_EQ(zoom->GetInfo().GetMax(), 4.0);
    EXPECT_EQ(zoom->GetValue(), 2.0);
    // The exposure is a way into the control and not a copy: a value written here shows up in the
    // control.
    zoom->SetValue(3.0);
    EXPECT_EQ(m_control.GetZoom(), 3.0);
    auto* count = Find("knob.positions_count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetInfo().GetMin(), kPositionsCountMin);
    EXPECT_EQ(count->GetInfo().GetMax(), kPositionsCountMax);
    auto* offset = Find("knob.offset");
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->GetInfo().GetMax(), 1.0);
    ASSERT_NE(Find("knob.value"), nullptr);

    DataModel::Objects::CCaptureParam other;
    DataModel::Controls::CParamControl pad(&other);
    // The prefix goes between the dot after the id and the name of the setting: "pad", "x_" and
    // "zoom" give "pad.x_zoom".
    EXPECT_TRUE(ReadParamControlAttributes(Handler(), pad, NamedAttributes({{"id", "pad"}}), "x_"));
    for (const char* name : {"pad.x_zoom", "pad.x_value", "pad.x_reverse"})
    {
        SCOPED_TRACE(name);
        auto* exposed = Find(name);
        ASSERT_NE(exposed, nullptr);
        EXPECT_STREQ(exposed->GetInfo().GetName(), name);
    }
    // Not referenced: not made.
    EXPECT_EQ(Find("pad.x_offset"), nullptr);
    // A taken name fails the step, which still makes the others.
    EXPECT_FALSE(ReadParamControlAttributes(Handler(), pad, NamedAttributes({{"id", "pad"}}), "x_"));
    // The second control and its parameter are locals that die before the fixture's skin data, so
    // the exposures that refer to them are dropped here.
    m_skin.skinData.Clear();
}

TEST_F(ParamControlAttributes, ControlValueIsOneGestureOnTheParameterAndTheSkin)
{
    Reference({"k.value"});
    // With a maximum of 10 the scales of the two sides differ, so the test can see the conversion:
    // 0.5 on the control's scale from 0 to 1 becomes 5.0 in the parameter.
    m_param.GetInfo().SetMax(10);
    ASSERT_TRUE(ReadParamControlAttributes(Handler(), m_control, NamedAttributes({{"id", "k"}})));
    auto* value = Find("k.value");
    ASSERT_NE(value, nullptr);
    struct CCounter : Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    } begin, end;
    m_skin.skinData.GetBeginCaptureEventProvider()->AddListener(&begin);
    m_skin.skinData.GetEndCaptureEventProvider()->AddListener(&end);
    // Begin, change and end make up one gesture. It captures the parameter behind the control and
    // is announced once by the skin data at either end.
    value->BeginCapture();
    EXPECT_TRUE(m_param.IsCaptured());
    value->SetValue(0.5);
    EXPECT_EQ(m_param.GetValue(), 5.0);
    value->EndCapture();
    EXPECT_FALSE(m_param.IsCaptured());
    EXPECT_EQ(begin.count, 1);
    EXPECT_EQ(end.count, 1);
    // Both counters are locals and have to be off the providers before the test returns.
    m_skin.skinData.GetBeginCaptureEventProvider()->RemoveAllListeners(&begin);
    m_skin.skinData.GetEndCaptureEventProvider()->RemoveAllListeners(&end);
    m_skin.skinData.Clear();
}

class FontElements : public ParamControlAttributes
{
protected:
    bool LoadSkin(const std::string& body)
    {
        // The factory is kept in the fixture, so what it built stays alive after the call. A
        // second load in the same test replaces it, and the old one is destroyed once the new one
        // has been made.
        m_factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        return m_factory->LoadString(("<SKIN>" + body + "</SKIN>").c_str(), nullptr);
    }
};

TEST_F(FontElements, MixingSizeModesWarnsOnceAndStillApplies)
{
    TARSK_REQUIRE_XVFB();
    // Both texts ask for the same size mode, but only the size written as "+2" may warn. The load
    // still succeeds, as a warning is not a failure.
    EXPECT_TRUE(LoadSkin(R"(<TEXT font_size_mode="character" font_size="+2" value="x"/>)"
                         R"(<TEXT font_size_mode="character" font_size="12" value="y"/>)"));
    EXPECT_EQ(Count("TEXT font_size=+2: mixing font size modes may result in unexpected font size",
                    Core::IMessageLog::kWarning),
              1);
    // Counting the one expected text would not notice a warning about the other element, so all
    // warnings are searched for its size.
    for (const std::string& text : Texts(m_log, Core::IMessageLog::kWarning))
        EXPECT_EQ(text.find("font_size=12"), std::string::npos);
}

TEST_F(FontElements, LoadFontReportsWhatItCannotLoad)
{
    TARSK_REQUIRE_XVFB();
    EXPECT_FALSE(LoadSkin(R"(<LOAD_FONT/>)"));
    EXPECT_EQ(Count("Cannot load font. \"file\" attribute missing.", Core::IMessageLog::kError), 1);

    // The file exists and can be read, so the failure comes from its contents and not from a
    // missing path.
    const std::string notAFont = s_home.path + "/not-a-font.ttf";
    std::ofstream(notAFont) << "plain text, no font";
    // Drops the error of the first load, so that what is counted below belongs to the second.
    m_log.Clear();
    EXPECT_FALSE(LoadSkin(R"(<LOAD_FONT file=")" + notAFont + R"("/>)"));
    EXPECT_EQ(Count("Could not load font " + notAFont, Core::IMessageLog::kError), 1);
}

TEST_F(FontElements, LoadFontRegistersARealFontFile)
{
    TARSK_REQUIRE_XVFB();
    const std::string installed = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // The test needs a real font, and without this one it is skipped, not failed.
    if (!std::filesystem::exists(installed))
        GTEST_SKIP() << "no DejaVu font installed";
    // A skin's font lies in the skin folders.
    const std::string font = s_home.path + "/DejaVuSans-Bold.ttf";
    // Overwriting lets the test be repeated within one run, when the copy from the pass before is
    // still there.
    std::filesystem::copy_file(installed, font, std::filesystem::copy_options::overwrite_existing);
    // Named twice: registered once, unloaded with the skin data.
    EXPECT_TRUE(LoadSkin(R"(<LOAD_FONT file=")" + font + R"("/><LOAD_FONT file=")" + font + R"("/>)"))
        << testing::PrintToString(Texts(m_log));
    EXPECT_TRUE(Texts(m_log, Core::IMessageLog::kError).empty());
    // The same path named by two elements is counted twice.
    EXPECT_EQ(m_skin.skinData.GetFontFileCount(), 2);
}

TEST_F(FontElements, TooltipsStartFromTheirOwnFontAndKeepTheToolkitsDelayUnlessGiven)
{
    TARSK_REQUIRE_XVFB();
    // An inherited style with a size of 30: tooltips do not take it, only its size mode.
    ASSERT_TRUE(Handler().PushTextStyle(NamedAttributes({{"font_size", "30"}, {"font_weight", "bold"}})));
    // An absent or negative delay must leave the toolkit's own, which is read from a fresh tooltip
    // so that the test does not depend on its number. Zero is a delay like any other and is kept.
    struct SCase
    {
        const char* name;
        Containers::CNamedAttributes attributes;
        int32_t delay;
    } cases[] = {
        {"no delay", NamedAttributes({}), GUI::Widgets::CTooltip().GetDelay()},
        {"delay -1", NamedAttributes({{"delay_ms", "-1"}}), GUI::Widgets::CTooltip().GetDelay()},
        {"delay 250", NamedAttributes({{"delay_ms", "250"}}), 250},
        {"delay 0", NamedAttributes({{"delay_ms", "0"}}), 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUI::Widgets::CTooltip tooltip;
        ReadTooltipAttributes(Handler(), tooltip, c.attributes);
        EXPECT_EQ(tooltip.GetDelay(), c.delay);
    }
    // Tooltips read under the inherited size of 30 must not log anything, not even a warning about
    // mixed size modes.
    EXPECT_TRUE(Texts(m_log).empty());
    // Undoes the style pushed at the start of the test.
    Handler().PopElementState();
}

}  // namespace
