/*
 * Decides whether a requested path lies in one of the allowed folders and hands back the form to
 * open. ResolvePathInsideRoots makes the path absolute, compares it as text when links inside
 * roots are trusted, and otherwise, or when no root matches that way, compares what realpath
 * yields for path and roots. Both comparisons end in IsInside, which relies on the single-slash
 * form that Join and realpath produce.
 */
#include "core/PathInsideRoots.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Tarsk::System
{

namespace
{

// Absolute form of path against baseFolder; "" when that is impossible.
std::string Absolute(const std::string& path, const char* baseFolder)
{
    if (path.empty())
        return std::string();
    if (path[0] == '/')
        return path;
    // A relative base counts as no base, because the result would otherwise hang on the current
    // folder of the process.
    if (!baseFolder || baseFolder[0] != '/')
        return std::string();
    return std::string(baseFolder) + "/" + path;
}

std::string Join(const std::vector<std::string>& parts)
{
    // The file-system root has no names, and the loop below would turn it into an empty string.
    if (parts.empty())
        return "/";
    std::string joined;
    for (const std::string& part : parts)
        joined += "/" + part;
    return joined;
}

// An absolute path without "." components, repeated or trailing "/"; false when it holds "..".
bool CleanWithoutParent(const std::string& absolute, std::string& cleaned)
{
    std::vector<std::string> kept;
    for (std::string& part : SplitPathNames(absolute))
    {
        // Not resolved by text: if /a/link leads to /x/y, the file system takes /a/link/.. to /x,
        // while dropping names would give /a.
        if (part == "..")
            return false;
        if (part != ".")
            kept.push_back(std::move(part));
    }
    cleaned = Join(kept);
    return true;
}

// Roots are the caller's own and may hold "..": resolved by text here.
std::string CleanRoot(const std::string& absolute)
{
    std::vector<std::string> kept;
    for (std::string& part : SplitPathNames(absolute))
    {
        if (part == "..")
        {
            if (!kept.empty())
                kept.pop_back();
        }
        else if (part != ".")
            kept.push_back(std::move(part));
    }
    return Join(kept);
}

std::string AbsoluteRoot(const std::string& root, const char* baseFolder)
{
    CFilePath normalized(root.c_str());
    normalized.Normalize();
    return Absolute(normalized.GetPath(), baseFolder);
}

// Both paths absolute and clean.
bool IsInside(const std::string& path, const std::string& root)
{
    // The last test expects a slash right after the root, and "/a" has none after "/".
    if (root == "/")
        return true;
    if (path.compare(0, root.size(), root) != 0)
        return false;
    // For root "/a/b", path "/a/bc" passes the prefix test but has 'c' at index 4, so it is
    // refused.
    return path.size() == root.size() || path[root.size()] == '/';
}

bool IsPlainName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The resolved form of path: for writing, the resolved folder and the plain last name.
bool ResolveLinks(const std::string& absolute, const std::string& name, bool forWriting, std::string& real)
{
    if (!forWriting)
        return RealPath(absolute, real);
    const size_t slash = absolute.rfind('/');
    std::string folder;
    // For "/f" the slash is at 0 and substr would give an empty folder, hence the explicit "/".
    if (!RealPath(slash == 0 ? std::string("/") : absolute.substr(0, slash), folder))
        return false;
    real = folder == "/" ? "/" + name : folder + "/" + name;
    return true;
}

}  // namespace

bool ResolvePathInsideRoots(const char* path, const char* baseFolder, const std::vector<std::string>& roots,
                            bool forWriting, CFilePath& resolved, ELinkRule links)
{
    resolved.Clear();
    if (!path || roots.empty())
        return false;
    CFilePath normalized(path);
    normalized.Normalize();
    const std::string absolute = Absolute(normalized.GetPath(), baseFolder);
    if (absolute.empty())
        return false;

    const std::string lastName = absolute.substr(absolute.rfind('/') + 1);
    // The last name is later appended unresolved, so ".." here would climb out of the folder that
    // was checked.
    if (forWriting && !IsPlainName(lastName))
        return false;

    // As written: no "..", links followed later by whoever opens it.
    std::string cleaned;
    // The slash position is raised to at least 1 so that "/f" checks the folder "/" and not an
    // empty name; "/a/f" checks "/a".
    if (links == ELinkRule::kTrustLinksInsideRoots && CleanWithoutParent(absolute, cleaned) &&
        (forWriting ? IsFolder(cleaned.substr(0, std::max<size_t>(cleaned.rfind('/'), 1))) : Exists(cleaned)))
    {
        for (const std::string& root : roots)
        {
            const std::string absoluteRoot = AbsoluteRoot(root, baseFolder);
            if (!absoluteRoot.empty() && IsInside(cleaned, CleanRoot(absoluteRoot)))
            {
                resolved = cleaned.c_str();
                return true;
            }
        }
    }

    // Links resolved on both sides.
    std::string real;
    if (!ResolveLinks(absolute, lastName, forWriting, real))
        return false;
    for (const std::string& root : roots)
    {
        const std::string absoluteRoot = AbsoluteRoot(root, baseFolder);
        std::string realRoot;
        if (!absoluteRoot.empty() && RealPath(absoluteRoot, realRoot) && IsInside(real, realRoot))
        {
            resolved = real.c_str();
            return true;
        }
    }
    return false;
}

std::vector<std::string> SplitPathNames(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        // For "/a//b" the names start at 1 and 4, the empty pieces at 0 and 3 are skipped, and
        // start ends at 6, past the length of 5.
        start = end + 1;
    }
    return parts;
}

bool RealPath(const std::string& path, std::string& real)
{
    // With a null buffer realpath allocates its result with malloc, so it has to be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> result(realpath(path.c_str(), nullptr), &std::free);
    if (!result)
        return false;
    real = result.get();
    return true;
}

}  // namespace Tarsk::System
