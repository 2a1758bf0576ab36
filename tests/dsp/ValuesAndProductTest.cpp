/*
 * Checks the small data holders of the DSP layer: parameter values, the product description and
 * the legacy preset list. The tests probe indices outside the range, null and negative arguments,
 * and whether a copy stays independent of its source. A counting listener shows which setters of
 * the product description send a notification and which stay silent.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/LegacyPresets.h"
#include "dsp/ParamsValues.h"

using namespace Tarsk::Audio::DSP;

namespace
{

// Stands in for a real observer; a test compares the count before and after a setter.
class CCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

}  // namespace

TEST(ParamsValues, OutOfRangeReadsGiveZeroAndWritesAreIgnored)
{
    const double initial[] = {1, 2, 3};
    CParamsValues values(3, initial);
    // Index 3 is the first one past the end of three values.
    for (int32_t index : {3, -1, 100})
        EXPECT_EQ(0, values.GetValue(index)) << index;
    // A write outside the range still returns the value it was given, so the return value does not
    // tell whether anything was stored.
    EXPECT_EQ(9, values.SetValue(5, 9));
    EXPECT_EQ(-4, values.SetValue(-1, -4));
    EXPECT_EQ(7, values.SetValue(2, 7));
    EXPECT_EQ((std::vector<double>{1, 2, 7}),
              (std::vector<double>{values.GetValue(0), values.GetValue(1), values.GetValue(2)}));

    EXPECT_EQ(0, CParamsValues(2).GetValue(1));
    // The cast picks the constructor that takes the interface. The later write of 10 to the source
    // must leave the 1 in the copy.
    CParamsValues copy(static_cast<const IConstParamsValues&>(values));
    values.SetValue(0, 10);
    EXPECT_EQ(1, copy.GetValue(0));
    copy = CParamsValues(1);
    EXPECT_EQ(1, copy.GetCount());
    // A negative count is treated as an empty set.
    EXPECT_EQ(0, CParamsValues(-3).GetCount());
}

TEST(DynamicParamsValues, GrowsWithZerosAndCopies)
{
    const double initial[] = {4, 5};
    CDynamicParamsValues values(2, initial);
    // Shrinking must forget the 5: {4, 5} becomes {4} and then {4, 0, 0}, so no old value comes
    // back on growing.
    values.SetCount(1);
    values.SetCount(3);
    EXPECT_EQ(4, values.GetValue(0));
    EXPECT_EQ(0, values.GetValue(1));
    EXPECT_EQ(0, values.GetValue(2));

    CDynamicParamsValues other;
    other = values;
    other.SetValue(0, 8);
    EXPECT_EQ(3, other.GetCount());
    EXPECT_EQ(4, values.GetValue(0));
    EXPECT_EQ(8, CParamsValues(other).GetValue(0));
}

TEST(FilterProductInfo, FieldsShortNameAndNotifications)
{
    CFilterProductInfo info("Vendor", "Gain", "1.0", "(c)", "A gain", 3, nullptr);
    EXPECT_STREQ("Vendor", info.GetVendor());
    // With a null short name, the name is given instead.
    EXPECT_STREQ("Gain", info.GetShortName());
    EXPECT_STREQ("A gain", info.GetComment());
    EXPECT_EQ(3, info.GetCategory());
    EXPECT_STREQ("", CFilterProductInfo().GetVersion());

    CCounter listener;
    info.GetEventProvider()->AddListener(&listener);
    // Writing a value that is already there must not notify, so the count stays 0 after both
    // setters.
    info.SetCategory(3);
    info.SetVendor("Vendor");
    EXPECT_EQ(0, listener.count);
    info.SetCategory(4);
    EXPECT_EQ(1, listener.count);
    info.SetShortName("G");
    EXPECT_STREQ("G", info.GetShortName());
    EXPECT_EQ(2, listener.count);
    // The listener is destroyed before info, so it is taken off the provider first.
    info.GetEventProvider()->RemoveAllListeners(&listener);
}

TEST(FilterProductInfo, AssignNotifiesEachChangeAndOnceAtTheEnd)
{
    CFilterProductInfo source("V", "Name", "2.0", "C", "D", 7, nullptr);
    CFilterProductInfo target(source);
    EXPECT_STREQ("Name", target.GetName());
    EXPECT_STREQ("Name", target.GetShortName());
    EXPECT_EQ(7, target.GetCategory());

    CCounter listener;
    target.GetEventProvider()->AddListener(&listener);
    // The fields are equal on both sides, so no single field reports a change.
    target.Assign(source);
    EXPECT_EQ(1, listener.count);  // only the final notification

    source.SetName("Other");  // the copy does not freeze the source's name as its short name
    target.Assign(source);
    EXPECT_STREQ("Other", target.GetShortName());

    listener.count = 0;
    // The name and the texts C and D already match the target, so they add nothing to the count.
    CFilterProductInfo changed("W", "Other", "3.0", "C", "D", 8, "O");
    target.Assign(changed);
    EXPECT_EQ(5, listener.count);  // vendor, short name, version, category, final
    EXPECT_STREQ("O", target.GetShortName());
    target.GetEventProvider()->RemoveAllListeners(&listener);
}

TEST(LegacyPresets, CountsAndCopies)
{
    const double values[] = {0.5, 1};
    const CLegacyPreset presets[] = {CLegacyPreset(0, "A", nullptr, CParamsValues(2, values)),
                                     CLegacyPreset(1, "B", "extra"), CLegacyPreset(0, nullptr)};
    CLegacyPresets list(3, presets);
    EXPECT_EQ(3, list.GetCount());
    // Only B, with its leading 1, is left out of the standard count.
    EXPECT_EQ(2, list.GetStandardCount());
    EXPECT_STREQ("extra", list.GetPreset(1).GetExtraText());
    EXPECT_EQ(nullptr, list.GetPreset(2).GetName());
    EXPECT_EQ(1, list.GetPreset(0).GetValues().GetValue(1));
    // The addresses differ because the list holds its own copy of the text.
    EXPECT_NE(presets[0].GetName(), list.GetPreset(0).GetName());

    // A null array gives an empty list, whatever count comes with it.
    EXPECT_EQ(0, CLegacyPresets(3, nullptr).GetCount());
    EXPECT_EQ(0, CLegacyPresets::GetEmpty().GetCount());
    EXPECT_EQ(&CLegacyPresets::GetEmpty(), &CLegacyPresets::GetEmpty());
}
