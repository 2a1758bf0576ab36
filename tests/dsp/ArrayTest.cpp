/*
 * Checks how the array separates its size from the storage behind it. Each test shrinks, grows,
 * reserves or copies an array and then looks at capacity, data pointer and element values. The
 * size-only flag decides what happens to elements past the size: without it their values stay in
 * storage and come back on regrowth, with it they read as zero. An allocation counter started
 * after the last growth shows that later size changes within the storage are free.
 */
#include "dsp/Array.h"

#include <gtest/gtest.h>

#include "dsp/BiquadFiltersCascadeProc.h"
#include "tests/support/AllocationCounter.h"

using Tarsk::Core::Array;
using Tarsk::Audio::DSP::Algorithm::CBiquadCascadeState;

TEST(Array, GrowsToExactlyTheSizeAndReusesItsStorage)
{
    Array<double> array(2);
    array.SetSize(5);
    EXPECT_EQ(5, array.GetCapacity());
    EXPECT_EQ(5, array.GetSize());
    const double* storage = array.GetData();

    // Started only now, because growing from 2 to 5 has to allocate and must not be counted.
    TarskTest::CAllocationCounter counter;
    array.SetSize(3);
    array.SetSize(5);
    array.SetSize(0);
    array.SetSize(4);
    EXPECT_EQ(0, counter.GetCount());
    EXPECT_EQ(storage, array.GetData());
    EXPECT_EQ(5, array.GetCapacity());
}

TEST(Array, SizeOnlyFlagDecidesWhetherDroppedElementsComeBack)
{
    for (bool sizeOnly : {false, true})
    {
        SCOPED_TRACE(sizeOnly);
        Array<int32_t> array(4, sizeOnly);
        for (int32_t i = 0; i < 4; ++i)
            array[i] = i + 10;
        array.SetSize(1);
        array.SetSize(4);
        EXPECT_EQ(10, array[0]);
        for (int32_t i = 1; i < 4; ++i)
            EXPECT_EQ(sizeOnly ? 0 : i + 10, array[i]);

        // Growing past the storage keeps the live elements and starts the rest from zero.
        array.SetSize(6);
        EXPECT_EQ(10, array[0]);
        // Element 3 was written as 3 + 10 = 13. A size-only array lost it when the size fell to 1.
        EXPECT_EQ(sizeOnly ? 0 : 13, array[3]);
        EXPECT_EQ(0, array[5]);
    }
}

TEST(Array, ReservingKeepsTheSizeAndTheElementsAndLaterGrowthAllocatesNothing)
{
    for (bool sizeOnly : {false, true})
    {
        SCOPED_TRACE(sizeOnly);
        Array<int32_t> array(4, sizeOnly);
        for (int32_t i = 0; i < 4; ++i)
            array[i] = i + 10;
        // Leaves 10 and 11 live, with 12 and 13 past the size but still inside the storage of 4.
        array.SetSize(2);
        array.ReserveUninitialized(3);  // smaller than the storage: nothing changes
        EXPECT_EQ(4, array.GetCapacity());
        array.ReserveUninitialized(16);
        EXPECT_EQ(16, array.GetCapacity());
        EXPECT_EQ(2, array.GetSize());
        EXPECT_EQ(10, array[0]);
        EXPECT_EQ(11, array[1]);

        TarskTest::CAllocationCounter counter;
        array.SetSize(16);
        EXPECT_EQ(0, counter.GetCount());
        // Elements kept beyond the size of an array that is not size-only survive the move.
        if (!sizeOnly)
            EXPECT_EQ(13, array[3]);
        else
            EXPECT_EQ(0, array[3]);
    }
}

TEST(Array, FillVariantSetsEveryGainedElement)
{
    Array<double> array(2);
    array[0] = 1;
    array[1] = 2;
    // The old 2 stays in slot 1, so the fill has to overwrite a leftover as well as the new slots
    // 2 and 3.
    array.SetSize(1);
    array.SetSize(4, 7.5);
    EXPECT_EQ(1, array[0]);
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(7.5, array[i]);
}

TEST(Array, TrimAndCopyKeepOnlyTheLiveElements)
{
    Array<double> array(6);
    for (int32_t i = 0; i < 6; ++i)
        array[i] = i;
    array.SetSize(3);

    Array<double> copy(array);
    EXPECT_EQ(3, copy.GetCapacity());
    EXPECT_EQ(3, copy.GetSize());
    EXPECT_FALSE(copy.IsSizeOnly());
    EXPECT_EQ(2, copy[2]);

    array.Trim();
    EXPECT_EQ(3, array.GetCapacity());
    // Without the trim, slot 3 would still hold 3 and come back here.
    array.SetSize(4);
    EXPECT_EQ(0, array[3]);  // the trimmed values are gone
}

TEST(Array, CopiesOfRecordsOwningArraysAreDeep)
{
    Array<CBiquadCascadeState> states(2);
    // Order 4 takes two sections, so each record owns an inner array of its own.
    states[1].SetOrder(4);
    states[1].sections[0].y1 = 3;

    Array<CBiquadCascadeState> copy(states);
    copy[1].sections[0].y1 = 5;
    EXPECT_EQ(3, states[1].sections[0].y1);
    EXPECT_EQ(2, copy[1].sections.GetSize());

    // Records moved into grown storage keep their inner arrays.
    states.SetSize(10);
    EXPECT_EQ(3, states[1].sections[0].y1);
    EXPECT_EQ(0, states[9].sections.GetSize());
}
