// The model curve as the skin model holds it.

#include <gtest/gtest.h>

#include "SkinEngine/SkinModel.h"
#include "SkinModelTestSupport.h"
#include "math/Constant.h"

namespace SkinModelTest
{
namespace
{

using namespace Tarsk::Math;

// Four listeners write to one journal, so a single comparison at the end checks both which events
// fired and in what order.
TEST(SkinModelCurve, TheModelCurveHoldsItsOwnCopyAndSeparatesSetFromChange)
{
    CJournal journal;
    struct CNote : public virtual Core::ICommand
    {
        CNote(CJournal& journal, const char* text) : journal(journal), text(text) {}
        void Execute() override { journal.push_back(text); }
        CJournal& journal;
        const char* text;
    };
    AppEngine::CSkinModel model(nullptr, nullptr, nullptr, nullptr);
    auto* curve = new DataModel::Objects::CCaptureCurve;
    ASSERT_TRUE(model.ExposeCurve("c", curve, nullptr, 1));
    CNote changed(journal, "changed"), set(journal, "set"), begun(journal, "begun"), ended(journal, "ended");
    curve->GetValueChangedEventProvider()->AddListener(&changed);
    curve->GetValueSetEventProvider()->AddListener(&set);
    curve->GetBeginCaptureEventProvider()->AddListener(&begun);
    curve->GetEndCaptureEventProvider()->AddListener(&ended);

    // The level moves to 9 after the call while the curve still evaluates to 3, so a caller may
    // change or destroy its function once SetValue returns.
    CConstantFunction level(3.0);
    curve->SetValue(level);
    level.SetValue(9.0);
    EXPECT_EQ(curve->GetValue().Evaluate(0.0), 3.0) << "a copy, not the caller's object";
    curve->SetValue(curve->GetValue());  // the held function itself: set, not changed
    // Ending with no capture open adds no entry, and neither does the second begin below. Captures
    // do not nest: one EndCapture closes both begins.
    curve->EndCapture();
    curve->BeginCapture();
    curve->BeginCapture();
    curve->EndCapture();
    EXPECT_EQ(journal, (CJournal{"changed", "set", "set", "begun", "ended"}));

    // The notes are locals declared after the model, so they die before it; they are detached
    // while both sides still exist.
    curve->GetValueChangedEventProvider()->RemoveAllListeners(&changed);
    curve->GetValueSetEventProvider()->RemoveAllListeners(&set);
    curve->GetBeginCaptureEventProvider()->RemoveAllListeners(&begun);
    curve->GetEndCaptureEventProvider()->RemoveAllListeners(&ended);
}

}  // namespace
}  // namespace SkinModelTest
