#pragma once

#include "core/CharString.h"

#include <cstdint>

namespace Tarsk::System {

// A file path kept as an 8-bit text with "/" separators. Operations act in
// place or hand out new[] texts that the caller frees with delete[]. An
// absolute path begins with "/"; paths are compared byte by byte.
class CFilePath : public Core::CCharString {
public:
    CFilePath() = default;
    CFilePath(const char* text); // NOLINT: implicit like CCharString
    CFilePath(const CFilePath& other) = default;
    CFilePath(CFilePath&& other) noexcept = default;
    CFilePath& operator=(const CFilePath& other) = default;
    CFilePath& operator=(CFilePath&& other) noexcept = default;
    CFilePath& operator=(const char* text);
    ~CFilePath() override = default;

    // The text; "" when the path is empty.
    const char* GetPath() const { return GetCString(); }

    bool IsAbsolute() const;

    // Up to and including the last "/"; "" when there is none.
    char* CreateFolderPath() const;
    // The last component; for a path ending with "/", the one before it.
    char* CreateFileName() const;
    // From the last "." of the last component on, dot included; "" when the
    // file name has no ".".
    char* CreateExtension() const;
    // The file name cut before its last "." ("" when that dot is its first
    // character); the whole file name when it has none.
    char* CreateFileNameWithoutExtension() const;
    // Inserts the text before the extension of the file name; nothing when
    // the file name has no ".".
    void InsertBeforeExtension(const char* text);

    // Backslashes become "/" and runs of "/" collapse into one.
    void Normalize();
    // Replaces every backslash by "/"; returns the number replaced.
    int32_t ConvertSeparators();
    // The parent folder. Where the parent cannot be had by cutting (a single
    // component, "..", a component at the root), "/.." is appended instead:
    // "a" gives "a/..", "/x" gives "/x/..", "" gives "..".
    void RemoveLastComponent();
    // Appends "/" when the path is not empty and does not end with one, then
    // the text.
    void AppendComponent(const char* text);
    void EnsureTrailingSlash();

    // A relative path becomes the normalized base folder, "/" and the path.
    // False, unchanged, for an absolute path.
    bool MakeAbsolute(const char* baseFolder);
    // Normalizes the path; when it lies under the base folder, only the rest
    // after the base remains and the answer is true.
    bool MakeRelativeTo(const char* baseFolder);
};

// True when the file or folder exists.
bool PathExists(const char* path);
// True when the path names a folder (following symbolic links).
bool IsDirectory(const char* path);
// mkdir with mode 0700; true on success or when a folder of that name exists.
bool CreateFolder(const char* path);
// Creates the folder and its missing parents with mode 0700. Each step goes to
// a strictly shorter parent, so every input terminates. True when the folder
// exists afterwards.
bool CreateFolderRecursive(const char* path);

} // namespace Tarsk::System
