#pragma once
// The one check for paths that come from untrusted input (skins, scripts, presets, chunks, stored plug-in
// paths): a path is only opened when it lies inside one of the folders the caller allows.

#include "core/FilePath.h"

#include <string>
#include <vector>

namespace Tarsk::System
{

// How links inside a root count.
enum class ELinkRule
{
    // Every link is followed, in the path and in the roots, before the check: what lies inside a root is
    // what the file system reaches there. For input written by strangers (skins, scripts, their files),
    // whose folders may ship links of their own.
    kResolveLinks,
    // A path inside a root as written (no "..") is accepted with the links in it unresolved: links in the
    // root are the user's own (a plug-in or a skin folder linked into place). Otherwise as kResolveLinks.
    kTrustLinksInsideRoots,
};

// A relative path (and a relative root) is first made absolute against baseFolder; a relative path without
// a base is refused. With symbolic links resolved, the path must lie inside one of the roots resolved the
// same way (for writing, the folder is resolved and the last name, which must be a plain name, is
// appended); resolved then receives the resolved path. Under kTrustLinksInsideRoots a path without ".."
// that lies inside a root as written (with "." and repeated "/" removed) is accepted as well and resolved
// receives that cleaned path. For reading the path must exist; for writing its folder must exist. Inside is
// component by component and case-sensitive: "/a/bc" is not inside "/a/b"; a root is inside itself. No
// roots, a path that does not resolve or one outside every root give false with resolved emptied.
bool ResolvePathInsideRoots(const char* path, const char* baseFolder, const std::vector<std::string>& roots,
                            bool forWriting, CFilePath& resolved, ELinkRule links);

// The names of a path between its slashes, empty ones (repeated or trailing "/") left out; "." and ".." are
// kept for the caller to judge.
std::vector<std::string> SplitPathNames(const std::string& path);

// The path with every link, "." and ".." resolved by the file system (it must exist); false otherwise.
bool RealPath(const std::string& path, std::string& real);

}  // namespace Tarsk::System
