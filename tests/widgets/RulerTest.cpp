#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Font.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/GUIRuler.h"

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIRuler;
using Tarsk::DataModel::GUIWidgets::CGUIRulerGraphics;
using Tarsk::DataModel::GUIWidgets::CGUIXCurveRuler;
using Tarsk::DataModel::GUIWidgets::CGUIYCurveRuler;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CFont;
using Tarsk::Graphics::CFontDescription;
using Tarsk::Graphics::CRGBColor;
using ZoomedWidgetsTest::CPicture;

namespace
{

std::unique_ptr<CFont> DejaVu(int32_t pixels)
{
    CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetSize(pixels, false);
    return std::make_unique<CFont>(description);
}

std::vector<int32_t> Coordinates(const std::vector<CGUIRulerGraphics::SLabel>& labels)
{
    std::vector<int32_t> result;
    for (const auto& label : labels)
        result.push_back(label.coordinate);
    return result;
}

// A real parameter from 0 to 10 shown with 11 positions.
struct SRulerFixture : public ::testing::Test
{
    SRulerFixture()
    {
        param.GetInfo().SetMax(10);
        ruler.GetConfig().SetPositionsCount(11);
    }

    CCaptureParam param;
    CGUIRuler ruler{&param};
    CGUIRulerGraphics& graphics = ruler.GetRulerGraphics();
};

using Ruler = SRulerFixture;

TEST_F(Ruler, HorizontalLabelsSitOnEveryTenthPixelFromTheDefaultUp)
{
    ruler.SetSize(C2DSize(101, 20));
    const auto labels = graphics.ComputeLabels();
    EXPECT_EQ((std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}), Coordinates(labels));
    EXPECT_EQ("0.00 ", labels.front().text);  // the descriptor's own format and template
    EXPECT_EQ("10.00 ", labels.back().text);
    // Centred labels move left by half their own width.
    EXPECT_LT(labels[5].origin.x, 50);
    graphics.SetTextCentered(false);
    EXPECT_EQ(50, graphics.ComputeLabels()[5].origin.x);
}

TEST_F(Ruler, TheDefaultLabelComesFirstThenUpwardThenDownward)
{
    param.GetInfo().SetDefault(5);
    ruler.SetSize(C2DSize(101, 20));
    EXPECT_EQ((std::vector<int32_t>{50, 60, 70, 80, 90, 100, 40, 30, 20, 10, 0}),
              Coordinates(graphics.ComputeLabels()));
}

TEST_F(Ruler, CountsFollowTheZoomedPositionsAndOnePositionDrawsNothing)
{
    ruler.SetSize(C2DSize(101, 20));
    // 11 positions at zoom 2.5 show 5 of them.
    ruler.GetConfig().SetZoom(2.5);
    EXPECT_DOUBLE_EQ(5, ruler.GetConfig().GetVisiblePositionsCount());
    EXPECT_EQ((std::vector<int32_t>{0, 25, 50, 75, 100}), Coordinates(graphics.ComputeLabels()));
    EXPECT_EQ("4.00 ", graphics.ComputeLabels().back().text);

    ruler.GetConfig().SetZoom(1);
    ruler.GetConfig().SetPositionsCount(1);
    EXPECT_TRUE(graphics.ComputeLabels().empty());
    CPicture picture(101, 20);
    graphics.Draw(*picture.surface);
    for (int x = 0; x < 101; ++x)
        ASSERT_EQ(0xFFFFFFFFu, picture.Pixel(x, 10));
}

TEST_F(Ruler, VerticalScaleRunsUpFromTheBottomMargin)
{
    ruler.SetSize(C2DSize(40, 100));
    graphics.SetOrientation(CGUIRulerGraphics::kVertical);
    graphics.SetMargin(4);
    const auto labels = graphics.ComputeLabels();
    ASSERT_EQ(11u, labels.size());
    EXPECT_EQ(96, labels.front().coordinate);
    EXPECT_DOUBLE_EQ(1.0, labels.back().position);
    EXPECT_EQ(5, labels.back().coordinate);
}

TEST_F(Ruler, ContinuousParameterGetsOneLabelPerPixelWithinTheMarkupBound)
{
    ruler.GetConfig().SetPositionsCount(-1);
    ruler.SetSize(C2DSize(30, 20));
    EXPECT_EQ(30u, graphics.ComputeLabels().size());
    // A zoomed positions count from markup cannot make the work unbounded.
    ruler.GetConfig().SetPositionsCount(1000000);
    EXPECT_LE(graphics.ComputeLabels().size(), 1024u + 1);
}

TEST_F(Ruler, ConfigurationChangesAndSettersAskForARedraw)
{
    int redraws = 0;
    struct CCounter : public Tarsk::Core::TIArgCommand<const Tarsk::Core::C2DRectangle&>
    {
        explicit CCounter(int& count) : m_count(count) {}
        void Execute(const Tarsk::Core::C2DRectangle&) override { ++m_count; }
        int& m_count;
    } counter(redraws);
    graphics.GetRedrawEvent().AddListener(counter);
    ruler.GetConfig().SetReverse(true);
    EXPECT_EQ(1, redraws);
    graphics.SetMargin(3);
    graphics.SetMargin(3);
    graphics.SetColor(CRGBColor(10, 20, 30));
    graphics.SetColor(CRGBColor(10, 20, 30));
    EXPECT_EQ(3, redraws);
    // Drawing writes the private label parameter, never the viewed one, and asks for nothing.
    ruler.SetSize(C2DSize(101, 20));
    const int afterResize = redraws;
    CPicture picture(101, 20);
    graphics.Draw(*picture.surface);
    EXPECT_EQ(afterResize, redraws);
    EXPECT_EQ(0, param.GetValue());
    graphics.GetRedrawEvent().RemoveAllListeners(&counter);
}

TEST_F(Ruler, LabelsCarryTheParameterUnitAndFitTheHeight)
{
    param.GetInfo().SetUnit("dB");
    auto font = DejaVu(11);
    graphics.SetFont(font.get());
    graphics.FitHeightToText();
    EXPECT_GT(ruler.GetSize().height, 8);
    EXPECT_LT(ruler.GetSize().height, 20);
    ruler.SetSize(C2DSize(101, ruler.GetSize().height));
    EXPECT_EQ("10.00 dB", graphics.ComputeLabels().back().text);
    // A descriptor change shows at the next draw even when the label value is unchanged.
    param.GetInfo().SetUnit("Hz");
    EXPECT_EQ("0.00 Hz", graphics.ComputeLabels().front().text);
}

TEST(RulerPicture, HorizontalRulerDrawsItsLabelsWhereItComputesThem)
{
    CCaptureParam param;
    param.GetInfo().SetType(Tarsk::DataModel::Objects::kParamTypeInteger);
    param.GetInfo().SetMax(10);
    CGUIRuler ruler(&param);
    CGUIRulerGraphics& graphics = ruler.GetRulerGraphics();
    auto font = DejaVu(11);
    graphics.SetFont(font.get());
    graphics.SetColor(CRGBColor(0, 0, 0));
    graphics.SetMargin(12);
    graphics.FitHeightToText();
    ruler.SetSize(C2DSize(321, ruler.GetSize().height));
    auto format = graphics.GetTextDrawer().GetTextFormat();
    format.vAlign = Tarsk::Graphics::CTextFormat::kTop;
    graphics.GetTextDrawer().SetTextFormat(format);

    CPicture picture(321, ruler.GetSize().height);
    graphics.Draw(*picture.surface);
    picture.Save("ruler-horizontal");

    const auto labels = graphics.ComputeLabels();
    ASSERT_EQ(11u, labels.size());
    EXPECT_EQ(12, labels.front().coordinate);
    EXPECT_EQ(308, labels.back().coordinate);
    // Ink lies around each label's coordinate and not halfway between two labels.
    auto inkAround = [&](int x0, int x1)
    {
        int ink = 0;
        for (int x = std::max(0, x0); x <= std::min(320, x1); ++x)
            for (int y = 0; y < ruler.GetSize().height; ++y)
                ink += picture.Red(x, y) < 128;
        return ink;
    };
    for (const auto& label : labels)
        EXPECT_GT(inkAround(label.coordinate - 4, label.coordinate + 4), 0) << label.text;
    EXPECT_EQ(0, inkAround(labels[1].coordinate + 12, labels[1].coordinate + 16));
}

TEST(CurveRulers, XFollowsTheCurveXAxisAndYTheValueAxisVertically)
{
    CCaptureCurve curve;
    curve.GetInfo().GetXInfo().SetMax(100);
    curve.GetInfo().GetYInfo().SetMax(1);
    CGUIXCurveRuler xRuler(&curve);
    xRuler.GetViewer().GetXConfig().SetPositionsCount(5);
    xRuler.SetSize(C2DSize(201, 15));
    const auto xLabels = xRuler.GetRulerGraphics().ComputeLabels();
    EXPECT_EQ((std::vector<int32_t>{0, 50, 100, 150, 200}), Coordinates(xLabels));
    EXPECT_EQ("100.00 ", xLabels.back().text);
    EXPECT_FALSE(xRuler.AcceptsMouse());

    // The value axis with 5 px kept free at both ends; position 0 at the bottom.
    CGUIYCurveRuler yRuler(&curve);
    CGUIRulerGraphics& graphics = yRuler.GetRulerGraphics();
    EXPECT_EQ(CGUIRulerGraphics::kVertical, graphics.GetOrientation());
    EXPECT_FALSE(yRuler.AcceptsMouse());
    yRuler.GetViewer().GetYConfig().SetPositionsCount(6);
    yRuler.SetSize(C2DSize(40, 100));
    graphics.SetMargin(5);
    auto font = DejaVu(10);
    graphics.SetFont(font.get());
    graphics.SetColor(CRGBColor(0, 0, 0));

    graphics.SetTextCentered(false);
    auto labels = graphics.ComputeLabels();
    ASSERT_EQ(6u, labels.size());
    EXPECT_EQ(0.0, labels.front().position);
    EXPECT_EQ(95, labels.front().coordinate);
    EXPECT_EQ(6, labels.back().coordinate);
    for (const auto& label : labels)
        EXPECT_EQ(label.coordinate, label.origin.y);

    graphics.SetTextCentered(true);
    labels = graphics.ComputeLabels();
    const int32_t half = graphics.GetTextDrawer().GetSize().height / 2;
    EXPECT_GT(half, 0);
    for (const auto& label : labels)
        EXPECT_EQ(label.coordinate - half, label.origin.y);
    auto format = graphics.GetTextDrawer().GetTextFormat();
    format.hAlign = Tarsk::Graphics::CTextFormat::kRight;
    graphics.GetTextDrawer().SetTextFormat(format);
    CPicture picture(40, 100);
    graphics.Draw(*picture.surface);
    picture.Save("ruler-y-curve");
    // Nothing is drawn in the free margin rows beyond half a label.
    int inkTop = 0;
    for (int x = 0; x < 40; ++x)
        inkTop += picture.Red(x, 0) < 128;
    EXPECT_EQ(0, inkTop);
}

}  // namespace
