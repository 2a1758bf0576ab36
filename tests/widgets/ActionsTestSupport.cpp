/*
 * Makes a uniquely named folder for a test, fills it with files and subfolders on request, and
 * deletes the whole tree when the object is destroyed.
 */
#include "ActionsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ActionsTest
{

CScratchFolder::CScratchFolder()
{
    std::string pattern = ::testing::TempDir() + "actions_XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so it needs a writable buffer ending
    // in a null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    // Symbolic links are resolved here. If no folder could be made the path stays empty, and the
    // destructor then removes nothing.
    m_path = made ? std::filesystem::canonical(made).string() : std::string();
}

CScratchFolder::~CScratchFolder()
{
    // With an error code remove_all reports a failed removal there instead of throwing from the
    // destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string CScratchFolder::Write(const std::string& relativePath, const std::string& content) const
{
    const std::filesystem::path path = std::filesystem::path(m_path) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

std::string CScratchFolder::MakeFolder(const std::string& relativePath) const
{
    const std::filesystem::path path = std::filesystem::path(m_path) / relativePath;
    std::filesystem::create_directories(path);
    return path.string();
}

}  // namespace ActionsTest
