#include "SkinEngine/SkinFolders.h"

#include "core/ConfinedFile.h"
#include "core/FilePath.h"
#include "core/MessageLog.h"
#include "core/PathInsideRoots.h"
#include "core/RegularFile.h"

namespace Tarsk::AppEngine
{

namespace
{

// The path found inside the skin folders, or the reason it is not: "outside" for what exists elsewhere.
bool ResolveInside(const char* path, const std::vector<std::string>& roots, const std::string& baseFolder,
                   std::string& resolved, std::string& error)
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
    if (!System::ResolvePathInsideRoots(path, baseFolder.empty() ? nullptr : baseFolder.c_str(), roots, false,
                                        inside, System::ELinkRule::kResolveLinks))
    {
        System::CFilePath absolute(path);
        absolute.Normalize();
        if (!baseFolder.empty())
            absolute.MakeAbsolute(baseFolder.c_str());
        error = shown + (System::PathExists(absolute.GetPath()) ? ": file is outside the skin folders"
                                                                 : ": file does not exist");
        return false;
    }
    resolved = inside.GetPath();
    return true;
}

}  // namespace

CSkinFolders::CSkinFolders(const std::vector<std::string>& roots, const std::string& baseFolder,
                           const System::CFileAccessRules& rules)
    : m_roots(roots), m_baseFolder(baseFolder), m_rules(rules)
{
    if (!baseFolder.empty())
        m_roots.push_back(baseFolder);
    // A skin reads its own folders and never writes into one: it could rewrite itself or another skin.
    for (const std::string& root : m_roots)
    {
        m_rules.AddReadFolder(root);
        m_rules.AddProtectedFolder(root);
    }
    m_rules.SetBaseFolder(baseFolder);
}

bool CSkinFolders::ResolveFile(const char* path, std::string& resolved, std::string& error) const
{
    if (!ResolveInside(path, m_roots, m_baseFolder, resolved, error))
        return false;
    if (!System::IsRegularFile(resolved.c_str(), kMaxFileSize))
    {
        error = std::string(path) + ": not a regular file of at most " + std::to_string(kMaxFileSize >> 20) + " MiB";
        resolved.clear();
        return false;
    }
    return true;
}

bool CSkinFolders::ReadFile(const char* path, int64_t maxSize, std::string& content, std::string& error) const
{
    content.clear();
    std::string resolved;
    if (!ResolveInside(path, m_roots, m_baseFolder, resolved, error))
        return false;
    if (System::ReadResolvedFile(resolved.c_str(), maxSize, content, error))
        return true;
    // The reason names the file as the skin wrote it.
    if (error.compare(0, resolved.size(), resolved) == 0)
        error = std::string(path) + error.substr(resolved.size());
    return false;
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
