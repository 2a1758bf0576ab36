/*
 * Checks how curve and surface viewers take their zoom and orientation from named attributes, with
 * and without a prefix, and which parameters the skin then exposes for them. No window is needed:
 * viewers are built on the stack and filled by the Read functions through the fixture's handler.
 * Names to be exposed are announced with Reference before the attributes are read. The exposures
 * write into those viewers, so the skin data is cleared before the viewers go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/CurveViewerAttributes.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/CurveViewer.h"
#include "datamodel/SurfaceViewer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::NamedAttributes;

namespace
{

class CurveViewerAttributes : public ElementsTest::SkinOffScreen
{
};

TEST_F(CurveViewerAttributes, PrefixGoesBeforeTheAxisButNotBeforeTheOrientation)
{
    struct SCase
    {
        const char* name;
        const char* prefix;
        Containers::CNamedAttributes attributes;
        double xZoom;
        double yZoom;
        bool vertical;
    };
    // In the second case both "x_zoom" and "x_curve.x_zoom" are given; the prefixed 4 wins over
    // the plain 2. The last two cases give no zoom, which leaves it at 1.
    const SCase cases[] = {
        {"plain", "", NamedAttributes({{"x_zoom", "2"}, {"y_zoom", "3"}, {"orientation", "vertical"}}),
         2, 3, true},
        {"prefixed", "x_curve.",
         NamedAttributes({{"x_curve.x_zoom", "4"},
                               {"x_curve.y_zoom", "5"},
                               {"x_zoom", "2"},
                               {"orientation", "vertical"}}),
         4, 5, true},
        {"prefixed orientation ignored", "x_curve.",
         NamedAttributes({{"x_curve.orientation", "vertical"}}), 1, 1, false},
        {"Vertical is not vertical", "", NamedAttributes({{"orientation", "Vertical"}}), 1, 1, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DataModel::Controls::CCurveViewer viewer(nullptr);
        // Starts from the opposite orientation, so a reader that leaves the viewer untouched
        // fails. The last case begins vertical and must end horizontal, because "Vertical" with a
        // capital does not match.
        viewer.SetVertical(!c.vertical);
        EXPECT_TRUE(ReadCurveViewerAttributes(Handler(), viewer, c.attributes, c.prefix));
        EXPECT_EQ(viewer.GetXConfig().GetZoom(), c.xZoom);
        EXPECT_EQ(viewer.GetYConfig().GetZoom(), c.yZoom);
        EXPECT_EQ(viewer.IsVertical(), c.vertical);
    }
}

TEST_F(CurveViewerAttributes, OrientationExposureFollowsTheViewerAndRefusesATakenName)
{
    Reference({"xy1.x_curve.orientation", "xy1.y_curve.orientation"});
    DataModel::Controls::CCurveViewer xViewer(nullptr);
    DataModel::Controls::CCurveViewer yViewer(nullptr);
    // Both viewers read the same id and the same unprefixed orientation; the prefix alone keeps
    // their exposed names apart.
    const auto attributes = NamedAttributes({{"id", "xy1"}, {"orientation", "vertical"}});
    EXPECT_TRUE(ReadCurveViewerAttributes(Handler(), xViewer, attributes, "x_curve."));
    EXPECT_TRUE(ReadCurveViewerAttributes(Handler(), yViewer, attributes, "y_curve."));
    EXPECT_EQ(Find("xy1.orientation"), nullptr);
    auto* x = Find("xy1.x_curve.orientation");
    auto* y = Find("xy1.y_curve.orientation");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_STREQ(x->GetInfo().GetName(), "xy1.x_curve.orientation");
    EXPECT_EQ(x->GetInfo().GetType(), DataModel::Objects::kParamTypeBoolean);
    EXPECT_EQ(x->GetInfo().GetMax(), 1.0);
    EXPECT_EQ(x->GetValue(), 1.0);
    // Counts how often the exposure reports a change.
    struct CCounter : Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    } changes;
    x->GetValueChangedEventProvider()->AddListener(&changes);
    // Writing 0 turns the x viewer horizontal, leaves the y viewer alone and raises one change
    // event.
    x->SetValue(0.0);
    EXPECT_FALSE(xViewer.IsVertical());
    EXPECT_TRUE(yViewer.IsVertical());
    EXPECT_EQ(changes.count, 1);
    // ValueToText allocates the text and the caller frees it with delete[].
    char* text = nullptr;
    x->GetInfo().GetValueToText()->ValueToText(&text, 0.0);
    EXPECT_STREQ(text, "horizontal");
    delete[] text;
    // A value that is not zero counts as vertical, so 0.25 does not turn the viewer.
    y->SetValue(0.25);
    EXPECT_TRUE(yViewer.IsVertical());
    // The listener lives on the stack, so it is taken off while it still exists.
    x->GetValueChangedEventProvider()->RemoveAllListeners(&changes);

    // The same name again: refused, the viewer still configured.
    DataModel::Controls::CCurveViewer again(nullptr);
    EXPECT_FALSE(ReadCurveViewerAttributes(Handler(), again, attributes, "x_curve."));
    EXPECT_TRUE(again.IsVertical());
    // The exposures write through to the viewers above, so they are dropped while those viewers
    // are still alive.
    m_skin.skinData.Clear();
}

TEST_F(CurveViewerAttributes, SurfaceAxesTakeTheirLetterAfterThePrefix)
{
    DataModel::Controls::CSurfaceViewer viewer(nullptr);
    EXPECT_TRUE(ReadSurfaceAxisConfigs(
        Handler(), viewer, NamedAttributes({{"x_zoom", "2"}, {"y_zoom", "3"}, {"z_zoom", "4"}})));
    EXPECT_EQ(viewer.GetXConfig().GetZoom(), 2.0);
    EXPECT_EQ(viewer.GetYConfig().GetZoom(), 3.0);
    EXPECT_EQ(viewer.GetZConfig().GetZoom(), 4.0);

    DataModel::Controls::CSurfaceViewer prefixed(nullptr);
    EXPECT_TRUE(ReadSurfaceAxisConfigs(
        Handler(), prefixed,
        NamedAttributes({{"grid.x_zoom", "5"}, {"z_zoom", "4"}, {"grid.z_zoom", "6"}}), "grid."));
    // With the prefix "grid." x takes 5, y has no prefixed key and stays at 1, and z takes 6
    // rather than the plain 4.
    EXPECT_EQ(prefixed.GetXConfig().GetZoom(), 5.0);
    EXPECT_EQ(prefixed.GetYConfig().GetZoom(), 1.0);
    EXPECT_EQ(prefixed.GetZConfig().GetZoom(), 6.0);

    // A configuration exposure under a taken name fails the step.
    Reference({"s.x_zoom"});
    DataModel::Controls::CSurfaceViewer first(nullptr);
    DataModel::Controls::CSurfaceViewer second(nullptr);
    EXPECT_TRUE(ReadSurfaceAxisConfigs(Handler(), first, NamedAttributes({{"id", "s"}})));
    // The name "s.x_zoom" already belongs to the first viewer, so this call reports failure. It
    // still reads the remaining axes, as the z zoom of 2 shows.
    EXPECT_FALSE(
        ReadSurfaceAxisConfigs(Handler(), second, NamedAttributes({{"id", "s"}, {"z_zoom", "2"}})));
    EXPECT_EQ(second.GetZConfig().GetZoom(), 2.0);
    m_skin.skinData.Clear();
}

}  // namespace
