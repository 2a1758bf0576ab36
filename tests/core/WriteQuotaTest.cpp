// A skin's share of the folders it may write: bytes and files (folders made among them) counted once per
// path, held as they are written, a file written again counting with its new size; writes nobody asked for at
// a bounded rate; each kind of refusal told once; an account kept for a skin across its loads, the least
// recently used ones nothing holds making room for others; the writes under way of an unloaded skin dropped.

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

// Begins a write of size bytes at path, counted, and finishes it; true when it passes.
bool Write(CWriteQuota& quota, const std::string& path, int64_t size, std::string& error)
{
    CWriteTicket ticket;
    if (!quota.BeginWrite(path, true, ticket, error) || !ticket.Grow(size, error))
        return false;
    ticket.Finish(size);
    return true;
}

// What is on the disk counts at every moment: a file being written holds its bytes as they come (beside the
// old file it replaces, which counts until then), files open together share the room, a write that fails
// gives back its bytes and its file, and a file written again counts once, with its new size.
TEST(WriteQuotaTest, BytesAreHeldAsTheyAreWrittenAndGivenBackWhenAWriteFails)
{
    CWriteQuota quota;
    quota.SetAsked([] { return true; });
    std::vector<std::string> told;
    quota.SetReport([&](const std::string& text) { told.push_back(text); });
    const std::shared_ptr<CWriteAccount> account = quota.GetAccount();
    std::string error;

    EXPECT_TRUE(Write(quota, "/d/a", 20 * kMiB, error));
    EXPECT_EQ(account->GetBytes(), 20 * kMiB);
    // Written again, the new file lies beside the old one until it replaces it.
    {
        CWriteTicket again;
        ASSERT_TRUE(quota.BeginWrite("/d/a", true, again, error));
        EXPECT_EQ(account->GetFiles(), 1) << "a file written again takes no other";
        EXPECT_TRUE(again.Grow(12 * kMiB, error));
        EXPECT_FALSE(again.Grow(12 * kMiB + 1, error));
        EXPECT_TRUE(error.empty()) << "told to the log instead";
        EXPECT_EQ(account->GetBytes(), 32 * kMiB);
        again.Finish(12 * kMiB);
    }
    EXPECT_EQ(account->GetBytes(), 12 * kMiB) << "the old file's bytes are back";

    // Files open at once share what is left; each byte is held before it is written.
    CWriteTicket b;
    CWriteTicket c;
    CWriteTicket d;
    ASSERT_TRUE(quota.BeginWrite("/d/b", true, b, error));
    ASSERT_TRUE(quota.BeginWrite("/d/c", true, c, error));
    ASSERT_TRUE(quota.BeginWrite("/d/d", true, d, error));
    EXPECT_EQ(account->GetFiles(), 4) << "new files being written count";
    for (int64_t size = kMiB; size <= 10 * kMiB; size += kMiB)
        EXPECT_TRUE(b.Grow(size, error) && c.Grow(size, error)) << size;
    EXPECT_EQ(account->GetBytes(), 32 * kMiB);
    EXPECT_FALSE(d.Grow(1, error));
    EXPECT_FALSE(b.Grow(10 * kMiB + 1, error));
    // A write that fails gives back what it held, its file included; one that ends smaller keeps its size.
    b.Release();
    EXPECT_EQ(account->GetBytes(), 22 * kMiB);
    EXPECT_EQ(account->GetFiles(), 3);
    c.Finish(4 * kMiB);
    EXPECT_EQ(account->GetBytes(), 16 * kMiB);
    EXPECT_TRUE(d.Grow(16 * kMiB, error));
    d.Release();
    EXPECT_EQ(account->GetBytes(), 16 * kMiB);
    EXPECT_EQ(account->GetFiles(), 2);

    // What the account does not cover (a file the user picked elsewhere) is not counted.
    CWriteTicket picked;
    ASSERT_TRUE(quota.BeginWrite("/picked", false, picked, error));
    EXPECT_TRUE(picked.Grow(40 * kMiB, error));
    picked.Finish(40 * kMiB);
    EXPECT_EQ(account->GetBytes(), 16 * kMiB);

    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front(), "Files not written: a skin writes at most 32 MiB in 256 files and folders into the "
                            "plug-in's documents folder");
}

// 256 files and folders: the folders made count, a file written again does not, a new file being written
// does until its write fails; folders that could not be made are given back.
TEST(WriteQuotaTest, FilesAndFoldersAreCountedOncePerPath)
{
    CWriteQuota files;
    files.SetAsked([] { return true; });
    std::string error;
    EXPECT_TRUE(files.AddFolders(7, true, error));
    files.GiveBackFolders(1);
    for (int i = 0; i < 249; ++i)
        ASSERT_TRUE(Write(files, "/d/f" + std::to_string(i), 1, error)) << i;
    {
        CWriteTicket last;
        ASSERT_TRUE(files.BeginWrite("/d/last", true, last, error));
        CWriteTicket refused;
        EXPECT_FALSE(files.BeginWrite("/d/one-more", true, refused, error));
        EXPECT_FALSE(refused.IsActive());
    }
    EXPECT_TRUE(Write(files, "/d/f0", 2, error));
    EXPECT_TRUE(Write(files, "/d/last", 2, error));
    EXPECT_FALSE(Write(files, "/d/one-more", 1, error));
    EXPECT_FALSE(files.AddFolders(1, true, error));
    EXPECT_EQ(error, "not written: a skin writes at most 32 MiB in 256 files and folders into the plug-in's "
                     "documents folder")
        << "without a log, the caller is told";
    EXPECT_EQ(files.GetAccount()->GetFiles(), 256);
}

// An unloaded skin's writes under way are dropped: each removes what it left on the disk and gives back what it
// held, and nothing more is written through the quota.
TEST(WriteQuotaTest, ClosingTheQuotaDropsTheWritesUnderWay)
{
    auto quota = std::make_unique<CWriteQuota>();
    quota->SetAsked([] { return true; });
    const std::shared_ptr<CWriteAccount> account = quota->GetAccount();
    std::string error;
    CWriteTicket open[3];
    int discarded = 0;
    for (CWriteTicket& ticket : open)
    {
        ASSERT_TRUE(quota->BeginWrite("/d/open" + std::to_string(&ticket - open), true, ticket, error));
        ASSERT_TRUE(ticket.Grow(kMiB, error));
        ticket.SetDiscard([&discarded] { ++discarded; });
    }
    open[2].Release();
    EXPECT_EQ(account->GetBytes(), 2 * kMiB);
    quota->Close();
    EXPECT_EQ(discarded, 2);
    EXPECT_EQ(account->GetBytes(), 0);
    EXPECT_EQ(account->GetFiles(), 0);
    EXPECT_FALSE(open[0].Grow(2 * kMiB, error));
    EXPECT_EQ(error, "not written: the skin was unloaded");
    open[0].Finish(kMiB);
    EXPECT_EQ(account->GetBytes(), 0) << "a dropped write finishes nothing";
    CWriteTicket later;
    EXPECT_FALSE(quota->BeginWrite("/d/later", true, later, error));
    // The tickets may outlive their quota.
    quota.reset();
    open[1].Release();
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
    CWriteTicket ticket;
    for (int i = 0; i < CWriteQuota::kUnaskedBurst; ++i)
        EXPECT_TRUE(quota.BeginWrite("/d/x", true, ticket, error)) << i;
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, ticket, error));
    // What the user asks for is never held back.
    asked = true;
    EXPECT_TRUE(quota.BeginWrite("/d/x", true, ticket, error));
    asked = false;
    g_quotaTestNow += CWriteQuota::kUnaskedIntervalMs / 2;
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, ticket, error));
    g_quotaTestNow += CWriteQuota::kUnaskedIntervalMs / 2;
    EXPECT_TRUE(quota.BeginWrite("/d/x", true, ticket, error));
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, ticket, error));
    // A long pause gives the burst back, no more.
    g_quotaTestNow += 1000 * CWriteQuota::kUnaskedIntervalMs;
    for (int i = 0; i < CWriteQuota::kUnaskedBurst; ++i)
        EXPECT_TRUE(quota.BeginWrite("/d/x", true, ticket, error)) << i;
    EXPECT_FALSE(quota.BeginWrite("/d/x", true, ticket, error));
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
