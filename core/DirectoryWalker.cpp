/*
 * Lists a folder through one open directory stream, whose handle doubles as the walk's state: null
 * means done, so Next fails until First has opened it.
 */
#include "core/DirectoryWalker.h"

#include "core/FilePath.h"

#include <sys/stat.h>

namespace Tarsk::System {

CDirectoryWalker::CDirectoryWalker(const char* folderPath) : m_path(folderPath) {}

CDirectoryWalker::~CDirectoryWalker() { Close(); }

bool CDirectoryWalker::IsDone() const { return m_folder == nullptr; }

void CDirectoryWalker::Close() {
    if (m_folder != nullptr)
        closedir(m_folder);
    m_folder = nullptr;
    // The entry lives in the stream's own storage, so it must not outlast closedir.
    m_entry = nullptr;
}

bool CDirectoryWalker::First() {
    Close();
    m_folder = opendir(m_path.GetCString());
    if (m_folder == nullptr)
        return false;
    return Next();
}

bool CDirectoryWalker::Next() {
    if (m_folder == nullptr)
        return false;
    m_entry = readdir(m_folder);
    // readdir also answers null on a read error, which therefore ends the walk like the last
    // entry.
    if (m_entry == nullptr)
        Close();
    return m_entry != nullptr;
}

const char* CDirectoryWalker::GetCurrent() const { return m_entry ? m_entry->d_name : nullptr; }

bool CDirectoryWalker::IsDirectory() const {
    if (m_entry == nullptr)
        return false;
    if (m_entry->d_type != DT_UNKNOWN)
        return m_entry->d_type == DT_DIR;
    // Some file systems do not report the type in the listing.
    CFilePath entryPath(m_path.GetCString());
    // The entry holds a bare name; without the folder, lstat would look in the working directory.
    entryPath.AppendComponent(m_entry->d_name);
    struct stat info;
    return lstat(entryPath.GetPath(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace Tarsk::System
