#pragma once
// Loading and saving a hosted VST3 plug-in's ".vstpreset" files: a header ("VST3", version, class id as 32
// hexadecimal digits, offset of the chunk list), the chunks "Comp" (component state) and "Cont" (controller
// state), and the list "List" of chunk ids, offsets and sizes. All numbers little-endian. Files are
// untrusted: the header is read and checked first (the magic, the class it is for, where it puts its list,
// against the file's size), then the file once, into one buffer that the plug-in's streams read in place;
// every offset and size is checked against the file before anything reaches the plug-in.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "hosting/FileLoaderSaver.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst3/VST3Utilities.h"

namespace Tarsk::Audio::VST3Host
{

// The loader and saver the load-plug-in action's "Load Preset..." and "Save Preset As..." use.
class CVST3PresetFile : public virtual System::IFileLoader, public virtual System::IFileSaver
{
public:
    static constexpr int32_t kFormatVersion = 1;
    static constexpr int32_t kMaxChunks = 128;
    static constexpr int32_t kHeaderSize = 48;

    // Component and controller are borrowed (the controller may be null); they are called through the guard
    // (the plug-in adapter's; none: one of its own).
    CVST3PresetFile(const Steinberg::FUID& classId, Steinberg::Vst::IComponent* component,
                    Steinberg::Vst::IEditController* controller,
                    PluginHost::CHostedPluginGuard* guard = nullptr);

    const char* GetFileFilter() const override { return "*.vstpreset"; }
    // "~/.vst3/presets" when it exists, else "~/.vst3".
    const char* GetDefaultFolder() const override { return m_defaultFolder.GetCString(); }
    // True when the file was read into the plug-in; a file of another class, or a damaged one, changes
    // nothing and gives false, and GetLoadError then says which.
    bool LoadFile(const char* path) override;
    std::string GetLoadError() const override { return m_loadError; }
    // The plug-in's name in the refusal of a preset made for another plug-in.
    void SetPluginName(const char* name) { m_pluginName = name ? name : ""; }
    // Written to a temporary file and renamed over the old one; false on any failure (the plug-in throws or
    // gives no state), the old file kept, and GetSaveError then says why.
    bool SaveFile(const char* path) override;
    std::string GetSaveError() const override { return m_saveError; }
    // Forgets component and controller; later loads and saves answer false.
    void Clear();

    // The chunks of a file's bytes, checked against its length; false for a damaged file or another class.
    struct CChunk
    {
        char id[4];
        uint64_t offset;
        uint64_t size;
    };
    static bool ParseChunks(const std::vector<char>& file, const Steinberg::FUID& classId,
                            std::vector<CChunk>& chunks, std::string* error = nullptr);

private:
    // What LoadFile tells the user when it refuses a file.
    bool Refuse(std::string reason);

    std::unique_ptr<PluginHost::CHostedPluginGuard> m_ownGuard;
    PluginHost::CHostedPluginGuard* m_guard;
    Steinberg::FUID m_classId;
    Steinberg::Vst::IComponent* m_component;
    Steinberg::Vst::IEditController* m_controller;
    Core::CCharString m_defaultFolder;
    std::string m_pluginName;
    std::string m_loadError;
    std::string m_saveError;
};

}  // namespace Tarsk::Audio::VST3Host
