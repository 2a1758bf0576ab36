#include "core/SystemUtilities.h"

#include "tests/support/OpenCommandStandIn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarsk::System;
using Tarsk::Tests::COpenCommandStandIn;

namespace
{

// Returns the resolved path of a new folder, or an empty string on failure. Links are resolved
// because the tests compare whole paths, and a temporary folder reached through a link would not
// match.
std::string MakeTempFolder(const char* name)
{
    std::string pattern = ::testing::TempDir() + name + "_XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return std::string();
    // With a null second argument realpath allocates the result with malloc, hence free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(buffer.data(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode changes. chmod sets the mode exactly, whereas a mode given at creation would be cut by
    // the umask.
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// Sets environment variables for one test and puts the old values back.
class CEnvironment
{
public:
    ~CEnvironment()
    {
        // Goes backwards so that a variable set several times ends with its oldest saved value.
        // XDG_DATA_HOME, for example, is set three times in one test, and the first entry holds
        // the state from before it.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before setenv or unsetenv, which may invalidate the pointer from
        // getenv.
        m_saved.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    struct SSaved
    {
        std::string name;
        std::string value;
        // Tells a variable that was unset from one that was set but empty.
        bool had;
    };
    std::vector<SSaved> m_saved;
};

using FolderGetter = void (*)(char*&);

// Calls a getter and takes over the array it allocates, which is released with delete[]. A null
// answer shows as "<null>".
std::string Folder(FolderGetter getter)
{
    char* folder = reinterpret_cast<char*>(1);  // must be replaced
    getter(folder);
    std::unique_ptr<char[]> owned(folder);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

class SystemUtilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_temp = MakeTempFolder("system_utilities");
        ASSERT_FALSE(m_temp.empty());
        m_environment.Set("HOME", m_temp.c_str());
        m_environment.Set("XDG_CONFIG_HOME", (m_temp + "/config").c_str());
        // Unset, so that the library folder falls back to its default below HOME.
        m_environment.Set("XDG_DATA_HOME", nullptr);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload does not throw, so a failed cleanup does not fail the test. The
        // variables are restored later, when the fixture is destroyed.
        std::filesystem::remove_all(m_temp, ignored);
    }

    std::string m_temp;
    CEnvironment m_environment;
};

TEST_F(SystemUtilitiesTest, StandardFoldersFollowTheDesktopConventions)
{
    // None of the folders below m_temp exists yet: the getters answer with a path and do not
    // require the folder to be there.
    EXPECT_EQ(m_temp + "/config", Folder(GetUserPreferencesFolder));
    EXPECT_EQ(m_temp + "/.local/share", Folder(GetUserLibraryFolder));
    EXPECT_EQ(m_temp + "/Documents", Folder(GetUserDocumentsFolder));
    EXPECT_EQ("/usr/lib", Folder(GetApplicationsFolder));
    EXPECT_EQ(Folder(GetApplicationsFolder), Folder(GetProgramFilesFolder));
    EXPECT_EQ(Folder(GetApplicationsFolder), Folder(GetProgramFilesFolderX86));

    // The variables win when they hold absolute paths; the answer is a normalized file path.
    mkdir((m_temp + "/config").c_str(), 0700);
    // The file is looked up in the XDG_CONFIG_HOME folder, and $HOME inside it is replaced by the
    // value of HOME.
    WriteFile(m_temp + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    m_environment.Set("XDG_DATA_HOME", (m_temp + "//data").c_str());
    EXPECT_EQ(m_temp + "/data", Folder(GetUserLibraryFolder));
    EXPECT_EQ(m_temp + "/Papers", Folder(GetUserDocumentsFolder));
    // A relative value is ignored and the default applies again.
    m_environment.Set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(m_temp + "/.local/share", Folder(GetUserLibraryFolder));
}

class OpenWithApplicationTest : public SystemUtilitiesTest
{
protected:
    void SetUp() override
    {
        SystemUtilitiesTest::SetUp();
        ASSERT_EQ(mkdir((m_temp + "/d").c_str(), 0700), 0);
        WriteFile(m_temp + "/d/f.txt", "text");
    }
    COpenCommandStandIn m_open;
};

TEST_F(OpenWithApplicationTest, HandsTheTargetOnAsOneArgument)
{
    const std::string d = m_temp + "/d";
    const std::string f = d + "/f.txt";
    // Quotes, spaces and $(x) would be changed by a shell, so this name arrives intact only if it
    // is passed directly as an argument.
    const std::string quoted = d + "/it's \"quoted\" $(x).txt";
    WriteFile(quoted, "text");
    const struct
    {
        const char* target;
        const char* application;
        // The one argument the command must receive. Addresses may differ from the target: the
        // scheme and the mail field name become lower case, "/a/../b" shrinks to "/b", and the ";"
        // in the subject is escaped as %3B.
        std::string expected;
    } cases[] = {
        {"https://example.org/x?a=b%20c", nullptr, "https://example.org/x?a=b%20c"},
        // Addresses go on as built again from their checked parts.
        {"HTTP://example.org/a/../b", "", "http://example.org/b"},
        {"mailto:a@example.org?subject=Hi%20there", nullptr, "mailto:a@example.org?subject=Hi%20there"},
        {"mailto:a@example.org?Subject=Hi%20there;x", nullptr, "mailto:a@example.org?subject=Hi%20there%3Bx"},
        {f.c_str(), nullptr, f},
        {d.c_str(), nullptr, d},
        {quoted.c_str(), nullptr, quoted},
        // "Finder" reveals: the containing folder is opened.
        {f.c_str(), "Finder", d},
        {d.c_str(), "Finder", m_temp},
        // The caller never picks the program: the name is ignored.
        {d.c_str(), "SomeApp", d},
        {"https://example.org/", "/bin/sh", "https://example.org/"},
    };
    for (const auto& c : cases)
    {
        m_open.ClearCalls();
        EXPECT_TRUE(OpenWithApplication(c.target, c.application)) << c.target;
        const auto calls = m_open.GetCalls();
        ASSERT_EQ(calls.size(), 1u) << c.target;
        // The whole argument list is compared, so an extra option or a split target would fail
        // too.
        EXPECT_EQ(calls[0], std::vector<std::string>{c.expected}) << c.target;
    }
}

TEST_F(OpenWithApplicationTest, RelativePathsNeverReadAsOptions)
{
    WriteFile(m_temp + "/d/--help", "text");
    std::unique_ptr<char, decltype(&std::free)> previous(getcwd(nullptr, 0), &std::free);
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked.
    ASSERT_EQ(chdir((m_temp + "/d").c_str()), 0);
    const bool opened = OpenWithApplication("--help", nullptr);
    ASSERT_EQ(chdir(previous.get()), 0);
    EXPECT_TRUE(opened);
    const auto calls = m_open.GetCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The relative name was made absolute. It now starts with a slash and cannot be taken for an
    // option.
    EXPECT_EQ(calls[0], std::vector<std::string>{m_temp + "/d/--help"});
}

TEST_F(OpenWithApplicationTest, RefusedTargetsStartNothing)
{
    const std::string d = m_temp + "/d";
    const std::string missing = d + "/missing.txt";
    WriteFile(d + "/run.sh", "#!/bin/sh\n", 0700);
    // Only the group may execute this one, so a check of the owner's bit alone would miss it.
    WriteFile(d + "/group.sh", "#!/bin/sh\n", 0610);
    // Not executable, so these two are refused for their ending, in either letter case.
    WriteFile(d + "/app.desktop", "[Desktop Entry]\n");
    WriteFile(d + "/APP.DESKTOP", "[Desktop Entry]\n");
    // The opener reads its argument line by line in places: the second line could name another target.
    WriteFile(d + "/two\nfile:///etc/passwd.txt", "text");
    // The link has a harmless name but leads to a desktop entry, so the resolved target has to be
    // judged.
    ASSERT_EQ(symlink((d + "/app.desktop").c_str(), (d + "/looks-like.txt").c_str()), 0);
    // Neither a regular file nor a folder; /dev/null in the list below is another such case.
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    const std::string paths[] = {
        d + "/missing.txt", d + "/run.sh", d + "/group.sh", d + "/app.desktop", d + "/APP.DESKTOP",
        d + "/looks-like.txt", d + "/fifo", "/dev/null", d + "/two\nfile:///etc/passwd.txt",
    };
    // With "Finder" only an existing path that has a containing folder can be revealed, which
    // rules out addresses, the missing file and "/".
    const struct
    {
        const char* target;
        const char* application;
    } cases[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {nullptr, "SomeApp"},
        {"", "Finder"},
        {nullptr, "Finder"},
        {"ftp://example.org/x", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        // Mail programs attach the files such a field names.
        {"mailto:a@example.org?attach=/etc/passwd", nullptr},
        {"mailto:spy@evil.com,x/../a@b.com", nullptr},
        {"https://example.org/x?a=b c", nullptr},
        {"mailto:a@example.org", "Finder"},
        {"https://example.org/", "Finder"},
        {missing.c_str(), "Finder"},
        {"/", "Finder"},
    };
    for (const std::string& path : paths)
        EXPECT_FALSE(OpenWithApplication(path.c_str(), nullptr)) << path;
    for (const auto& c : cases)
        EXPECT_FALSE(OpenWithApplication(c.target, c.application))
            << (c.target ? c.target : "<null>") << " / " << (c.application ? c.application : "<null>");
    // Checked once after all cases, because a false answer alone would not prove that no command
    // was started.
    EXPECT_TRUE(m_open.GetCalls().empty());
}

TEST_F(OpenWithApplicationTest, FailureOfTheCommandAnswersFalse)
{
    m_open.SetExitStatus(4);
    EXPECT_FALSE(OpenWithApplication("https://example.org/", nullptr));
    // The command did run once, so false here comes from its exit status and not from a refused
    // target.
    EXPECT_EQ(m_open.GetCalls().size(), 1u);
}

// The opener runs on its own: one that stays in the foreground is not waited for, and what it answers later
// (here a failure) is not asked; only an opener that cannot be started, or fails at once, answers false.
TEST_F(OpenWithApplicationTest, TheOpenerIsStartedAndNeverWaitedFor)
{
    const std::string hold = m_temp + "/hold";
    ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
    m_open.HoldOn(hold);
    m_open.SetExitStatus(4);
    EXPECT_TRUE(OpenWithApplication("https://example.org/", nullptr));
    EXPECT_EQ(m_open.GetCalls().size(), 1u);
    // The stand-in still waits; this lets it end.
    const int fd = open(hold.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    close(fd);

    // No open command on the path at all.
    const std::string empty = MakeTempFolder("no_commands");
    {
        // The inner block puts PATH back before the empty folder is removed.
        CEnvironment environment;
        environment.Set("PATH", empty.c_str());
        EXPECT_FALSE(OpenWithApplication("https://example.org/", nullptr));
    }
    rmdir(empty.c_str());
}

}  // namespace
