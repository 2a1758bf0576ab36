/*
 * Derives every data path from two starting points: the library's own path, which gives the module
 * name and the factory data folder, and the user's base folders, under which the company and
 * package or module folders are created. The constructor runs the helpers in order and stores the
 * results in the base class's strings. Helpers pass paths on as new[] texts, which CText frees on
 * every way out.
 */
#include "plugin/AudioPluginDataPath.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/FilePath.h"
#include "core/ModuleLocation.h"
#include "core/UserFolders.h"
#include "core/TextCopy.h"

namespace Tarsk::Audio::Plugin
{

using System::CFilePath;
using System::CreateUserDocumentsFolder;
using System::CreateUserPreferencesBaseFolder;

namespace
{

// Owns a new[] text handed out by a Create or Get function.
struct STextDeleter
{
    void operator()(char* text) const { delete[] text; }
};
using CText = std::unique_ptr<char[], STextDeleter>;

// Turns a null text into "", so callers can read the result without a test; the pointer is valid
// only as long as the CText.
const char* TextOf(const CText& text) { return text ? text.get() : ""; }

// Only null selects the loaded library; an empty text is taken as given.
CText LibraryPath(const char* libraryPath)
{
    return CText(libraryPath ? CoreUtilities::CopyTextOrEmpty(libraryPath) : CreatePluginLibraryPath());
}

// The name of the last folder of a path that ends with "/" ("" when there is none).
std::string LastFolderName(const std::string& folder)
{
    if (folder.size() < 2)
        return std::string();
    const size_t end = folder.size() - 1;  // the trailing "/"
    // The search starts before the trailing "/", which it would otherwise find first. For
    // "/a/MacOS/" end is 8 and slash is 2, so the five characters from index 3, "MacOS", are
    // returned.
    const size_t slash = folder.rfind('/', end - 1);
    return slash == std::string::npos ? folder.substr(0, end) : folder.substr(slash + 1, end - slash - 1);
}

std::string ParentFolder(const std::string& folder)
{
    if (folder.size() < 2)
        return std::string();
    // Keeps the "/" at the end, so the result can go straight into LastFolderName: "/a/MacOS/"
    // gives "/a/".
    const size_t slash = folder.rfind('/', folder.size() - 2);
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

CFilePath Join(const char* base, const char* component)
{
    CFilePath path(base);
    path.AppendComponent(component);
    return path;
}

// A factory folder: normalised and ending with "/".
Core::CCharString FolderPath(const char* base, const char* component)
{
    CFilePath path = Join(base, component);
    path.Normalize();
    path.EnsureTrailingSlash();
    return Core::CCharString(path.GetPath());
}

}  // namespace

char* CreatePluginLibraryPath()
{
    System::CModuleLocation location;
    return CoreUtilities::CopyTextOrEmpty(location.GetPath());
}

char* CreatePluginModuleName(const char* libraryPath)
{
    CText path = LibraryPath(libraryPath);
    const char* text = TextOf(path);
    const char* slash = std::strrchr(text, '/');
    CText name(CoreUtilities::CopyTextOrEmpty(slash ? slash + 1 : text));
    // Only the last extension goes: "/p/Synth.v2.so" gives "Synth.v2". A name without a "." stays
    // whole.
    if (char* dot = std::strrchr(name.get(), '.'))
        *dot = '\0';
    return name.release();
}

char* GetPluginDataFolderPath(const char* libraryPath)
{
    CText path = LibraryPath(libraryPath);
    CText moduleName(CreatePluginModuleName(TextOf(path)));
    const std::string full = TextOf(path);
    const size_t slash = full.rfind('/');
    std::string candidate = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    // Both folder names must match, so a plain folder called "MacOS" is left alone.
    // "/P/Synth.app/Contents/MacOS/Synth" leads to "/P/Synth.app/Contents/Resources/Synth data".
    if (LastFolderName(candidate) == "MacOS")
    {
        const std::string contents = ParentFolder(candidate);
        if (LastFolderName(contents) == "Contents")
            candidate = contents + "Resources/";
    }
    std::string folder = candidate;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    folder += TextOf(moduleName);
    folder += " data";
    return CoreUtilities::CopyTextOrEmpty(folder.c_str());
}

char* MakeFolderPath(const char* base, const char* company, const char* name)
{
    if (!base || !*base)
        return CoreUtilities::CopyTextOrEmpty("");
    CFilePath path(base);
    // The order matters: each later folder is created inside the one made before it.
    System::CreateFolderRecursive(path.GetPath());
    if (company && *company)
    {
        path.AppendComponent(company);
        System::CreateFolder(path.GetPath());
    }
    path.AppendComponent(name ? name : "");
    System::CreateFolder(path.GetPath());
    // No trailing "/", whatever the name ended with.
    while (path.GetLength() > 1 && path.GetCString()[path.GetLength() - 1] == '/')
        path.Truncate(path.GetLength() - 1, true);
    char* result = path.Detach();
    // A null from Detach is replaced by a new empty text, so callers always have something to read
    // and delete[].
    return result ? result : CoreUtilities::CopyTextOrEmpty("");
}

char* GetUserPreferencesFolder(const char* company, const char* libraryPath)
{
    CText base(CreateUserPreferencesBaseFolder());
    CText moduleName(CreatePluginModuleName(libraryPath));
    return MakeFolderPath(TextOf(base), company, TextOf(moduleName));
}

char* GetUserPackageDocumentsFolder(const char* company, const char* packageName)
{
    CText documents(CreateUserDocumentsFolder());
    return MakeFolderPath(TextOf(documents), company, packageName);
}

char* GetUserDocumentsFolder(const char* company, const char* libraryPath)
{
    CText documents(CreateUserDocumentsFolder());
    CText moduleName(CreatePluginModuleName(libraryPath));
    return MakeFolderPath(TextOf(documents), company, TextOf(moduleName));
}

CAudioPluginFilePathsBase::~CAudioPluginFilePathsBase() = default;

CAudioPluginDllFilePaths::CAudioPluginDllFilePaths(const IPackageInfo* packageInfo, const char* libraryPath)
{
    // Resolved once and handed to every helper below, so that all paths refer to the same library
    // and none looks up its location again.
    CText library = LibraryPath(libraryPath);
    const char* companyName = packageInfo ? packageInfo->GetCompanyName() : nullptr;
    // A null package, a null name and an empty name all end in the default company.
    const char* company = companyName && *companyName ? companyName : kDefaultCompanyName;
    const char* packageName = packageInfo ? packageInfo->GetPackageName() : "";
    const char* subFolder = packageInfo ? packageInfo->GetPackageSubFolder() : "";

    CText dataFolder(GetPluginDataFolderPath(TextOf(library)));
    m_factoryDataFolder = TextOf(dataFolder);
    CText preferences(GetUserPreferencesFolder(company, TextOf(library)));

    // Points into m_factoryDataFolder, so that string must be set before this line and stay
    // unchanged while the paths below are built.
    const char* data = m_factoryDataFolder.GetCString();
    m_modelFile = Join(Join(data, "Model"), "model.model").GetPath();
    m_sharedModelFile = Join(Join(data, "Model"), "shared.model").GetPath();
    m_globalModelFile = Join(Join(data, "Model"), "global.model").GetPath();
    m_manualFile = Join(data, "manual.pdf").GetPath();
    m_aboutSkinFile = Join(Join(data, "About"), "about.xml").GetPath();
    m_defaultSkinFile = Join(Join(data, "Skins"), "default.xml").GetPath();
    m_factoryPresetsFolder = FolderPath(data, "Presets");
    m_factorySkinsFolder = FolderPath(data, "Skins");
    m_legalFolder = FolderPath(data, "Legal");

    // The package name is preferred, which lets libraries of one package share a user folder;
    // without it the folder is named after the module.
    CText userFolder(packageName && *packageName ? GetUserPackageDocumentsFolder(company, packageName)
                                                 : GetUserDocumentsFolder(company, TextOf(library)));
    // With no documents folder MakeFolderPath has answered "", so the three user paths stay empty
    // and nothing is created.
    if (*TextOf(userFolder))
    {
        CFilePath folder = Join(TextOf(userFolder), subFolder ? subFolder : "");
        folder.Normalize();
        folder.EnsureTrailingSlash();
        // The sub-folder may have several levels, hence the recursive call. It must precede the
        // creation of "Skins" and "Presets", which lie directly inside.
        System::CreateFolderRecursive(folder.GetPath());
        m_userDataFolder = folder.GetPath();
        m_userSkinsFolder = FolderPath(folder.GetPath(), "Skins");
        System::CreateFolder(m_userSkinsFolder.GetCString());
        m_userPresetsFolder = FolderPath(folder.GetPath(), "Presets");
        System::CreateFolder(m_userPresetsFolder.GetCString());
    }

    // If this is skipped, m_globalSettingsFile stays empty, and CAudioPluginDefaultSettings then
    // returns false from Load and Save without touching the disk.
    if (*TextOf(preferences))
    {
        m_globalSettingsFile = Join(TextOf(preferences), "global.pref").GetPath();
        CFilePath folder(TextOf(preferences));
        folder.Normalize();
        folder.EnsureTrailingSlash();
        m_preferencesFolder = folder.GetPath();
    }
}

CAudioPluginDllFilePaths::~CAudioPluginDllFilePaths() = default;

}  // namespace Tarsk::Audio::Plugin
