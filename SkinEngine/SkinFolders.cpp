#include "SkinEngine/SkinFolders.h"

#include "core/FilePath.h"
#include "core/MessageLog.h"
#include "core/PathInsideRoots.h"
#include "core/RegularFile.h"

namespace Tarsk::AppEngine
{

CSkinFolders::CSkinFolders(const std::vector<std::string>& roots, const std::string& baseFolder)
    : m_roots(roots), m_baseFolder(baseFolder)
{
    if (!baseFolder.empty())
        m_roots.push_back(baseFolder);
}

bool CSkinFolders::Resolve(const char* path, bool fileOnly, std::string& resolved, std::string& error) const
{
    resolved.clear();
    error.clear();
    const std::string shown = path ? path : "";
    if (shown.empty())
    {
        error = "no file named";
        return false;
    }
    System::CFilePath inside;
    if (!System::ResolvePathInsideRoots(path, m_baseFolder.empty() ? nullptr : m_baseFolder.c_str(), m_roots, false,
                                        inside, System::ELinkRule::kResolveLinks))
    {
        System::CFilePath absolute(path);
        absolute.Normalize();
        if (!m_baseFolder.empty())
            absolute.MakeAbsolute(m_baseFolder.c_str());
        error = shown + (System::PathExists(absolute.GetPath()) ? ": file is outside the skin folders"
                                                                 : ": file does not exist");
        return false;
    }
    if (fileOnly && !System::IsRegularFile(inside.GetPath(), kMaxFileSize))
    {
        error = shown + ": not a regular file of at most " + std::to_string(kMaxFileSize >> 20) + " MiB";
        return false;
    }
    resolved = inside.GetPath();
    return true;
}

bool CSkinFolders::ResolveFile(const char* path, std::string& resolved, std::string& error) const
{
    return Resolve(path, true, resolved, error);
}

bool CSkinFolders::ResolveExisting(const char* path, std::string& resolved, std::string& error) const
{
    return Resolve(path, false, resolved, error);
}

void CReportOnce::Report(Core::IMessageLog* log, int32_t kind, const std::string& text)
{
    // Distinct texts are few; a bound keeps a skin that makes up new ones from filling memory.
    constexpr size_t kMaxTexts = 256;
    if (!log || m_reported.size() >= kMaxTexts || !m_reported.insert(text).second)
        return;
    log->AddMessage(kind, text.c_str(), 0);
}

}  // namespace Tarsk::AppEngine
