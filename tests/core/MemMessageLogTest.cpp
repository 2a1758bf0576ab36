/*
 * Checks a message log that keeps its records in memory: counting and removing by kind, filtering
 * by a level threshold, and keeping texts independent of the caller's buffer. The tests compare
 * the counts with the record list because the two can differ: the counts apply the threshold in
 * force, while the list holds what was stored.
 */
#include "core/MemMessageLog.h"

#include <gtest/gtest.h>

#include <string>

using Tarsk::Core::IMessageLog;
using Tarsk::CoreUtilities::CMemMessageLog;

TEST(MemMessageLog, CountsByKindAndRemovesOneKindKeepingOrder)
{
    CMemMessageLog log;
    EXPECT_EQ(log.GetCount(), 0);

    log.AddMessage(IMessageLog::kError, "bad element", 0);
    log.AddMessage(IMessageLog::kInformation, "loaded model", 0);
    log.AddMessage(IMessageLog::kWarning, "unknown attribute", 0);
    log.AddMessage(IMessageLog::kInformation, "loaded skin", 0);
    EXPECT_EQ(log.GetCount(), 4);
    EXPECT_EQ(log.GetCountOfKind(IMessageLog::kInformation), 2);

    log.RemoveKind(IMessageLog::kInformation);
    ASSERT_EQ(log.GetRecords().GetSize(), 2);
    EXPECT_EQ(log.GetRecords()[0].kind, IMessageLog::kError);
    EXPECT_STREQ(log.GetRecords()[0].text, "bad element");
    EXPECT_EQ(log.GetRecords()[1].kind, IMessageLog::kWarning);
    EXPECT_STREQ(log.GetRecords()[1].text, "unknown attribute");

    log.Clear();
    EXPECT_EQ(log.GetCount(), 0);
    EXPECT_EQ(log.GetRecords().GetSize(), 0);
}

TEST(MemMessageLog, ThresholdComparesLevelsAsUnsigned)
{
    CMemMessageLog log;
    log.AddMessage(IMessageLog::kError, "everything", -1);
    EXPECT_EQ(log.GetCount(), 1);

    // Read as unsigned, -1 is the largest value, so it lies above 3 and is refused just like 4.
    // Level 3 itself passes, so the bound is inclusive.
    log.SetThreshold(3);
    log.AddMessage(IMessageLog::kError, "dropped", -1);
    log.AddMessage(IMessageLog::kError, "dropped too", 4);
    log.AddMessage(IMessageLog::kWarning, "kept", 3);
    ASSERT_EQ(log.GetRecords().GetSize(), 2);
    // The record taken before the threshold changed stays but no longer counts.
    EXPECT_EQ(log.GetCount(), 1);
    EXPECT_EQ(log.GetCountOfKind(IMessageLog::kError), 0);
    EXPECT_EQ(log.GetCountOfKind(IMessageLog::kWarning), 1);
}

TEST(MemMessageLog, KeepsOwnCopiesOfManyMessages)
{
    CMemMessageLog log;
    std::string text;
    for (int i = 0; i < 100; ++i)
    {
        text = "message " + std::to_string(i);
        // The same string is overwritten on each pass, so a log that kept only the pointer would
        // not show 100 different texts below.
        log.AddMessage(i % 3, text.c_str(), i);
    }
    // A null text is stored as an empty one and still counts, hence 101.
    log.AddMessage(IMessageLog::kError, nullptr, 0);
    ASSERT_EQ(log.GetCount(), 101);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(std::string(log.GetRecords()[i].text.GetCString()), "message " + std::to_string(i));
        EXPECT_EQ(log.GetRecords()[i].level, i);
    }
    EXPECT_STREQ(log.GetRecords()[100].text, "");
}
