/*
 * Turns a ';'-separated text into a list of root folders and moves paths between their absolute
 * form and their form relative to one of those roots. Parsing fills the list that the other two
 * functions only read. Both of these rewrite the caller's path in place and answer the root's
 * index, so the index and the rewritten path belong together.
 */
#include "gui/RootPathList.h"

#include <strings.h>

#include "core/FilePath.h"
#include "core/StringTokenizer.h"

namespace Tarsk::AppEngine::GUIActions
{

namespace
{

// The candidate for a relative path under one root; false when the path cannot be made absolute.
bool CandidateUnder(const Core::CCharString& root, const Core::CCharString& path, System::CFilePath& candidate)
{
    // MakeAbsolute changes the candidate in place, so each try starts again from the relative
    // path.
    candidate = path.GetCString();
    return candidate.MakeAbsolute(root.GetCString());
}

}  // namespace

void ParseRootPathList(TStringList& list, const char* text)
{
    System::CFilePath whole(text != nullptr ? text : "");
    whole.Normalize();
    Core::CStringTokenizer pieces(whole, ';');
    for (bool more = pieces.First(); more; more = pieces.Next())
    {
        System::CFilePath piece(pieces.GetToken().GetCString());
        piece.Normalize();
        if (!piece.IsEmpty())
            list.push_back(Core::CCharString(piece.GetPath()));
    }
}

int32_t ResolveRootPath(const TStringList& list, Core::CCharString& path, bool bTestExistence, int32_t index)
{
    // An absolute path gives the same -1 as a failed search; a caller that must tell them apart
    // has to test the path itself.
    if (System::CFilePath(path.GetCString()).IsAbsolute())
        return -1;
    System::CFilePath candidate;
    // An index outside the list, such as -1, only skips the preferred try; the search in list
    // order still runs.
    if (index >= 0 && size_t(index) < list.size())
    {
        if (CandidateUnder(list[size_t(index)], path, candidate) &&
            (!bTestExistence || System::PathExists(candidate.GetPath())))
        {
            path = candidate.GetPath();
            return index;
        }
    }
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (CandidateUnder(list[i], path, candidate) && (!bTestExistence || System::PathExists(candidate.GetPath())))
        {
            path = candidate.GetPath();
            return int32_t(i);
        }
    }
    return -1;
}

int32_t FindRootPathIndex(const TStringList& list, Core::CCharString& path)
{
    System::CFilePath normalized(path.GetCString());
    normalized.Normalize();
    path = normalized.GetPath();
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The root with exactly one trailing "/", so that "/a/bc" does not count as lying under "/a/b".
        System::CFilePath prefix(list[i].GetCString());
        prefix.Normalize();
        prefix.EnsureTrailingSlash();
        if (prefix.IsEmpty())
            continue;
        const char* text = normalized.GetPath();
        if (strncasecmp(text, prefix.GetPath(), size_t(prefix.GetLength())) == 0)
        {
            // With root "/a/b" the prefix is "/a/b/", 5 characters long, so "/A/B/c.png" leaves
            // "c.png". The first match wins: with "/a" listed before "/a/b", "/a/b/c" gives "b/c"
            // under "/a". The text belongs to the normalized copy, so assigning to the path does
            // not disturb its own source.
            path = text + prefix.GetLength();
            return int32_t(i);
        }
    }
    return -1;
}

}  // namespace Tarsk::AppEngine::GUIActions
