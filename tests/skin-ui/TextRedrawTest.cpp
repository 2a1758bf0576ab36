// Texts bound to one string, many more than the window shows, repainted as the string changes: the work a
// change costs is bounded by what is on screen, whatever the skin holds. Counted, never timed: one paint of
// the window for the changes that came since the last one, the texts drawn only where the window shows them
// and only inside what changed, a text measured again only when it changed.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinWidgetTestSupport.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/graphics/PaintCounts.h"

using namespace Tarsk;

namespace
{

using SkinWidgetsTest::SkinWidgetOnScreen;
using Graphics::GetPaintCounts;
using Graphics::SPaintCounts;

// Rows of texts of 30 x 20 pixels (40 x 40 of them make 1200 x 800, four times as wide and high as the
// host's 300 x 200 window shows): the first bound to "one", the others to "all"; a 20 ms timer counts into
// "all" when "run" is on.
std::string TextsSkin(int count)
{
    std::string rows;
    for (int row = 0; row < count; ++row)
    {
        rows += "<ROW>";
        for (int column = 0; column < count; ++column)
            rows += std::string("<TEXT string_id=\"") + (row == 0 && column == 0 ? "one" : "all") +
                    "\" width=\"30\" height=\"20\"/>";
        rows += "</ROW>";
    }
    return "<SKIN width=\"" + std::to_string(30 * count) + "\" height=\"" + std::to_string(20 * count) +
           "\" background_color=\"#203040\"><MODEL>"
           "<PARAM id=\"n\" max=\"1000000\"/><PARAM id=\"run\" max=\"1\"/>"
           "<STRING id=\"all\" default=\"0\"/><STRING id=\"one\" default=\"x\"/>"
           "<TIMER id=\"tick\" refresh_time_ms=\"20\"/>"
           "<ACTION type=\"Script\" id=\"count\" requires=\"n;all;run\" "
           "script=\"if (run &gt; 0.5) { n = n + 1; all = formatFloat(n, &quot;&quot;, 0, 0); }\"/>"
           "<ACTION_TRIGGER action_id=\"count\" event_id=\"tick.elapsed\"/></MODEL>"
           "<COLUMN>" + rows + "</COLUMN></SKIN>";
}

SPaintCounts Since(const SPaintCounts& before)
{
    const SPaintCounts now = GetPaintCounts();
    SPaintCounts delta;
    delta.paints = now.paints - before.paints;
    delta.widgetsDrawn = now.widgetsDrawn - before.widgetsDrawn;
    delta.textsMeasured = now.textsMeasured - before.textsMeasured;
    delta.textsDrawn = now.textsDrawn - before.textsDrawn;
    return delta;
}

class TextRedraw : public SkinWidgetOnScreen
{
protected:
    template <class T>
    T* Find(AppEngine::CGUISkinWidget* widget, const char* id)
    {
        return Runtime::QueryInterface<T>(widget->GetModel().GetObjects().Find(id));
    }
};

// The host's window shows 10 x 10 of the 1 600 texts (30 x 20 each in 300 x 200).
constexpr int64_t kShownTexts = 100;

TEST_F(TextRedraw, AChangeCostsOnePaintOfWhatTheWindowShows)
{
    const std::string path = (m_home / "texts.xml").string();
    std::ofstream(path) << TextsSkin(40);
    AppEngine::CGUISkinWidget* widget = OpenSkin(path);
    ASSERT_TRUE(widget->IsLoaded());
    ASSERT_TRUE(WaitForPaint(widget));
    auto* all = Find<DataModel::ICaptureString>(widget, "all");
    auto* one = Find<DataModel::ICaptureString>(widget, "one");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(one, nullptr);

    // Ten changes of the string of 1 599 texts before the loop runs: one paint, each of them the window shows
    // drawn and measured once, none of those it does not show, nor the text of "one" among them.
    SPaintCounts before = GetPaintCounts();
    for (int i = 1; i <= 10; ++i)
        all->SetValue(std::to_string(i * 1111).c_str());
    ASSERT_TRUE(WaitForPaint(widget));
    SPaintCounts work = Since(before);
    EXPECT_EQ(work.paints, 1);
    EXPECT_EQ(work.textsDrawn, kShownTexts - 1);
    EXPECT_EQ(work.textsMeasured, kShownTexts - 1);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "TextRedrawAll");

    // The one text of "one": only it is drawn.
    before = GetPaintCounts();
    one->SetValue("y");
    ASSERT_TRUE(WaitForPaint(widget));
    work = Since(before);
    EXPECT_EQ(work.paints, 1);
    EXPECT_EQ(work.textsDrawn, 1);
    EXPECT_EQ(work.textsMeasured, 1);

    // A repaint of everything shown, nothing changed: drawn again, measured no more.
    before = GetPaintCounts();
    widget->InvalidateAll();
    ASSERT_TRUE(WaitForPaint(widget));
    work = Since(before);
    EXPECT_EQ(work.paints, 1);
    EXPECT_EQ(work.textsDrawn, kShownTexts);
    EXPECT_EQ(work.textsMeasured, 0);
    EXPECT_LE(work.widgetsDrawn, 2 * kShownTexts);
}

// The skin's own 20 ms timer changing the string while the host idles its editor: however many changes
// come, each idle pass paints at most once and draws at most the texts the window shows. (399 texts, four
// times what the window shows: what a change asks of them runs within the script's run, which has its time
// bound, and this build is slow.)
TEST_F(TextRedraw, ATimerChangingTheStringIsPaintedOncePerPass)
{
    const std::string path = (m_home / "texts.xml").string();
    std::ofstream(path) << TextsSkin(20);
    AppEngine::CGUISkinWidget* widget = OpenSkin(path);
    ASSERT_TRUE(widget->IsLoaded());
    ASSERT_TRUE(WaitForPaint(widget));
    auto* n = Find<DataModel::ICaptureParam>(widget, "n");
    auto* run = Find<DataModel::ICaptureParam>(widget, "run");
    ASSERT_NE(n, nullptr);
    ASSERT_NE(run, nullptr);

    const SPaintCounts before = GetPaintCounts();
    run->SetValue(1);
    int32_t passes = 0;
    ASSERT_TRUE(WidgetTest::PumpUntil(
        [&] {
            ++passes;
            return n->GetValue() >= 5;
        },
        3000));
    run->SetValue(0);
    ASSERT_TRUE(WaitForPaint(widget));
    const SPaintCounts work = Since(before);
    const int64_t changes = int64_t(n->GetValue());
    EXPECT_GE(changes, 5);
    EXPECT_GE(work.paints, 1);
    EXPECT_LE(work.paints, changes + 1);
    EXPECT_LE(work.paints, passes + 2);
    EXPECT_LE(work.textsDrawn, work.paints * kShownTexts);
    EXPECT_LE(work.textsMeasured, work.paints * kShownTexts);
}

}  // namespace
