/*
 * Edits slash-separated path texts and creates folders on disk. Path methods search a std::string
 * copy for the last "/" or ".", then either store the result back into the object or hand out a
 * new[] text built by NewText. The searches recognise only "/", so backslashes count as ordinary
 * characters until Normalize or ConvertSeparators has run. CreateFolderRecursive ties both halves
 * together: it uses RemoveLastComponent to climb to a missing parent and then creates folders on
 * the way back.
 */
#include "core/FilePath.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarsk::System {

namespace {

char* NewText(const char* chars, size_t count) {
    char* text = new char[count + 1];
    memcpy(text, chars, count);
    text[count] = '\0';
    return text;
}

char* NewText(const std::string& text) { return NewText(text.data(), text.size()); }

// The start of the file name: after the last "/", or 0.
size_t FileNameStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the last "." inside the file name, or npos.
size_t ExtensionDot(const std::string& path) {
    const size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: in "a.b/c" the dot is at 1 but the name starts at 4.
    // A path ending with "/" has an empty name here, so it has no extension either.
    if (dot == std::string::npos || dot < FileNameStart(path))
        return std::string::npos;
    return dot;
}

std::string NormalizedText(const char* text) {
    std::string result;
    if (text == nullptr)
        return result;
    const size_t length = strlen(text);
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i] == '\\' ? '/' : text[i];
        // Looks at what was already written, after conversion, so mixed runs of "\" and "/" also
        // collapse into one, even at the start of the path.
        if (c == '/' && !result.empty() && result.back() == '/')
            continue;
        result += c;
    }
    return result;
}

} // namespace

CFilePath::CFilePath(const char* text) : Core::CCharString(text) {}

CFilePath& CFilePath::operator=(const char* text) {
    AssignCString(text, true);
    return *this;
}

// An empty path shows its terminator here and so counts as relative.
bool CFilePath::IsAbsolute() const { return GetCString()[0] == '/'; }

char* CFilePath::CreateFolderPath() const {
    const std::string path = GetCString();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return NewText("", 0);
    return NewText(path.data(), slash + 1);
}

char* CFilePath::CreateFileName() const {
    std::string path = GetCString();
    // Drops one "/" only, so "a/b/" gives "b" but "a//" gives an empty name.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    return NewText(path.substr(FileNameStart(path)));
}

char* CFilePath::CreateExtension() const {
    const std::string path = GetCString();
    const size_t dot = ExtensionDot(path);
    if (dot == std::string::npos)
        return NewText("", 0);
    return NewText(path.substr(dot));
}

char* CFilePath::CreateFileNameWithoutExtension() const {
    char* fileName = CreateFileName();
    // Cuts the fresh copy; the path itself stays unchanged.
    if (char* dot = strrchr(fileName, '.'))
        *dot = '\0';
    return fileName;
}

void CFilePath::InsertBeforeExtension(const char* text) {
    const size_t dot = ExtensionDot(GetCString());
    // For "a/b.c" the dot is at 3, so inserting "_1" gives "a/b_1.c".
    if (dot != std::string::npos)
        Insert(text, static_cast<int32_t>(dot));
}

void CFilePath::Normalize() {
    if (IsEmpty())
        return;
    const std::string normalized = NormalizedText(GetCString());
    if (normalized.find('/') == std::string::npos)
        return;
    Adopt(NewText(normalized));
}

int32_t CFilePath::ConvertSeparators() {
    int32_t count = 0;
    char* buffer = GetBuffer();
    // One character replaces one, so the length holds; runs of "/" are kept, unlike in Normalize.
    for (int32_t i = 0; i < GetLength(); ++i) {
        if (buffer[i] == '\\') {
            buffer[i] = '/';
            ++count;
        }
    }
    return count;
}

void CFilePath::RemoveLastComponent() {
    // Loops because cutting "." does not climb: "a/b/." becomes "a/b", the same folder, and the
    // next round gives "a".
    for (;;) {
        Normalize();
        std::string path = GetCString();
        const bool trailing = !path.empty() && path.back() == '/';
        const size_t end = trailing ? path.size() - 1 : path.size();
        // Starts before a trailing "/", so "a/b/" finds the slash at 1 and last is "b". For "/"
        // alone the search hits the trailing slash itself, which the next line turns into start 0.
        const size_t slash = path.rfind('/', end == 0 ? std::string::npos : end - 1);
        const size_t start = (slash == std::string::npos || (trailing && slash == end)) ? 0 : slash + 1;
        const std::string last = path.substr(start, end - start);
        const bool noFolderBefore = start == 0 || start == 1; // nothing, or only the leading "/"
        // Cutting ".." from "a/.." would lead down into "a", and cutting "/x" would leave an
        // empty, relative text, so both get ".." appended.
        if (last == ".." || noFolderBefore) {
            if (!path.empty() && !trailing)
                path += '/';
            path += "..";
            AssignCString(path.c_str(), true);
            return;
        }
        // A path ending with "/" keeps the "/" before its last component.
        path.resize(trailing ? start : start - 1);
        AssignCString(path.c_str(), true);
        if (last != ".")
            return;
    }
}

void CFilePath::AppendComponent(const char* text) {
    EnsureTrailingSlash();
    AppendCString(text, true);
}

void CFilePath::EnsureTrailingSlash() {
    const int32_t length = GetLength();
    // An empty path stays empty, since adding "/" would turn it into the root.
    if (length > 0 && *GetCharAt(length - 1) != '/')
        AppendCString("/", true);
}

bool CFilePath::MakeAbsolute(const char* baseFolder) {
    if (IsAbsolute())
        return false;
    // Built in a separate object because the own text is still needed for the append. Only the
    // base is normalized; the relative part is added as it stands.
    CFilePath result(baseFolder);
    result.Normalize();
    result.EnsureTrailingSlash();
    result.AppendCString(GetCString(), true);
    AssignCString(result.GetCString(), true);
    return true;
}

bool CFilePath::MakeRelativeTo(const char* baseFolder) {
    Normalize();
    if (baseFolder == nullptr || *baseFolder == '\0')
        return false;
    // The base with exactly one trailing "/". Compared with its letter case:
    // the file system is case-sensitive, so a base spelled otherwise is
    // another folder.
    std::string base = NormalizedText((std::string(baseFolder) + "/").c_str());
    const std::string path = GetCString();
    // The trailing "/" of the base keeps "/ab/c" from matching "/a". A mismatch still leaves the
    // path normalized.
    if (path.compare(0, base.size(), base) != 0)
        return false;
    AssignCString(path.c_str() + base.size(), true);
    return true;
}

// access follows links, so a link whose target is missing counts as not existing.
bool PathExists(const char* path) { return path != nullptr && access(path, F_OK) == 0; }

bool IsDirectory(const char* path) {
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolder(const char* path) {
    if (path == nullptr || *path == '\0')
        return false;
    // Creating first and examining the failure afterwards leaves no gap between a check and the
    // creation.
    if (mkdir(path, 0700) == 0)
        return true;
    // Something of that name that is no folder is no success.
    return errno == EEXIST && IsDirectory(path);
}

bool CreateFolderRecursive(const char* path) {
    if (path == nullptr)
        return false;
    if (IsDirectory(path))
        return true;
    CFilePath folder(path);
    folder.Normalize();
    folder.EnsureTrailingSlash();
    const char* text = folder.GetPath();
    // These have no parent worth climbing to, so the recursion stops here.
    if (*text == '\0' || strcmp(text, "./") == 0 || strcmp(text, "../") == 0 || strcmp(text, "/") == 0)
        return false;
    // Parents are tried only after this fails. With only "/a" present, "/a/b/c" fails here, the
    // recursion creates "/a/b/", and the last line creates "c".
    if (mkdir(path, 0700) == 0)
        return true;
    if (errno == EEXIST)
        return IsDirectory(path); // a file in the way is no success
    CFilePath parent(folder);
    parent.RemoveLastComponent();
    // RemoveLastComponent appends "/.." where it cannot cut; climbing that way
    // could go on forever, so only strictly shorter parents are tried.
    if (parent.GetLength() >= folder.GetLength())
        return false;
    if (!CreateFolderRecursive(parent.GetPath()))
        return false;
    // Accepts a folder that something else created in the meantime.
    return CreateFolder(path);
}

} // namespace Tarsk::System
