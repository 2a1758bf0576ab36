#pragma once
// One class of a VST3 module as a hosted plug-in: the host-application object handed to plug-ins, module
// loading and release, the listing of a module's audio-processor classes, the creation of an adapter and
// the adapter's state. Every call into the plug-in once it is created goes through the adapter's guard
// (shared by its processor, parameters, editor, presets and preset files): one that throws refuses the
// plug-in.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Bundle.h"
#include "core/CharString.h"
#include "core/MemDataObject.h"
#include "dsp/FilterProductInfo.h"
#include "hosting/AudioPlugin.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst3/VST3AudioProcessor.h"
#include "hosting/vst3/VST3ComponentHandler.h"
#include "hosting/vst3/VST3EditorAdapter.h"
#include "hosting/vst3/VST3Preset.h"
#include "hosting/vst3/VST3PresetFile.h"
#include "hosting/vst3/VST3Utilities.h"

// The host object given to the initialisation of hosted components and controllers. Not reference counted:
// the adapter that created it deletes it.
class CVST3HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    static constexpr const char* kName = "Varnhold's VST3 Host";

    CVST3HostApplication() = default;
    CVST3HostApplication(const CVST3HostApplication&) = delete;
    CVST3HostApplication& operator=(const CVST3HostApplication&) = delete;
    virtual ~CVST3HostApplication() = default;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return 1; }
    Steinberg::uint32 release() override { return 1; }
    Steinberg::tresult getName(Steinberg::Vst::String128 name) override;
    // New messages and attribute lists, with a reference count of 1.
    Steinberg::tresult createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
};

namespace Tarsk::Audio::VST3Host
{

// One audio-processor class of a module.
struct VST3ClassEntry
{
    Steinberg::FUID classId;
    Core::CCharString name;
};
using VST3ClassList = std::vector<VST3ClassEntry>;

// Loads a module and calls its entry function; *entered tells whether that answered true (or is absent).
// A module whose entry refused is still loaded and must be released; the release calls the exit function
// first.
System::BundleRef LoadVST3Module(const char* path, bool* entered);
void ReleaseVST3Module(System::BundleRef module);
// The shared library of a module path: a bundle folder gives Contents/x86_64-linux/<name>.so inside it, a
// plain file is itself.
Core::CCharString GetVST3ModuleLibrary(const char* path);
// The bundle folder of a path that names the library a bundle loads (<bundle>.vst3/Contents/x86_64-linux/
// <bundle's name>.so), so that a module chosen by its library is kept as the bundle; any other path as it is.
std::string GetVST3BundleOfLibrary(const char* path);

// The product category of a class's subcategories text.
int32_t VST3CategoryOfSubcategories(const char* subCategories);

// A copy of an adapter's saved state, kept while the plug-in cannot be loaded.
class CVST3StateData : public virtual Serialization::ISerializable
{
public:
    CVST3StateData() = default;
    CVST3StateData(const CVST3StateData& other) : Serialization::ISerializable(), m_data(other.m_data) {}
    CVST3StateData& operator=(const CVST3StateData& other)
    {
        m_data = other.m_data;
        return *this;
    }

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    const Serialization::CMemDataObject& GetData() const { return m_data; }

private:
    Serialization::CMemDataObject m_data;
};

class CVST3PluginAdapter : public virtual Plugin::IAudioPlugin
{
public:
    static constexpr int32_t kStateVersion = 1;
    static constexpr int32_t kNotClassifiedCategory = 13;

    // Walks the audio-processor classes of one module, in factory order.
    class CVST3ShellIterator
    {
    public:
        explicit CVST3ShellIterator(const char* path) : m_path(path) {}
        CVST3ShellIterator(const CVST3ShellIterator&) = delete;
        CVST3ShellIterator& operator=(const CVST3ShellIterator&) = delete;
        ~CVST3ShellIterator() { Reset(); }

        bool IsDone() const { return m_index < 0; }
        void Reset();
        void First();
        void Next();
        const Steinberg::PClassInfo& GetClassInfo() const { return m_info; }

    private:
        Steinberg::PClassInfo m_info{};
        int32_t m_index = -1;
        System::BundleRef m_module = nullptr;
        Steinberg::IPluginFactory* m_factory = nullptr;
        Core::CCharString m_path;
        bool m_loadTried = false;
    };

    // The audio-processor classes of a module; empty when it cannot be loaded, declares none or throws.
    static VST3ClassList ListPlugins(const char* path);
    // A new adapter for a class of a module, owned by the caller; null on any failure, with nothing left
    // loaded or referenced. A plug-in refused for what it declares, or one that throws while it is created,
    // says why in `refusal`, when given (empty for a module that holds no such class at all); one that threw
    // says what and where in `failure` too ("<what> (in <call>)"), when given.
    static CVST3PluginAdapter* Create(const char* path, const Steinberg::FUID& classId,
                                      std::string* refusal = nullptr, std::string* failure = nullptr);

    CVST3PluginAdapter(const CVST3PluginAdapter&) = delete;
    CVST3PluginAdapter& operator=(const CVST3PluginAdapter&) = delete;
    ~CVST3PluginAdapter() override;

    // False when the component gives no state (it throws: it is refused; or it answers none), GetStateFailure
    // saying which.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // False when the plug-in throws while it takes the state (it is refused).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    PluginHost::CHostedPluginGuard* GetGuard() override { return &m_guard; }
    std::string GetStateFailure() const override { return m_stateFailure; }
    const DSP::CFilterProductInfo& GetProductInfo() const override { return m_productInfo; }
    Plugin::IAudioProcessor* GetProcessor() override { return m_processor; }
    Plugin::IPluginEditor* GetEditor() override { return m_editor; }
    Plugin::IPresets& GetPresets() override { return m_presets; }
    System::IFileLoader* GetFileLoader() override { return &m_presetFile; }
    System::IFileSaver* GetFileSaver() override { return &m_presetFile; }

    const Steinberg::FUID& GetClassId() const { return m_classId; }
    CVST3AudioProcessor& GetVST3Processor() { return *m_processor; }
    CVST3EditorAdapter* GetEditorAdapter() { return m_editor; }
    CVST3Presets& GetVST3Presets() { return m_presets; }
    // The loader and saver of the plug-in's ".vstpreset" files.
    CVST3PresetFile& GetPresetFile() { return m_presetFile; }
    Steinberg::Vst::IComponent* GetComponent() const { return m_component; }
    Steinberg::Vst::IEditController* GetController() const { return m_controller; }

private:
    // Takes over the module and the host application, and a reference to each interface; calls nothing of
    // the plug-in.
    CVST3PluginAdapter(System::BundleRef module, Steinberg::Vst::IComponent* component,
                       Steinberg::Vst::IEditController* controller, CVST3HostApplication* hostApplication,
                       const Steinberg::FUID& classId, const DSP::CFilterProductInfo& productInfo);
    // Connects the parts and builds the processor, editor and presets: what calls the plug-in, and may throw.
    void Open(Steinberg::Vst::IAudioProcessor* processor);

    // Before the parts that call through it, and gone after them. Saving (const) calls through it too.
    mutable PluginHost::CHostedPluginGuard m_guard;
    mutable std::string m_stateFailure;
    DSP::CFilterProductInfo m_productInfo;
    System::BundleRef m_module;
    Steinberg::Vst::IComponent* m_component;
    Steinberg::Vst::IEditController* m_controller;
    CVST3AudioProcessor* m_processor = nullptr;
    CVST3EditorAdapter* m_editor = nullptr;
    CVST3HostApplication* m_hostApplication;
    CVST3ComponentHandler* m_componentHandler = nullptr;
    Steinberg::FUID m_classId;
    CVST3Presets m_presets;
    CVST3PresetFile m_presetFile;
};

}  // namespace Tarsk::Audio::VST3Host
