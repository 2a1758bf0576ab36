#pragma once
// The one check for paths that come from untrusted input (skins, scripts, presets, chunks, stored plug-in
// paths): a path is only opened when it lies inside one of the folders the caller allows.

#include "core/FilePath.h"

#include <string>
#include <vector>

namespace Tarsk::System
{

// A relative path (and a relative root) is first made absolute against baseFolder; a relative path without
// a base is refused. The path is accepted when either
//  - with symbolic links resolved, it lies inside one of the roots resolved the same way (for writing, the
//    folder is resolved and the last name, which must be a plain name, is appended); resolved then receives
//    the resolved path; or
//  - it has no ".." component and, with "." components and repeated "/" removed, lies inside one of the
//    roots as written; resolved then receives that cleaned path. Links inside a root are the user's own
//    (a plug-in or skin linked into a folder) and are followed, while ".." can never climb out through one.
// For reading the path must exist; for writing its folder must exist. Inside is component by component and
// case-sensitive: "/a/bc" is not inside "/a/b"; a root is inside itself. No roots, a path that does not
// resolve or one outside every root give false with resolved emptied.
bool ResolvePathInsideRoots(const char* path, const char* baseFolder, const std::vector<std::string>& roots,
                            bool forWriting, CFilePath& resolved);

}  // namespace Tarsk::System
