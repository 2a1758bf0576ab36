/*
 * Checks how changed inputs become per-sample steps for one block and how they are settled
 * afterwards. A test writes to the next set, calls ComputeVariations with the block length, reads
 * the steps, and may then call ApplyPendingChanges, which exchanges the two sets and clears the
 * marks. Further tests cover default values, the trimming of step records, the reference counts of
 * shared objects, and the counter that decides when output data is due.
 */
#include "dsp/FilterPropertiesVariations.h"

#include <gtest/gtest.h>

#include "dsp/OutputDataSync.h"
#include "math/Constant.h"
#include "tests/dsp/TestFilters.h"

using namespace Tarsk::Audio::DSP;
using TarskDspTest::CRecordingFilter;

namespace
{

// A record reset to the defaults and settled, as the plug-in core keeps it between blocks.
struct CSettled
{
    // Reset leaves the defaults marked as changed in the current set. Applying them clears those
    // marks, so a test sees only the changes it makes itself.
    CSettled()
    {
        variations.Reset(filter, 1);
        variations.ApplyPendingChanges();
    }
    CRecordingFilter filter;
    CFilterPropertiesVariations variations;
};

}  // namespace

TEST(FilterPropertiesVariations, ParameterStepsPerSample)
{
    struct Case
    {
        double from, to;
        int32_t frames;
        // The step is the difference divided by the frames: (0 - 1) / 4 = -0.25. A block of 0
        // frames must give 0 instead of a division by zero.
        double step;
    } cases[] = {{0, 1, 100, 0.01}, {0, 1, 0, 0}, {1, 0, 4, -0.25}, {0.5, 0.5, 8, 0}};
    for (const Case& c : cases)
    {
        CSettled s;
        // Both sets start from the same value and the mark on the current one is cleared, so the
        // SetParam to the new value is the only change left.
        s.variations.GetCurrent().SetParam(0, c.from);
        s.variations.GetNext().GetParams().SetValue(0, c.from);
        s.variations.GetCurrent().ClearChangeFlags();
        s.variations.GetNext().SetParam(0, c.to);
        s.variations.ComputeVariations(c.frames);

        const IConstVariations& steps = s.variations.GetVariations(kInputParams);
        // One record is expected even where the step is 0, as in the case from 0.5 to 0.5: setting
        // a parameter counts as a change.
        ASSERT_EQ(1, steps.GetCount());
        EXPECT_DOUBLE_EQ(c.step, steps.Get(0).GetValue(0)) << c.frames;
        EXPECT_EQ(0, steps.Get(0).GetValue(1));  // unchanged parameter
        for (int32_t kind = kInputStrings; kind < kInputKindsCount; ++kind)
            EXPECT_EQ(0, s.variations.GetVariations(kind).GetCount());
    }
}

TEST(FilterPropertiesVariations, BlockWithoutChangesCarriesNoVariations)
{
    CSettled s;
    s.variations.ComputeVariations(256);
    for (int32_t kind = 0; kind < kInputKindsCount; ++kind)
        EXPECT_EQ(0, s.variations.GetVariations(kind).GetCount()) << kind;
    // A kind outside the known range gives an empty list.
    EXPECT_EQ(0, s.variations.GetVariations(9).GetCount());
}

TEST(FilterPropertiesVariations, ChangedObjectsMorphByOneOverTheBlockLength)
{
    CSettled s;
    s.variations.GetNext().SetCurve(0, Tarsk::Math::CConstantFunction(2));
    s.variations.ComputeVariations(64);
    const IConstVariations& curves = s.variations.GetVariations(kInputCurves);
    ASSERT_EQ(1, curves.GetCount());
    // 1 / 64 is 0.015625, which a double holds exactly, so a plain comparison is enough.
    EXPECT_EQ(0.015625, curves.Get(0).GetValue(0));
    EXPECT_EQ(0, s.variations.GetVariations(kInputParams).GetCount());
    EXPECT_EQ(0, s.variations.GetVariations(kInputStrings).GetCount());
}

TEST(FilterPropertiesVariations, ApplyingChangesSharesObjectsAndClearsEverything)
{
    CSettled s;
    // The address is kept to show later that the current set is now the other object.
    const IConstFilterProperties* before = &s.variations.GetCurrentProperties();
    s.variations.GetNext().SetParam(1, 440);
    s.variations.GetNext().SetString(0, "changed");
    s.variations.ComputeVariations(32);
    s.variations.ApplyPendingChanges();

    const IConstFilterProperties& current = s.variations.GetCurrentProperties();
    const IConstFilterProperties& next = s.variations.GetNextProperties();
    EXPECT_NE(before, &current);  // the roles were exchanged
    EXPECT_EQ(440, current.GetParamsValues().GetValue(1));
    EXPECT_EQ(440, next.GetParamsValues().GetValue(1));
    EXPECT_EQ(0.5, current.GetParamsValues().GetValue(0));
    IStringItem* item = current.GetStrings().Get(0);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(item, next.GetStrings().Get(0));
    // Each of the two sets holds one reference, and reading the item with Get adds none.
    EXPECT_EQ(2, item->GetRefCount());
    EXPECT_STREQ("changed", item->Get());
    for (int32_t kind = 0; kind < kInputKindsCount; ++kind)
    {
        for (const IConstFilterProperties* set : {&current, &next})
            for (int32_t i = 0; i < set->GetChangeFlags(kind).GetCount(); ++i)
                EXPECT_FALSE(set->GetChangeFlags(kind).Get(i).IsDirty()) << kind;
        EXPECT_EQ(0, s.variations.GetVariations(kind).GetCount());
    }

    // The curve nobody changed is still one item per set, each its own default clone.
    EXPECT_EQ(1, current.GetCurves().Get(0)->GetRefCount());
    EXPECT_EQ(0, current.GetCurves().Get(0)->Get().Evaluate(3));
}

TEST(FilterPropertiesVariations, ResetHandsEveryDefaultOnce)
{
    CRecordingFilter filter;
    CFilterPropertiesVariations variations;
    variations.Reset(filter, 1);
    // Only the current set is marked after a reset. The next one must stay unmarked, or the
    // defaults would be handed over twice.
    EXPECT_TRUE(variations.GetCurrent().HasParamChanges());
    EXPECT_TRUE(variations.GetCurrent().HasChanges(kInputCurves));
    EXPECT_FALSE(variations.GetNext().HasParamChanges());
    EXPECT_STREQ("abc", variations.GetCurrentProperties().GetStrings().Get(0)->Get());
    filter.SetInputs(variations.GetCurrentProperties());
    // Both parameters arrive in a single call, not one call for each.
    ASSERT_EQ(1u, filter.inputs.size());
    EXPECT_EQ((std::vector<double>{0.5, 100}), filter.inputs[0]);

    // Releasing drops the strings but leaves the numbers in place.
    variations.ReleaseObjects();
    EXPECT_EQ(nullptr, variations.GetCurrentProperties().GetStrings().Get(0));
    EXPECT_EQ(0.5, variations.GetCurrentProperties().GetParamsValues().GetValue(0));
}

TEST(FilterPropertiesVariations, TrimDropsTrailingZeroRecords)
{
    CFilterPropertiesVariations::CVariations records;
    const double a[] = {0, 0.5}, zero[] = {0, 0};
    struct Case
    {
        std::vector<const double*> values;
        // Only zero records at the end go. In {zero, a, zero} the first one stays, because
        // removing it would shift the position of the record after it, so the count is 2.
        int32_t count;
    } cases[] = {{{a, zero, zero}, 1}, {{zero, a, zero}, 2}, {{zero, zero}, 0}, {{a, a}, 2}, {{}, 0}};
    for (const Case& c : cases)
    {
        records.SetCount(int32_t(c.values.size()), true);
        for (size_t r = 0; r < c.values.size(); ++r)
            records.GetItem(int32_t(r)) = CDynamicParamsValues(2, c.values[r]);
        CFilterPropertiesVariations::TrimVariations(records);
        EXPECT_EQ(c.count, records.GetCount());
    }
}

TEST(FilterProperties, ResizeKeepsEntriesAndReleasesDroppedItems)
{
    CRecordingFilter filter;
    CFilterProperties properties;
    properties.SetDefaults(filter);
    properties.GetParams().SetValue(1, 7);
    IStringItem* item = properties.GetStrings().Get(0);
    // The extra reference keeps the item alive through ReleaseObjects, so its count can still be
    // read. It must be given back at the end of the test.
    item->AddRef();
    // The filter is the same, so the counts do not change and values, items and marks must all
    // survive.
    properties.Resize(filter);
    EXPECT_EQ(7, properties.GetParamsValues().GetValue(1));
    EXPECT_EQ(item, properties.GetStrings().Get(0));
    EXPECT_TRUE(properties.GetChangeFlags(kInputStrings).Get(0).IsDirty());
    properties.ReleaseObjects();
    EXPECT_EQ(1, item->GetRefCount());
    item->Release();
    EXPECT_EQ(0, properties.GetChangeFlags(-1).GetCount());
}

TEST(OutputDataSync, PeriodFromSampleAndRefreshRates)
{
    COutputDataSync sync;
    sync.SetRefreshRate(50);
    sync.SetSampleRate(44100);
    // 44100 samples per second at 50 refreshes per second give 882 samples for each refresh.
    EXPECT_EQ(882, sync.GetPeriod());
    EXPECT_EQ(50, sync.GetRefreshRate());
    EXPECT_TRUE(sync.IsDue());  // right after a sample-rate change
    sync.Reset();
    EXPECT_FALSE(sync.IsDue());
    // One sample short of the period is not yet due; the next one reaches 882 and is.
    sync.AddSamples(881);
    EXPECT_FALSE(sync.IsDue());
    sync.AddSamples(1);
    EXPECT_TRUE(sync.IsDue());

    // A rate that is zero, negative or not a number gives a period of 0, which makes the data due
    // even straight after a reset.
    for (double rate : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
    {
        COutputDataSync always;
        always.SetSampleRate(48000);
        always.SetRefreshRate(rate);
        always.Reset();
        EXPECT_EQ(0, always.GetPeriod()) << rate;
        EXPECT_TRUE(always.IsDue()) << rate;
    }

    // A counter nobody resets stays due instead of wrapping around.
    sync.Reset();
    // The sum is 6442450941, more than 32 bits can hold.
    for (int i = 0; i < 3; ++i)
        sync.AddSamples(std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(sync.IsDue());
}
