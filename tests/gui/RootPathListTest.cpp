/*
 * Checks how a semicolon-separated list of root folders is parsed, how a relative path is joined
 * to one of the roots, and how a full path is split back into a root index and a relative rest.
 * The resolving and finding functions change the path in place and return the index, or -1 when no
 * root applies, so the tables check both. One test works on real folders in /tmp, because there
 * the choice depends on which files exist.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gui/RootPathList.h"

using Tarsk::Core::CCharString;
using namespace Tarsk::AppEngine::GUIActions;

namespace
{

// Copies the entries into standard strings, so that gtest can compare whole lists and print them
// when they differ.
std::vector<std::string> Texts(const TStringList& list)
{
    std::vector<std::string> texts;
    for (const CCharString& entry : list)
        texts.emplace_back(entry.GetCString());
    return texts;
}

}  // namespace

TEST(RootPathList, ParsesNormalizedNonEmptyPiecesInOrder)
{
    const struct
    {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"a;;b", {"a", "b"}},
        {"", {}},
        {";;", {}},
        {"/r0//x;\\\\srv\\share;/r1/", {"/r0/x", "/srv/share", "/r1/"}},
        {";/only", {"/only"}},
    };
    for (const auto& c : cases)
    {
        TStringList list;
        ParseRootPathList(list, c.text);
        EXPECT_EQ(Texts(list), c.expected) << c.text;
    }
    TStringList list;
    ParseRootPathList(list, nullptr);
    EXPECT_TRUE(list.empty());
    // Parsing appends; it never clears what is there.
    ParseRootPathList(list, "x");
    ParseRootPathList(list, "y;z");
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(RootPathList, ResolveTriesTheIndexFirstThenEveryRootAndLeavesAbsolutePathsAlone)
{
    // One root ends in a slash and the other does not, so the join must put exactly one slash
    // before the file name in both cases.
    const TStringList roots = {"/r0", "/r1/"};
    const struct
    {
        const char* path;
        int32_t index;
        int32_t expectedIndex;
        const char* expectedPath;
    } cases[] = {
        {"f.xml", 5, 0, "/r0/f.xml"},
        {"f.xml", -1, 0, "/r0/f.xml"},
        {"f.xml", 1, 1, "/r1/f.xml"},
        {"sub/f.xml", 0, 0, "/r0/sub/f.xml"},
        // An absolute path stays as it is, even when a root holds it.
        {"/r0/f.xml", 0, -1, "/r0/f.xml"},
        {"/elsewhere/f.xml", 1, -1, "/elsewhere/f.xml"},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, since the call rewrites its argument.
        CCharString path(c.path);
        EXPECT_EQ(ResolveRootPath(roots, path, false, c.index), c.expectedIndex) << c.path << " " << c.index;
        EXPECT_STREQ(path.GetCString(), c.expectedPath) << c.path << " " << c.index;
    }
    // Without roots there is nothing to join, so the path keeps its text.
    CCharString path("f.xml");
    EXPECT_EQ(ResolveRootPath(TStringList(), path, false, 0), -1);
    EXPECT_STREQ(path.GetCString(), "f.xml");
}

TEST(RootPathList, ResolveWithTheExistenceTestTakesTheFirstRootHoldingTheFile)
{
    char pattern[] = "/tmp/rootpaths_XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    const std::string r0 = base + "/r0", r1 = base + "/r1", r2 = base + "/r2";
    for (const std::string& folder : {r0, r1, r2})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Each temporary stream closes at the end of its statement, so the files exist before the
    // first lookup. r0 stays empty on purpose: it is the root that has to be passed over.
    std::ofstream(r1 + "/f.xml") << "x";
    std::ofstream(r2 + "/f.xml") << "x";
    const TStringList roots = {r0.c_str(), r1.c_str(), r2.c_str()};

    const struct
    {
        const char* path;
        int32_t index;
        int32_t expectedIndex;
        std::string expectedPath;
    } cases[] = {
        {"f.xml", 2, 2, r2 + "/f.xml"},     // the index holds it: taken first
        {"f.xml", 0, 1, r1 + "/f.xml"},     // not under the index: the first root that holds it
        {"f.xml", 9, 1, r1 + "/f.xml"},
        {"missing.xml", 1, -1, "missing.xml"},
    };
    for (const auto& c : cases)
    {
        CCharString path(c.path);
        EXPECT_EQ(ResolveRootPath(roots, path, true, c.index), c.expectedIndex) << c.path << " " << c.index;
        EXPECT_EQ(std::string(path.GetCString()), c.expectedPath) << c.path << " " << c.index;
    }
    std::system(("rm -rf '" + base + "'").c_str());
}

TEST(RootPathList, FindRootIndexMakesThePathRelativeIgnoringLetterCase)
{
    // Roots with capitals, with a trailing slash and with two levels. "\a\b\c" is first normalized
    // to "/a/b/c", then matches the third root and leaves "c".
    const TStringList roots = {"/r0", "/Data/Skins/", "/a/b"};
    const struct
    {
        const char* path;
        int32_t expectedIndex;
        const char* expectedPath;
    } cases[] = {
        {"/R0/Sub/F.xml", 0, "Sub/F.xml"},
        {"/r0//x.xml", 0, "x.xml"},
        {"/data/skins/dark/skin.xml", 1, "dark/skin.xml"},
        {"\\a\\b\\c", 2, "c"},
        // A name that only begins like a root is not under it; nor is the root itself.
        {"/a/bc/file", -1, "/a/bc/file"},
        {"/r0", -1, "/r0"},
        {"/other//place/f.xml", -1, "/other/place/f.xml"},
        {"relative/f.xml", -1, "relative/f.xml"},
    };
    for (const auto& c : cases)
    {
        CCharString path(c.path);
        EXPECT_EQ(FindRootPathIndex(roots, path), c.expectedIndex) << c.path;
        // A path under no root still comes back normalized, as "/other//place/f.xml" shows.
        EXPECT_STREQ(path.GetCString(), c.expectedPath) << c.path;
    }
}
