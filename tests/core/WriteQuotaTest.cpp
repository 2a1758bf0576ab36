// A skin's share of the folders it may write: bytes and files (folders made among them) counted once per
// path, a file written again counting with its new size; writes nobody asked for at a bounded rate; each kind
// of refusal told once; an account kept for a skin across its loads, the least recently used ones nothing holds
// making room for others.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/WriteQuota.h"

using namespace Tarsk::System;

namespace
{

constexpr int64_t kMiB = int64_t(1) << 20;

int64_t g_quotaTestNow = 0;

class CQuotaClock
{
public:
    CQuotaClock() { CWriteQuota::SetClockForTests([] { return g_quotaTestNow; }); }
    ~CQuotaClock() { CWriteQuota::SetClockForTests(nullptr); }
};

// Begins and ends a write of size bytes at path, counted; true when both pass.
bool Write(CWriteQuota& quota, const std::string& path, int64_t size, std::string& error)
{
    return quota.BeginWrite(path, true, error) && quota.EndWrite(path, true, size, error);
}

TEST(WriteQuotaTest, BytesAndFilesAreCountedOncePerPath)
{
    CWriteQuota quota;
    quota.SetAsked([] { return true; });
    std::vector<std::string> told;
    quota.SetReport([&](const std::string& text) { told.push_back(text); });
    std::string error;

    // A file written again counts with its new size: room follows.
    EXPECT_TRUE(Write(quota, "/d/a", 20 * kMiB, error));
    EXPECT_EQ(quota.GetRoom("/d/a", true), 32 * kMiB);
    EXPECT_EQ(quota.GetRoom("/d/b", true), 12 * kMiB);
    EXPECT_TRUE(Write(quota, "/d/a", 30 * kMiB, error));
    EXPECT_FALSE(Write(quota, "/d/b", 3 * kMiB, error));
    EXPECT_TRUE(error.empty()) << "told to the log instead";
    EXPECT_TRUE(Write(quota, "/d/a", 1 * kMiB, error));
    EXPECT_TRUE(Write(quota, "/d/b", 31 * kMiB, error));
    EXPECT_EQ(quota.GetAccount()->GetBytes(), 32 * kMiB);
    // What the account does not cover (a file the user picked elsewhere) is not counted.
    EXPECT_TRUE(quota.BeginWrite("/picked", false, error) && quota.EndWrite("/picked", false, 40 * kMiB, error));
    EXPECT_EQ(quota.GetRoom("/picked", false), INT64_MAX);

    // 256 files and folders: the folders made count, a file written again does not.
    CWriteQuota files;
    files.SetAsked([] { return true; });
    EXPECT_TRUE(files.AddFolders(6, true, error));
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(Write(files, "/d/f" + std::to_string(i), 1, error)) << i;
    EXPECT_TRUE(Write(files, "/d/f0", 2, error));
    EXPECT_FALSE(files.BeginWrite("/d/one-more", true, error));
    EXPECT_FALSE(files.AddFolders(1, true, error));
    EXPECT_EQ(error, "not written: a skin writes at most 32 MiB in 256 files and folders into the plug-in's "
                     "documents folder")
        << "without a log, the caller is told";
    EXPECT_EQ(files.GetAccount()->GetFiles(), 256);

    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front(), "Files not written: a skin writes at most 32 MiB in 256 files and folders into the "
                            "plug-in's documents folder");
}

TEST(WriteQuotaTest, UnaskedWritesGoAtABoundedRate)
{
    CQuotaClock clock;
    g_quotaTestNow = 5000;
    CWriteQuota quota;
    bool asked = false;
    quota.SetAsked([&] { return asked; });
    int told = 0;
    quota.SetReport([&](const std::string&) { ++told; });
    std::string error;
    for (int i = 0; i < CWriteQuota::kUnaskedBurst; ++i)
        EXPECT_TRUE(quota.BeginWrite("/d/x", true, error)) << i;
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, error));
    // What the user asks for is never held back.
    asked = true;
    EXPECT_TRUE(quota.BeginWrite("/d/x", true, error));
    asked = false;
    g_quotaTestNow += CWriteQuota::kUnaskedIntervalMs / 2;
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, error));
    g_quotaTestNow += CWriteQuota::kUnaskedIntervalMs / 2;
    EXPECT_TRUE(quota.BeginWrite("/d/x", true, error));
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, error));
    // A long pause gives the burst back, no more.
    g_quotaTestNow += 1000 * CWriteQuota::kUnaskedIntervalMs;
    for (int i = 0; i < CWriteQuota::kUnaskedBurst; ++i)
        EXPECT_TRUE(quota.BeginWrite("/d/x", true, error)) << i;
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, error));
    EXPECT_EQ(told, 1);
}

TEST(WriteQuotaTest, ASkinKeepsItsAccountAcrossLoads)
{
    std::string error;
    {
        CWriteQuota first(CWriteAccount::ForSkin("/skins/quota-test/skin.xml"));
        first.SetAsked([] { return true; });
        EXPECT_TRUE(Write(first, "/d/a", 30 * kMiB, error));
    }
    {
        CWriteQuota again(CWriteAccount::ForSkin("/skins/quota-test/skin.xml"));
        again.SetAsked([] { return true; });
        EXPECT_EQ(again.GetAccount()->GetBytes(), 30 * kMiB);
        EXPECT_FALSE(Write(again, "/d/b", 3 * kMiB, error));
    }
    // Another skin, and a skin of no file, have their own.
    EXPECT_EQ(CWriteAccount::ForSkin("/skins/quota-test/other.xml")->GetBytes(), 0);
    EXPECT_NE(CWriteAccount::ForSkin(""), CWriteAccount::ForSkin(""));

    // Accounts of many skins: the least recently loaded one that nothing holds gives way; one held stays.
    const std::shared_ptr<CWriteAccount> held = CWriteAccount::ForSkin("/skins/quota-test/held.xml");
    for (int i = 0; i < 200; ++i)
        CWriteAccount::ForSkin("/skins/quota-test/many-" + std::to_string(i) + ".xml");
    EXPECT_EQ(CWriteAccount::ForSkin("/skins/quota-test/held.xml"), held);
    EXPECT_EQ(CWriteAccount::ForSkin("/skins/quota-test/skin.xml")->GetBytes(), 0) << "given way";
}

}  // namespace
