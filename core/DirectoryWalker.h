#pragma once

#include "core/CharString.h"
#include "core/Iterator.h"

#include <dirent.h>

namespace Tarsk::System {

// Walks the entries of one folder in the order the system lists them, "."
// and ".." included. Nothing is opened before First; a folder that cannot be
// opened leaves the walk done.
class CDirectoryWalker : public virtual Containers::IConstValueIterator<const char*> {
public:
    explicit CDirectoryWalker(const char* folderPath);
    // Closes a walk that is still open.
    ~CDirectoryWalker() override;
    CDirectoryWalker(const CDirectoryWalker&) = delete;
    CDirectoryWalker& operator=(const CDirectoryWalker&) = delete;

    bool IsDone() const override;
    void Close() override;
    // (Re)opens the folder and reads its first entry.
    bool First() override;
    // Reads the following entry; the walk closes after the last one.
    bool Next() override;
    // The current entry's name, or null.
    const char* GetCurrent() const override;
    const char* GetName() const { return GetCurrent(); }

    // True when the current entry is a folder itself; a symbolic link to a
    // folder is not one.
    bool IsDirectory() const;

private:
    DIR* m_folder = nullptr;
    dirent* m_entry = nullptr;
    Core::CCharString m_path;
};

} // namespace Tarsk::System
