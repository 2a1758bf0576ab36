/*
 * Compares controls pixel by pixel to show that SetEnabled repaints a control already on screen.
 * For each kind of control a maker builds three alike: one is switched off and on again after its
 * first painting, while the other two are created enabled and disabled and stay so. After each
 * switch and a Settle, the first must match the twin that is in the same state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/Buttons.h"
#include "gui/TextEditBox.h"
#include "tests/gui/NativeControlsSupport.h"

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::Widgets;
using namespace ControlsTest;

namespace
{

// The class is its own events handler with an empty click, so the check box needs no other object
// beside it.
class CPlainCheckBox : public CCheckBoxBase, public IButtonEventsHandler
{
public:
    IButtonEventsHandler* GetEventsHandler() override { return this; }
    void OnClick() override {}
};

using ControlEnabledLook = ControlsOnScreen;

// A control switched off or on after it was painted looks at once like its twin made in that state.
TEST_F(ControlEnabledLook, ControlsRepaintWhenTheirEnabledStateChanges)
{
    struct SKind
    {
        const char* name;
        std::function<CWidget*()> make;
    };
    // Makers rather than ready widgets, because the test needs three separate widgets of a kind
    // with the same text and size.
    const SKind kinds[] = {
        {"button",
         [] {
             auto* button = new CButton();
             button->SetText("Learn");
             return button;
         }},
        {"check box",
         [] {
             auto* box = new CPlainCheckBox();
             box->SetPushLike(true);
             box->SetText("Learn");
             box->SetSize(C2DSize(60, 25));
             return box;
         }},
        {"drop-down list",
         [] {
             auto* list = new CDropDownList();
             list->SetSize(C2DSize(90, 25));
             return list;
         }},
        {"text edit box",
         [] {
             auto* edit = new CTextEditBox();
             edit->GetTextCapture()->SetValue("21");
             edit->SetSize(C2DSize(40, 22));
             return edit;
         }},
    };
    MakeWindow(320, 120);
    for (const SKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CWidget> switched(kind.make());
        std::unique_ptr<CWidget> enabledTwin(kind.make());
        std::unique_ptr<CWidget> disabledTwin(kind.make());
        // Disabled before Create, so this twin's first painting already has the disabled look and
        // depends on no later repaint.
        disabledTwin->SetEnabled(false);
        switched->SetPosition(C2DPoint(10, 10));
        enabledTwin->SetPosition(C2DPoint(110, 10));
        disabledTwin->SetPosition(C2DPoint(210, 10));
        ASSERT_TRUE(switched->Create(Content()));
        ASSERT_TRUE(enabledTwin->Create(Content()));
        ASSERT_TRUE(disabledTwin->Create(Content()));
        for (CWidget* widget : {switched.get(), enabledTwin.get(), disabledTwin.get()})
            if (auto* list = dynamic_cast<CDropDownList*>(widget))
            {
                list->AddItem("Slow 2");
                list->SelectItem(0);
            }
        Settle();

        // The face and its text, every other pixel, compared with the twin in the same state.
        const C2DSize size = switched->GetSize();
        // Counts the sample points that differ, so 0 means the same look. A 60 by 25 check box is
        // sampled at 30 by 13 points, 390 in all.
        auto sameLookAs = [&](CWidget* twin) {
            int differing = 0;
            for (int32_t y = 0; y < size.height; y += 2)
                for (int32_t x = 0; x < size.width; x += 2)
                {
                    int r1, g1, b1, r2, g2, b2;
                    PixelAt(switched.get(), x, y, r1, g1, b1);
                    PixelAt(twin, x, y, r2, g2, b2);
                    differing += r1 != r2 || g1 != g2 || b1 != b2;
                }
            return differing;
        };
        // These two guard the rest: if both states looked alike, the later comparisons would pass
        // without a repaint. A failure here ends the whole test, not just this kind.
        ASSERT_EQ(0, sameLookAs(enabledTwin.get()));
        ASSERT_NE(0, sameLookAs(disabledTwin.get()));

        switched->SetEnabled(false);
        Settle();
        EXPECT_FALSE(switched->IsEnabled());
        EXPECT_EQ(0, sameLookAs(disabledTwin.get()));
        Save((std::string("ControlEnabledLook ") + kind.name).c_str());

        switched->SetEnabled(true);
        Settle();
        EXPECT_EQ(0, sameLookAs(enabledTwin.get()));
    }
}

}  // namespace
