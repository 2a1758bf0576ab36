#include "core/PathInsideRoots.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Tarsk::System::CFilePath;
using Tarsk::System::ELinkRule;
using Tarsk::System::ResolvePathInsideRoots;

namespace
{

// A temporary folder t holding
//   r/ (the root) with a/, sub/, b.xml, x, l.so -> t/outside.so, l -> t/o/
//   o/ with y, x, outside.so, rl -> r (a root that is a link), a/b/, a/bc/f
class PathInsideRootsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "roots_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        // The temporary folder itself may sit behind a link (/tmp on some systems).
        std::unique_ptr<char, decltype(&std::free)> real(realpath(buffer.data(), nullptr), &std::free);
        ASSERT_TRUE(real);
        m_temp = real.get();
        for (const char* folder : {"r", "r/a", "r/sub", "o", "a", "a/b", "a/bc"})
            ASSERT_EQ(mkdir(T(folder).c_str(), 0700), 0) << folder;
        for (const char* file : {"r/b.xml", "r/x", "x", "o/y", "outside.so", "a/bc/f", "a/b/f"})
            Touch(T(file));
        ASSERT_EQ(symlink(T("outside.so").c_str(), T("r/l.so").c_str()), 0);
        ASSERT_EQ(symlink(T("o").c_str(), T("r/l").c_str()), 0);
        ASSERT_EQ(symlink(T("r").c_str(), T("rl").c_str()), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + m_temp + "'").c_str()); }

    std::string T(const std::string& rest) const { return m_temp + "/" + rest; }
    static void Touch(const std::string& path)
    {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << path;
        close(fd);
    }

    std::string m_temp;
};

// The same answer under both link rules unless strict differs.
constexpr const char* kSame = "=";

struct Case
{
    const char* path;     // "@" stands for the temporary folder
    const char* base;     // null: no base folder
    const char* root;     // null: no roots at all
    bool forWriting;
    const char* expected; // null: refused (with links inside the roots trusted)
    const char* strict = kSame;  // with every link resolved
};

TEST_F(PathInsideRootsTest, AcceptsOnlyPathsInsideTheRoots)
{
    const Case cases[] = {
        // ".." that stays inside is resolved; one that leaves is refused.
        {"@/r/a/../b.xml", nullptr, "@/r", false, "@/r/b.xml"},
        {"a/../b.xml", "@/r", "@/r", false, "@/r/b.xml"},
        {"@/r/../x", nullptr, "@/r", false, nullptr},
        {"../x", "@/r", "@/r", false, nullptr},
        // "." and repeated "/" are dropped; backslashes are separators.
        {"@/r/./sub//../b.xml", nullptr, "@/r", false, "@/r/b.xml"},
        {"./b.xml", "@/r", "@/r/", false, "@/r/b.xml"},
        {"sub\\..\\b.xml", "@/r", "@/r", false, "@/r/b.xml"},
        // The user's own links inside the root are followed; ".." never climbs out through one. Where links
        // are not trusted, one that leads out is refused like any other path outside.
        {"@/r/l.so", nullptr, "@/r", false, "@/r/l.so", nullptr},
        {"l.so", "@/r", "@/r", false, "@/r/l.so", nullptr},
        {"@/r/l/y", nullptr, "@/r", false, "@/r/l/y", nullptr},
        {"@/r/l/../x", nullptr, "@/r", false, nullptr},
        // A root that is itself a link accepts the files of the folder it points to, either way spelt.
        {"@/r/b.xml", nullptr, "@/rl", false, "@/r/b.xml"},
        {"@/rl/b.xml", nullptr, "@/rl", false, "@/rl/b.xml", "@/r/b.xml"},
        {"@/rl/a/../b.xml", nullptr, "@/rl", false, "@/r/b.xml"},
        // Inside is component by component and case-sensitive.
        {"@/a/bc/f", nullptr, "@/a/b", false, nullptr},
        {"@/a/b/f", nullptr, "@/a/b", false, "@/a/b/f"},
        {"@/R/b.xml", nullptr, "@/r", false, nullptr},
        {"@/r", nullptr, "@/r", false, "@/r"},
        // Files still to be written: the folder must exist inside and the last name must be plain.
        {"@/r/sub/new.txt", nullptr, "@/r", true, "@/r/sub/new.txt"},
        {"sub/../new.txt", "@/r", "@/r", true, "@/r/new.txt"},
        {"@/r/new/../../x", nullptr, "@/r", true, nullptr},
        {"@/r/sub/../../x", nullptr, "@/r", true, nullptr},
        {"@/r/l/../new.txt", nullptr, "@/r", true, nullptr},
        {"@/r/missing/new.txt", nullptr, "@/r", true, nullptr},
        {"@/r/sub/..", nullptr, "@/r", true, nullptr},
        {"@/r/sub/.", nullptr, "@/r", true, nullptr},
        {"@/r/sub/", nullptr, "@/r", true, nullptr},
        // Whatever does not resolve, or has nothing to be checked against, is refused.
        {"@/r/missing.xml", nullptr, "@/r", false, nullptr},
        {"@/r/a/../missing.xml", nullptr, "@/r", false, nullptr},
        {"b.xml", nullptr, "@/r", false, nullptr},
        {"", "@/r", "@/r", false, nullptr},
        {"@/r/b.xml", nullptr, nullptr, false, nullptr},
    };
    for (const Case& c : cases)
    {
        auto expand = [this](const char* text) {
            std::string s = text ? text : "";
            if (!s.empty() && s[0] == '@')
                s = m_temp + s.substr(1);
            return s;
        };
        const std::string path = expand(c.path);
        const std::string base = expand(c.base);
        std::vector<std::string> roots;
        if (c.root)
            roots.push_back(expand(c.root));
        for (const ELinkRule rule : {ELinkRule::kTrustLinksInsideRoots, ELinkRule::kResolveLinks})
        {
            const bool strict = rule == ELinkRule::kResolveLinks;
            const char* expected = strict && c.strict != kSame ? c.strict : c.expected;
            CFilePath resolved("left over");
            const bool accepted = ResolvePathInsideRoots(path.c_str(), c.base ? base.c_str() : nullptr, roots,
                                                         c.forWriting, resolved, rule);
            const std::string trace =
                std::string(c.path) + (c.forWriting ? " (write)" : "") + (strict ? " links resolved" : "");
            EXPECT_EQ(accepted, expected != nullptr) << trace;
            EXPECT_EQ(std::string(resolved.GetPath()), expand(expected)) << trace;
        }
    }
}

TEST_F(PathInsideRootsTest, AnyOfSeveralRootsWillDo)
{
    CFilePath resolved;
    EXPECT_TRUE(ResolvePathInsideRoots(T("a/b/f").c_str(), nullptr, {T("r"), T("a/b")}, false, resolved,
                                       ELinkRule::kResolveLinks));
    EXPECT_EQ(std::string(resolved.GetPath()), T("a/b/f"));
    EXPECT_FALSE(ResolvePathInsideRoots(nullptr, T("r").c_str(), {T("r")}, false, resolved, ELinkRule::kResolveLinks));
    EXPECT_EQ(std::string(resolved.GetPath()), "");
    // The root "/" holds every absolute path.
    EXPECT_TRUE(ResolvePathInsideRoots(T("x").c_str(), nullptr, {"/"}, false, resolved, ELinkRule::kResolveLinks));
    EXPECT_EQ(std::string(resolved.GetPath()), T("x"));
}

}  // namespace
