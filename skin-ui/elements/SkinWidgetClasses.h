#pragma once
// The classes that the element handlers create but that live in a library above this one (the skin
// widgets): the element library knows them by these interfaces only, and creates them through the core's
// run-time object factory under the class ids below, which the skin-widget library registers.

#include <cstdint>

#include "core/EventProvider.h"

namespace Tarsk::Core
{
class IMessageLog;
}

namespace Tarsk::GUI
{
class ILightWidget;
}

namespace Tarsk::AppEngine
{

class CModelState;
class CSkinUIElementsHandler;
class ISkinUI;
class ISkinWidget;

// A complete sub-skin inside a skin, run by a light widget: from a skin file or from markup written in
// the element, switchable at run time.
class ISubSkinWidget
{
public:
    static constexpr const char* kTypeId = "{6F1C2B7A-3D54-4E8B-9A21-5C7E0D9B4F13}";
    static constexpr const char* kTypeName = "ISubSkinWidget";
    // The light widget class registered under this id.
    static constexpr const char* kLightWidgetClassId = "{0B8E4D21-97A6-4C3F-8E15-D2A7C6F91B40}";

    enum ESourceKind : uint32_t
    {
        kFile = 0,
        kMarkup = 1,
    };
    // Which parts of the parent parser's state the sub-skin sees (the parser's public-state flags).
    static constexpr int32_t kImportVariables = 2;
    static constexpr int32_t kImportTemplates = 4;
    static constexpr int32_t kImportDefines = 8;

    // Binds the sub-skin to the skin being built: its skin data (whose model's clocks, thread invoker and
    // objects the sub-skin uses), the handler's current text style and the parser's state and folders.
    // Called once, during the element's handler, before anything else.
    virtual bool Initialize(ISkinUI& parentSkinData, CSkinUIElementsHandler& handler, int32_t importFlags) = 0;
    virtual GUI::ILightWidget* GetLightWidget() = 0;
    virtual ISkinWidget* GetSkinWidget() = 0;

    // The element's "src" (also the fallback when a file set later cannot be loaded), or its inline
    // markup; set before the first load.
    virtual void SetFileSource(const char* path) = 0;
    virtual void SetMarkupSource(const char* markup) = 0;

    // Loads unless the last load succeeded; queued by the element after the parent skin is built.
    virtual bool EnsureLoaded() = 0;
    // Switches to another file or markup (kind: ESourceKind) and loads it; the state, when given,
    // is restored into the sub-skin.
    virtual void LoadSkin(const char* text, uint32_t kind, CModelState* state) = 0;
    // False when nothing could be loaded; true for an empty source.
    virtual bool ReloadSkin(CModelState* state) = 0;
    virtual void UnloadSkin() = 0;
    // During the parent's model pre-parse: records the source and records what the sub-skin refers to
    // in the parent's model, so that those objects are created too.
    virtual bool PreParseFile(const char* path, Core::IMessageLog* log) = 0;
    virtual bool PreParseMarkup(const char* markup, Core::IMessageLog* log) = 0;
    virtual void SaveState(CModelState& state) = 0;

    // The values behind ".src", ".innerORVEL" and ".loaded".
    virtual const char* GetSourcePath() const = 0;
    virtual void SetSourcePath(const char* path) = 0;
    virtual const char* GetInnerMarkup() const = 0;
    virtual void SetInnerMarkup(const char* markup) = 0;
    virtual uint32_t GetSourceKind() const = 0;
    virtual bool IsLoaded() const = 0;
    virtual Core::IEventProvider& GetLoadedChangedEvent() = 0;
    virtual Core::IEventProvider& GetSourceChangedEvent() = 0;
    virtual Core::IEventProvider& GetMarkupChangedEvent() = 0;

    // Leaves the parent skin and releases the sub-skin.
    virtual void Detach() = 0;
    virtual ~ISubSkinWidget() {}
};

}  // namespace Tarsk::AppEngine
