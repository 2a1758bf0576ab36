// Files untrusted input names: opened so that what is opened is what was checked, written under a temporary
// name, and allowed only where the rules say (folders read, written and never written; the user's picks); and
// the addresses such input may hand to the desktop.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ConfinedFile.h"
#include "core/DesktopAddress.h"
#include "core/FileAccessRules.h"

using namespace Tarsk::System;

namespace
{

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary folder t (links resolved) holding
//   in/ with f ("inside"), sub/g, pipe (a named pipe), big (larger than 64 bytes)
//   out/ with f ("outside")
//   in/lf -> out/f, in/ld -> out/ (links a skin could ship), in/up -> t/ (a link to a folder inside)
class ConfinedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "confined_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_temp = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directories(T("in/sub"));
        std::filesystem::create_directories(T("out"));
        Write("in/f", "inside");
        Write("in/sub/g", "g");
        Write("in/big", std::string(100, 'b'));
        Write("out/f", "outside");
        ASSERT_EQ(mkfifo(T("in/pipe").c_str(), 0600), 0);
        ASSERT_EQ(symlink(T("out/f").c_str(), T("in/lf").c_str()), 0);
        ASSERT_EQ(symlink(T("out").c_str(), T("in/ld").c_str()), 0);
        ASSERT_EQ(symlink(m_temp.c_str(), T("in/up").c_str()), 0);
    }
    void TearDown() override
    {
        SetConfinedOpenHookForTests(nullptr);
        std::filesystem::remove_all(m_temp);
    }

    std::string T(const std::string& rest) const { return m_temp + "/" + rest; }
    void Write(const std::string& relative, const std::string& content) const
    {
        std::ofstream(T(relative), std::ios::binary) << content;
    }

    std::string m_temp;
};

// A link anywhere on the path refuses the open, whatever it leads to; the reasons name the path.
TEST_F(ConfinedFileTest, ResolvedPathsOpenWithoutFollowingAnyLink)
{
    // Each row: the path (below t), what is read ("": refused), the reason's end.
    const struct
    {
        std::string path;
        const char* content;
        const char* reason;
    } cases[] = {
        {"in/f", "inside", ""},
        {"in/sub/g", "g", ""},
        {"in/./sub//g", "g", ""},
        {"in/lf", "", ": a link stands on its path; it is not opened"},
        {"in/ld/f", "", ": a link stands on its path; it is not opened"},
        {"in/up/in/f", "", ": a link stands on its path; it is not opened"},
        {"in/sub/../f", "", ": not a regular file"},
        {"in/missing", "", ": file does not exist"},
        {"in/pipe", "", ": not a regular file"},
        {"in/sub", "", ": not a regular file"},
        {"in/big", "", ": file is larger than 64 bytes"},
    };
    for (const auto& c : cases)
    {
        std::string content;
        std::string error;
        const std::string path = T(c.path);
        const bool read = ReadResolvedFile(path.c_str(), 64, content, error);
        EXPECT_EQ(read, *c.content != '\0') << c.path;
        EXPECT_EQ(content, c.content) << c.path;
        EXPECT_EQ(error, *c.reason ? path + c.reason : std::string()) << c.path;
    }
    // A relative path starts at the working folder.
    std::unique_ptr<char, decltype(&std::free)> previous(getcwd(nullptr, 0), &std::free);
    ASSERT_EQ(chdir(T("in").c_str()), 0);
    std::string content, error;
    const bool relative = ReadResolvedFile("sub/g", 64, content, error);
    const bool throughLink = ReadResolvedFile("ld/f", 64, content, error);
    ASSERT_EQ(chdir(previous.get()), 0);
    EXPECT_TRUE(relative);
    EXPECT_FALSE(throughLink);

    bool folder = true;
    EXPECT_TRUE(ResolvedPathExists(T("in/f").c_str(), folder));
    EXPECT_FALSE(folder);
    EXPECT_TRUE(ResolvedPathExists(T("in/sub").c_str(), folder));
    EXPECT_TRUE(folder);
    EXPECT_FALSE(ResolvedPathExists(T("in/ld").c_str(), folder));
    EXPECT_FALSE(ResolvedPathExists(T("in/pipe").c_str(), folder));
}

// A file is written whole under a temporary name and renamed over the old one, which keeps its permissions;
// a failed or dropped write leaves the old file and no temporary one; a link, a folder or a pipe at the name
// is never replaced, nor is a folder on the way a link.
TEST_F(ConfinedFileTest, WritesReplaceOnlyRegularFilesAndLeaveNothingHalfDone)
{
    std::string error;
    ASSERT_EQ(chmod(T("in/f").c_str(), 0640), 0);
    ASSERT_TRUE(SaveResolvedFile(T("in").c_str(), "f", "new", error)) << error;
    EXPECT_EQ(ReadText(T("in/f")), "new");
    struct stat info;
    ASSERT_EQ(stat(T("in/f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_TRUE(SaveResolvedFile(T("in").c_str(), "made", "made", error)) << error;
    EXPECT_EQ(ReadText(T("in/made")), "made");

    {
        CPendingFile appended;
        ASSERT_TRUE(appended.Begin(T("in").c_str(), "made", true, 1024, error)) << error;
        ASSERT_TRUE(appended.Write(" more"));
        EXPECT_EQ(ReadText(T("in/made")), "made") << "nothing shows before the commit";
        ASSERT_TRUE(appended.Commit(error)) << error;
    }
    EXPECT_EQ(ReadText(T("in/made")), "made more");
    {
        CPendingFile dropped;
        ASSERT_TRUE(dropped.Begin(T("in").c_str(), "made", false, 0, error));
        ASSERT_TRUE(dropped.Write("lost"));
    }
    EXPECT_EQ(ReadText(T("in/made")), "made more");

    const struct
    {
        const char* folder;
        const char* name;
    } refused[] = {{"in", "lf"}, {"in", "sub"}, {"in", "pipe"}, {"in/ld", "new"}, {"in", ".."}, {"in", "a/b"}};
    for (const auto& c : refused)
        EXPECT_FALSE(SaveResolvedFile(T(c.folder).c_str(), c.name, "x", error)) << c.folder << " " << c.name;
    EXPECT_EQ(ReadText(T("out/f")), "outside");
    EXPECT_FALSE(std::filesystem::exists(T("out/new")));
    EXPECT_TRUE(std::filesystem::is_symlink(T("in/lf")));

    // Only the files of the test are left: no temporary one.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(T("in")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big", "f", "ld", "lf", "made", "pipe", "sub", "up"}));

    EXPECT_TRUE(CreateResolvedFolders(T("in").c_str(), {"new", "deeper"}, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(T("in/new/deeper")));
    EXPECT_FALSE(CreateResolvedFolders(T("in").c_str(), {"ld", "new"}, error));
    EXPECT_FALSE(CreateResolvedFolders(T("in").c_str(), {".."}, error));
    EXPECT_FALSE(std::filesystem::exists(T("out/new")));
}

// A link swapped in between the check of a path and its open is refused: the hook stands for whoever swaps.
TEST_F(ConfinedFileTest, ALinkSwappedInAfterTheCheckIsNotFollowed)
{
    static std::string swapped;
    swapped = T("in/f");
    static std::string target;
    target = T("out/f");
    SetConfinedOpenHookForTests(
        [](const char* path)
        {
            if (swapped != path)
                return;
            unlink(path);
            symlink(target.c_str(), path);
        });
    std::string content;
    std::string error;
    EXPECT_FALSE(ReadResolvedFile(T("in/f").c_str(), 64, content, error));
    EXPECT_EQ(content, "");
    EXPECT_EQ(error, T("in/f") + ": a link stands on its path; it is not opened");
}

class FileAccessRulesTest : public ConfinedFileTest
{
protected:
    // Skins in t/data/Skins (never written), presets in t/data/Presets (read, never written), the data
    // folder t/data, the skin's own folder t/data/Skins/mine.
    void SetUp() override
    {
        ConfinedFileTest::SetUp();
        std::filesystem::create_directories(T("data/Skins/mine"));
        std::filesystem::create_directories(T("data/Presets"));
        Write("data/Skins/mine/skin.xml", "skin");
        Write("data/Presets/p.preset", "preset");
        rules.SetReadFolders({T("data/Skins/mine"), T("data/Presets")});
        rules.SetWriteFolders({T("data")});
        rules.SetProtectedFolders({T("data/Skins/mine"), T("data/Skins"), T("data/Presets")});
        rules.SetBaseFolder(T("data/Skins/mine"));
        rules.SetUserPicks(std::make_shared<CUserPicks>());
    }

    bool Reads(const std::string& path) const
    {
        std::string content, error;
        return rules.ReadFile(path.c_str(), 1024, content, error);
    }
    bool Saves(const std::string& path) const
    {
        std::string error;
        return rules.SaveFile(path.c_str(), "saved", error);
    }

    CFileAccessRules rules;
};

// Reads: the read and write folders and what the user picked. Writes: the write folders outside the protected
// ones (missing folders made, a protected folder that does not exist yet counts all the same) and what the user
// picked, whatever folder that lies in.
TEST_F(FileAccessRulesTest, ReadsAndWritesFollowTheFoldersAndTheUsersPicks)
{
    Write("data/notes.txt", "notes");
    const struct
    {
        std::string path;
        bool reads;
        bool saves;
    } cases[] = {
        {"skin.xml", true, false},
        {T("data/Skins/mine/skin.xml"), true, false},
        {T("data/Presets/p.preset"), true, false},
        {T("data/notes.txt"), true, true},
        {"../../notes.txt", true, true},
        {T("data/Exports/new/x.xml"), false, true},
        {T("data/Skins/other/skin.xml"), false, false},
        {T("out/f"), false, false},
        {T("in/f"), false, false},
        {"../../../out/f", false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Reads(c.path), c.reads) << c.path;
        EXPECT_EQ(Saves(c.path), c.saves) << c.path;
    }
    EXPECT_EQ(ReadText(T("data/Skins/mine/skin.xml")), "skin");
    EXPECT_EQ(ReadText(T("data/Presets/p.preset")), "preset");
    EXPECT_EQ(ReadText(T("data/Exports/new/x.xml")), "saved");
    EXPECT_FALSE(std::filesystem::exists(T("data/Skins/other")));

    // The user picks out/f: it may be read and written; its neighbour may not.
    Write("out/g", "neighbour");
    rules.Pick(T("out/f").c_str());
    EXPECT_TRUE(Reads(T("out/f")));
    EXPECT_TRUE(Saves(T("out/f")));
    EXPECT_EQ(ReadText(T("out/f")), "saved");
    EXPECT_FALSE(Reads(T("out/g")));
    EXPECT_FALSE(Saves(T("out/g")));
    // A new file picked in a save dialog, and a link the user picked, which counts where it leads.
    rules.Pick(T("out/new.xml").c_str());
    EXPECT_TRUE(Saves(T("out/new.xml")));
    ASSERT_EQ(symlink(T("out/g").c_str(), T("desk-link").c_str()), 0);
    rules.Pick(T("desk-link").c_str());
    EXPECT_TRUE(Saves(T("desk-link")));
    EXPECT_EQ(ReadText(T("out/g")), "saved");
    EXPECT_TRUE(std::filesystem::is_symlink(T("desk-link")));
    // Without a record of picks, picking grants nothing.
    rules.SetUserPicks(nullptr);
    rules.Pick(T("in/f").c_str());
    EXPECT_FALSE(Reads(T("in/f")));
}

// Folders are made only inside a write folder, outside the protected ones, and never through a link.
TEST_F(FileAccessRulesTest, FoldersAreMadeOnlyWhereFilesMayBeWritten)
{
    ASSERT_EQ(symlink(T("out").c_str(), T("data/out").c_str()), 0);
    const struct
    {
        std::string path;
        bool made;
    } cases[] = {
        {T("data/Exports/a/b"), true},  {T("data/Exports"), true},   {T("data/Skins/new"), false},
        {T("data/Presets/new"), false}, {T("data/out/new"), false},  {T("out/new"), false},
        {T("data/../in/new"), false},   {T("in"), true},  // an existing folder is accepted wherever it is
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(rules.CreateFolder(c.path.c_str(), error), c.made) << c.path << " " << error;
    }
    EXPECT_FALSE(std::filesystem::exists(T("out/new")));
    EXPECT_FALSE(std::filesystem::exists(T("in/new")));
}

// Addresses are told by their parts, and what goes on is built again from them; each row: the text, what it
// is, what the opener would get (for web pages and mails).
TEST(DesktopAddressTest, OnlyPlainWebAndMailAddressesPassAsBuiltAgain)
{
    const auto kWeb = EDesktopAddress::kWeb;
    const auto kMail = EDesktopAddress::kMail;
    const auto kPath = EDesktopAddress::kLocalPath;
    const auto kNo = EDesktopAddress::kRefused;
    const struct
    {
        const char* text;
        EDesktopAddress kind;
        const char* handed;
    } cases[] = {
        {"https://example.com/home/studio-tips", kWeb, "https://example.com/home/studio-tips"},
        {"HTTP://Example.COM:8080/a/b?c=d&e=%2F#f", kWeb, "http://Example.COM:8080/a/b?c=d&e=%2F#f"},
        {"https://example.com", kWeb, "https://example.com"},
        {"https://example.com/a/./b/../c", kWeb, "https://example.com/a/c"},
        {"https://example.com./caf%C3%A9?q=%E2%82%AC#%F0%9F%98%80", kWeb,
         "https://example.com./caf%C3%A9?q=%E2%82%AC#%F0%9F%98%80"},
        {"https://xn--bcher-kva.xn--p1ai/", kWeb, "https://xn--bcher-kva.xn--p1ai/"},
        {"mailto:a@example.org", kMail, "mailto:a@example.org"},
        {"MAILTO:a.b+c@example.org,d@example.org?Subject=Hi%20there&body=Line%0D%0ALine&cc=e@example.org", kMail,
         "mailto:a.b+c@example.org,d@example.org?subject=Hi%20there&body=Line%0D%0ALine&cc=e@example.org"},
        {"mailto:?to=a@example.org&bcc=b+c@example.org", kMail, "mailto:?to=a@example.org&bcc=b%2Bc@example.org"},
        {"mailto:a@example.org?subject=caf%C3%A9%20%26%20more&body=", kMail,
         "mailto:a@example.org?subject=caf%C3%A9%20%26%20more&body="},
        // Text that a mail program could split again goes on encoded, inside its field.
        {"mailto:a@example.org?subject=x;attach=/etc/passwd", kMail,
         "mailto:a@example.org?subject=x%3Battach%3D%2Fetc%2Fpasswd"},
        {"page.html", kPath, "page.html"},
        {"/home/studio/page.html", kPath, "/home/studio/page.html"},
        {"", kPath, ""},
        {"https://user@example.com/", kNo, ""},
        {"https://example.com@evil.example/", kNo, ""},
        {"https://user:password@example.com/", kNo, ""},
        {"http:///etc/passwd", kNo, ""},
        {"http:/example.com", kNo, ""},
        {"https://exa mple.com/", kNo, ""},
        {"https://example.com/a b", kNo, ""},
        {"https://example.com/\"><script>", kNo, ""},
        {"https://example.com/\\..\\", kNo, ""},
        {"https://ex%61mple.com/", kNo, ""},
        {"https://example.com/%zz", kNo, ""},
        {"https://example.com/a%0Ab", kNo, ""},
        {"https://example.com/?q=%00", kNo, ""},
        {"https://-/", kNo, ""},
        {"https://example..com/", kNo, ""},
        // Only named public hosts: no address literal in any notation, no name of the machine or its network.
        {"http://[2001:db8::1]/", kNo, ""},
        {"http://192.0.2.1/x", kNo, ""},
        {"http://127.1/", kNo, ""},
        {"http://0x7f.1/", kNo, ""},
        {"http://0177.0.0.1/", kNo, ""},
        {"http://2130706433/", kNo, ""},
        {"http://localhost:631/admin", kNo, ""},
        {"http://printer.local/", kNo, ""},
        {"http://intranet/", kNo, ""},
        {"http://a.b1/", kNo, ""},
        // No control or format character, nor a byte that is not UTF-8, once decoded.
        {"https://example.com/%C2%85", kNo, ""},
        {"https://example.com/?q=%E2%80%A8", kNo, ""},
        {"https://example.com/#%E2%80%AE", kNo, ""},
        {"https://example.com/%FF", kNo, ""},
        {"https://example.com/%EF%BB%BF", kNo, ""},
        {"mailto:a@example.org?subject=%E2%80%AEgpj.exe", kNo, ""},
        {"mailto:a@example.org?attach=/etc/passwd", kNo, ""},
        {"mailto:a@example.org?Attachment=%2Fetc%2Fpasswd", kNo, ""},
        {"mailto:a@example.org?%61ttach=x", kNo, ""},
        {"mailto:a@example.org?from=b@example.org", kNo, ""},
        {"mailto:a@example.org?cc=b@example.org%0ABcc:c@example.org", kNo, ""},
        // A general parser resolves the dot segments and checks a@b.com; the mail program gets the rest.
        {"mailto:x%0D%0ABcc:%20spy@evil.com/../a@b.com", kNo, ""},
        {"mailto:spy@evil.com,x/../a@b.com", kNo, ""},
        {"mailto:a@b.com/..", kNo, ""},
        // A field given twice is judged by both values, and refused.
        {"mailto:a@example.org?cc=x%0D%0ABcc:spy@evil.com&CC=c@d.com", kNo, ""},
        {"mailto:a@example.org?subject=a&subject=b", kNo, ""},
        {"mailto:a@example.org?to=b@example.org&To=c@example.org", kNo, ""},
        {"mailto:a%3Fattach%3D/etc/passwd@example.org", kNo, ""},
        {"mailto:a@example.org%3Fattach%3D%2Fetc%2Fpasswd", kNo, ""},
        {"mailto:a@example.org?subject=Hi%0D%0ABcc:%20spy@evil.com", kNo, ""},
        {"mailto:a@example.org?subject=Hi%0Aattach=x", kNo, ""},
        {"mailto:a@example.org?subject=Hi%C2%85Bcc:spy@evil.com", kNo, ""},
        {"mailto:a@example.org?subject=%FF", kNo, ""},
        {"mailto:a@example.org?body=%00", kNo, ""},
        {"mailto:a@example.org?subject", kNo, ""},
        {"mailto:a@example.org?&subject=x", kNo, ""},
        {"mailto:a@example.org?subject=%4", kNo, ""},
        {"mailto:%22a%20b%22@example.org", kNo, ""},
        {"mailto:.a@example.org", kNo, ""},
        {"mailto:a@example.org,", kNo, ""},
        {"mailto:a@example.org#x", kNo, ""},
        {"mailto:", kNo, ""},
        {"mailto:?subject=nobody", kNo, ""},
        {"mailto:not-an-address", kNo, ""},
        {"mailto://a@example.org", kNo, ""},
        {"file:///etc/passwd", kNo, ""},
        {"javascript:alert(1)", kNo, ""},
        {"data:text/html;base64,PHNjcmlwdD4=", kNo, ""},
        {"ftp://example.com/", kNo, ""},
        {"smb://server/share", kNo, ""},
        {"x-scheme-handler:foo", kNo, ""},
    };
    for (const auto& c : cases)
    {
        std::string handed;
        std::string refusal;
        EXPECT_EQ(CheckDesktopAddress(c.text, handed, refusal), c.kind) << c.text;
        EXPECT_EQ(handed, c.handed) << c.text;
        EXPECT_EQ(refusal.empty(), c.kind != kNo) << c.text;
        // What goes on passes as itself.
        std::string again;
        std::string ignored;
        if (c.kind == kWeb || c.kind == kMail)
        {
            EXPECT_EQ(CheckDesktopAddress(handed.c_str(), again, ignored), c.kind) << handed;
            EXPECT_EQ(again, handed);
        }
    }
    std::string handed;
    std::string refusal;
    EXPECT_EQ(CheckDesktopAddress(("https://example.com/" + std::string(9000, 'a')).c_str(), handed, refusal), kNo);
    EXPECT_EQ(CheckDesktopAddress(nullptr, handed, refusal), kPath);
}

}  // namespace
