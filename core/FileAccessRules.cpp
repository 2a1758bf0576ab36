/*
 * Decides whether a path may be read, shown or written, and carries out the access when it may. A
 * path is made absolute, its links are resolved, and the rules are applied to the resolved form,
 * which is also the one opened or replaced. Reading is allowed in the read and write folders,
 * writing in the write folders outside the protected ones, and a path the user picked passes both.
 * Writes also take room from a quota through a ticket: BeginWrite, GrowWrite and CommitWrite form
 * one sequence, while SaveFile does it all in one call.
 */
#include "core/FileAccessRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "core/ConfinedFile.h"
#include "core/FilePath.h"
#include "core/PathInsideRoots.h"

namespace Tarsk::System
{

namespace
{

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The path with its links resolved as far as it exists; the names below the deepest existing folder follow
// as written ("." dropped, ".." taking the name before it away). "" for a relative path.
std::string ResolveAsFarAsExists(const std::string& absolute)
{
    if (absolute.empty() || absolute[0] != '/')
        return std::string();
    std::string real;
    if (RealPath(absolute, real))
        return real;
    // The search drops one name at a time from the end. For /data/link/new/x, where link leads to
    // /srv and new is missing, /data/link/new fails, /data/link gives /srv, and the two names left
    // over make /srv/new/x.
    const std::vector<std::string> parts = SplitPathNames(absolute);
    size_t existing = parts.size();
    std::string prefix;
    while (existing > 0)
    {
        --existing;
        prefix.assign(1, '/');
        for (size_t i = 0; i < existing; ++i)
            prefix = Join(prefix, parts[i]);
        if (RealPath(prefix, real))
            break;
    }
    if (existing == 0 && !RealPath("/", real))
        return std::string();
    std::vector<std::string> resolved = SplitPathNames(real);
    for (size_t i = existing; i < parts.size(); ++i)
    {
        if (parts[i] == "..")
        {
            if (!resolved.empty())
                resolved.pop_back();
        }
        else if (parts[i] != ".")
            resolved.push_back(parts[i]);
    }
    std::string joined;
    for (const std::string& part : resolved)
        joined += "/" + part;
    return joined.empty() ? "/" : joined;
}

// Both absolute and clean: inside is name by name, and a folder is inside itself.
bool IsInside(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    // The character after the prefix decides: /data/skins2 starts with /data/skins, but a "2"
    // follows instead of a slash, so it is outside. The root is handled above because it ends in
    // its own slash.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

// Accepts exactly one step downwards, so joining the name to a resolved folder cannot lead out of
// that folder by its text.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// How many of the names, each below the one before under folder, are folders now.
int64_t CountMadeFolders(const std::string& folder, const std::vector<std::string>& names)
{
    std::string path = folder;
    int64_t made = 0;
    for (const std::string& name : names)
    {
        path.append(path.size() == 1 ? "" : "/").append(name);
        struct stat info;
        // lstat does not follow links, so a link in the place of a folder is not counted. Below
        // the first gap nothing further can have been made, hence the break.
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            break;
        ++made;
    }
    return made;
}

// Replaces the resolved path at the start of an error by the path as it was given.
std::string Shown(const std::string& error, const std::string& resolved, const std::string& shown)
{
    // Messages name the path the caller knows, not where its links lead.
    if (error.compare(0, resolved.size(), resolved) == 0)
        return shown + error.substr(resolved.size());
    return error;
}

}  // namespace

// ---- the user's picks

void CUserPicks::Add(const char* path)
{
    CFilePath normalized(path ? path : "");
    normalized.Normalize();
    if (!normalized.IsAbsolute())
        return;
    // Picks are stored resolved, in the form the rules compare with. A file that does not exist
    // yet can be picked too, since its missing names are kept as written. This happens before the
    // lock is taken, so slow file system calls do not hold up other threads.
    const std::string resolved = ResolveAsFarAsExists(normalized.GetPath());
    if (resolved.empty())
        return;
    // A bound keeps a skin that opens dialogs without end from growing the record without end; the user
    // picks a handful of files in a session.
    constexpr size_t kMaxPicks = 4096;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_paths.size() < kMaxPicks)
        m_paths.insert(resolved);
}

bool CUserPicks::Contains(const std::string& resolvedPath) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The match is exact: picking a folder does not open up the files inside it.
    return m_paths.count(resolvedPath) != 0;
}

// ---- the rules

void CFileAccessRules::Pick(const char* path) const
{
    if (m_picks)
        m_picks->Add(path);
}

std::string CFileAccessRules::Absolute(const char* path) const
{
    CFilePath normalized(path ? path : "");
    normalized.Normalize();
    if (normalized.IsEmpty())
        return std::string();
    if (normalized.IsAbsolute())
        return normalized.GetPath();
    // The empty string stands for "no usable path", and callers test for it before going on. A
    // base folder that is itself relative gives no starting point either.
    if (m_baseFolder.empty() || m_baseFolder[0] != '/')
        return std::string();
    return Join(m_baseFolder, normalized.GetPath());
}

bool CFileAccessRules::IsPicked(const std::string& resolvedPath) const
{
    return m_picks && m_picks->Contains(resolvedPath);
}

bool CFileAccessRules::InsideAny(const std::string& resolvedPath, const std::vector<std::string>& folders) const
{
    for (const std::string& folder : folders)
    {
        // Folders are resolved anew at each check, so the answer follows links as they stand now,
        // and a folder that is still missing can already be compared. One that does not resolve
        // matches nothing.
        const std::string resolvedFolder = ResolveAsFarAsExists(Absolute(folder.c_str()));
        if (!resolvedFolder.empty() && IsInside(resolvedPath, resolvedFolder))
            return true;
    }
    return false;
}

bool CFileAccessRules::Readable(const std::string& resolvedPath) const
{
    return IsPicked(resolvedPath) || InsideAny(resolvedPath, m_readFolders) || InsideAny(resolvedPath, m_writeFolders);
}

bool CFileAccessRules::Writable(const std::string& resolvedPath) const
{
    // A pick outweighs the protected folders; membership in a write folder does not.
    return IsPicked(resolvedPath) ||
           (InsideAny(resolvedPath, m_writeFolders) && !InsideAny(resolvedPath, m_protectedFolders));
}

bool CFileAccessRules::ResolveForReading(const char* path, std::string& resolved, std::string& error) const
{
    resolved.clear();
    error.clear();
    const std::string shown = path ? path : "";
    const std::string absolute = Absolute(path);
    std::string real;
    // Each test needs the one before it: the rules are asked about the real path, so it must exist
    // first. The output is filled on success alone and stays empty otherwise.
    if (absolute.empty())
        error = shown.empty() ? "no file named" : shown + ": a relative path without a folder to start from";
    else if (!RealPath(absolute, real))
        error = shown + ": file does not exist";
    else if (!Readable(real))
        error = shown + ": file is outside the folders a skin may read";
    if (!error.empty())
        return false;
    resolved = real;
    return true;
}

int CFileAccessRules::OpenFile(const char* path, int64_t maxSize, std::string& resolved, std::string& error) const
{
    if (!ResolveForReading(path, resolved, error))
        return -1;
    const int fd = OpenResolvedFile(resolved.c_str(), maxSize, error);
    if (fd < 0)
        error = Shown(error, resolved, path);
    return fd;
}

bool CFileAccessRules::ReadFile(const char* path, int64_t maxSize, std::string& content, std::string& error) const
{
    content.clear();
    std::string resolved;
    if (!ResolveForReading(path, resolved, error))
        return false;
    if (ReadResolvedFile(resolved.c_str(), maxSize, content, error))
        return true;
    error = Shown(error, resolved, path);
    return false;
}

bool CFileAccessRules::CreateFolder(const char* path, std::string& error) const
{
    error.clear();
    const std::string shown = path ? path : "";
    const std::string absolute = Absolute(path);
    if (absolute.empty())
    {
        error = shown + ": no folder to create";
        return false;
    }
    // A folder that already stands counts as success without a look at the write rules, because
    // nothing is made. ResolveForWriting does not lean on this result and checks its final target
    // itself.
    if (IsDirectory(absolute.c_str()))
        return true;
    // The names below the deepest existing folder are created one by one, from that folder's resolved path.
    std::vector<std::string> parts = SplitPathNames(absolute);
    std::vector<std::string> missing;
    std::string existing;
    while (!parts.empty())
    {
        std::string prefix;
        for (const std::string& part : parts)
            prefix += "/" + part;
        struct stat info;
        // lstat also finds a link that leads nowhere, so the search stops there and RealPath below
        // refuses it, instead of taking the name for a missing folder. For /w/a/b with just /w
        // present, b and then a are put in front, leaving the names in creation order.
        if (lstat(prefix.c_str(), &info) == 0)
        {
            existing = prefix;
            break;
        }
        missing.insert(missing.begin(), parts.back());
        parts.pop_back();
    }
    if (existing.empty())
        existing.assign(1, '/');
    // A ".." below a missing folder has no real folder to refer to, so it is refused rather than
    // worked out from the text.
    for (const std::string& name : missing)
        if (!IsPlainName(name))
        {
            error = shown + ": folder cannot be created";
            return false;
        }
    std::string real;
    if (!RealPath(existing, real))
    {
        error = shown + ": folder cannot be created";
        return false;
    }
    std::string target = real;
    for (const std::string& name : missing)
        target = Join(target, name);
    // The deepest new folder is the one checked. Since write folders are resolved as far as they
    // exist, a write folder that is itself missing can be created here.
    if (!InsideAny(target, m_writeFolders) || InsideAny(target, m_protectedFolders))
    {
        error = shown + ": not created, outside the folders a skin may write";
        return false;
    }
    // Room is taken for all missing folders before the first is made. If three were needed and one
    // came into being, two are given back after the failure below.
    if (!m_quota->AddFolders(int64_t(missing.size()), true, error))
    {
        if (!error.empty())
            error = shown + ": " + error;
        return false;
    }
    if (CreateResolvedFolders(real.c_str(), missing, error))
        return true;
    // The folders that could not be made give their room back.
    m_quota->GiveBackFolders(int64_t(missing.size()) - CountMadeFolders(real, missing));
    error = shown + ": folder cannot be created";
    return false;
}

bool CFileAccessRules::ResolveForWriting(const char* path, std::string& folder, std::string& name,
                                         std::string& error) const
{
    folder.clear();
    name.clear();
    error.clear();
    const std::string shown = path ? path : "";
    const std::string absolute = Absolute(path);
    const size_t slash = absolute.rfind('/');
    // A trailing slash leaves an empty last name, and "." or ".." name no file, so all of these
    // are refused here.
    if (absolute.empty() || slash == std::string::npos || !IsPlainName(absolute.substr(slash + 1)))
    {
        error = shown.empty() ? "no file named" : shown + ": no file name to write";
        return false;
    }
    const std::string parent = slash == 0 ? "/" : absolute.substr(0, slash);
    std::string real;
    if (!RealPath(parent, real))
    {
        // Missing folders are created where the skin may write.
        std::string created;
        // The reason CreateFolder gives is dropped in favour of one message about the file. The
        // parent is resolved again afterwards, since it had no real path before.
        if (!CreateFolder(parent.c_str(), created) || !RealPath(parent, real))
        {
            error = shown + ": not written, its folder is outside the folders a skin may write";
            return false;
        }
    }
    std::string target = Join(real, absolute.substr(slash + 1));
    struct stat info;
    // lstat sees the link itself. Following it silently would let a name inside a write folder
    // stand for a file elsewhere.
    if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    {
        // A link the user picked counts where it leads; any other is left alone.
        std::string linked;
        if (!RealPath(target, linked) || !IsPicked(linked))
        {
            error = shown + ": a link stands there; it is not replaced";
            return false;
        }
        target = linked;
    }
    if (!Writable(target))
    {
        error = shown + ": not written, outside the folders a skin may write";
        return false;
    }
    // The target is split again because a picked link may have moved it to another folder and
    // another name.
    const size_t last = target.rfind('/');
    folder = last == 0 ? "/" : target.substr(0, last);
    name = target.substr(last + 1);
    return true;
}

bool CFileAccessRules::BeginCountedWrite(const char* path, SWrite& write, CWriteTicket& ticket,
                                         std::string& error) const
{
    if (!ResolveForWriting(path, write.folder, write.name, error))
        return false;
    write.target = Join(write.folder, write.name);
    // A picked file outside the write folders is passed on as not counted, while one inside them
    // counts like any other file there.
    write.counted = InsideAny(write.target, m_writeFolders);
    if (m_quota->BeginWrite(write.target, write.counted, ticket, error))
        return true;
    if (!error.empty())
        error = (path ? path : "") + std::string(": ") + error;
    return false;
}

bool CFileAccessRules::SaveFile(const char* path, const std::string& text, std::string& error) const
{
    SWrite write;
    CWriteTicket ticket;
    if (!BeginCountedWrite(path, write, ticket, error))
        return false;
    const std::string shown = path ? path : "";
    // The room is held before the temporary file is written; a save that fails gives it back (the ticket's
    // end), a save that replaced the old file keeps what the file holds.
    if (int64_t(text.size()) > kMaxWrittenFileSize)
    {
        error = shown + ": not written, larger than 64 MiB";
        return false;
    }
    if (!ticket.Grow(int64_t(text.size()), error))
    {
        if (!error.empty())
            error = shown + ": " + error;
        return false;
    }
    if (!SaveResolvedFile(write.folder.c_str(), write.name.c_str(), text, error))
    {
        error = Shown(error, write.target, shown);
        return false;
    }
    // Finish comes after the replacement has succeeded, because an earlier return must leave the
    // ticket to give its room back.
    ticket.Finish(int64_t(text.size()));
    return true;
}

bool CFileAccessRules::BeginWrite(const char* path, bool append, CPendingFile& file, CWriteTicket& ticket,
                                  std::string& error) const
{
    SWrite write;
    if (!BeginCountedWrite(path, write, ticket, error))
        return false;
    // What is appended to is copied first: the copy is held before it is made, and never more than that.
    int64_t copied = 0;
    struct stat info;
    // A new file, or one that is not appended to, starts from 0; appending to a regular file of
    // 10,000 bytes asks for 10,000 before the copy is made.
    if (append && lstat(write.target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        copied = int64_t(info.st_size);
    if (copied > kMaxWrittenFileSize)
    {
        error = (path ? path : "") + std::string(": not appended to, larger than 64 MiB");
        ticket.Release();
        return false;
    }
    if (!GrowWrite(ticket, copied, error))
    {
        if (!error.empty())
            error = (path ? path : "") + std::string(": ") + error;
        ticket.Release();
        return false;
    }
    if (!file.Begin(write.folder.c_str(), write.name.c_str(), append, copied, error))
    {
        ticket.Release();
        return false;
    }
    // The callback holds a reference to the caller's file, so that object must stay in place and
    // alive for as long as the ticket may call it. It is set after Begin has succeeded, when there
    // is something to discard.
    ticket.SetDiscard([&file] { file.Discard(); });
    return true;
}

bool CFileAccessRules::GrowWrite(CWriteTicket& ticket, int64_t size, std::string& error)
{
    error.clear();
    // The limit is tested before the ticket, so a size that is too large takes no room. The
    // message carries no path; BeginWrite puts it in front.
    if (size > kMaxWrittenFileSize)
    {
        error = "not written, larger than 64 MiB";
        return false;
    }
    return ticket.Grow(size, error);
}

bool CFileAccessRules::CommitWrite(CPendingFile& file, CWriteTicket& ticket, int64_t attempted,
                                   std::string& error) const
{
    error.clear();
    struct stat info;
    // The size is read from the open descriptor, so what is judged is what the file really holds
    // and not what the writer reported.
    if (!ticket.IsActive() || file.GetDescriptor() < 0 || fstat(file.GetDescriptor(), &info) != 0)
    {
        error = file.GetPath() + ": file cannot be written";
        file.Discard();
        ticket.Release();
        return false;
    }
    const int64_t size = int64_t(info.st_size);
    // Past what it may hold (a write was refused, or the file grew past its room) the pending file is dropped:
    // the old file stays as it was.
    if (attempted > 0 || size > ticket.GetHeld())
    {
        if (size > kMaxWrittenFileSize || attempted > kMaxWrittenFileSize)
            error = file.GetPath() + ": not written, larger than 64 MiB";
        else
            error = file.GetPath() + ": not written, past the room it was given";
        file.Discard();
        ticket.Release();
        return false;
    }
    if (!file.Commit(error))
    {
        ticket.Release();
        return false;
    }
    ticket.Finish(size);
    return true;
}

bool CFileAccessRules::ResolveShown(const char* path, std::string& resolved, bool& folder, std::string& error) const
{
    resolved.clear();
    folder = false;
    error.clear();
    const std::string shown = path ? path : "";
    const std::string absolute = Absolute(path);
    std::string real;
    // The kind of the path is looked at last, once the rules have allowed it, and tells the caller
    // through folder whether a folder or a regular file is to be shown.
    if (absolute.empty())
        error = shown.empty() ? "nothing to open" : shown + ": a relative path without a folder to start from";
    else if (!RealPath(absolute, real))
        error = shown + ": file does not exist";
    else if (!Readable(real))
        error = shown + ": file is outside the folders a skin may show";
    else if (!ResolvedPathExists(real.c_str(), folder))
        error = shown + ": neither a regular file nor a folder, or changed while it was checked";
    if (!error.empty())
        return false;
    resolved = real;
    return true;
}

}  // namespace Tarsk::System
