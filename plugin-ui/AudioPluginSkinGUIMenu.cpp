// The editor's main menu, its about box and the maker's web pages, the manual and the legal folder.

#include <cctype>
#include <memory>
#include <string>

#include "core/FilePath.h"
#include "core/SystemUtilities.h"
#include "dsp/FilterProductInfo.h"
#include "gui/GUIUtils.h"
#include "gui/IsolationWidget.h"
#include "gui/Menu.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/MenuCommandItems.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/PluginProductInfo.h"
#include "skin-ui/GUISkinWidget.h"
#include "skin-ui/SkinAboutDialog.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

constexpr const char* kUnnamedPlugin = "This Plug-in";

// A file of the data folder, when it is there.
bool MenuDataFileExists(const char* path)
{
    return path != nullptr && *path != '\0' && System::PathExists(path);
}

bool StartsWithWordCopyright(const char* text)
{
    static const char kWord[] = "copyright";
    for (size_t i = 0; i + 1 < sizeof(kWord); ++i)
        if (text[i] == '\0' || std::tolower(static_cast<unsigned char>(text[i])) != kWord[i])
            return false;
    return true;
}

}  // namespace

// Hands a page or a file to the desktop's opener; when none could open it, says so and where it is, so that
// a click on the entry never passes without a trace.
void CAudioPluginSkinGUI::OpenOrTell(const std::string& target, const char* what, const char* title) const
{
    if (System::OpenWithApplication(target.c_str(), nullptr))
        return;
    const std::string text = std::string("No program could open ") + what +
                             " (the desktop's \"xdg-open\" is missing or knows no program for it).\n\nIt is at:\n" +
                             target;
    ShowBox(text.c_str(), title, false);
}

void CAudioPluginSkinGUI::OpenSkinsWebPage()
{
    OpenOrTell(std::string(kPluginWebSite) + "/Skins/?plugin", "the web page", "Get More Skins");
}

void CAudioPluginSkinGUI::OpenWebSite()
{
    OpenOrTell(std::string(kPluginWebSite) + "/?plugin", "the web page", "Check for Updates");
}

void CAudioPluginSkinGUI::OpenManual()
{
    if (const IAudioPluginDataPath* paths = m_connections.GetDataPaths())
        if (MenuDataFileExists(paths->GetManualFilePath()))
            OpenOrTell(paths->GetManualFilePath(), "the user manual", "User Manual");
}

void CAudioPluginSkinGUI::OpenLegalInformation()
{
    if (const IAudioPluginDataPath* paths = m_connections.GetDataPaths())
        if (MenuDataFileExists(paths->GetLegalFolder()))
            OpenOrTell(paths->GetLegalFolder(), "the folder of legal information", "Legal Information");
}

void CAudioPluginSkinGUI::ShowAbout()
{
    const DSP::IConstFilterProductInfo* product = m_connections.GetProductInfo();
    const AppEngine::SkinInfo empty;
    const AppEngine::SkinInfo& skin = m_skin ? m_skin->GetSkinInfo() : empty;
    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    if (paths && MenuDataFileExists(paths->GetAboutSkinFilePath()))
    {
        // One about box at a time; it stays the editor's until the next one or the editor's close.
        m_aboutDialog.reset();
        auto dialog = std::make_shared<AppEngine::CGUISkinAboutDialog>(paths->GetAboutSkinFilePath());
        if (product)
            dialog->SetProductInfo(*product);
        // Set in every case, so that the about skin never shows a define's raw name.
        dialog->SetDefine("SKIN_NAME", skin.name.IsEmpty() ? "No Name" : skin.name.GetCString());
        dialog->SetDefine("SKIN_AUTHOR", skin.author.IsEmpty() ? "Unknown" : skin.author.GetCString());
        dialog->SetDefine("SKIN_ENGINE_VERSION", skin.engineLanguageVersion.GetCString());
        dialog->SetDefine("SOFTWARE_WEBSITE", kPluginWebSite);
        // Shown once centred: a window that maps at one place and moves to another flashes, and a
        // window manager still placing it may put it where neither was meant.
        dialog->SetVisible(false);
        dialog->SetDialogType(true);
        if (m_root)
            dialog->SetHolderView(m_root->GetNativeHandle());
        if (dialog->CreateAsDialog(m_skin ? m_skin->GetNativeWindow() : nullptr))
        {
            dialog->Center();
            dialog->SetVisible(true);
            // Modal for the editor, holding nobody.
            dialog->BeginModal();
            m_aboutDialog = dialog;
            return;
        }
    }

    const char* name = product ? product->GetName() : nullptr;
    if (name == nullptr || *name == '\0')
        name = kUnnamedPlugin;
    std::string text = name;
    const char* version = product ? product->GetVersion() : nullptr;
    if (version && *version)
        text += std::string(" (v") + version + ")";
    text += "\n";
    text += std::string("\nPowered by Varnhold Audio\n") + kPluginWebSite + "\n";
    if (!skin.name.IsEmpty())
        text += std::string("\nSkin: ") + skin.name.GetCString();
    if (!skin.author.IsEmpty())
        text += std::string("\nSkin design: ") + skin.author.GetCString();
    if (!skin.comment.IsEmpty())
        text += std::string("\nSkin comment: ") + skin.comment.GetCString();
    text += std::string("\nORVEL engine version: ") + skin.engineLanguageVersion.GetCString();
    if (product)
    {
        const char* copyright = product->GetCopyright() ? product->GetCopyright() : "";
        // A copyright text that names itself is not prefixed a second time.
        text += StartsWithWordCopyright(copyright) ? std::string("\n\n") + copyright
                                                   : std::string("\n\nCopyright ") + copyright;
    }
    GUI::GUIUtils::ShowInformationMessage(nullptr, text.c_str(), (std::string("About ") + name).c_str());
}

// The menu shown last, with the submenus it borrows (the pop-up goes first).
struct CAudioPluginSkinGUI::SOpenMenu
{
    GUI::CMenu presetsMenu{"Presets"};
    GUI::CMenu skinMenu{"Preset Skin"};
    GUI::CPopupMenu popup;
};

void CAudioPluginSkinGUI::OpenPresetsMenu()
{
    auto menu = std::make_shared<SOpenMenu>();
    FillPresetsMenu(menu->popup);
    ShowPopupMenu(std::move(menu));
}

void CAudioPluginSkinGUI::ReleaseEditorPieces()
{
    m_openMenu.reset();
    m_aboutDialog.reset();
    ReleaseSettingsSession();
}

void CAudioPluginSkinGUI::ShowPopupMenu(std::shared_ptr<SOpenMenu> menu)
{
    // The menu stays the editor's while it is up: its picks run its entries' work; it goes once answered (it
    // borrows the editor's actions).
    m_openMenu = std::move(menu);
    SOpenMenu* shown = m_openMenu.get();
    m_openMenu->popup.TrackPopup(m_skin, GUI::GUIUtils::GetMouseScreenPosition(),
                                 GUI::TCompletion<int32_t>(m_pieces, [this, shown](int32_t) {
                                     if (m_openMenu.get() == shown)
                                         m_openMenu.reset();
                                 }));
}

void CAudioPluginSkinGUI::OpenMenu()
{
    auto menu = std::make_shared<SOpenMenu>();
    GUI::CMenu& presetsMenu = menu->presetsMenu;
    GUI::CMenu& skinMenu = menu->skinMenu;
    GUI::CPopupMenu& popup = menu->popup;

    if (m_connections.GetPresetsManager())
    {
        popup.AddSubMenu(&presetsMenu, false);
        FillPresetsMenu(presetsMenu);
        popup.AddSeparator();
    }

    const bool usingGlobalSkin = IsUsingGlobalSkin();
    AddPresetSkinItems(skinMenu);
    const int32_t useGlobal =
        AddFunctionMenuItem(skinMenu, "Use Global Skin", !usingGlobalSkin, [this] { UseGlobalSkin(); });
    skinMenu.SetItemChecked(useGlobal, usingGlobalSkin);
    AddFunctionMenuItem(skinMenu, "Load...", true, [this] { LoadSkin(); });
    skinMenu.AddSeparator();
    AddFunctionMenuItem(skinMenu, "Save As Global Skin", !usingGlobalSkin, [this] { SaveAsGlobalSkin(); });
    popup.AddSubMenu(&skinMenu, false);
    popup.AddSeparator();

    // Undo and Redo, with a history, form a group of their own.
    DataModel::Objects::IConstAction* undo = GetBuiltInAction("Undo");
    DataModel::Objects::IConstAction* redo = GetBuiltInAction("Redo");
    if (undo)
        popup.AddActionItem(undo, false, nullptr);
    if (redo)
        popup.AddActionItem(redo, false, nullptr);
    if (undo || redo)
        popup.AddSeparator();

    const SMenuHooks& hooks = m_menuHooks;
    AddFunctionMenuItem(popup, "Preset Settings...", bool(hooks.showPresetSettings), hooks.showPresetSettings);
    AddFunctionMenuItem(popup, "Global Settings...", bool(hooks.showGlobalSettings), hooks.showGlobalSettings);
    popup.AddSeparator();

    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    if (paths && MenuDataFileExists(paths->GetManualFilePath()))
        AddFunctionMenuItem(popup, "User Manual", true, [this] { OpenManual(); });
    AddFunctionMenuItem(popup, "Check for Updates", true, [this] { OpenWebSite(); });
    AddFunctionMenuItem(popup, "Get More Skins", true, [this] { OpenSkinsWebPage(); });
    popup.AddSeparator();
    if (paths && MenuDataFileExists(paths->GetLegalFolder()))
        AddFunctionMenuItem(popup, "Legal Information", true, [this] { OpenLegalInformation(); });
    AddFunctionMenuItem(popup, "About", true, [this] { ShowAbout(); });

    ShowPopupMenu(std::move(menu));
}

}  // namespace Tarsk::Audio::Plugin
