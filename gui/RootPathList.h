#pragma once
// The list of root folders against which skins and their actions resolve relative paths ("root_path"
// attributes), and the two ways a path travels through it: a stored relative path made absolute under
// a root, and a chosen absolute path made relative to the root it lies under.
//
// Resolving only joins texts: a path that is then opened still passes the root check of
// System::ResolvePathInsideRoots.

#include <cstdint>

#include "core/CharString.h"
#include "core/StringList.h"

namespace Tarsk::AppEngine::GUIActions
{

using CoreUtilities::TStringList;

// The whole text is normalized, then split at ';'; each piece is normalized and, when not empty,
// appended to the list in order. Nothing is removed from the list first. Null reads as "".
void ParseRootPathList(TStringList& list, const char* text);

// Makes a relative path absolute under a root and answers the root's index; -1 with the path unchanged
// when the path is absolute, the list is empty or no root gives an existing candidate. The root at index
// is tried first; then every root in order. Without the existence test the first root tried wins.
int32_t ResolveRootPath(const TStringList& list, Core::CCharString& path, bool bTestExistence, int32_t index);

// Normalizes the path; when it lies under one of the roots (tried in order, compared without regard to
// letter case), only the rest after that root remains and the root's index is answered; otherwise -1.
int32_t FindRootPathIndex(const TStringList& list, Core::CCharString& path);

}  // namespace Tarsk::AppEngine::GUIActions
