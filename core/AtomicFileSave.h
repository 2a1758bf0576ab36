#pragma once
// Saving a whole document so that readers never see a half-written file.

#include <string>

namespace Tarsk::Serialization
{

// Writes text to a fresh temporary file beside path, flushes it and renames it over path. A
// symbolic link is followed, so that the link stays and its target gets the new content; the
// permissions of a replaced regular file are kept. On failure the old file is untouched and the
// temporary one removed.
bool SaveTextAtomically(const char* path, const std::string& text);

}  // namespace Tarsk::Serialization
