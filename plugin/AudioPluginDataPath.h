#pragma once
// Where the plug-in finds its data: the factory data folder installed beside the library (model
// documents, skins, presets, the manual), the per-user preferences folder ("global.pref") and the user
// data folder (user skins and presets). The record resolves every path once and creates the per-user
// folders (mode 0700). Folder paths end with "/", file paths do not; a path that cannot be had is "".

#include "core/CharString.h"
#include "datamodel/PackageInfo.h"

namespace Tarsk::Audio::Plugin
{

// The company used when the package information names none.
inline constexpr const char* kDefaultCompanyName = "Varnhold Audio";

class IAudioPluginDataPath
{
public:
    virtual const char* GetModelFilePath() const = 0;
    virtual const char* GetSharedModelFilePath() const = 0;
    virtual const char* GetGlobalModelFilePath() const = 0;
    virtual const char* GetManualFilePath() const = 0;
    virtual const char* GetAboutSkinFilePath() const = 0;
    virtual const char* GetDefaultSkinFilePath() const = 0;
    virtual const char* GetFactoryPresetsFolder() const = 0;
    virtual const char* GetFactorySkinsFolder() const = 0;
    virtual const char* GetLegalFolder() const = 0;
    virtual const char* GetGlobalSettingsFilePath() const = 0;
    virtual const char* GetPreferencesFolder() const = 0;
    virtual const char* GetUserDataFolder() const = 0;
    virtual const char* GetUserPresetsFolder() const = 0;
    virtual const char* GetUserSkinsFolder() const = 0;
    virtual ~IAudioPluginDataPath() = default;
};

class CAudioPluginFilePathsBase : public virtual IAudioPluginDataPath
{
public:
    CAudioPluginFilePathsBase() = default;
    ~CAudioPluginFilePathsBase() override;

    const char* GetModelFilePath() const override { return m_modelFile.GetCString(); }
    const char* GetSharedModelFilePath() const override { return m_sharedModelFile.GetCString(); }
    const char* GetGlobalModelFilePath() const override { return m_globalModelFile.GetCString(); }
    const char* GetManualFilePath() const override { return m_manualFile.GetCString(); }
    const char* GetAboutSkinFilePath() const override { return m_aboutSkinFile.GetCString(); }
    const char* GetDefaultSkinFilePath() const override { return m_defaultSkinFile.GetCString(); }
    const char* GetFactoryPresetsFolder() const override { return m_factoryPresetsFolder.GetCString(); }
    const char* GetFactorySkinsFolder() const override { return m_factorySkinsFolder.GetCString(); }
    const char* GetLegalFolder() const override { return m_legalFolder.GetCString(); }
    const char* GetGlobalSettingsFilePath() const override { return m_globalSettingsFile.GetCString(); }
    const char* GetPreferencesFolder() const override { return m_preferencesFolder.GetCString(); }
    const char* GetUserDataFolder() const override { return m_userDataFolder.GetCString(); }
    const char* GetUserPresetsFolder() const override { return m_userPresetsFolder.GetCString(); }
    const char* GetUserSkinsFolder() const override { return m_userSkinsFolder.GetCString(); }

    // The factory data folder without a trailing "/".
    const char* GetFactoryDataFolder() const { return m_factoryDataFolder.GetCString(); }

protected:
    Core::CCharString m_modelFile;
    Core::CCharString m_sharedModelFile;
    Core::CCharString m_globalModelFile;
    Core::CCharString m_manualFile;
    Core::CCharString m_aboutSkinFile;
    Core::CCharString m_defaultSkinFile;
    Core::CCharString m_factorySkinsFolder;
    Core::CCharString m_factoryPresetsFolder;
    Core::CCharString m_legalFolder;
    Core::CCharString m_globalSettingsFile;
    Core::CCharString m_preferencesFolder;
    Core::CCharString m_userDataFolder;
    Core::CCharString m_userPresetsFolder;
    Core::CCharString m_userSkinsFolder;
    Core::CCharString m_factoryDataFolder;
};

// The paths of the plug-in library that holds this code.
class CAudioPluginDllFilePaths : public CAudioPluginFilePathsBase
{
public:
    // The package information may be null. libraryPath stands in for the location of the loaded library
    // (null: the library itself); it names the factory data folder and the preferences folder.
    explicit CAudioPluginDllFilePaths(const IPackageInfo* packageInfo, const char* libraryPath = nullptr);
    ~CAudioPluginDllFilePaths() override;
};

// Each answers a new[] text that the caller frees. libraryPath null stands for the loaded library.

// The full path of the library file that holds this code ("" when the system cannot tell).
char* CreatePluginLibraryPath();
// The library's file name cut at its last ".".
char* CreatePluginModuleName(const char* libraryPath = nullptr);
// The library's folder joined with its module name and " data"; for the executable of a bundle
// (".../Contents/MacOS/x") the folder is the bundle's "Contents/Resources" instead.
char* GetPluginDataFolderPath(const char* libraryPath = nullptr);
// Creates base (with its missing parents), then base/company (skipped for an empty company), then
// .../name; answers the last path without a trailing "/". An empty base gives "" and creates nothing,
// so that no folder is ever made relative to the host's working folder.
char* MakeFolderPath(const char* base, const char* company, const char* name);
// <preferences base>/company/module name.
char* GetUserPreferencesFolder(const char* company, const char* libraryPath = nullptr);
// <documents>/company/package name.
char* GetUserPackageDocumentsFolder(const char* company, const char* packageName);
// <documents>/company/module name.
char* GetUserDocumentsFolder(const char* company, const char* libraryPath = nullptr);

}  // namespace Tarsk::Audio::Plugin
