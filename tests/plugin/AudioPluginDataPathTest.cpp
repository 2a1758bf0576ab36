/*
 * Checks how the plug-in derives its data, preferences and user folders from the path of its
 * library, the package information and the user's environment. The path functions return heap
 * strings, which go through Take so that they can be compared and released in one expression.
 * Tests that depend on the configuration folder keep a CConfigHome in scope and build their
 * expected paths from its GetFolder(). Some calls create real folders, so the results are checked
 * on disk as well as by text.
 */
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "plugin/AudioPluginDataPath.h"
#include "plugin/PluginProductInfo.h"
#include "core/UserFolders.h"
#include "tests/plugin/PluginTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using namespace Tarsk::PluginTests;
using Tarsk::System::CreateUserDocumentsFolder;
using Tarsk::System::CreateUserHomeFolder;
using Tarsk::System::CreateUserPreferencesBaseFolder;

namespace
{

// Takes over a string made with new[] and copies it before releasing it. Null becomes "<null>",
// because a std::string must not be built from null; a null result therefore stays distinct from
// an empty one.
std::string Take(char* text)
{
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

}  // namespace

TEST(AudioPluginDataPathTest, FactoryDataFolderLiesBesideTheLibrary)
{
    // The folder name is the file name up to its last dot, plus " data": "/lib.so.1" gives
    // "/lib.so data", and a name without a dot is kept whole. The bundle folders are matched with
    // case, so "contents" does not count.
    const struct
    {
        const char* library;
        const char* folder;
    } cases[] = {
        {"/t/VH Fulminor VST.so", "/t/VH Fulminor VST data"},
        {"/t/VH Fulminor VST(Mono).so", "/t/VH Fulminor VST(Mono) data"},
        // The executable of a bundle keeps its data in the bundle's resources.
        {"/p/VH.vst/Contents/MacOS/VH Fulminor VST", "/p/VH.vst/Contents/Resources/VH Fulminor VST data"},
        // A "MacOS" folder outside a "Contents" folder is no bundle.
        {"/p/MacOS/VH Fulminor VST.so", "/p/MacOS/VH Fulminor VST data"},
        {"/p/contents/MacOS/lib.so", "/p/contents/MacOS/lib data"},
        {"/lib.so.1", "/lib.so data"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.folder, Take(GetPluginDataFolderPath(c.library))) << c.library;

    EXPECT_EQ("VH Fulminor VST", Take(CreatePluginModuleName("/t/VH Fulminor VST.so")));
    // Without a path given, the library is the module that holds this code: here the test program.
    EXPECT_EQ("tests_plugin", Take(CreatePluginModuleName()));
    // The full path depends on where the test program lies, so only its being absolute is checked.
    EXPECT_EQ('/', Take(CreatePluginLibraryPath())[0]);
}

TEST(AudioPluginDataPathTest, EveryPathOfTheInstalledLibrary)
{
    CConfigHome config;
    const std::string documents = GetTestHome() + "/Documents";
    CAudioPluginDllFilePaths paths(&GetPluginPackageInfo(), "/t/VH Fulminor VST.so");

    const std::string data = "/t/VH Fulminor VST data";
    EXPECT_EQ(data, paths.GetFactoryDataFolder());
    EXPECT_EQ(data + "/Model/model.model", paths.GetModelFilePath());
    EXPECT_EQ(data + "/Model/shared.model", paths.GetSharedModelFilePath());
    EXPECT_EQ(data + "/Model/global.model", paths.GetGlobalModelFilePath());
    EXPECT_EQ(data + "/manual.pdf", paths.GetManualFilePath());
    EXPECT_EQ(data + "/About/about.xml", paths.GetAboutSkinFilePath());
    EXPECT_EQ(data + "/Skins/default.xml", paths.GetDefaultSkinFilePath());
    EXPECT_EQ(data + "/Presets/", paths.GetFactoryPresetsFolder());
    EXPECT_EQ(data + "/Skins/", paths.GetFactorySkinsFolder());
    EXPECT_EQ(data + "/Legal/", paths.GetLegalFolder());

    // Preferences are filed under the library's name, while the user data below is filed under the
    // package's name, so the two paths end differently.
    const std::string preferences = config.GetFolder() + "/Varnhold Audio/VH Fulminor VST/";
    EXPECT_EQ(preferences, paths.GetPreferencesFolder());
    EXPECT_EQ(preferences + "global.pref", paths.GetGlobalSettingsFilePath());

    const std::string user = documents + "/Varnhold Audio/Varnhold's Fulminor/";
    EXPECT_EQ(user, paths.GetUserDataFolder());
    EXPECT_EQ(user + "Skins/", paths.GetUserSkinsFolder());
    EXPECT_EQ(user + "Presets/", paths.GetUserPresetsFolder());

    // The per-user folders exist and only their owner may enter them; the factory folder is not made.
    for (const std::string& folder : {preferences, config.GetFolder() + "/Varnhold Audio", user, user + "Skins",
                                      user + "Presets", documents + "/Varnhold Audio"})
    {
        // The list also holds the company folders in between, so mode 0700 is required of those
        // levels too, not just of the last one.
        EXPECT_TRUE(IsFolder(folder)) << folder;
        EXPECT_EQ(0700, GetMode(folder)) << folder;
    }
    EXPECT_FALSE(IsFolder(data));

    // Building the record again finds everything in place.
    CAudioPluginDllFilePaths again(&GetPluginPackageInfo(), "/t/VH Fulminor VST.so");
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(paths.GetUserSkinsFolder(), again.GetUserSkinsFolder());
}

TEST(AudioPluginDataPathTest, CompanyPackageAndSubFolderChoices)
{
    CConfigHome config;
    const std::string documents = GetTestHome() + "/Documents";

    // No company: the maker's name; no package: the library's name; a sub-folder goes one level deeper.
    const CPackageInfo anonymous("", "", "Extra");
    CAudioPluginDllFilePaths paths(&anonymous, "/t/VH Fulminor VST(Mono).so");
    EXPECT_EQ(config.GetFolder() + "/Varnhold Audio/VH Fulminor VST(Mono)/", paths.GetPreferencesFolder());
    // The sub-folder applies to the user data only: the preferences path above ends at the
    // library's name.
    EXPECT_EQ(documents + "/Varnhold Audio/VH Fulminor VST(Mono)/Extra/", paths.GetUserDataFolder());
    EXPECT_TRUE(IsFolder(documents + "/Varnhold Audio/VH Fulminor VST(Mono)/Extra/Presets"));

    // Null package information acts like empty fields: the library's name serves as the package
    // and no sub-folder is added.
    CAudioPluginDllFilePaths withoutInfo(nullptr, "/t/Other.so");
    EXPECT_EQ(documents + "/Varnhold Audio/Other/", withoutInfo.GetUserDataFolder());
}

TEST(AudioPluginDataPathTest, DocumentsFolderFollowsTheUserDirectories)
{
    const std::string home = GetTestHome();
    const struct
    {
        // Written to the file as it stands, so the quotes and backslashes left after C++
        // unescaping are part of the input.
        std::string line;
        // The home folder's "/Documents" is the fallback, expected whenever the line is rejected.
        // "$HOME/" is rejected because it names the home folder itself, and "$HOMEWORK/x" because
        // a slash must follow $HOME.
        std::string documents;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"", home + "/My Papers"},
        {"  XDG_DOCUMENTS_DIR = \"" + home + "/Absolute\"", home + "/Absolute"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Quoted \\\"Name\\\"\"", home + "/Quoted \"Name\""},
        // Only $HOME is expanded; anything else that is not absolute is ignored.
        {"XDG_DOCUMENTS_DIR=\"$(rm -rf ~)/x\"", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"", home + "/Documents"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Unterminated", home + "/Documents"},
    };
    for (const auto& c : cases)
    {
        CConfigHome config;
        // The desktop entry comes first, so the documents entry has to be found by its key and not
        // by its position.
        WriteTextFile(config.GetFolder() + "/user-dirs.dirs",
                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" + c.line + "\n");
        EXPECT_EQ(c.documents, Take(CreateUserDocumentsFolder())) << c.line;
    }

    CConfigHome config;
    EXPECT_EQ(config.GetFolder(), Take(CreateUserPreferencesBaseFolder()));
    // A relative XDG_CONFIG_HOME is not trusted.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // The relative value counts as if the variable were unset, which gives ".config" below the
    // home folder.
    EXPECT_EQ(home + "/.config", Take(CreateUserPreferencesBaseFolder()));
    EXPECT_EQ(home, Take(CreateUserHomeFolder()));
}

TEST(AudioPluginDataPathTest, MakeFolderPathCreatesEachLevel)
{
    // "new base" is not created here, so MakeFolderPath has to make the base itself before the two
    // levels below it.
    const std::string base = MakeTempFolder("make") + "/new base";
    EXPECT_EQ(base + "/Company/Name", Take(MakeFolderPath(base.c_str(), "Company", "Name")));
    EXPECT_TRUE(IsFolder(base + "/Company/Name"));
    // An empty company is left out altogether, without leaving a double slash.
    EXPECT_EQ(base + "/Plain", Take(MakeFolderPath(base.c_str(), "", "Plain")));
    EXPECT_TRUE(IsFolder(base + "/Plain"));
    // No base: no path, and nothing made relative to the working folder.
    EXPECT_EQ("", Take(MakeFolderPath("", "Company", "Name")));
    // A null base gives an empty string just as an empty base does; a null result would show up as
    // "<null>".
    EXPECT_EQ("", Take(MakeFolderPath(nullptr, "Company", "Name")));
    EXPECT_FALSE(IsFolder("Company"));
}
