// Costs of a light-widget editor drawn into image surfaces: a whole frame, one knob repainted after its
// frame changed, a fitted label, and the abbreviation of a parameter name.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "datamodel/CaptureText.h"
#include "gui/LightWidget.h"
#include "gui/TextLightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/ImageDrawers.h"
#include "gui/graphics/ImageGraphics.h"
#include "gui/graphics/TextDrawer.h"
#include "tests/gui/LightWidgetTestSupport.h"

namespace
{

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::GUI::LightWidgets::CBitmapLightWidget;
using Tarsk::GUI::LightWidgets::CGraphicsLightWidget;
using Tarsk::GUI::LightWidgets::CTextLightWidget;

// The source colour has to be set before Paint, which covers the whole bitmap with it. Flush
// completes the drawing before the surface is released.
void Fill(CDIBBitmap& bitmap, double r, double g, double b, double a)
{
    std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface());
    surface->GetSource()->SetRGBA(r, g, b, a);
    surface->Paint();
    surface->Flush();
}

// 900 × 600: a background image, 40 film-strip knobs of 64 × 64 (64 frames), 40 labels, 10 meters.
class CEditor
{
public:
    CEditor() : background(900, 600, 32), strip(64, 64 * 64, 32), target(900, 600, 32)
    {
        Fill(background, 0.2, 0.25, 0.3, 1.0);
        // An alpha of 0.7 makes the knobs translucent, so drawing one has to blend it with the
        // background below.
        Fill(strip, 0.8, 0.6, 0.1, 0.7);
        root = std::make_unique<CBitmapLightWidget>();
        root->GetImageGraphics().SetImage(&background, nullptr);
        root->GetImageGraphics().FitSizeToImage();
        root->AttachToHost(&host, nullptr);
        CFontDescription description;
        description.SetFaceName("DejaVu Sans");
        description.SetSize(12, false);
        CFont font(description);
        for (int i = 0; i < 40; ++i)
        {
            // Ten columns 88 apart and four rows 130 apart: i = 13 lands at x = 20 + 3 * 88 = 284,
            // y = 20 + 130 = 150. The last knob ends at 876 × 474, inside the 900 × 600 target and
            // above the meters at 530.
            const int x = 20 + (i % 10) * 88;
            const int y = 20 + (i / 10) * 130;
            auto* pStrip = new CMultiFilmStripDrawer;
            pStrip->GetCatalog().SetImagesCount(1);
            pStrip->GetCatalog().SetImage(0, &strip, nullptr);
            pStrip->m_nFramesCount = 64;
            // Comes after the image and the frame count are set, since the size of one frame
            // depends on both: 64 × 4096 pixels over 64 frames gives 64 × 64.
            pStrip->FitSizeToImages();
            // Each knob starts on its own frame; i stays below 40, within the 64 frames.
            pStrip->SetFrameIndex(i);
            auto* pKnob = new CGraphicsLightWidget(pStrip, true);
            pKnob->SetPosition(C2DPoint(x, y));
            root->AddChild(pKnob, true);
            knobs.push_back(pStrip);

            auto* pLabel = new CTextLightWidget(true);
            // The size is fixed at 80 × 16 instead of following the text, which gives the ellipsis
            // mode a width to fit into.
            pLabel->m_Drawer.SetAutoSize(false);
            pLabel->m_Drawer.SetFont(&font);
            pLabel->m_Drawer.SetFitTextMode(CTextDrawer::kFitEllipsis);
            pLabel->m_Drawer.SetSize(C2DSize(80, 16));
            pLabel->m_Text.SetValue(("Parameter " + std::to_string(i) + " Level").c_str());
            pLabel->SetPosition(C2DPoint(x - 8, y + 68));
            root->AddChild(pLabel, true);
        }
        for (int i = 0; i < 10; ++i)
        {
            auto* pMeter = new CGraphicsLightWidget(new CColorDrawer(CRGBColor(40, 220, 60), false), true);
            pMeter->SetSize(C2DSize(10, 60));
            pMeter->SetPosition(C2DPoint(30 + i * 88, 530));
            root->AddChild(pMeter, true);
        }
        surface.reset(target.CreateDrawSurface());
    }

    // Does not flush; the benchmarks do that themselves after drawing.
    void DrawAll() { root->GetRecursiveGraphics()->Draw(*surface); }

    // What the host does with its damage: draws the tree clipped to each rectangle.
    void DrawDamage()
    {
        for (const C2DRectangle& rect : host.invalidated)
        {
            // Saved and restored around each rectangle, because clips intersect: without it the
            // second rectangle would be drawn only where it overlaps the first.
            surface->SaveState();
            DrawUtils::ClipToRectangle(*surface, rect);
            root->GetRecursiveGraphics()->Draw(*surface);
            surface->RestoreState();
        }
        // Without this, the next call would draw the old rectangles again and the list would grow
        // with each iteration.
        host.invalidated.clear();
    }

    // Members are destroyed in reverse order, so the surface goes before the target it draws into,
    // and the root before the bitmaps and the host it was given. Keep this order when adding
    // members.
    LightWidgetTest::CRecordingHost host;
    CDIBBitmap background;
    CDIBBitmap strip;
    CDIBBitmap target;
    std::unique_ptr<CBitmapLightWidget> root;
    // Plain pointers to the drawers handed to the knob widgets, kept so that a benchmark can
    // change a frame; they are not deleted through this list.
    std::vector<CMultiFilmStripDrawer*> knobs;
    std::unique_ptr<IDrawSurface> surface;
};

void BM_LightWidgetEditorFrame(benchmark::State& state)
{
    CEditor editor;
    for (auto _ : state)
    {
        editor.DrawAll();
        editor.surface->Flush();
    }
}
BENCHMARK(BM_LightWidgetEditorFrame)->Unit(benchmark::kMillisecond);

void BM_LightWidgetKnobRepaint(benchmark::State& state)
{
    CEditor editor;
    editor.DrawAll();
    // Drops the damage recorded while the editor was built and first drawn, so that the first
    // timed pass repaints just what the knob invalidates.
    editor.host.invalidated.clear();
    int frame = 0;
    for (auto _ : state)
    {
        // Knob 17 starts on frame 17 and then runs 1, 2, ... 63, 0, so each iteration really
        // changes the frame. An unchanged index could leave nothing to repaint.
        frame = (frame + 1) % 64;
        editor.knobs[17]->SetFrameIndex(frame);
        editor.DrawDamage();
        editor.surface->Flush();
    }
}
BENCHMARK(BM_LightWidgetKnobRepaint)->Unit(benchmark::kMicrosecond);

void BM_TextDrawerEllipsis20Characters(benchmark::State& state)
{
    Tarsk::DataModel::CCaptureText text("Low Cut Frequency Hz");
    CTextDrawer drawer(text);
    CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetSize(12, false);
    CFont font(description);
    drawer.SetFont(&font);
    drawer.SetAutoSize(false);
    drawer.SetSize(C2DSize(80, 16));
    drawer.SetFitTextMode(CTextDrawer::kFitEllipsis);
    CDIBBitmap target(80, 16, 32);
    std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface());
    // Text, font and size stay the same throughout, so this times repeated draws of one label and
    // not the first fit of a new text.
    for (auto _ : state)
    {
        drawer.Draw(*surface);
        surface->Flush();
    }
}
BENCHMARK(BM_TextDrawerEllipsis20Characters)->Unit(benchmark::kMicrosecond);

void BM_AbbreviateText(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The string is built and destroyed in each iteration, so its allocation, if it needs one,
        // is part of the time.
        std::string result = AbbreviateText("Output Level (dB)", 8);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AbbreviateText);

}  // namespace
