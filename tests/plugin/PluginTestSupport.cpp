/*
 * Provides the temporary home folder and the file helpers the plug-in tests share. A static object
 * creates the folder and redirects the environment during static initialisation, and deletes the
 * whole tree at exit. Folders made for single tests lie inside it, so whatever they leave behind
 * goes with it.
 */
#include "tests/plugin/PluginTestSupport.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace Tarsk::PluginTests
{

namespace
{

// Points HOME and XDG_CONFIG_HOME at a fresh folder before any test runs (static initialisation), so
// that no test ever touches the real home folder; removes it when the process ends.
class CTestHome
{
public:
    CTestHome()
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/tarsk-plugin-tests-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        m_home = pattern;
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
    }
    ~CTestHome() { RemoveTree(m_home); }

    const std::string& GetHome() const { return m_home; }

private:
    std::string m_home;
};

// Built on the first call, so it is ready even if another static object asks for the home earlier.
CTestHome& TestHome()
{
    static CTestHome s_home;
    return s_home;
}

// Sets the environment up at load time, before the process-wide configuration can be created.
const bool s_homeReady = (TestHome(), true);

}  // namespace

const std::string& GetTestHome() { return TestHome().GetHome(); }

std::string GetTestConfigHome() { return GetTestHome() + "/.config"; }

// A file that can't be opened gives an empty text, the same as an empty file.
std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Replaces existing content; the folder must already exist, as none is created.
void WriteTextFile(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

int GetMode(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return -1;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    return static_cast<int>(info.st_mode & 07777);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string MakeTempFolder(const char* prefix)
{
    std::string pattern = GetTestHome() + "/" + prefix + "-XXXXXX";
    // Copied to a writable buffer with a closing zero, as mkdtemp changes the name in place.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        std::abort();
    return buffer.data();
}

// Empties a folder depth first, because rmdir removes only empty ones. Errors are ignored, so a
// missing path does no harm.
void RemoveTree(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "/" + name;
            struct stat info;
            // lstat looks at a link itself, so a link to a folder is unlinked and the folder
            // behind it is left alone.
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                RemoveTree(child);
            else
                unlink(child.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

CConfigHome::CConfigHome() : m_folder(MakeTempFolder("config")) { setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1); }

CConfigHome::~CConfigHome()
{
    // The variable goes back to the shared default before the folder disappears, not to a saved
    // earlier value, so two of these objects should not overlap.
    setenv("XDG_CONFIG_HOME", GetTestConfigHome().c_str(), 1);
    RemoveTree(m_folder);
}

CParamInfoList::CParamInfoList(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Add(i, i + 10);
}

void CParamInfoList::Add(double min, double max)
{
    // min goes in twice, as the start of the range and as the last argument: descriptor 3 of a
    // counted list is built with 3, 13 and 3.
    m_infos.push_back(std::make_unique<DataModel::Objects::CParamInfo>(DataModel::Objects::kParamTypeReal, "p", "",
                                                                       "", nullptr, min, max, min));
}

}  // namespace Tarsk::PluginTests
