/*
 * Checks what opening and closing a SKIN root element does to the skin widget: flags, texts,
 * refresh priority, window opacity, right-click action and background. The fixture's loader clears
 * the previous model, builds a new factory, marks identifiers as referenced and parses a string;
 * tests then look at the widget's fields or search the model for exposed objects. No window is
 * created: backgrounds are drawn into a cairo image in memory. Tests that need something in the
 * model or on the widget before the parse repeat the loader's steps by hand, because its clear
 * comes first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cairo.h>

#include "ElementsTestSupport.h"
#include "gui/graphics/CairoDrawSurface.h"
#include "tests/support/XvfbServer.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;

namespace
{

class SkinRoot : public ::testing::Test
{
protected:
    // The skin's model lets go of its wrappers before the skin widget's events go away.
    ~SkinRoot() override { m_skin.skinData.Clear(); }

    // The clear runs while the previous factory still exists; that factory goes when the new one
    // is assigned. Plain fields such as the opacity carry over from one load to the next, so tests
    // preset them to see whether a load wrote them. The result covers linking as well as parsing:
    // an action identifier that nothing defines gives false.
    bool Load(const std::string& text, std::initializer_list<const char*> referenced = {})
    {
        m_skin.skinData.Clear();
        m_factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        // References have to be in place before the parse, since window objects that nothing
        // refers to are not exposed.
        for (const char* id : referenced)
            m_factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add(id);
        return m_factory->LoadString(text.c_str(), nullptr);
    }
    template <class TInterface>
    TInterface* Find(const char* id)
    {
        // Gives null both for an unknown identifier and for an object that lacks the requested
        // interface, which is how a test tells a read-only parameter from a writable one.
        return FindObjectById<TInterface>(m_skin.skinData.GetModel()->GetObjects(), id, false, nullptr);
    }

    // Order matters: the parser and the skin take the log's address, and the factory takes the
    // addresses of all three. Being declared last, the factory is destroyed first, after the
    // destructor's body has cleared the model.
    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    CTestSkinWidget m_skin{nullptr, &m_log};
    std::unique_ptr<CSkinUIFactory> m_factory;
};

TEST_F(SkinRoot, WithoutAttributesHidesInfoAndShowsWarnings)
{
    // Both flags start opposite to the expected result, so the checks pass only if the load really
    // wrote them.
    m_skin.showInfo = true;
    m_skin.showWarnings = false;
    ASSERT_TRUE(Load("<SKIN/>"));
    EXPECT_FALSE(m_skin.showInfo);
    EXPECT_TRUE(m_skin.showWarnings);
    EXPECT_EQ(m_skin.refreshPriority, -1);  // untouched
    EXPECT_EQ(m_skin.opacity, 1.0f);        // untouched
    EXPECT_EQ(m_factory->GetHandler().GetTextStyleDepth(), 0);  // the close popped the root's style
}

TEST_F(SkinRoot, ReadsInformationAndPriority)
{
    ASSERT_TRUE(Load(R"(<SKIN show_info="true" show_warnings="false" name="n" author="a" comment="c"
                             refresh_priority="high"/>)"));
    EXPECT_TRUE(m_skin.showInfo);
    EXPECT_FALSE(m_skin.showWarnings);
    EXPECT_EQ(m_skin.name, "n");
    EXPECT_EQ(m_skin.author, "a");
    EXPECT_EQ(m_skin.comment, "c");
    EXPECT_EQ(m_skin.refreshPriority, 2);

    struct
    {
        const char* text;
        int32_t priority;
        bool shown;
    } cases[] = {{"normal", 1, false}, {"High", 0, false}, {"", 0, false}};
    // Matching is exact and case-sensitive: "high" gave 2 above and "normal" gives 1, while "High"
    // and the empty text both end at 0. In the same way show_info="True" does not count as true.
    for (const auto& c : cases)
    {
        m_skin.refreshPriority = -1;
        ASSERT_TRUE(Load(std::string(R"(<SKIN show_info="True" refresh_priority=")") + c.text + "\"/>"));
        EXPECT_EQ(m_skin.refreshPriority, c.priority) << c.text;
        EXPECT_EQ(m_skin.showInfo, c.shown) << c.text;
    }
}

TEST_F(SkinRoot, WindowOpacityIsAPercentageOrAFraction)
{
    struct
    {
        const char* text;
        float opacity;
    } cases[] = {{"50%", 0.5f}, {"2", 1.0f}, {"-1", 0.0f}, {"0.25", 0.25f}, {"150%", 1.0f},
                 {"abc", 1.0f}, {"nan", 0.75f}, {"", 0.75f}};
    for (const auto& c : cases)
    {
        // No case parses to 0.75, so finding it afterwards means the attribute was ignored, as for
        // "nan" and the empty text. Numbers are clamped to 0..1: "2" and "150%" become 1, "-1"
        // becomes 0. Text without a number, "abc", ends at 1 instead of keeping the old value.
        m_skin.opacity = 0.75f;
        ASSERT_TRUE(Load(std::string(R"(<SKIN window.opacity=")") + c.text + "\"/>"));
        EXPECT_FLOAT_EQ(m_skin.opacity, c.opacity) << c.text;
    }
}

TEST_F(SkinRoot, ExposesTheWindowObjectsWhenReferenced)
{
    ASSERT_TRUE(Load(R"(<SKIN window.opacity="40%"/>)", {"window.opacity", "window.loaded"}));
    auto* opacity = Find<DataModel::ICaptureParam>("window.opacity");
    auto* loaded = Find<DataModel::IConstCaptureParam>("window.loaded");
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(opacity->GetInfo().GetName(), "Window Opacity");
    EXPECT_DOUBLE_EQ(opacity->GetInfo().GetDefault(), 0.4);
    // The widget keeps the opacity as a float, so 0.4 read back as a double is slightly off and
    // needs a tolerance. The default is compared as a double.
    EXPECT_NEAR(opacity->GetValue(), 0.4, 1e-6);
    opacity->SetValue(0.6);
    EXPECT_FLOAT_EQ(m_skin.opacity, 0.6f);
    EXPECT_STREQ(loaded->GetInfo().GetName(), "Window Loaded");
    EXPECT_EQ(loaded->GetValue(), 0.0);
    EXPECT_EQ(Find<DataModel::ICaptureParam>("window.loaded"), nullptr);  // read-only

    // Not referenced: not exposed.
    ASSERT_TRUE(Load("<SKIN/>"));
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("window.opacity"), nullptr);
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("window.loaded"), nullptr);
}

// Objects published into the model before the skin's root opens (as a caller does after the pre-parse).
TEST_F(SkinRoot, AModelOpacityIsKeptAndAModelLoadedFlagReplaced)
{
    // Done by hand because Load would clear the model after the objects were published and drop
    // them.
    m_skin.skinData.Clear();
    m_factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, nullptr);
    ISkinModel* model = m_skin.skinData.GetModel();
    DataModel::Objects::CCaptureParam* published[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const char* id = i == 0 ? "window.opacity" : "window.loaded";
        m_factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add(id);
        published[i] = new DataModel::Objects::CCaptureParam();
        ASSERT_TRUE(model->ExposeParam(id, published[i], nullptr, 1));
    }
    ASSERT_TRUE(m_factory->LoadString("<SKIN/>", nullptr));
    auto* opacity = Find<DataModel::IConstCaptureParam>("window.opacity");
    auto* loaded = Find<DataModel::IConstCaptureParam>("window.loaded");
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(loaded, nullptr);
    // The cast brings the pointer to the interface type that the lookup returns, so the same
    // object is compared through the same base. Identity shows that the root kept the published
    // opacity, and the next check that it did not rename it.
    EXPECT_EQ(opacity, static_cast<DataModel::IConstCaptureParam*>(published[0]));
    EXPECT_STRNE(opacity->GetInfo().GetName(), "Window Opacity");
    EXPECT_STREQ(loaded->GetInfo().GetName(), "Window Loaded");
    EXPECT_EQ(loaded->GetValue(), 0.0);
}

TEST_F(SkinRoot, RightClickActionIsLinkedAndReleasedAtUnload)
{
    // The attribute names an action that is only defined further inside the element, so the link
    // can be made only after the child has been read.
    ASSERT_TRUE(Load(R"(<SKIN right_click_action="a1"><ACTION type="DisplayMessageBox" id="a1" message="hi"/></SKIN>)",
                     {"a1"}));
    auto* action = Find<DataModel::Objects::IConstAction>("a1");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(m_skin.rightClick, action);
    EXPECT_TRUE(m_factory->IsBackgroundHitTestable());
    // Clearing must also reset the widget's pointer, or it would go on pointing to an action of
    // the cleared model.
    m_skin.skinData.Clear();
    EXPECT_EQ(m_skin.rightClick, nullptr);

    // Empty: the model's placeholder at once, and the background lets clicks through.
    ASSERT_TRUE(Load(R"(<SKIN right_click_action=""/>)"));
    EXPECT_EQ(m_skin.rightClick, m_skin.skinData.GetModel()->GetMissingAction());
    EXPECT_FALSE(m_factory->IsBackgroundHitTestable());

    // Absent: none; a default action of the widget still made the background catch clicks.
    m_skin.skinData.Clear();
    // The default action is set after the clear, and the skin is loaded without Load, whose own
    // clear would come between the two.
    m_skin.rightClick = m_skin.skinData.GetModel()->GetMissingAction();
    m_factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, nullptr);
    ASSERT_TRUE(m_factory->LoadString("<SKIN/>", nullptr));
    EXPECT_EQ(m_skin.rightClick, nullptr);
    EXPECT_TRUE(m_factory->IsBackgroundHitTestable());
    ASSERT_TRUE(Load("<SKIN/>"));
    EXPECT_FALSE(m_factory->IsBackgroundHitTestable());

    // An unknown identifier fails the link step and leaves no action.
    EXPECT_FALSE(Load(R"(<SKIN right_click_action="nothing"/>)"));
    EXPECT_EQ(m_skin.rightClick, nullptr);
}

// The colour the background paints at (5, 5) of a 120 x 80 area, as 0xRRGGBB.
uint32_t PaintedColor(const Graphics::I2DGraphics* background, const char* pngName)
{
    // The skin widget hands out a const pointer, but sizing and drawing are not const operations.
    auto* graphics = const_cast<Graphics::I2DGraphics*>(background);
    graphics->SetSize(Core::C2DSize(120, 80));
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 80);
    cairo_t* cr = cairo_create(image);
    // White goes first so that a background which draws nothing reads as 0xFFFFFF and cannot pass
    // for the black expected of a plain SKIN.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    {
        // The block ends the surface wrapper's life before the cairo context it was given is
        // destroyed.
        Graphics::CairoDrawSurface surface(cr);
        graphics->Draw(surface);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the image memory is read directly.
    cairo_surface_flush(image);
    // The stride is in bytes, so row 5 begins at 5 * stride; the index after the cast then counts
    // 4-byte pixels. In CAIRO_FORMAT_RGB24 the upper 8 bits are unused, hence the mask.
    const unsigned char* row = cairo_image_surface_get_data(image) + 5 * cairo_image_surface_get_stride(image);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[5] & 0xFFFFFFu;
    // Without an output folder no picture is written; the returned colour does not depend on it.
    if (const char* folder = TarskTest::GetPngOutputFolder())
        cairo_surface_write_to_png(image, (std::string(folder) + "/" + pngName).c_str());
    cairo_surface_destroy(image);
    return pixel;
}

TEST_F(SkinRoot, BackgroundIsTheColourOrBlack)
{
    struct
    {
        const char* skin;
        uint32_t color;
        bool hit;
    } cases[] = {{R"(<SKIN width="120" height="80" background_color="#3366CC"/>)", 0x3366CC, false},
                 {"<SKIN/>", 0x000000, false},
                 {R"(<SKIN background_color="#FF8000" right_click_action=""/>)", 0xFF8000, false},
                 {R"(<SKIN background_color="#00FF00" right_click_action="a1"><ACTION type="DisplayMessageBox"
                          id="a1" message="hi"/></SKIN>)",
                  0x00FF00, true}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Load(c.skin, {"a1"})) << c.skin;
        ASSERT_NE(m_skin.ownedBackground, nullptr) << c.skin;
        EXPECT_FALSE(m_skin.background->IsTransparent());
        // The colour enters the file name in decimal: 0x3366CC gives skin-background-3368652.png.
        EXPECT_EQ(PaintedColor(m_skin.background, ("skin-background-" + std::to_string(c.color) + ".png").c_str()), c.color) << c.skin;
        // Only the case with a real action catches the click; an empty right_click_action paints
        // the same way but lets it through.
        EXPECT_EQ(const_cast<Graphics::I2DGraphics*>(m_skin.background)->HitTest(Core::C2DPoint(5, 5)), c.hit)
            << c.skin;
    }
}

TEST_F(SkinRoot, ANestedSkinExposesNeither)
{
    CTestSkinWidget outer{nullptr, &m_log};
    // The last argument makes this skin a nested one inside the outer skin. Its opacity attribute
    // still applies, but neither window object is exposed, although both are referenced.
    m_factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, &outer.skinData);
    m_factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add("window.opacity");
    m_factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add("window.loaded");
    m_factory->LoadString(R"(<SKIN window.opacity="20%"/>)", nullptr);
    EXPECT_FLOAT_EQ(m_skin.opacity, 0.2f);
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("window.opacity"), nullptr);
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("window.loaded"), nullptr);
}

}  // namespace
