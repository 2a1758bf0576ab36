#pragma once
// Loads one skin document (root "SKIN") into a skin-hosting widget: the pass that only records the
// identifiers the markup refers to, the full pass that builds, and the end of the skin.

#include <string>
#include <vector>

#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/Geometry.h"

namespace Tarsk::Core
{
class IMessageLog;
}

namespace Tarsk::Graphics
{
class I2DGraphics;
}

namespace Tarsk::AppEngine
{

class CModelState;
class CSkinParser;
class ISkinUI;
class ISkinWidget;

class CSkinUIFactory
{
public:
    // The handler builds into the skin widget's skin data; an enclosing skin data makes a sub-skin.
    CSkinUIFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinWidget* skinWidget, ISkinResources* resources,
                   ISkinUI* enclosingSkinData);
    ~CSkinUIFactory();
    CSkinUIFactory(const CSkinUIFactory&) = delete;
    CSkinUIFactory& operator=(const CSkinUIFactory&) = delete;

    void ResetHandlerState();

    // The pre-parse of a file alone: the caller may then publish the objects found referenced, and
    // LoadFile skips its own pre-parse.
    bool PreParseModel(const char* path);
    // Pre-parse (unless done), then the full pass; the model state, when given, is restored once the
    // model is built.
    bool LoadFile(const char* path, CModelState* state);
    bool PreParseString(const char* text);
    bool LoadString(const char* text, CModelState* state);

    // Set before loading. readRoots: the skin folders besides the skin file's own, where the skin's files
    // (includes, images, fonts, scripts, sub-skins) may be. While it runs, the skin (its actions and scripts)
    // may also write, read and show files inside writeRoots (the application's data folders, where missing
    // folders are made on demand; never inside a skin folder) and read and show files inside productFolders
    // (never written), and use the files the user picks in its dialogs; it never writes inside hiddenFolders
    // either (the preferences), nor reads them unless they lie inside the others.
    void SetFileRoots(const std::vector<std::string>& readRoots, const std::vector<std::string>& writeRoots,
                      const std::vector<std::string>& productFolders = {},
                      const std::vector<std::string>& hiddenFolders = {});
    // The same from the rules of an enclosing skin (a sub-skin's), whose user's picks it shares.
    void SetFileRules(const std::vector<std::string>& readRoots, const System::CFileAccessRules& rules);
    // What the skin may write and how often, for the next load (after SetFileRoots).
    void SetWriteQuota(std::shared_ptr<System::CWriteQuota> quota) { m_fileRules.SetWriteQuota(std::move(quota)); }

    bool IsPreParsed() const { return m_preParsed; }
    bool IsLightRoot() const { return m_lightRoot; }
    void SetLightRoot(bool lightRoot) { m_lightRoot = lightRoot; }
    ISkinWidget* GetSkinWidget() const { return m_skinWidget; }
    CSkinUIElementsHandler& GetHandler() { return m_handler; }
    // Whether the root's background catches mouse clicks (for the right-click action).
    bool IsBackgroundHitTestable() const { return m_backgroundHitTestable; }

private:
    enum class ESource
    {
        kFile,
        kText
    };
    bool PreParsePass(ESource source, const char* fileOrText, const char* message);
    bool FullPass(ESource source, const char* fileOrText, CModelState* state);
    void RegisterSkinHandlers();
    bool OnSkinOpen(const Containers::IConstNamedAttributes& attributes);
    bool OnSkinClose();
    // A right-click action looked up once the model is linked, the placeholder for an empty identifier,
    // none without the attribute.
    void ReadRightClickAction(const char* id);
    // "background_image" (tiled with "repeat", stretched with "stretch"), else "background_color", else
    // black for a whole skin and transparent for a nested one; owned by the caller. naturalSize: the
    // image's size (0 by 0 without an image or tiled); followsContent: whether the skin's size may follow
    // its content (no image, or a tiled one).
    Graphics::I2DGraphics* CreateBackground(const Containers::IConstNamedAttributes& attributes,
                                            Core::C2DSize& naturalSize, bool& followsContent);
    // The root widget over the host sized by "width" and "height" (else the background's natural size):
    // a light root owning the background in an adapter over a native host, or the host itself showing the
    // background through the skin widget. Installs the root layout parent of a whole skin.
    bool CreateRoot(const Containers::IConstNamedAttributes& attributes);
    // "window.opacity" and "window.loaded" of a whole skin, when the markup refers to them.
    bool ExposeWindowObjects(double opacity);
    bool OnSkinPreParse(const Containers::IConstNamedAttributes& attributes);
    void Log(int32_t kind, const char* text) const;
    // Hands the roots and the rules to the parser, from which the actions and the script engine get them.
    void ApplyFileRoots();

    Core::IMessageLog* m_log;
    CSkinParser* m_parser;
    bool m_preParsed = false;
    ISkinWidget* m_skinWidget;
    bool m_lightRoot = false;
    bool m_backgroundHitTestable = false;
    CSkinUIElementsHandler m_handler;
    std::vector<std::string> m_readRoots;
    System::CFileAccessRules m_fileRules;
};

}  // namespace Tarsk::AppEngine
